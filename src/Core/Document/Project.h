#pragma once

#include "Base/Coding.h"
#include "Core/Document/CameraScene.h"
#include "Core/Document/CaptionTrack.h"
#include "Core/Document/Clip.h"
#include "Core/Document/LookSettings.h"
#include "Core/Document/Marker.h"
#include "Core/Document/MediaItem.h"
#include "Core/Document/Overlay.h"
#include "Core/Document/PlacedClip.h"
#include "Core/Document/RecordingInfo.h"
#include "Core/Document/Redaction.h"
#include "Core/Document/ZoomSegment.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <vector>

namespace vorlen {

struct AutoZoomPreferences;
struct RecordingEvents;

// The edit document of one project, stored as project.json in its bundle: the take it was made from, imported
// media, the clips of the timeline in playing order (laid end to end), the timed items beside them, every look
// setting, the In and Out points, the cover time and the last secret scan's statistics.
// A plain value: copies are independent, and editors compare old and new with == to learn whether anything
// changed. The record enforces nothing and sorts nothing.
// Thread: a plain value; hand copies to other threads freely.
struct Project {
    std::int64_t version = 1; // read and written back as it stands; no migration
    QUuid id = QUuid::createUuid();
    QString name;
    QDateTime createdAt; // UTC
    std::optional<RecordingInfo> recording;
    std::vector<MediaItem> media;
    std::vector<Clip> clips;
    std::vector<ZoomSegment> zooms;
    std::vector<Marker> markers;
    std::vector<QString> markerTags{QStringLiteral("B-Roll"), QStringLiteral("A-Roll")};
    std::vector<Overlay> overlays;
    std::vector<CameraScene> scenes;
    CaptionTrack captions;
    CanvasSettings canvas;
    BackgroundSettings background;
    ScreenStyle screen;
    CursorSettings cursor;
    CameraSettings camera;
    KeystrokeSettings keystrokes;
    AudioSettings audio;
    AutoZoomSettings autoZoom;
    MotionSettings motion;
    std::optional<double> inPoint;       // timeline seconds
    std::optional<double> outPoint;      // timeline seconds
    std::optional<double> thumbnailTime; // timeline seconds of the cover picture
    std::optional<SecretScanInfo> secretScan;

    // A new document: a fresh id, created now (to the whole second, so it equals its own saved and reloaded copy),
    // every other field at its default.
    explicit Project(QString name);

    // Length of the edited timeline in seconds: the sum of the clips' timeline lengths; 0 without clips.
    double duration() const;

    bool operator==(const Project&) const = default;

    JSONValue toJSON() const;
    // The five optional keys may be missing or null; the other 21 are required; unknown keys are dropped.
    static Project fromJSON(const DecodeNode& node);

    // Timeline mapping and edits (TimelineMapping.cpp, TimelineEdits.cpp)
    // Every read computes afresh from the clips; nothing is cached. Timeline seconds unless said otherwise.

    // The clips laid end to end from timeline 0, one entry per clip in the order of `clips`.
    std::vector<PlacedClip> placedClips() const;
    // The clip with start ≤ t < end (the later clip at a boundary; never one of length 0); at the end of the
    // timeline and up to a millisecond past it, the last clip. Nothing before 0, further past the end, or for NaN.
    std::optional<PlacedClip> placedClip(double timelineSeconds) const;
    // The clip under a timeline time and the source second it shows there, clamped to the clip's source span; a
    // freeze clip shows its sourceStart throughout.
    std::optional<ClipSourceTime> sourceTime(double timelineSeconds) const;
    // Every stretch of the timeline showing part of the source span [sourceLower, sourceUpper] of `source`: one
    // range per non-frozen clip of that source overlapping the span by more than a point, in clip order, not
    // merged. A speed of 0.01 or less converts as 0.01, as for clip lengths, so no range is reversed or infinite.
    std::vector<TimeRange> timelineRanges(double sourceLower, double sourceUpper, const ClipSource& source) const;
    // Every timeline second showing source second `sourceSeconds` of `source` (clip ends included, so the cut
    // between two continuing clips gives the same second twice).
    std::vector<double> timelineTimes(double sourceSeconds, const ClipSource& source) const;
    // 0 and the end of every placed clip: n clips give n + 1 values, the last being the duration.
    std::vector<double> editPoints() const;

    // The edits below change the document in place. Zooms, scenes, markers and overlays without a redaction are
    // timeline items and move with the clips; captions, events and masks stay in recording time, and every edit
    // that moves clips or items ends by recomputing the mask overlays' spans (syncRedactionTimes()).
    // Non-finite amounts change nothing, so no NaN or infinity ever reaches the document.

    // Cuts the clip under `at` in two: the first half keeps the id, the second gets a new one. False, and nothing
    // changes, where no clip is under `at` or `at` lies within 0.02 s of the clip's edges.
    bool split(double at);
    // Removes every clip whose id is in `ids` (every clip, if asked). With `carryItems` the timeline closes over
    // each and the items over and after it follow (removeTimelineRange); without it items keep their times and are
    // then clamped to the new duration.
    void deleteClips(const QSet<QUuid>& ids, bool carryItems);
    // Moves the items as if [from, to] had been cut from the timeline: items after it move back by `shift`, items
    // reaching into it are cut short, items inside it and markers in [from, to) go, items left 0.05 s or shorter
    // go. Clips are not changed: the caller has already removed or shortened them. Callers pass to − from.
    void removeTimelineRange(double from, double to, double shift);
    // Moves every item that starts at or after `after` by `by` seconds; the In and Out points stay. 0 changes
    // nothing.
    void shiftTimeline(double after, double by);
    // Cuts items to the duration, drops what is then 0.05 s or shorter and markers at or after the end; clears an
    // In point at or past the end and pulls an Out point past it back to it.
    void clampItemsToDuration();
    // Holds the frame under `at` for `seconds` (> 0): a freeze clip is inserted there, cutting the clip under it,
    // and later items move by `seconds`.
    void insertFreezeFrame(double at, double seconds);
    // Keeps only the timeline between `from` and `to` (nothing happens unless from < to) and clears the In and Out
    // points.
    void trimProject(double from, double to);
    // Moves the leading or trailing edge of the clip `id` by `by` timeline seconds (negative: left). The clip keeps
    // at least 0.1 source seconds, starts no earlier than source 0 and ends no later than `sourceLimit`. Freeze
    // clips are not trimmed.
    void trimClipEdge(const QUuid& id, bool leading, double by, double sourceLimit, bool carryItems);
    // Trims the clip under `to` so that it begins (trimStart) or ends (trimEnd) there; 0.01 s or less changes
    // nothing; freeze clips are not trimmed.
    void trimStart(double to);
    void trimEnd(double to);
    // Sets the clip's speed to max(speed, 0.05) and stretches the items over it in proportion to its new length;
    // items after it move by the change. A freeze clip keeps its length, so nothing moves.
    void setSpeed(double speed, const QUuid& clipID);
    // setSpeed() for each clip that is not a freeze clip, in order.
    void setSpeedOfAllClips(double speed);

    // Masks in the project (MaskSync.cpp): overlays carrying a redaction, whose mask is in recording time.
    std::vector<Overlay> redactionOverlays() const;
    // Masks whose redaction is pending review.
    std::int64_t pendingRedactionCount() const;
    // Pending masks whose recording span is shown somewhere on the timeline (freeze clips do not count).
    std::int64_t pendingVisibleRedactionCount() const;
    // The timeline stretches showing the redaction's recording span [sourceStart, sourceEnd].
    std::vector<TimeRange> timelineRanges(const Redaction& redaction) const;
    // Sets each mask overlay's span to run from the first to the last appearance of its recording span on the
    // timeline, at least 0.01 s long; a mask shown nowhere keeps its span.
    void syncRedactionTimes();

    // Automatic zooms (AutoZoom.cpp). Removes every zoom marked isAuto and makes new ones from the recorded
    // left clicks (and typing bursts, held modifier keys) of `events`, in recording seconds, wherever the clips
    // show them; zooms made by hand stay, and generated ones overlapping them are dropped. Each new zoom has scale
    // `intensity` (1.5 when that is not finite), follows the cursor and is marked isAuto; `zooms` ends sorted by
    // start. Event times that are not finite or outside [0, RecordingEvents::kMaxRecordingSeconds] are ignored.
    void generateAutoZooms(const RecordingEvents& events, double intensity, const AutoZoomPreferences& preferences);
};

} // namespace vorlen
