#pragma once

#include "Core/Document/CaptionTrack.h"
#include "Core/Document/PlacedClip.h"
#include "Services/Waveform.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace vorlen {

struct Project;

// The timeline operations behind the agent's timeline, caption and export tools and the editor's ripple delete:
// a ripple cut, the re-timing of items when one clip changes length, speed and trim changes of one clip, and the
// mapping of a timeline range onto pieces of the recording. Each works on one Project value: it reads no files,
// records no undo step and keeps no state; callers wrap it in one undoable edit.
// Times are timeline seconds unless a parameter says "source". Non-finite times and amounts change nothing, so no
// NaN or infinity reaches the document.
// Thread: pure functions over the value passed; any thread.

// Ripple-deletes [start, end] and returns the seconds removed. The range is limited to 0 … duration (a NaN start
// counts as 0); one of 0.001 s or less changes nothing. Splits at both ends (not within 0.001 s of the timeline's
// ends; a split within 0.02 s of a clip edge is refused by the model), deletes every clip whose midpoint lies
// strictly inside the range, carrying the items over the timeline, then moves an In point in [start, end) and an
// Out point in (start, end) to `start` and clears both when they end up under 0.05 s apart. Returns 0 when no clip
// lay inside (splits made stay). Up to 0.02 s more or less than asked may go where a split was refused.
double agentCut(Project& project, double start, double end);

// Moves the timeline items after a clip whose end moved from `oldEnd` to `newEnd` while its start stayed at
// `clipStart` (the caller has changed the clip already): times at or before clipStart stay, times at or after
// oldEnd (within 1e-9 s) move by newEnd − oldEnd, times between scale into clipStart … newEnd. Zooms, overlays
// without a redaction, camera scenes, markers (time and length) and the In and Out points move; zooms, plain
// overlays and scenes left shorter than 0.05 s are removed; masks are re-derived from recording time.
void agentRetime(Project& project, double clipStart, double oldEnd, double newEnd);

// Sets the speed of the clip at `clipIndex` (a position in Project::clips) to max(speed, 0.05), no upper limit,
// and re-times the items over and after it. A freeze clip keeps its length, so nothing moves. An index out of
// range or a non-finite speed changes nothing.
void agentSetSpeed(Project& project, double speed, std::int64_t clipIndex);

// Sets the source range of the clip at `index` (stored as given) and keeps the items with the content: footage
// removed at the head or tail takes its timeline span (source seconds ÷ max(speed, 0.01)) out of the items at
// that edge, moving later items left; footage added moves later items right. The caller refuses freeze clips and
// ranges that are empty or past the media; an index out of range or a non-finite value changes nothing.
void agentTrimClip(Project& project, std::int64_t index, double sourceStart, double sourceEnd);

// A piece of the recording shown by a timeline range: recording seconds [start, end] and the fractions f0, f1
// (0–1) of the range where the piece begins and ends.
struct SourcePiece {
    double start = 0;
    double end = 0;
    double f0 = 0;
    double f1 = 0;

    bool operator==(const SourcePiece&) const = default;
};

// The pieces of the recording that the timeline range shows, in clip order: one per recording clip that is not a
// freeze frame and overlaps the range by more than 0.005 s. Freeze frames and imported media leave gaps in f0/f1.
std::vector<SourcePiece> agentSourcePieces(const Project& project, double start, double end);

// Caption lines in recording time for `text` shown over the timeline range: the words (split at any Unicode white
// space) of one piece make one line; over several pieces each word goes to the piece covering its position in
// the range (or the nearest by f0, the earlier on a tie), giving one line per piece that received words. Each line
// has a new id and its words spread evenly over it. Empty when there is no word or no piece. Stores nothing.
std::vector<CaptionSegment> agentCaptionSegments(const Project& project, const QString& text, double start, double end);

// The words spread evenly over [start, end] in order: word i takes start + i × step to start + (i + 1) × step
// with step = (end − start) ÷ the count. Empty for no words.
std::vector<CaptionWord> evenWords(const QStringList& words, double start, double end);

// The timeline ranges where the recording's speech is heard: the microphone speech of `waveform` mapped through
// the recording clips, in the order speech range × clip, neither sorted nor merged. Empty without a waveform.
std::vector<TimeRange> agentSpeechRanges(const Project& project, const std::optional<Waveform>& waveform);

} // namespace vorlen
