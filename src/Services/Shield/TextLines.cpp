#include "Services/Shield/SecretScanner.h"

#include "Platform/Text/GraphemeText.h"
#include "Services/Shield/SecretDetector.h"
#include "Services/Shield/SecretPatterns.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace vorlen {

namespace SecretScanner {

namespace {

QRectF unite(const QRectF& a, const QRectF& b)
{
    if (a.isNull()) {
        return b;
    }
    if (b.isNull()) {
        return a;
    }
    return a.united(b);
}

std::optional<QRectF> boxOfCharacters(const RecognizedText& piece, qsizetype from, qsizetype to)
{
    if (piece.characterBoxes.empty() || from >= to || from < 0 ||
        to > static_cast<qsizetype>(piece.characterBoxes.size())) {
        return std::nullopt;
    }
    // Recognition sometimes gives a word's first or last character a box that reaches over the blank or the next
    // word beside it; such a box is cut to a usual character's width on its own side.
    // The boxes it could not place (a run of them at one point, next to no width) say nothing of that width.
    const double advance = piece.box.width() / static_cast<double>(piece.characterBoxes.size());
    std::vector<double> widths;
    for (const QRectF& character : piece.characterBoxes) {
        if (character.width() > 0.15 * advance) {
            widths.push_back(character.width());
        }
    }
    double usual = 0;
    if (!widths.empty()) {
        std::nth_element(widths.begin(), widths.begin() + static_cast<std::ptrdiff_t>(widths.size() / 2), widths.end());
        usual = widths[widths.size() / 2];
    }
    constexpr double kWidest = 2.5;
    QRectF box;
    for (qsizetype i = from; i < to; ++i) {
        QRectF character = piece.characterBoxes[static_cast<size_t>(i)];
        if (usual > 0 && character.width() > kWidest * usual) {
            if (i == 0) {
                character.setLeft(character.right() - usual);
            } else {
                character.setWidth(usual);
            }
        }
        box = unite(box, character);
    }
    return box;
}

// Whether `region` (fractions of the grey picture) holds marks: a third of its columns or more with a pixel far from
// the region's usual brightness. A blank between words holds none; letters that recognition skipped do.
bool holdsMarks(const QImage& grey, const QRectF& region)
{
    // The columns right beside a word's box may hold the edge of its last letter.
    const int x0 = std::max(static_cast<int>(std::ceil(region.left() * grey.width())) + 1, 0);
    const int x1 = std::min(static_cast<int>(std::floor(region.right() * grey.width())) - 1, grey.width());
    const int y0 = std::max(static_cast<int>(std::floor(region.top() * grey.height())), 0);
    const int y1 = std::min(static_cast<int>(std::ceil(region.bottom() * grey.height())), grey.height());
    if (x1 - x0 < 2 || y1 - y0 < 2) {
        return false;
    }
    std::vector<uchar> values;
    values.reserve(static_cast<size_t>((x1 - x0) * (y1 - y0)));
    for (int y = y0; y < y1; ++y) {
        const uchar* row = grey.constScanLine(y);
        values.insert(values.end(), row + x0, row + x1);
    }
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    const int ground = *middle;
    constexpr int kContrast = 64;
    int marked = 0;
    for (int x = x0; x < x1; ++x) {
        for (int y = y0; y < y1; ++y) {
            if (std::abs(grey.constScanLine(y)[x] - ground) > kContrast) {
                ++marked;
                break;
            }
        }
    }
    return 3 * marked >= x1 - x0;
}

// Whether `region` (fractions of the grey picture) holds any ink at all: a pixel far from the usual brightness of
// its own pixel row there. A character cell of a monospaced row does unless it is a blank, even a full stop's; a bar
// or a window's edge that a recognised box reaches into is of one level along each row, and holds none.
bool holdsInk(const QImage& grey, const QRectF& region)
{
    const int x0 = std::max(static_cast<int>(std::floor(region.left() * grey.width())), 0);
    const int x1 = std::min(static_cast<int>(std::ceil(region.right() * grey.width())), grey.width());
    const int y0 = std::max(static_cast<int>(std::floor(region.top() * grey.height())), 0);
    const int y1 = std::min(static_cast<int>(std::ceil(region.bottom() * grey.height())), grey.height());
    if (x1 - x0 < 2 || y1 - y0 < 2) {
        return false;
    }
    constexpr int kContrast = 64; // as holdsMarks: the core of a stroke, not compression's noise
    std::vector<uchar> levels;
    int inked = 0;
    for (int y = y0; y < y1; ++y) {
        const uchar* row = grey.constScanLine(y);
        levels.assign(row + x0, row + x1);
        const auto middle = levels.begin() + static_cast<std::ptrdiff_t>(levels.size() / 2);
        std::nth_element(levels.begin(), middle, levels.end());
        const int ground = *middle;
        for (int x = x0; x < x1; ++x) {
            inked += std::abs(row[x] - ground) > kContrast ? 1 : 0;
        }
    }
    return inked >= 2;
}

} // namespace

Result<std::vector<SecretSighting>> read(TextRecognizer& recognizer, const QImage& picture,
                                         const SecretScanOptions& options)
{
    const double height = picture.height();
    // Text lower than 8 pixels is ignored, but the floor never falls below 0.4 % of the picture height.
    const double minimumTextHeight = height <= 1 ? 8.0 : std::max(8.0, 0.004 * height);
    Result<std::vector<RecognizedText>> pieces = recognizer.recognize(picture, minimumTextHeight);
    if (!pieces) {
        return pieces.error();
    }
    // Converted once, when a gap is first asked about.
    QImage grey;
    const Marks marked = [&picture, &grey](const QRectF& region) {
        if (grey.isNull()) {
            grey = picture.convertToFormat(QImage::Format_Grayscale8);
        }
        return holdsMarks(grey, region);
    };
    const Marks inked = [&picture, &grey](const QRectF& region) {
        if (grey.isNull()) {
            grey = picture.convertToFormat(QImage::Format_Grayscale8);
        }
        return holdsInk(grey, region);
    };
    return sightings(pieces.value(), QSizeF(picture.width(), picture.height()), options, marked, inked);
}

namespace {

// The boxes of characters [lo, hi) of `line` and of the pieces they fall in; null rectangles when no piece
// overlaps the range.
std::pair<QRectF, QRectF> rangeBoxes(const AssembledLine& line, qsizetype lo, qsizetype hi)
{
    QRectF matchRect;
    QRectF lineRect;
    for (const TextPiece& entry : line.pieces) {
        const qsizetype count = GraphemeText(entry.piece.text).size();
        if (!(entry.offset < hi && lo < entry.offset + count)) {
            continue;
        }
        const qsizetype a = std::max(lo, entry.offset) - entry.offset;
        const qsizetype b = std::min(hi, entry.offset + count) - entry.offset;
        matchRect = unite(matchRect, matchBox(entry.piece, a, b).value_or(entry.piece.box));
        lineRect = unite(lineRect, entry.piece.box);
    }
    return {matchRect, lineRect};
}

QRectF lineBox(const AssembledLine& line)
{
    QRectF box;
    for (const TextPiece& entry : line.pieces) {
        box = unite(box, entry.piece.box);
    }
    return box;
}

// `box` (of a finding on line `index`) kept out of the rows above and below it. Recognition's box of a word may
// reach into the next row (a web token's middle row read 22 pixels tall at a pitch of 19, down over the tops of
// the letters below) and its mask then hides a part of that row too. Where the box is taller than the box of a line
// that stands over or under it and reaches into it, its edge there moves to the middle of the two boxes' overlap;
// a box no taller than its neighbour's is left whole, as the neighbour's is the one that reached too far. Marks
// smaller than half its height are no row.
QRectF withinRow(QRectF box, const std::vector<AssembledLine>& lines, size_t index)
{
    const QRectF own = box;
    for (size_t j = 0; j < lines.size(); ++j) {
        const QRectF other = lineBox(lines[j]);
        if (j == index || other.right() <= own.left() || own.right() <= other.left() ||
            other.height() < 0.5 * own.height() || !(own.height() > other.height())) {
            continue;
        }
        const double middle = own.center().y();
        if (other.top() > middle && other.top() < box.bottom()) {
            box.setBottom((other.top() + own.bottom()) / 2);
        } else if (other.bottom() < middle && other.bottom() > box.top()) {
            box.setTop((own.top() + other.bottom()) / 2);
        }
    }
    return box;
}

// The box of a line as a line of a key block. Recognition turns the dashes of a marker into stray pieces, which
// may reach far to the side; a marker line is placed by its words.
QRectF keyLineBox(const AssembledLine& line, SecretDetector::KeyLine role)
{
    if (role == SecretDetector::KeyLine::begin || role == SecretDetector::KeyLine::end) {
        const qsizetype at =
            line.text.indexOf(role == SecretDetector::KeyLine::begin ? QStringLiteral("BEG") : QStringLiteral("END"));
        if (at >= 0) {
            const GraphemeText text(line.text);
            const auto range = text.characterRange(at, line.text.size());
            if (range) {
                const QRectF box = rangeBoxes(line, range->first, range->second).first;
                if (!box.isNull()) {
                    return box;
                }
            }
        }
    }
    return lineBox(line);
}

// A private key shown on screen: its lines, top down.
struct KeyBlock {
    std::vector<size_t> lines;
};

// Private keys span lines, which are read one by one. Lines are chained top down within a column (the next line
// starts below, less than two blank lines further, at about the same left edge); a begin marker takes the
// headers and base64 lines below it up to the end marker, an end marker whose begin marker is out of sight takes
// the base64 lines above it, and two or more long base64 lines together are key material even without markers.
std::vector<KeyBlock> keyBlocks(const std::vector<AssembledLine>& lines, double aspect)
{
    const size_t n = lines.size();
    std::vector<QRectF> boxes;
    std::vector<SecretDetector::KeyLineRole> roles;
    bool any = false;
    for (const AssembledLine& line : lines) {
        roles.push_back(SecretDetector::keyLineRole(line.text));
        boxes.push_back(keyLineBox(line, roles.back().role));
        any = any || roles.back().role != SecretDetector::KeyLine::other;
    }
    if (!any) {
        return {};
    }
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return boxes[a].top() < boxes[b].top(); });
    constexpr size_t kNone = std::numeric_limits<size_t>::max();
    std::vector<size_t> next(n, kNone);
    std::vector<size_t> previous(n, kNone);
    for (size_t k = 0; k < n; ++k) {
        const size_t i = order[k];
        const QRectF& a = boxes[i];
        for (size_t m = k + 1; m < n; ++m) {
            const size_t j = order[m];
            const QRectF& b = boxes[j];
            if (b.top() - a.bottom() > 2.5 * a.height()) {
                break;
            }
            const bool below = b.top() >= a.top() + 0.5 * a.height();
            // A marker read without its dashes starts a few characters further right.
            const bool aligned = std::abs(b.left() - a.left()) * aspect <= 6 * a.height();
            if (below && aligned && previous[j] == kNone) {
                next[i] = j;
                previous[j] = i;
                break;
            }
        }
    }
    using SecretDetector::KeyLine;
    std::vector<bool> taken(n, false);
    std::vector<KeyBlock> blocks;
    for (const size_t i : order) {
        if (taken[i] || roles[i].role != KeyLine::begin) {
            continue;
        }
        KeyBlock block{{i}};
        bool body = false;
        for (size_t j = next[i]; j != kNone && !taken[j]; j = next[j]) {
            const KeyLine role = roles[j].role;
            if (role != KeyLine::body && role != KeyLine::end && (role != KeyLine::header || body)) {
                break;
            }
            block.lines.push_back(j);
            body = body || role == KeyLine::body;
            if (role == KeyLine::end) {
                break;
            }
        }
        for (const size_t j : block.lines) {
            taken[j] = true;
        }
        blocks.push_back(std::move(block));
    }
    for (const size_t i : order) {
        if (taken[i] || roles[i].role != KeyLine::end) {
            continue;
        }
        std::vector<size_t> above;
        for (size_t j = previous[i]; j != kNone && !taken[j] && roles[j].role == KeyLine::body; j = previous[j]) {
            above.push_back(j);
        }
        if (above.empty()) {
            continue;
        }
        KeyBlock block{{above.rbegin(), above.rend()}};
        block.lines.push_back(i);
        for (const size_t j : block.lines) {
            taken[j] = true;
        }
        blocks.push_back(std::move(block));
    }
    for (const size_t i : order) {
        if (taken[i] || roles[i].role != KeyLine::body ||
            (previous[i] != kNone && !taken[previous[i]] && roles[previous[i]].role == KeyLine::body)) {
            continue;
        }
        KeyBlock block;
        int longLines = 0;
        qsizetype material = 0;
        for (size_t j = i; j != kNone && !taken[j] && roles[j].role == KeyLine::body; j = next[j]) {
            block.lines.push_back(j);
            if (roles[j].longBody) {
                ++longLines;
                material += lines[j].text.size() - lines[j].text.count(u' ');
            }
        }
        // Without its markers, a key shows as a block of key length: the shortest keys take three or more lines of
        // base64 (an EC key's 160-odd characters, an ed25519 key in OpenSSH's form over 300).
        constexpr qsizetype kShortestKey = 150;
        if (longLines < 3 || material < kShortestKey) {
            continue;
        }
        for (const size_t j : block.lines) {
            taken[j] = true;
        }
        blocks.push_back(std::move(block));
    }
    std::sort(blocks.begin(), blocks.end(),
              [](const KeyBlock& a, const KeyBlock& b) { return a.lines.front() < b.lines.front(); });
    return blocks;
}

// Recognition sometimes drops a marker line of dashes altogether. Where the lines before a block's base64 (or after
// it) are missing and nothing at all was read in their place, they are masked at the block's pitch too.
std::vector<QRectF> missingMarkers(const KeyBlock& block, const std::vector<AssembledLine>& lines)
{
    using SecretDetector::KeyLine;
    std::vector<QRectF> body;
    for (const size_t i : block.lines) {
        if (SecretDetector::keyLineRole(lines[i].text).role == KeyLine::body) {
            body.push_back(lineBox(lines[i]));
        }
    }
    if (body.size() < 2) {
        return {};
    }
    const double pitch = (body.back().top() - body.front().top()) / static_cast<double>(body.size() - 1);
    double left = body.front().left();
    double right = body.front().right();
    for (const QRectF& box : body) {
        left = std::min(left, box.left());
        right = std::max(right, box.right());
    }
    const auto empty = [&](double centre) {
        return std::none_of(lines.begin(), lines.end(), [&](const AssembledLine& line) {
            const QRectF box = keyLineBox(line, SecretDetector::keyLineRole(line.text).role);
            return box.left() < right && left < box.right() && std::abs(box.center().y() - centre) < 0.4 * pitch;
        });
    };
    // Up to two lines (a marker and the base64 line next to it) may be missing on either side.
    std::vector<QRectF> missing;
    const KeyLine first = SecretDetector::keyLineRole(lines[block.lines.front()].text).role;
    const KeyLine last = SecretDetector::keyLineRole(lines[block.lines.back()].text).role;
    for (int k = 1; first == KeyLine::body && k <= 2 && empty(body.front().center().y() - k * pitch); ++k) {
        missing.emplace_back(left, body.front().top() - k * pitch, right - left, body.front().height());
    }
    for (int k = 1; last == KeyLine::body && k <= 2 && empty(body.back().center().y() + k * pitch); ++k) {
        missing.emplace_back(left, body.back().top() + k * pitch, right - left, body.back().height());
    }
    return missing;
}

// Recognition cuts a token in two where a narrow letter leaves a gap in its ink ("…Hg5J" "f0Cu"); in a monospaced
// font the gap is then narrower than a character, while a blank between two words is at least one wide. The end of
// a finding that ends with a piece, moved over the token characters of the pieces that follow it without a blank.
qsizetype throughAdjoiningPieces(const AssembledLine& line, qsizetype end)
{
    constexpr double kNarrowestBlank = 0.8; // of a character's advance
    for (size_t k = 0; k + 1 < line.pieces.size(); ++k) {
        const TextPiece& entry = line.pieces[k];
        const qsizetype count = GraphemeText(entry.piece.text).size();
        if (entry.offset + count != end) {
            continue;
        }
        const TextPiece& next = line.pieces[k + 1];
        const GraphemeText following(next.piece.text);
        qsizetype run = 0;
        while (run < following.size() && SecretDetector::isTokenChar(following.at(run))) {
            ++run;
        }
        const double advance = entry.piece.box.width() / static_cast<double>(std::max<qsizetype>(count, 1));
        const double gap = next.piece.box.left() - entry.piece.box.right();
        if (count < 4 || run == 0 || next.offset <= end || gap >= kNarrowestBlank * advance) {
            break;
        }
        end = next.offset + run;
        if (run < following.size()) {
            break;
        }
    }
    return end;
}

// A letter, digit, underscore or hyphen: what may stand before a finding in the same token. Unlike a token's end,
// its start stops at "=" and ":", which end the name it is assigned to.
bool isWordChar(const QString& character)
{
    return !character.isEmpty() && (character.front().isLetterOrNumber() || character == u"_" || character == u"-");
}

// The start of a finding that starts with a piece, moved back over the word characters that end the piece before
// it when no blank stands between the two: recognition cut the token's first letters off ("Al" "zaSy…").
qsizetype throughPrecedingPiece(const AssembledLine& line, qsizetype start)
{
    constexpr double kNarrowestBlank = 0.8; // of a character's advance
    for (size_t k = 1; k < line.pieces.size(); ++k) {
        const TextPiece& entry = line.pieces[k];
        if (entry.offset != start) {
            continue;
        }
        const qsizetype count = GraphemeText(entry.piece.text).size();
        const TextPiece& before = line.pieces[k - 1];
        const GraphemeText preceding(before.piece.text);
        qsizetype run = 0;
        while (run < preceding.size() && isWordChar(preceding.at(preceding.size() - 1 - run))) {
            ++run;
        }
        const double advance = entry.piece.box.width() / static_cast<double>(std::max<qsizetype>(count, 1));
        const double gap = entry.piece.box.left() - before.piece.box.right();
        if (count < 4 || run == 0 || gap >= kNarrowestBlank * advance) {
            break;
        }
        return before.offset + preceding.size() - run;
    }
    return start;
}

// The start of a random-looking string found inside a word, moved back to the word's start over letters and the
// signs recognition reads letters of a small face as ("thub_pat_VgKTF@m?mYMS…" of a token, the string found from
// "mYMS" on): the detector's run stopped at the misread sign, the token did not. A name's "=" or ":", a quote, a
// slash, a full stop or a blank ends the word.
qsizetype throughMisreadSigns(const AssembledLine& line, qsizetype start)
{
    static const QString kMisread = QStringLiteral("@?!|(){}[]$&%");
    const GraphemeText text(line.text);
    qsizetype moved = start;
    bool sign = false;
    while (moved > 0) {
        const QString character = text.at(moved - 1);
        const bool misread = character.size() == 1 && kMisread.contains(character.front());
        if (!isWordChar(character) && !misread) {
            break;
        }
        sign = sign || misread;
        --moved;
    }
    return sign ? moved : start;
}

// Where the text of a row below a wrapped one starts: after the marks read left of the column's left edge `left` (a
// window's edge beside the row read as a "|" or a quote, alone or stuck to the row's first word), which no wrapped
// text starts with. A character of the line's text.
qsizetype afterStrayMarks(const AssembledLine& line, double left, double advance)
{
    qsizetype start = 0;
    for (const TextPiece& entry : line.pieces) {
        const GraphemeText text(entry.piece.text);
        const qsizetype count = text.size();
        for (qsizetype c = 0; c < count; ++c) {
            const QRectF box = static_cast<size_t>(c) < entry.piece.characterBoxes.size()
                                   ? entry.piece.characterBoxes[static_cast<size_t>(c)]
                                   : (count == 1 ? entry.piece.box : QRectF());
            if (box.isNull() || SecretDetector::isTokenChar(text.at(c)) || box.right() > left + 0.25 * advance) {
                return entry.offset + c;
            }
            start = entry.offset + c + 1;
        }
    }
    return start;
}

// The row a terminal or an editor may have wrapped `line` onto: `line` ends where the longest row of its column ends,
// within half a character (a row one character shorter is not cut by the margin), and inside a word, and the row
// right below begins at the column's left, within a character (or up to two left of it, where marks are read at a
// window's edge, or up to three right of it where the margin is shown), with a word's character; its box may be a
// little taller.
// Sure (a margin shown) when another row of the column ends there too; a file's one longest row is no sign of a margin.
// Where it is sure, the row below may start with any sign: recognition misreads the start of a row of coloured text.
struct Wrap {
    size_t below = 0;
    bool sure = false;
    qsizetype start = 0; // where the text of the row below starts, after stray marks
};
std::optional<Wrap> wrappedOnto(const std::vector<AssembledLine>& lines, const std::vector<QRectF>& boxes, size_t i)
{
    const GraphemeText text(lines[i].text);
    const QRectF& box = boxes[i];
    if (text.size() < 8 || !SecretDetector::isTokenChar(text.at(text.size() - 1))) {
        return std::nullopt;
    }
    const double advance = box.width() / static_cast<double>(text.size());
    // Recognition may measure a row of the column taller than the others (a third, the row below a wrapped one on a
    // recorded log; a terminal's last row with its cursor): up to half as tall again, it is a row of the column, and
    // one that runs on past this row's end shows that no margin cut it.
    const auto sameColumn = [&](const QRectF& other) {
        return other.height() < 1.5 * box.height() && box.height() < 1.5 * other.height() &&
               std::abs(other.left() - box.left()) <= advance;
    };
    double margin = box.right();
    std::optional<size_t> below;
    for (size_t j = 0; j < lines.size(); ++j) {
        const QRectF& other = boxes[j];
        const double offset = other.left() - box.left();
        if (j == i) {
            continue;
        }
        if (sameColumn(other)) {
            margin = std::max(margin, other.right());
        }
        // The row below may be read from a little left of the column (marks read at the window's edge), and either
        // row taller (the box of a terminal's last row may take in its cursor's, a row's a mark at the window's edge).
        const bool near = other.height() < 1.5 * box.height() && box.height() < 1.5 * other.height();
        if (!near || offset < -2 * advance || offset > 3 * advance) {
            continue;
        }
        const double step = other.top() - box.top();
        if (step > 0.5 * box.height() && step < 1.6 * box.height() && (!below || other.top() < boxes[*below].top())) {
            below = j;
        }
    }
    const auto atMargin = [&](size_t j) { return sameColumn(boxes[j]) && boxes[j].right() >= margin - advance; };
    size_t reaching = 0;
    for (size_t j = 0; j < lines.size(); ++j) {
        reaching += atMargin(j) ? 1 : 0;
    }
    if (!below || !atMargin(i)) {
        return std::nullopt;
    }
    const AssembledLine& next = lines[*below];
    const qsizetype start = afterStrayMarks(next, box.left(), advance);
    const GraphemeText nextText(next.text);
    // Where the margin is shown, a row below that recognition reads starting with a sign is still its continuation.
    if (start >= nextText.size() || (!SecretDetector::isTokenChar(nextText.at(start)) && reaching < 2)) {
        return std::nullopt;
    }
    // A row below starting more than a character right of the column is one only where the margin is shown: its
    // first letters were not read.
    if (boxes[*below].left() - box.left() > advance && reaching < 2) {
        return std::nullopt;
    }
    return Wrap{*below, reaching >= 2, start};
}

// A finding's characters [from, to) of one line.
struct Found {
    size_t line = 0;
    qsizetype from = 0;
    qsizetype to = 0;
    SecretMatch match;
    // The start of a wrapped token's row, placed by its pieces' boxes: the letters of a misread run say nothing.
    bool byPieces = false;
    double left = -1; // where such a row starts: the column's left edge (a fraction of the picture's width)
};

// The characters [from, to) of `text` that hold `secret`, when they stand inside a longer range (a word before it,
// read as one with it: "headers sent.session=eyJ…", taken in by the detector's range): the mask and the audit's check
// cover what is secret. The secret may be the folded form of what was read ("0" for a "Ø"), letter for letter.
std::pair<qsizetype, qsizetype> narrowedToText(const GraphemeText& text, qsizetype from, qsizetype to,
                                               const QString& secret)
{
    if (secret.isEmpty() || to - from <= GraphemeText(secret).size()) {
        return {from, to};
    }
    for (const QString& range : {text.mid(from, to), SecretDetector::foldConfusables(text.mid(from, to))}) {
        if (const qsizetype at = range.lastIndexOf(secret); at >= 0) {
            const qsizetype start = from + GraphemeText(range.left(at)).size();
            return {start, start + GraphemeText(secret).size()};
        }
    }
    return {from, to};
}

// A finding of one line placed on its text alone (narrowedToText).
void narrowToText(const AssembledLine& line, Found& finding)
{
    std::tie(finding.from, finding.to) =
        narrowedToText(GraphemeText(line.text), finding.from, finding.to, finding.match.text);
}

// The blank between box `a` and box `b` to its right, as tall as both together.
QRectF gapBetween(const QRectF& a, const QRectF& b)
{
    const double top = std::min(a.top(), b.top());
    return QRectF(a.right(), top, b.left() - a.right(), std::max(a.bottom(), b.bottom()) - top);
}

// The end of the word of `line` that starts at character `from`: its pieces up to the first gap as wide as a blank
// (of `advance`, a character's width in the column: a misread row's count of letters says little) that holds no
// marks (a wider gap with ink in it is letters recognition skipped).
qsizetype wordEnd(const AssembledLine& line, qsizetype from, double advance, const Marks& marked)
{
    constexpr double kNarrowestBlank = 0.8; // of a character's advance
    qsizetype end = from;
    const RecognizedText* previous = nullptr;
    for (const TextPiece& entry : line.pieces) {
        const qsizetype count = GraphemeText(entry.piece.text).size();
        if (entry.offset + count <= from) {
            continue;
        }
        if (previous && entry.piece.box.left() - previous->box.right() >= kNarrowestBlank * advance &&
            (!marked || !marked(gapBetween(previous->box, entry.piece.box)))) {
            break;
        }
        end = entry.offset + count;
        previous = &entry.piece;
    }
    return end;
}

// A wrapped token's part that runs to the end of its line may go on in a line beside it on the same row: recognition
// skipped letters of the token ("4fwpMeJf36POk6yJV_adQssw5c" read as "| iii", a gap of unread ink, "lida") and the
// gap split the row in two. The part there, from that line's start to its word's end, placed from the gap's start so
// that the unread letters are masked too.
std::optional<Found> continuedBeside(const std::vector<AssembledLine>& lines, const std::vector<QRectF>& boxes,
                                     const Found& part, double pitch, const Marks& marked)
{
    const AssembledLine& line = lines[part.line];
    if (!marked || line.pieces.empty() || part.to < GraphemeText(line.text).size()) {
        return std::nullopt;
    }
    const QRectF& last = line.pieces.back().piece.box;
    constexpr double kWidestGap = 12; // characters
    std::optional<size_t> beside;
    for (size_t j = 0; j < lines.size(); ++j) {
        const QRectF& box = boxes[j];
        const double overlap = std::min(box.bottom(), last.bottom()) - std::max(box.top(), last.top());
        if (j == part.line || box.left() < last.right() || box.left() - last.right() > kWidestGap * pitch ||
            overlap < 0.6 * std::min(box.height(), last.height()) || (beside && boxes[*beside].left() < box.left())) {
            continue;
        }
        beside = j;
    }
    if (!beside) {
        return std::nullopt;
    }
    if (!marked(gapBetween(last, boxes[*beside]))) {
        return std::nullopt;
    }
    return Found{*beside, 0, wordEnd(lines[*beside], 0, pitch, marked), part.match, true, last.right()};
}

// The findings of the runs of rows that were wrapped into one: detected in their joined text, the service tokens and
// web tokens that go on from one row to the next are one secret, found on each row it occupies (their fixed start
// says where they begin; a name or a random-looking string read across two rows of a file is no sign of a wrap).
// Where the wrap is not sure, only a token whose part on the upper row was not found there on its own goes on (a
// webhook's address cut after its host): a token that ends that row whole is not joined to the row below. `alone`:
// the findings of single rows.
std::vector<Found> acrossRows(const std::vector<AssembledLine>& lines, const std::vector<bool>& inKeyBlock,
                              const SecretScanOptions& options, const std::vector<Found>& alone, const Marks& marked)
{
    std::vector<QRectF> boxes;
    for (const AssembledLine& line : lines) {
        boxes.push_back(lineBox(line));
    }
    std::vector<std::optional<size_t>> next(lines.size());
    std::vector<qsizetype> start(lines.size(), 0);
    std::vector<bool> sure(lines.size(), false);
    std::vector<bool> continued(lines.size(), false);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (inKeyBlock[i]) {
            continue;
        }
        if (const std::optional<Wrap> wrap = wrappedOnto(lines, boxes, i);
            wrap && !inKeyBlock[wrap->below] && !continued[wrap->below]) {
            next[i] = wrap->below;
            start[wrap->below] = wrap->start;
            sure[i] = wrap->sure;
            continued[wrap->below] = true;
        }
    }
    const auto foundAlone = [&](const Found& part) {
        return std::any_of(alone.begin(), alone.end(), [&](const Found& finding) {
            return finding.line == part.line && finding.from < part.to && part.from < finding.to;
        });
    };
    std::vector<Found> found;
    for (size_t first = 0; first < lines.size(); ++first) {
        if (continued[first] || !next[first]) {
            continue;
        }
        std::vector<std::pair<size_t, qsizetype>> rows; // (line, offset in the joined text)
        QString joined;
        qsizetype length = 0;
        std::vector<bool> visited(lines.size(), false);
        for (std::optional<size_t> row = first; row && !visited[*row]; row = next[*row]) {
            visited[*row] = true;
            rows.emplace_back(*row, length);
            const GraphemeText text(lines[*row].text);
            joined += text.mid(start[*row], text.size());
            length += text.size() - start[*row];
        }
        const double pitch =
            boxes[first].width() / static_cast<double>(std::max<qsizetype>(GraphemeText(lines[first].text).size(), 1));
        for (SecretMatch match : SecretDetector::detect(joined, options.kinds)) {
            if (match.confidence < options.minConfidence ||
                (match.kind != SecretKind::apiKey && match.kind != SecretKind::jwt)) {
                continue;
            }
            // Placed on its text as a single row's finding is, before it is cut into the rows.
            std::tie(match.rangeStart, match.rangeEnd) =
                narrowedToText(GraphemeText(joined), match.rangeStart, match.rangeEnd, match.text);
            // A token of known length ends there, whatever the row below starts with.
            const int fixed = SecretPatterns::tokenLength(match.text);
            if (fixed > 0 && match.rangeEnd - match.rangeStart > fixed) {
                match.rangeEnd = match.rangeStart + fixed;
            }
            std::vector<Found> parts;
            for (size_t r = 0; r < rows.size(); ++r) {
                const auto [line, offset] = rows[r];
                const qsizetype end = r + 1 < rows.size() ? rows[r + 1].second : length;
                if (match.rangeStart < end && offset < match.rangeEnd) {
                    parts.push_back({line, std::max(match.rangeStart, offset) - offset + start[line],
                                     std::min(match.rangeEnd, end) - offset + start[line], match});
                }
            }
            // A token that fills a wrapped row to its end goes on at the start of the row below even where
            // recognition misreads what stands there (a coloured run read as "viiciial…"), and a token on the row
            // below ends at the first blank there, whatever recognition joined to it: it is the word's run of pieces,
            // from the row's left edge (with the marks read there, whose ink may be the token's first letter). One of
            // known length read whole ends there: a row of the same length below it (a prompt, a command typed) is
            // other text.
            const bool whole = fixed > 0 && match.rangeEnd - match.rangeStart >= fixed;
            if (!parts.empty() && !whole && sure[parts.back().line] && next[parts.back().line] &&
                parts.back().to == GraphemeText(lines[parts.back().line].text).size()) {
                const size_t below = *next[parts.back().line];
                if (const qsizetype to = wordEnd(lines[below], start[below], pitch, marked); start[below] < to) {
                    parts.push_back({below, 0, to, match, true, boxes[first].left()});
                }
            } else if (parts.size() > 1) {
                Found& last = parts.back();
                last.to = std::max(wordEnd(lines[last.line], last.from, pitch, marked), last.from + 1);
                last.from = last.from <= start[last.line] ? 0 : last.from;
                last.byPieces = true;
                last.left = last.from == 0 ? boxes[first].left() : -1;
            }
            // A token whose format says it is longer than what its upper row holds goes on below, wrap sure or not.
            // Its row below then holds the rest of it, a word of that length or about.
            const bool longerThanRow =
                fixed > 0 && parts.size() == 2 && parts.front().to - parts.front().from < fixed &&
                parts.back().to - parts.back().from <= fixed - (parts.front().to - parts.front().from) + 2;
            if (parts.size() < 2 || !std::all_of(parts.begin(), parts.end() - 1, [&](const Found& part) {
                    return sure[part.line] || !foundAlone(part) || longerThanRow;
                })) {
                continue;
            }
            if (std::optional<Found> beside = continuedBeside(lines, boxes, parts.back(), pitch, marked)) {
                parts.push_back(std::move(*beside));
            }
            for (Found& part : parts) {
                part.match.text =
                    SecretDetector::foldConfusables(GraphemeText(lines[part.line].text).mid(part.from, part.to));
                found.push_back(std::move(part));
            }
        }
    }
    return found;
}

// Whether a finding is a token whose characters run on without a blank to its end: a service's token, a web token,
// a random-looking string, a value assigned to a secret's name. Recognition stops reading such a run where a letter is
// misread, skipped or split off, never where the token ends; a URL's credentials end at their "@", before the host.
bool runsToInkEnd(const SecretMatch& match)
{
    switch (match.kind) {
    case SecretKind::apiKey:
        return match.label != QLatin1String("Credentials in URL");
    case SecretKind::jwt:
    case SecretKind::highEntropy:
        return true;
    case SecretKind::envValue:
        // A value assigned to a name, a token or a password: its closing quote at most is masked with it.
        return !match.text.contains(QLatin1String("://"));
    default:
        return false;
    }
}

// The monospaced grid of a row at a finding's last character `last` (of the line's text): the middle of that
// character's cell and the advance from one cell to the next, both fractions of the picture's width, from the
// character boxes of the piece it stands in (their middles, as a box's width is its ink's, not its cell's).
struct CellGrid {
    double lastCentre = 0;
    double advance = 0;
};
std::optional<CellGrid> cellGrid(const AssembledLine& line, qsizetype last)
{
    // The advance of one piece: from its character boxes' middles, else its width over its count.
    const auto advanceOf = [](const RecognizedText& piece, qsizetype count) -> double {
        const std::vector<QRectF>& boxes = piece.characterBoxes;
        if (count < 4 || piece.box.width() <= 0) {
            return 0;
        }
        if (static_cast<qsizetype>(boxes.size()) == count) {
            const double advance = (boxes.back().center().x() - boxes.front().center().x()) / (count - 1.0);
            if (advance > 0 &&
                std::abs(advance * static_cast<double>(count) - piece.box.width()) < 0.25 * piece.box.width()) {
                return advance;
            }
        }
        return piece.box.width() / (static_cast<double>(count) - 0.4);
    };
    // The row's advance: the median step from one character's box to the next, over the pieces whose boxes are one
    // a character; else the longest piece's. One piece alone may be misread (a letter read as two, boxes that say
    // little), and a short one (two letters cut off the token's end) tells little.
    std::vector<double> steps;
    double advance = 0;
    qsizetype longest = 0;
    for (const TextPiece& entry : line.pieces) {
        const qsizetype count = GraphemeText(entry.piece.text).size();
        const std::vector<QRectF>& boxes = entry.piece.characterBoxes;
        if (static_cast<qsizetype>(boxes.size()) == count) {
            for (size_t k = 1; k < boxes.size(); ++k) {
                if (const double step = boxes[k].center().x() - boxes[k - 1].center().x(); step > 0) {
                    steps.push_back(step);
                }
            }
        }
        if (count > longest && advanceOf(entry.piece, count) > 0) {
            longest = count;
            advance = advanceOf(entry.piece, count);
        }
    }
    if (steps.size() >= 8) {
        std::nth_element(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2), steps.end());
        advance = steps[steps.size() / 2];
    }
    if (advance <= 0) {
        return std::nullopt;
    }
    for (const TextPiece& entry : line.pieces) {
        const qsizetype count = GraphemeText(entry.piece.text).size();
        if (last < entry.offset || last >= entry.offset + count) {
            continue;
        }
        const std::vector<QRectF>& boxes = entry.piece.characterBoxes;
        if (static_cast<qsizetype>(boxes.size()) == count) {
            return CellGrid{boxes[static_cast<size_t>(last - entry.offset)].center().x(), advance};
        }
        return CellGrid{
            entry.piece.box.right() - (static_cast<double>(entry.offset + count - 1 - last) + 0.3) * advance, advance};
    }
    return std::nullopt;
}

// The right edge of a token's run of characters on its row (a fraction of the picture's width): on from its last
// read character over the ink that follows, up to the first gap as wide as a blank, and no further than a token of
// known length reaches (its read characters `read`). The ink is probed by windows half a cell wide, a quarter cell
// apart, over the rows `top` to `bottom`: no count of cells is kept, so a misjudged advance does not drift into the
// blank after the token or short of its last letter.
double inkEnd(const CellGrid& grid, double top, double bottom, const QString& read, const Marks& inked)
{
    qsizetype readCharacters = 0;
    for (const QChar c : read) {
        readCharacters += c.isSpace() || c.isLowSurrogate() ? 0 : 1;
    }
    const int length = SecretPatterns::tokenLength(read);
    // A token of known length: the characters recognition did not read, and one more for a letter read as two, with
    // a tenth more room for an advance measured short.
    constexpr qsizetype kLongestRun = 400;
    const qsizetype most = length > 0 ? std::max<qsizetype>(length - readCharacters, 0) + 1 : kLongestRun;
    const double a = grid.advance;
    const double limit = std::min(grid.lastCentre + (static_cast<double>(most) + 0.5) * a * 1.1, 1.0);
    const double window = 0.5 * a;
    const double step = 0.25 * a;
    double right = grid.lastCentre + 0.5 * a;
    int blank = 0;
    // The first window starts past the last read letter's ink (its middle and a quarter cell).
    for (double x = grid.lastCentre + 0.25 * a; x + window <= limit; x += step) {
        if (inked(QRectF(x, top, window, bottom - top))) {
            right = std::max(right, x + window);
            blank = 0;
            continue;
        }
        // Three blank windows in a row: a gap of nine tenths of a cell, wider than any between two letters.
        if (++blank >= 3) {
            break;
        }
    }
    return std::min(right, limit);
}

// Where a token of known length that its row's end cut goes on: the start of the row below, at the column's left
// edge (where the token's line starts), over the characters its row could not hold. Its row on this line ends at
// `right` after starting at `read`'s box; the row below must hold ink at its first cell and, where recognition read
// a line there, that line must start at the column's edge too. Nothing for a token its row holds.
std::optional<QRectF> tailBelow(const std::vector<AssembledLine>& lines, size_t index, const QRectF& read, double right,
                                double advance, const QString& text, const Marks& inked)
{
    const int fixed = SecretPatterns::tokenLength(text);
    if (fixed <= 0 || advance <= 0) {
        return std::nullopt;
    }
    const qsizetype held = std::llround((right - read.left()) / advance);
    const qsizetype rest = fixed - held;
    if (rest < 2 || rest > fixed / 2) {
        return std::nullopt;
    }
    const QRectF row = lineBox(lines[index]);
    // The row pitch from the line read right below, else a line box and a quarter.
    double pitch = 1.25 * row.height();
    std::optional<QRectF> under;
    for (size_t j = 0; j < lines.size(); ++j) {
        const QRectF other = lineBox(lines[j]);
        const double step = other.top() - row.top();
        if (j != index && step > 0.6 * row.height() && step < 1.8 * row.height() &&
            other.left() < row.left() + (static_cast<double>(rest) + 2) * advance &&
            (!under || other.top() < under->top())) {
            under = other;
        }
    }
    if (under) {
        if (std::abs(under->left() - row.left()) > 1.5 * advance) {
            return std::nullopt;
        }
        pitch = under->top() - row.top();
    }
    const double top = read.top() + pitch;
    if (top + read.height() > 1.0 || !inked(QRectF(row.left(), top, 0.7 * advance, read.height()))) {
        return std::nullopt;
    }
    return QRectF(row.left(), top, (static_cast<double>(rest) + 0.3) * advance, read.height());
}

// Where a token of no known length that its row's end cut goes on, on a row a terminal or an editor surely wrapped
// (wrappedOnto, a margin shown): the start of the row below, up to its first blank. Recognition may misread the
// token so that no format joins its two rows (a web token's "9." read as "9,." and its second part's "eyJ" as
// "eyI": a value assigned to a name, up to the comma, on the upper row alone); the mask over the upper row reaches
// its end (`right`), and the token's run goes on below. Nothing where the mask stops short of the row's end, nor
// where one of `findings` starts the row below already.
std::optional<QRectF> runOnBelow(const std::vector<AssembledLine>& lines, const std::vector<Found>& findings,
                                 size_t index, double right, double advance, const Marks& marked)
{
    std::vector<QRectF> boxes;
    for (const AssembledLine& line : lines) {
        boxes.push_back(lineBox(line));
    }
    if (advance <= 0 || right < boxes[index].right() - 0.5 * advance) {
        return std::nullopt;
    }
    const std::optional<Wrap> wrap = wrappedOnto(lines, boxes, index);
    if (!wrap || !wrap->sure) {
        return std::nullopt;
    }
    if (std::any_of(findings.begin(), findings.end(),
                    [&](const Found& finding) { return finding.line == wrap->below && finding.from <= wrap->start; })) {
        return std::nullopt;
    }
    const AssembledLine& below = lines[wrap->below];
    const qsizetype to = wordEnd(below, wrap->start, advance, marked);
    if (to <= wrap->start) {
        return std::nullopt;
    }
    QRectF box = rangeBoxes(below, wrap->start, to).first;
    if (box.isNull()) {
        return std::nullopt;
    }
    box.setLeft(std::min(box.left(), boxes[index].left()));
    return box;
}

} // namespace

std::vector<SecretSighting> sightings(const std::vector<RecognizedText>& pieces, QSizeF size,
                                      const SecretScanOptions& options, const Marks& marked, const Marks& inked)
{
    const double aspect = size.width() / std::max(size.height(), 1.0);
    const std::vector<AssembledLine> lines = assembleLines(pieces, aspect);
    std::vector<KeyBlock> blocks;
    std::vector<const KeyBlock*> blockOf(lines.size(), nullptr);
    if (options.kinds.contains(SecretKind::privateKey) && 0.99 >= options.minConfidence) {
        blocks = keyBlocks(lines, aspect);
        for (const KeyBlock& block : blocks) {
            for (const size_t i : block.lines) {
                blockOf[i] = &block;
            }
        }
    }
    std::vector<SecretSighting> found;
    std::vector<Found> findings;
    for (size_t i = 0; i < lines.size(); ++i) {
        const AssembledLine& line = lines[i];
        if (const KeyBlock* block = blockOf[i]) {
            // The block is one secret under one mask, each line padded for its own height.
            if (block->lines.front() != i) {
                continue;
            }
            QRectF mask;
            QString text;
            for (const size_t j : block->lines) {
                // Markers are masked from their dashes on, leaving out stray pieces the dashes were misread as.
                const qsizetype from = SecretDetector::keyLineRole(lines[j].text).start;
                const auto [matchRect, lineRect] = rangeBoxes(lines[j], from, GraphemeText(lines[j].text).size());
                if (!matchRect.isNull()) {
                    mask = unite(mask, padded(matchRect, lineRect, size));
                }
                text += GraphemeText(lines[j].text).mid(from, GraphemeText(lines[j].text).size()) + u'\n';
            }
            for (const QRectF& missing : missingMarkers(*block, lines)) {
                mask = unite(mask, padded(missing, missing, size));
            }
            if (!mask.isNull()) {
                found.emplace_back(SecretKind::privateKey, SecretDetector::foldConfusables(text), mask, 0.99,
                                   QStringLiteral("Private key"));
            }
            continue;
        }
        for (SecretMatch match : SecretDetector::detect(line.text, options.kinds)) {
            if (match.confidence < options.minConfidence) {
                continue;
            }
            findings.push_back({i, match.rangeStart, match.rangeEnd, match});
            narrowToText(line, findings.back());
        }
    }
    std::vector<bool> inKeyBlock;
    for (const KeyBlock* block : blockOf) {
        inKeyBlock.push_back(block != nullptr);
    }
    // A secret wrapped onto the next row is one: where a row's finding is part of it, the part found across the
    // rows takes its place, reaching as far as either.
    for (Found& part : acrossRows(lines, inKeyBlock, options, findings, marked)) {
        std::erase_if(findings, [&](const Found& alone) {
            if (alone.line != part.line || alone.to <= part.from || part.to <= alone.from) {
                return false;
            }
            part.from = std::min(part.from, alone.from);
            part.to = std::max(part.to, alone.to);
            part.match.text =
                SecretDetector::foldConfusables(GraphemeText(lines[part.line].text).mid(part.from, part.to));
            return true;
        });
        findings.push_back(std::move(part));
    }
    // The line of each sighting found from here on.
    std::vector<size_t> onRow;
    std::stable_sort(findings.begin(), findings.end(), [](const Found& a, const Found& b) {
        return a.line != b.line ? a.line < b.line : a.from < b.from;
    });
    for (Found& finding : findings) {
        const AssembledLine& line = lines[finding.line];
        SecretMatch& match = finding.match;
        const GraphemeText text(line.text);
        // A row's run placed by its words' boxes ends where they do.
        if (const qsizetype end = finding.byPieces ? finding.to : throughAdjoiningPieces(line, finding.to);
            end > finding.to) {
            match.text += SecretDetector::foldConfusables(text.mid(finding.to, end));
            finding.to = end;
        }
        if (match.kind == SecretKind::highEntropy && !finding.byPieces) {
            if (const qsizetype start = throughMisreadSigns(line, finding.from); start < finding.from) {
                match.text = SecretDetector::foldConfusables(text.mid(start, finding.from)) + match.text;
                finding.from = start;
            }
        }
        if (const qsizetype start = throughPrecedingPiece(line, finding.from); start < finding.from) {
            match.text = SecretDetector::foldConfusables(text.mid(start, finding.from)) + match.text;
            finding.from = start;
        }
        const auto [matchRect, lineRect] = rangeBoxes(line, finding.from, finding.to);
        if (matchRect.isNull()) {
            continue;
        }
        QRectF box = withinRow(finding.byPieces ? unite(matchRect, lineRect) : matchRect, lines, finding.line);
        if (finding.left >= 0 && finding.left < box.left()) {
            box.setLeft(finding.left);
        }
        // The mask reaches the token's end, wherever recognition stopped reading it.
        std::optional<QRectF> wrappedTail;
        if (inked && runsToInkEnd(match) && finding.to - finding.from >= 6) {
            if (const std::optional<CellGrid> grid = cellGrid(line, finding.to - 1)) {
                box.setRight(
                    std::max(box.right(), inkEnd(*grid, matchRect.top(), matchRect.bottom(), match.text, inked)));
                if (!finding.byPieces && finding.left < 0) {
                    wrappedTail =
                        tailBelow(lines, finding.line, matchRect, box.right(), grid->advance, match.text, inked);
                    if (!wrappedTail && SecretPatterns::tokenLength(match.text) <= 0) {
                        wrappedTail = runOnBelow(lines, findings, finding.line, box.right(), grid->advance, marked);
                    }
                }
            }
        }
        // A token read in two pieces (cut at a full stop or a misread letter) is one once the first reaches over
        // the second: one mask, the stronger finding's, with both texts.
        const QRectF mask = padded(box, lineRect, size);
        const size_t rowStart = found.size() - std::min(found.size(), onRow.size());
        bool joined = false;
        for (size_t k = rowStart; k < found.size() && !joined; ++k) {
            if (onRow[k - rowStart] != finding.line || !found[k].rect.intersects(mask)) {
                continue;
            }
            const QRectF before = found[k].rect;
            const double overlap = std::min(before.right(), mask.right()) - std::max(before.left(), mask.left());
            if (overlap * size.width() > 0.3 * mask.height() * size.height()) {
                SecretSighting merged =
                    found[k].confidence >= match.confidence
                        ? found[k]
                        : SecretSighting(match.kind, match.text, mask, match.confidence, match.label);
                const bool first = before.left() <= mask.left();
                merged = SecretSighting(merged.kind, first ? found[k].text + match.text : match.text + found[k].text,
                                        before.united(mask), merged.confidence, merged.label);
                found[k] = std::move(merged);
                joined = true;
            }
        }
        if (!joined) {
            found.emplace_back(match.kind, match.text, mask, match.confidence, match.label);
            onRow.push_back(finding.line);
        }
        if (wrappedTail) {
            // Its own text (the read characters' last ones), so that the tracker follows it as a part of its own.
            const int fixed = SecretPatterns::tokenLength(match.text);
            found.emplace_back(
                match.kind, QStringLiteral("…") + match.text.right(fixed > 0 ? std::min<qsizetype>(fixed / 4, 12) : 8),
                padded(*wrappedTail, *wrappedTail, size), match.confidence, match.label);
            onRow.push_back(lines.size());
        }
    }
    return found;
}

std::vector<AssembledLine> assembleLines(const std::vector<RecognizedText>& pieces, double aspect)
{
    std::vector<RecognizedText> sorted;
    for (const RecognizedText& piece : pieces) {
        if (!piece.text.isEmpty()) {
            sorted.push_back(piece);
        }
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const RecognizedText& a, const RecognizedText& b) { return a.box.left() < b.box.left(); });
    std::vector<AssembledLine> lines;
    for (const RecognizedText& piece : sorted) {
        const auto joins = [&](const AssembledLine& line) {
            const QRectF& p = piece.box;
            const QRectF& q = line.pieces.back().piece.box;
            const double minH = std::min(p.height(), q.height());
            const double maxH = std::max(p.height(), q.height());
            const double overlap = std::min(p.bottom(), q.bottom()) - std::max(p.top(), q.top());
            const double gap = aspect * (p.left() - q.right());
            // Recognition's box of a word may reach over the next word of the row (a token cut in two, the value
            // after "NAME='"); a piece that starts inside the last one, right of its start, continues the row.
            const bool inside = p.left() > q.left() && p.left() < q.right();
            return overlap > 0.6 * minH && maxH < 1.6 * minH && (gap > -minH || inside) && gap < 1.8 * minH;
        };
        const auto line = std::find_if(lines.begin(), lines.end(), joins);
        if (line == lines.end()) {
            lines.push_back(AssembledLine{QString(), {TextPiece{piece, 0}}});
        } else {
            line->pieces.push_back(TextPiece{piece, 0});
        }
    }
    for (AssembledLine& line : lines) {
        qsizetype characters = 0;
        const RecognizedText* previous = nullptr;
        for (TextPiece& entry : line.pieces) {
            // Pieces whose boxes overlap have no blank between them: one word cut in two ("…Hg5J" "f0Cu").
            const bool touching = previous && entry.piece.box.left() < previous->box.right();
            previous = &entry.piece;
            if (!line.text.isEmpty() && !touching) {
                line.text += u' ';
                ++characters;
            }
            entry.offset = characters;
            line.text += entry.piece.text;
            characters += GraphemeText(entry.piece.text).size();
        }
    }
    return lines;
}

std::optional<QRectF> matchBox(const RecognizedText& piece, qsizetype from, qsizetype to)
{
    const std::optional<QRectF> box0 = boxOfCharacters(piece, from, to);
    if (!box0) {
        return std::nullopt;
    }
    const GraphemeText text(piece.text);
    qsizetype tokenStart = from;
    qsizetype tokenEnd = to;
    while (tokenStart > 0 && !UnicodeChars::isWhiteSpace(text.firstScalar(tokenStart - 1))) {
        --tokenStart;
    }
    while (tokenEnd < text.size() && !UnicodeChars::isWhiteSpace(text.firstScalar(tokenEnd))) {
        ++tokenEnd;
    }
    if (tokenStart < from || tokenEnd > to) {
        const std::optional<QRectF> tokenBox = boxOfCharacters(piece, tokenStart, tokenEnd);
        // Only where the characters' own boxes say nothing (each as wide as the token) is the place estimated
        // from the count of characters; in a proportional font that count misplaces the range.
        if (tokenBox && tokenBox->width() > 0 && box0->width() >= 0.95 * tokenBox->width()) {
            const double n = static_cast<double>(tokenEnd - tokenStart);
            const double a = static_cast<double>(from - tokenStart);
            const double b = static_cast<double>(to - tokenStart);
            const double w = tokenBox->width() / n;
            const double x0 = std::max(tokenBox->left() + w * (a == 0 ? a : a - 0.5), tokenBox->left());
            const double x1 = std::min(tokenBox->left() + w * (b == n ? b : b + 0.5), tokenBox->right());
            if ((x1 - x0) * 1.05 < box0->width()) {
                return QRectF(x0, box0->top(), x1 - x0, box0->height());
            }
        }
    }
    return box0;
}

QRectF padded(const QRectF& match, const QRectF& lineBox, QSizeF size)
{
    const double W = size.width();
    const double H = size.height();
    // The box of a recognised word is its text line's (ascenders to descenders), so a small margin covers the
    // glyphs' anti-aliasing without reaching into the lines above and below.
    const double h = H * (match.height() > 0 ? match.height() : lineBox.height());
    const double px = std::max(0.18 * h, 3.0);
    const double py = std::max(0.1 * h, 2.0);
    const QRectF pixels(W * match.left() - px, H * match.top() - py, W * match.width() + 2 * px,
                        H * match.height() + 2 * py);
    const QRectF clipped = pixels.intersected(QRectF(0, 0, W, H));
    if (clipped.isEmpty() || W <= 0 || H <= 0) {
        return QRectF();
    }
    return QRectF(clipped.x() / W, clipped.y() / H, clipped.width() / W, clipped.height() / H);
}

} // namespace SecretScanner

} // namespace vorlen
