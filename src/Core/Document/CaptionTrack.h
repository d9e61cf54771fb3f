#pragma once

#include "Base/Coding.h"
#include "Core/Document/TextPlacement.h"

#include <QString>
#include <QUuid>

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace vorlen {

// The caption look; what each does with the two colours:
//   highlightPill: text in textHex on a dark pill, the spoken word on a pill of highlightHex;
//   karaoke: text in textHex on a dark pill, the spoken word drawn in highlightHex;
//   plain: text in textHex, no pill;
//   boxed: near-black text on a box of highlightHex.
enum class CaptionStyle { highlightPill, karaoke, plain, boxed };

template <> struct RawValues<CaptionStyle> {
    static constexpr std::array<std::pair<CaptionStyle, const char*>, 4> table{{
        {CaptionStyle::highlightPill, "Highlight"},
        {CaptionStyle::karaoke, "Karaoke"},
        {CaptionStyle::plain, "Plain"},
        {CaptionStyle::boxed, "Boxed"},
    }};
};

// One timed word, in recording seconds.
struct CaptionWord {
    double start = 0;
    double end = 0;
    QString text;

    bool operator==(const CaptionWord&) const = default;

    JSONValue toJSON() const;
    // Every key is required.
    static CaptionWord fromJSON(const DecodeNode& node);
};

// One caption line, in recording seconds (captions stay with the speech when the timeline is edited). A line
// without words counts its text's words as spread evenly over [start, end].
struct CaptionSegment {
    QUuid id = QUuid::createUuid();
    double start = 0;
    double end = 0;
    QString text;
    std::vector<CaptionWord> words;

    CaptionSegment() = default;
    // A fresh id.
    CaptionSegment(double start, double end, QString text, std::vector<CaptionWord> words);

    bool operator==(const CaptionSegment&) const = default;

    JSONValue toJSON() const;
    // Every key is required.
    static CaptionSegment fromJSON(const DecodeNode& node);
};

// The caption lines of a track, in their stored order: a list of CaptionSegment values that copies share, so
// copying a project with thousands of lines costs one reference. No copy ever sees another's change: a change
// gives the lines it touches new storage (and the list of them too, unless this list is its only holder), and a
// line once in a list is never written again.
// Thread: a plain value; copies may be read and changed on different threads at once.
class CaptionSegmentList {
    using Line = std::shared_ptr<const CaptionSegment>;

public:
    // Reads a line; an iterator stays valid until this list changes.
    class const_iterator {
    public:
        using iterator_concept = std::random_access_iterator_tag;
        using iterator_category = std::random_access_iterator_tag;
        using value_type = CaptionSegment;
        using difference_type = std::ptrdiff_t;
        using pointer = const CaptionSegment*;
        using reference = const CaptionSegment&;

        const_iterator() = default;
        reference operator*() const { return **at_; }
        pointer operator->() const { return at_->get(); }
        reference operator[](difference_type offset) const { return *at_[offset]; }
        const_iterator& operator++()
        {
            ++at_;
            return *this;
        }
        const_iterator operator++(int) { return const_iterator(at_++); }
        const_iterator& operator--()
        {
            --at_;
            return *this;
        }
        const_iterator operator--(int) { return const_iterator(at_--); }
        const_iterator& operator+=(difference_type offset)
        {
            at_ += offset;
            return *this;
        }
        const_iterator& operator-=(difference_type offset)
        {
            at_ -= offset;
            return *this;
        }
        friend const_iterator operator+(const_iterator it, difference_type offset) { return it += offset; }
        friend const_iterator operator+(difference_type offset, const_iterator it) { return it += offset; }
        friend const_iterator operator-(const_iterator it, difference_type offset) { return it -= offset; }
        friend difference_type operator-(const_iterator a, const_iterator b) { return a.at_ - b.at_; }
        bool operator==(const const_iterator&) const = default;
        std::strong_ordering operator<=>(const const_iterator&) const = default;

    private:
        friend class CaptionSegmentList;
        explicit const_iterator(const Line* at) : at_(at) {}
        const Line* at_ = nullptr;
    };
    using iterator = const_iterator;
    using value_type = CaptionSegment;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = const CaptionSegment&;
    using const_reference = const CaptionSegment&;

    CaptionSegmentList() = default;
    // Implicit, so a list of lines can be assigned as it was built.
    CaptionSegmentList(std::vector<CaptionSegment> lines);
    CaptionSegmentList(std::initializer_list<CaptionSegment> lines);

    std::size_t size() const { return lines_ ? lines_->size() : 0; }
    bool empty() const { return size() == 0; }
    // Precondition for these three: index < size(), or a line present.
    const CaptionSegment& operator[](std::size_t index) const { return *(*lines_)[index]; }
    const CaptionSegment& front() const { return *lines_->front(); }
    const CaptionSegment& back() const { return *lines_->back(); }
    const_iterator begin() const { return const_iterator(lines_ ? lines_->data() : nullptr); }
    const_iterator end() const { return const_iterator(lines_ ? lines_->data() + lines_->size() : nullptr); }
    // A copy of every line, for code that builds a new list from the old.
    std::vector<CaptionSegment> toVector() const;

    // Changes. Preconditions: index < size() for replace() and erase(), index <= size() for insert().
    void replace(std::size_t index, CaptionSegment line);
    void insert(std::size_t index, CaptionSegment line);
    void push_back(CaptionSegment line);
    template <class... Args> void emplace_back(Args&&... args)
    {
        push_back(CaptionSegment(std::forward<Args>(args)...));
    }
    void erase(std::size_t index);
    // Removes every line `doomed` holds true for, keeping the order of the rest; returns how many went.
    std::size_t removeIf(const std::function<bool(const CaptionSegment&)>& doomed);
    void clear() { lines_.reset(); }

    // Equal lines in the same order; shared lines are not compared again.
    bool operator==(const CaptionSegmentList& other) const;

    // The lines as a JSON array of segments, exactly as a vector of them is written.
    JSONValue toJSON() const;
    static CaptionSegmentList fromJSON(const DecodeNode& node);

private:
    // The line list to change: this list's own, copied first when another list shares it.
    std::vector<Line>& ownLines();

    std::shared_ptr<std::vector<Line>> lines_; // null when empty
};

// The captions of a project and their look. Data only: segments may be unsorted or overlap, and nothing sorts
// them.
// Thread: a plain value.
struct CaptionTrack {
    CaptionSegmentList segments;
    QString language = QStringLiteral("en-US"); // BCP-47
    bool show = true;                           // burned into the video
    VerticalPosition position = VerticalPosition::bottom;
    double fontSize = 44; // points at 1080
    QString textHex = QStringLiteral("#FFFFFF");
    QString highlightHex = QStringLiteral("#2FBF71");
    CaptionStyle style = CaptionStyle::boxed;
    std::int64_t maxWordsPerLine = 6;

    bool operator==(const CaptionTrack&) const = default;

    JSONValue toJSON() const;
    // Every key is required; defaults do not fill gaps.
    static CaptionTrack fromJSON(const DecodeNode& node);
};

} // namespace vorlen
