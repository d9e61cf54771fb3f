/*
 * Appends progress records to a line-based journal and reads back the repeat count for a movie of
 * a given length. Writing opens the file at the first record and skips one equal to the last;
 * reading walks the finished lines in order and stops at the first that counts more frames than
 * asked for.
 */
#include "Services/Recording/FrameJournal.h"

#include "Services/Recording/TakeInputFile.h"

#include <QByteArray>
#include <QList>

#include <utility>

namespace vorlen {

FrameJournal::FrameJournal(QString path) : path_(std::move(path)) {}

Result<void> FrameJournal::append(const Record& record)
{
    if (last_ == record) {
        return {};
    }
    if (!file_) {
        Result<AppendOnlyFile> opened = AppendOnlyFile::open(path_);
        if (!opened) {
            return opened.error();
        }
        file_.emplace(std::move(*opened));
    }
    const QByteArray line = QByteArray::number(record.frames) + ' ' + QByteArray::number(record.repeated) + '\n';
    if (Result<void> appended = file_->append(line); !appended) {
        return appended;
    }
    // Set only after the append succeeded, so a record that failed is tried again when the same
    // numbers come back.
    last_ = record;
    return {};
}

std::optional<std::int64_t> FrameJournal::repeatedWithin(const QString& path, std::int64_t frames)
{
    const Result<QByteArray> bytes = TakeInputFile::readBytes(path);
    if (!bytes) {
        return std::nullopt;
    }
    std::int64_t repeated = 0;
    const QList<QByteArray> lines = bytes->split('\n');
    // The last piece follows the last line feed: empty, or a line its writer never finished.
    for (qsizetype index = 0; index + 1 < lines.size(); ++index) {
        const QList<QByteArray> fields = lines[index].split(' ');
        bool isFrames = false;
        bool isRepeated = false;
        const std::int64_t recordFrames = fields.size() == 2 ? fields[0].toLongLong(&isFrames) : 0;
        const std::int64_t recordRepeated = fields.size() == 2 ? fields[1].toLongLong(&isRepeated) : 0;
        if (!isFrames || !isRepeated) {
            continue;
        }
        // With the lines "1800 12" and "1860 15", 1830 frames give 12.
        if (recordFrames > frames) {
            break;
        }
        repeated = recordRepeated;
    }
    return repeated;
}

} // namespace vorlen
