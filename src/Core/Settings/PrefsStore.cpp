#include "Core/Settings/PrefsStore.h"

#include "Base/Coding.h"
#include "Core/Bundle/FileCopy.h"
#include "Platform/Process/AtomicFile.h"
#include "Platform/Process/FileLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <chrono>

namespace vorlen {

namespace {

// Timestamps come from a coarse clock (a few milliseconds; whole seconds on some file systems), so a file changed
// within this window may change again without its times moving.
constexpr std::int64_t kRecentWindowNanoseconds = 2'000'000'000;
// How long a write waits for another process's write to finish.
constexpr int kLockTimeoutMilliseconds = 5000;

std::int64_t nowNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

PrefsStore::PrefsStore(QString filePath, QObject* parent) : QObject(parent), filePath_(std::move(filePath)) {}

PrefsStore& PrefsStore::standard()
{
    static PrefsStore store(standardFilePath());
    return store;
}

QString PrefsStore::standardFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/vorlen/preferences.json");
}

QString PrefsStore::filePath() const
{
    const std::scoped_lock lock(mutex_);
    return filePath_;
}

void PrefsStore::setFilePathForTesting(QString filePath)
{
    const std::scoped_lock lock(writeMutex_, mutex_);
    filePath_ = std::move(filePath);
    entries_.clear();
    fingerprint_.reset();
    isRecent_ = false;
}

std::optional<JSONValue> PrefsStore::object(const QString& key) const
{
    const std::scoped_lock lock(mutex_);
    refreshLocked();
    const auto found = entries_.find(key);
    if (found == entries_.end()) {
        return std::nullopt;
    }
    return found->second;
}

JSONValue::Object PrefsStore::entries() const
{
    const std::scoped_lock lock(mutex_);
    refreshLocked();
    return entries_;
}

Result<void> PrefsStore::set(const QString& key, JSONValue value)
{
    return apply({Change{key, std::move(value)}});
}

Result<void> PrefsStore::remove(const QString& key)
{
    return apply({Change{key, std::nullopt}});
}

Result<void> PrefsStore::apply(const std::vector<Change>& changes)
{
    for (const auto& [key, value] : changes) {
        if (value && firstNonFinitePath(*value)) {
            return Error::make(Error::Code::invalidArgument,
                               QStringLiteral("The preference %1 was not saved: it holds a number that is not finite.")
                                   .arg(quotedForMessage(key)));
        }
    }
    {
        const std::scoped_lock lock(writeMutex_);
        if (auto written = writeLocked(changes); !written) {
            return written;
        }
    }
    QStringList keys;
    for (const auto& change : changes) {
        keys.append(change.first);
    }
    Q_EMIT changed(keys);
    return {};
}

PrefsStore::Fingerprint PrefsStore::fingerprintOf(const QString& filePath)
{
    return FileStamp::of(filePath);
}

PrefsStore::Snapshot PrefsStore::readFile(const QString& filePath)
{
    Snapshot snapshot;
    // Fingerprint before reading: a replacement between the two makes the next read look again, never miss it.
    snapshot.fingerprint = fingerprintOf(filePath);
    if (!snapshot.fingerprint.exists) {
        return snapshot;
    }
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        snapshot.isUnreadable = true;
        return snapshot;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        snapshot.isUnreadable = true;
        return snapshot;
    }
    auto parsed = JSONValue::parse(bytes);
    if (!parsed || !parsed->objectValue()) {
        snapshot.isCorrupt = true;
        return snapshot;
    }
    snapshot.entries = std::move(*parsed->objectValue());
    return snapshot;
}

void PrefsStore::refreshLocked() const
{
    const Fingerprint current = fingerprintOf(filePath_);
    if (fingerprint_ && *fingerprint_ == current && !isRecent_) {
        return;
    }
    Snapshot snapshot = readFile(filePath_);
    entries_ = std::move(snapshot.entries);
    fingerprint_ = snapshot.fingerprint;
    isRecent_ = snapshot.fingerprint.exists &&
                nowNanoseconds() - snapshot.fingerprint.modifiedNanoseconds < kRecentWindowNanoseconds;
}

Result<void> PrefsStore::writeLocked(const std::vector<Change>& changes)
{
    const QString path = filePath();
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        return Error::make(Error::Code::io,
                           QStringLiteral("Could not create the preferences folder %1.").arg(quotedForMessage(folder)));
    }
    const Result<FileLock> fileLock = FileLock::acquire(path + QStringLiteral(".lock"), kLockTimeoutMilliseconds);
    if (!fileLock) {
        if (FileLock::isHeldElsewhere(fileLock.error())) {
            return Error::make(
                Error::Code::io,
                QStringLiteral("Could not lock the preferences file %1; another program may be writing it.")
                    .arg(quotedForMessage(path)));
        }
        return Error::make(Error::Code::io,
                           QStringLiteral("Could not save the preferences: %1").arg(fileLock.error().message));
    }

    Snapshot snapshot = readFile(path);
    if (snapshot.isUnreadable) {
        return Error::make(Error::Code::io,
                           QStringLiteral("Could not read the preferences file %1; it was left unchanged.")
                               .arg(quotedForMessage(path)));
    }
    if (snapshot.isCorrupt) {
        // Keep the unreadable bytes for the user before the write replaces them.
        (void)copyFileThroughTemporary(path, path + QStringLiteral(".corrupt"));
    }

    JSONValue::Object entries = std::move(snapshot.entries);
    for (const auto& [key, value] : changes) {
        if (value) {
            entries[key] = *value;
        } else {
            entries.erase(key);
        }
    }

    QByteArray bytes = JSONValue(entries).pretty();
    bytes.append('\n');
    if (auto written = AtomicFile::write(path, bytes); !written) {
        return written;
    }

    const std::scoped_lock lock(mutex_);
    entries_ = std::move(entries);
    fingerprint_ = fingerprintOf(path);
    isRecent_ = true;
    return {};
}

} // namespace vorlen
