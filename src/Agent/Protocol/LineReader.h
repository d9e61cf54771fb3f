#pragma once

#include <QByteArray>

#include <optional>
#include <vector>

namespace vorlen {

// Splits a byte stream into lines at line feeds, with a limit on a line's length so that a broken or hostile
// peer cannot exhaust memory. The protocol server, its launcher front and both ends of the application bridge
// read their input through it.
// Thread: one thread at a time.
class LineReader {
public:
    // What becomes of a line beyond the limit.
    enum class Overlong {
        stop, // reading stops: append() returns false and hands out no more lines; the bytes stay in rest()
        skip, // its bytes are dropped and it comes out as one overlong entry when its line feed arrives
    };

    // One line without its line feed; an overlong one (skip) has no bytes.
    struct Line {
        QByteArray bytes;
        bool overlong = false;

        bool operator==(const Line&) const = default;
    };

    LineReader(qsizetype maxLineBytes, Overlong overlong) : maxLineBytes_(maxLineBytes), overlong_(overlong) {}

    // Appends bytes and moves every complete line into `lines`, in order. stop: a complete line is handed out
    // whatever its length, and false is returned once the unfinished line is beyond the limit (and for every
    // later call). skip: always true.
    bool append(const char* data, qsizetype size, std::vector<Line>& lines);

    // At the end of input: the unfinished last line, if any (overlong when beyond the limit). Empties the reader.
    std::optional<Line> finish();

    // The bytes after the last line handed out, raw; empties the reader. A front hands these over unread.
    QByteArray takeRest();

private:
    QByteArray buffer_;     // the unfinished line (skip: empty while dropping)
    qsizetype scanned_ = 0; // bytes of buffer_ known to hold no line feed
    const qsizetype maxLineBytes_;
    const Overlong overlong_;
    bool stopped_ = false;
    bool dropping_ = false;
};

} // namespace vorlen
