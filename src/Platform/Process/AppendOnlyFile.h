#pragma once

#include "Base/Result.h"

#include <QByteArray>
#include <QString>

namespace vorlen {

// A file that only grows, one whole piece at a time: each append is on disk when it returns, or the file is cut
// back to the size it had before it, so a reader never meets half a piece the writer knew had failed. A process
// killed during an append can still leave a cut-off piece at the end, which readers must expect.
// Thread: one thread at a time; move it, don't share it.
class AppendOnlyFile {
public:
    // Opens `path` for appending, making it when it is missing. Fails with Error::Code::io naming the file and the
    // system's reason.
    [[nodiscard]] static Result<AppendOnlyFile> open(const QString& path);

    AppendOnlyFile(AppendOnlyFile&& other) noexcept;
    AppendOnlyFile& operator=(AppendOnlyFile&& other) noexcept;
    AppendOnlyFile(const AppendOnlyFile&) = delete;
    AppendOnlyFile& operator=(const AppendOnlyFile&) = delete;
    ~AppendOnlyFile();

    const QString& path() const { return path_; }
    // Bytes known to be in the file.
    qint64 size() const { return size_; }

    // Appends `bytes` and flushes them to disk. Fails with Error::Code::io naming the file and the system's reason
    // ("No space left on device"); the file then holds what it held before. Blocks on disk.
    [[nodiscard]] Result<void> append(const QByteArray& bytes);

private:
    AppendOnlyFile(int descriptor, QString path, qint64 size);

    int descriptor_ = -1;
    QString path_;
    qint64 size_ = 0;
};

} // namespace vorlen
