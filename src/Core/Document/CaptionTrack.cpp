/*
 * Stores captions as words, lines and a track, converts them to and from JSON, and implements the
 * list that lets copies share their lines. The list holds a shared pointer to a vector of shared
 * pointers to constant lines, so there are two levels of sharing. Changes go through ownLines(),
 * which first makes the vector exclusive to this list, and then swap, add or drop pointers without
 * writing to a line. Only clear() skips that step, as it just lets go of the vector.
 */
#include "Core/Document/CaptionTrack.h"

#include <algorithm>
#include <atomic>

namespace vorlen {

JSONValue CaptionWord::toJSON() const
{
    return EncodeObject().set("start", start).set("end", end).set("text", text).done();
}

CaptionWord CaptionWord::fromJSON(const DecodeNode& node)
{
    CaptionWord word;
    word.start = node.get<double>("start");
    word.end = node.get<double>("end");
    word.text = node.get<QString>("text");
    return word;
}

CaptionSegment::CaptionSegment(double start, double end, QString text, std::vector<CaptionWord> words)
    : start(start), end(end), text(std::move(text)), words(std::move(words))
{
}

JSONValue CaptionSegment::toJSON() const
{
    return EncodeObject()
        .set("id", id)
        .set("start", start)
        .set("end", end)
        .set("text", text)
        .set("words", words)
        .done();
}

CaptionSegment CaptionSegment::fromJSON(const DecodeNode& node)
{
    CaptionSegment segment;
    // The stored id replaces the fresh one made on construction, so a line keeps its identity
    // across a save and load.
    segment.id = node.get<QUuid>("id");
    segment.start = node.get<double>("start");
    segment.end = node.get<double>("end");
    segment.text = node.get<QString>("text");
    segment.words = node.get<std::vector<CaptionWord>>("words");
    return segment;
}

static_assert(std::random_access_iterator<CaptionSegmentList::const_iterator>);

CaptionSegmentList::CaptionSegmentList(std::vector<CaptionSegment> lines)
{
    // An empty list allocates nothing and leaves the pointer null, which size(), begin() and end()
    // allow for.
    if (lines.empty()) {
        return;
    }
    lines_ = std::make_shared<std::vector<Line>>();
    lines_->reserve(lines.size());
    for (CaptionSegment& line : lines) {
        lines_->push_back(std::make_shared<const CaptionSegment>(std::move(line)));
    }
}

CaptionSegmentList::CaptionSegmentList(std::initializer_list<CaptionSegment> lines)
    : CaptionSegmentList(std::vector<CaptionSegment>(lines))
{
}

std::vector<CaptionSegment> CaptionSegmentList::toVector() const
{
    return std::vector<CaptionSegment>(begin(), end());
}

// Use the returned reference at once: if this list were copied in between, writing through it
// would change the copy as well.
std::vector<CaptionSegmentList::Line>& CaptionSegmentList::ownLines()
{
    if (!lines_) {
        lines_ = std::make_shared<std::vector<Line>>();
    } else if (lines_.use_count() > 1) {
        // Copies only the pointers. Replacing one line in a shared list of 1000 copies 1000
        // pointers and creates a single new segment.
        lines_ = std::make_shared<std::vector<Line>>(*lines_);
    } else {
        // The last other holder let go with a release; its reads of the list come before our writes.
        std::atomic_thread_fence(std::memory_order_acquire);
    }
    return *lines_;
}

void CaptionSegmentList::replace(std::size_t index, CaptionSegment line)
{
    ownLines()[index] = std::make_shared<const CaptionSegment>(std::move(line));
}

void CaptionSegmentList::insert(std::size_t index, CaptionSegment line)
{
    // ownLines() may switch to a new vector, so the insert position has to be computed from its
    // result, not from an iterator taken earlier.
    std::vector<Line>& lines = ownLines();
    lines.insert(lines.begin() + std::ptrdiff_t(index), std::make_shared<const CaptionSegment>(std::move(line)));
}

void CaptionSegmentList::push_back(CaptionSegment line)
{
    ownLines().push_back(std::make_shared<const CaptionSegment>(std::move(line)));
}

void CaptionSegmentList::erase(std::size_t index)
{
    std::vector<Line>& lines = ownLines();
    lines.erase(lines.begin() + std::ptrdiff_t(index));
}

std::size_t CaptionSegmentList::removeIf(const std::function<bool(const CaptionSegment&)>& doomed)
{
    // Looking first avoids copying a shared list when nothing matches. It also means that doomed
    // can be called twice for the same line, so it must give the same answer both times.
    if (std::none_of(begin(), end(), doomed)) {
        return 0;
    }
    return std::erase_if(ownLines(), [&doomed](const Line& line) { return doomed(*line); });
}

bool CaptionSegmentList::operator==(const CaptionSegmentList& other) const
{
    // Covers untouched copies as well as two null lists.
    if (lines_ == other.lines_) {
        return true;
    }
    if (size() != other.size()) {
        return false;
    }
    // With equal sizes, either both lists have lines or the loop does not run, so a null pointer
    // is never followed. A null list therefore equals one emptied by erase().
    for (std::size_t index = 0; index < size(); ++index) {
        const Line& mine = (*lines_)[index];
        const Line& theirs = (*other.lines_)[index];
        // The pointer test comes first because it is cheap: after one replaced line in a copy of
        // 1000, the other 999 pairs need no text comparison.
        if (mine != theirs && !(*mine == *theirs)) {
            return false;
        }
    }
    return true;
}

JSONValue CaptionSegmentList::toJSON() const
{
    JSONValue::Array array;
    array.reserve(size());
    for (const CaptionSegment& line : *this) {
        array.push_back(line.toJSON());
    }
    return JSONValue(std::move(array));
}

CaptionSegmentList CaptionSegmentList::fromJSON(const DecodeNode& node)
{
    // Decodes into a plain vector first; the constructor then moves each line into its own shared
    // storage, keeping the order of the array.
    return CaptionSegmentList(node.as<std::vector<CaptionSegment>>());
}

JSONValue CaptionTrack::toJSON() const
{
    return EncodeObject()
        .set("segments", segments)
        .set("language", language)
        .set("show", show)
        .set("position", position)
        .set("fontSize", fontSize)
        .set("textHex", textHex)
        .set("highlightHex", highlightHex)
        .set("style", style)
        .set("maxWordsPerLine", maxWordsPerLine)
        .done();
}

CaptionTrack CaptionTrack::fromJSON(const DecodeNode& node)
{
    CaptionTrack track;
    track.segments = node.get<CaptionSegmentList>("segments");
    track.language = node.get<QString>("language");
    track.show = node.get<bool>("show");
    track.position = node.get<VerticalPosition>("position");
    track.fontSize = node.get<double>("fontSize");
    track.textHex = node.get<QString>("textHex");
    track.highlightHex = node.get<QString>("highlightHex");
    track.style = node.get<CaptionStyle>("style");
    track.maxWordsPerLine = node.get<std::int64_t>("maxWordsPerLine");
    return track;
}

} // namespace vorlen
