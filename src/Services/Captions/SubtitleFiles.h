#pragma once

#include "Core/Document/CaptionTrack.h"
#include "Core/Document/Project.h"

#include <QChar>
#include <QString>

#include <optional>
#include <vector>

namespace vorlen {

// The subtitle formats of the captions: writes caption lines as SubRip, WebVTT or plain text and reads SubRip or
// WebVTT text back into caption lines. Every place that produces or reads subtitle files goes through these and
// only chooses the format.
//
// Caption lines are stored in recording seconds; the two timed writers map each line through the project's edit
// (Project::timelineRanges with the recording as source), so cues follow the timeline after cuts, speed changes
// and inserted clips. A line hidden by a cut gives no cue; a line spanning a cut gives one cue per visible part.
// The plain-text writer and the reader map nothing.
//
// The timed writers honour the caption track's words per line as the video does: a line of more words is written
// as consecutive cues of that many words (at least 1), each shown from its first word until the next cue's first
// word, timed by the line's words (or, when they do not match its text, with the text's words spread evenly). A
// text holding line breaks was laid out by hand and stays one cue.
//
// Written text uses single line feeds; writing it to a file is the caller's business.
// Thread: stateless and pure; any thread.
class SubtitleFiles {
public:
    SubtitleFiles() = delete;

    // A time stamp "HH:MM:SS<separator>mmm": milliseconds are the seconds × 1000 rounded to the nearest, halves
    // away from zero; hours take more than two digits past 99. Negative and NaN times print as 0.
    static QString stamp(double seconds, QChar separator);

    // SubRip: per visible part of each line's cue, in list order (not sorted), the cue number counted from 1, the cue
    // line ("start --> end", "," before the milliseconds), the text and an empty line. Lines joined with line
    // feeds; empty when nothing is visible. A text that holds line breaks keeps them, but blank lines inside it
    // are left out, since a blank line would end the cue.
    static QString srt(const CaptionSegmentList& segments, const Project& project);

    // WebVTT: "WEBVTT", an empty line, then per visible part the cue line ("." before the milliseconds), the text
    // (as in srt) and an empty line; no cue identifiers. "WEBVTT\n" when nothing is visible.
    static QString vtt(const CaptionSegmentList& segments, const Project& project);

    // The texts in list order joined with line feeds, none after the last; every line counts, visible or not.
    static QString plainText(const CaptionSegmentList& segments);

    // The cues of SubRip or WebVTT text, in file order, as caption lines with fresh ids and the cue's words spread
    // evenly over it. Times are taken as they stand: not mapped, not sorted, an end before the start accepted.
    // Carriage returns are removed; blocks are separated by an empty line. A block without a readable timing line
    // ("start --> end", cue settings after the end allowed), with stamps too far apart to subtract, or without
    // text is skipped; never fails.
    static std::vector<CaptionSegment> parse(const QString& text);

    // Seconds of one time stamp: "[hours:]minutes:seconds[.,]fraction", every ":" field folded in base 60
    // (a field that is no number counts as 0), anything after a space ignored. Nothing for fewer than two fields
    // or a result that is not finite (so no infinite or NaN time reaches a project).
    static std::optional<double> parseStamp(const QString& text);
};

} // namespace vorlen
