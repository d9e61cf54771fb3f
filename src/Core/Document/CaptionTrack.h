#pragma once

#include "Base/Coding.h"
#include "Core/Document/TextPlacement.h"

#include <QString>
#include <QUuid>

#include <array>
#include <cstdint>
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

// The captions of a project and their look. Data only: segments may be unsorted or overlap, and nothing sorts
// them.
// Thread: a plain value.
struct CaptionTrack {
    std::vector<CaptionSegment> segments;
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
