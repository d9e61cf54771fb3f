#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace vorlen {

// A small file system of its own (tmpfs) that a test can fill to the last byte, to see what writers do on a full
// disk. Mounting needs root; without it isMounted() is false and whyNot() says so, for GTEST_SKIP.
class FilledDisk {
public:
    explicit FilledDisk(const char* options = "size=1m")
    {
        if (::geteuid() != 0) {
            whyNot_ = QStringLiteral("mounting a small file system needs root");
            return;
        }
        if (!root_.isValid() ||
            ::mount("tmpfs", QFile::encodeName(root_.path()).constData(), "tmpfs", 0, options) != 0) {
            whyNot_ =
                QStringLiteral("tmpfs cannot be mounted here: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        isMounted_ = true;
    }
    ~FilledDisk()
    {
        if (isMounted_) {
            ::umount2(QFile::encodeName(root_.path()).constData(), MNT_DETACH);
        }
    }
    FilledDisk(const FilledDisk&) = delete;
    FilledDisk& operator=(const FilledDisk&) = delete;

    bool isMounted() const { return isMounted_; }
    const QString& whyNot() const { return whyNot_; }
    QString path() const { return root_.path(); }
    QString filePath(const QString& name) const { return root_.filePath(name); }

    // Writes the file "filler" until the file system takes no more.
    void fill() const
    {
        const int descriptor = ::open(QFile::encodeName(filePath(QStringLiteral("filler"))).constData(),
                                      O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        const QByteArray block(4096, 'f');
        while (descriptor >= 0 && ::write(descriptor, block.constData(), block.size()) > 0) {
        }
        // Single bytes fill what whole blocks left.
        while (descriptor >= 0 && ::write(descriptor, "f", 1) > 0) {
        }
        if (descriptor >= 0) {
            ::close(descriptor);
        }
    }

    // The bytes still free on the file system.
    std::int64_t availableBytes() const
    {
        struct statvfs status {};
        if (::statvfs(QFile::encodeName(path()).constData(), &status) != 0) {
            return 0;
        }
        return std::int64_t(status.f_bavail) * std::int64_t(status.f_frsize);
    }

    // Grows the file "filler" until at most `freeBytes` (rounded up to a whole page) are left; as another program
    // filling the disk would. Does nothing when less is free already.
    void fillLeaving(std::int64_t freeBytes) const
    {
        const int descriptor = ::open(QFile::encodeName(filePath(QStringLiteral("filler"))).constData(),
                                      O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        const QByteArray block(1 << 16, 'f');
        for (std::int64_t excess = availableBytes() - freeBytes; descriptor >= 0 && excess > 0;
             excess = availableBytes() - freeBytes) {
            if (::write(descriptor, block.constData(), std::size_t(std::min<std::int64_t>(excess, block.size()))) <=
                0) {
                break;
            }
        }
        if (descriptor >= 0) {
            ::close(descriptor);
        }
    }

private:
    QTemporaryDir root_;
    bool isMounted_ = false;
    QString whyNot_;
};

} // namespace vorlen
