/*
 * Turns inotify events of a folder into a changed signal for one file name. start() creates the
 * descriptor and the watch, and the constructor ties the descriptor to a QSocketNotifier, so
 * readEvents() runs from the event loop when events wait.
 */
#include "Platform/Process/FolderFileWatch.h"

#include <QFile>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace vorlen {

namespace {

constexpr std::uint32_t kFolderWatchEvents = IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
// Leaves out IN_CLOSE_WRITE: a file only written in place gives `replaced` false, one renamed over
// the name gives true.
constexpr std::uint32_t kFolderWatchReplaceEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

} // namespace

Result<std::unique_ptr<FolderFileWatch>> FolderFileWatch::start(const QString& folder, const QString& fileName)
{
    FileDescriptor descriptor(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!descriptor.isValid()) {
        const int error = errno;
        return Error::make(
            Error::Code::io,
            QStringLiteral("Changes in %1 cannot be watched: %2").arg(folder, FileDescriptor::systemText(error)));
    }
    const QByteArray path = QFile::encodeName(folder);
    if (inotify_add_watch(descriptor.get(), path.constData(), kFolderWatchEvents | IN_ONLYDIR) < 0) {
        const int error = errno;
        return Error::make(
            Error::Code::io,
            QStringLiteral("Changes in %1 cannot be watched: %2").arg(folder, FileDescriptor::systemText(error)));
    }
    return std::unique_ptr<FolderFileWatch>(new FolderFileWatch(std::move(descriptor), fileName));
}

FolderFileWatch::FolderFileWatch(FileDescriptor descriptor, QString fileName)
    : descriptor_(std::move(descriptor)), fileName_(std::move(fileName))
{
    notifier_ = new QSocketNotifier(descriptor_.get(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &FolderFileWatch::readEvents);
}

FolderFileWatch::~FolderFileWatch()
{
    // The notifier is a child, deleted by QObject after descriptor_ is gone, so it must stop
    // watching first.
    notifier_->setEnabled(false);
}

void FolderFileWatch::readEvents()
{
    const QByteArray name = QFile::encodeName(fileName_);
    bool seen = false;
    bool replaced = false;
    alignas(inotify_event) std::array<char, 16384> buffer{};
    // Reads until the non-blocking descriptor has nothing left, so several events end in one
    // signal.
    for (;;) {
        const ssize_t count = ::read(descriptor_.get(), buffer.data(), buffer.size());
        if (count <= 0) {
            break;
        }
        for (ssize_t offset = 0; offset < count;) {
            inotify_event event{};
            std::memcpy(&event, buffer.data() + offset, sizeof(inotify_event));
            const char* eventName = buffer.data() + offset + sizeof(inotify_event);
            // Events about the folder itself carry no name. Names are padded with null bytes, and
            // QByteArray stops at the first.
            if (event.len > 0 && name == QByteArray(eventName)) {
                seen = true;
                replaced = replaced || (event.mask & kFolderWatchReplaceEvents) != 0;
            }
            // `len` counts the padding: a 16-byte header with a `len` of 16 moves on by 32.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
        }
    }
    if (seen) {
        emit changed(replaced);
    }
}

} // namespace vorlen
