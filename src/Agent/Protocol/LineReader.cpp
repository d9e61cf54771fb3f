/*
 * Collects arriving bytes in a buffer, hands out what ends in a line feed and keeps the remainder
 * for the next call. A remainder beyond the limit either halts the reader with its bytes kept, or
 * is discarded up to its line feed.
 */
#include "Agent/Protocol/LineReader.h"

#include <algorithm>
#include <utility>

namespace vorlen {

bool LineReader::append(const char* data, qsizetype size, std::vector<Line>& lines)
{
    // Bytes that arrive after the stop are still kept, so takeRest() returns the stream without a
    // gap.
    if (stopped_) {
        buffer_.append(data, size);
        return false;
    }
    qsizetype from = 0;
    if (dropping_) {
        const char* end = std::find(data, data + size, '\n');
        if (end == data + size) {
            return true;
        }
        dropping_ = false;
        lines.push_back({{}, true});
        from = end - data + 1;
    }
    buffer_.append(data + from, size - from);
    qsizetype start = 0;
    for (;;) {
        // Resumes where the last call left off: after "ab", scanned_ is 2, so appending "c\n"
        // searches from index 2 and finds 3.
        const qsizetype end = buffer_.indexOf('\n', std::max(start, scanned_));
        if (end < 0) {
            break;
        }
        if (overlong_ == Overlong::skip && end - start > maxLineBytes_) {
            lines.push_back({{}, true});
        } else {
            lines.push_back({buffer_.mid(start, end - start), false});
        }
        start = end + 1;
    }
    buffer_.remove(0, start);
    scanned_ = buffer_.size();
    if (buffer_.size() <= maxLineBytes_) {
        return true;
    }
    if (overlong_ == Overlong::stop) {
        stopped_ = true;
        return false;
    }
    dropping_ = true;
    buffer_.clear();
    scanned_ = 0;
    return true;
}

std::optional<LineReader::Line> LineReader::finish()
{
    const bool overlong = dropping_ || buffer_.size() > maxLineBytes_;
    dropping_ = false;
    QByteArray rest = takeRest();
    if (overlong) {
        return Line{overlong_ == Overlong::skip ? QByteArray() : std::move(rest), true};
    }
    if (rest.isEmpty()) {
        return std::nullopt;
    }
    return Line{std::move(rest), false};
}

QByteArray LineReader::takeRest()
{
    scanned_ = 0;
    stopped_ = false;
    return std::exchange(buffer_, {});
}

} // namespace vorlen
