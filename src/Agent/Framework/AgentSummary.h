#pragma once

#include "Agent/Framework/AgentError.h"
#include "Base/JSONValue.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace vorlen {

class AgentContext;
struct AudioSettings;
struct AutoZoomSettings;
struct BackgroundSettings;
struct CameraSettings;
struct CaptionSegment;
struct CaptionTrack;
struct CursorSettings;
struct KeystrokeSettings;
struct Marker;
struct Overlay;
struct PlacedClip;
struct Project;
struct RecordingEvents;
struct ScreenStyle;
struct ZoomSegment;

// The JSON objects through which agents read a project: the whole project for get_project and the project
// resources, and one object per item or look group for the results of the tools that change them.
// Conventions of every object: keys sorted by the writer; times in seconds (timeline seconds unless a key says
// "source"), rounded with r3; counts, indices and pixel sizes whole; "id" the upper-case UUID text; colours the
// stored strings; a value that is not finite prints as null. Enumerations print as lower-case words (a few
// differ from the stored raw values: the highlight overlay kind reads "spotlight", the all-keys keystroke mode
// "all"); the aspect preset and the secret kind print their stored raw values.
// A mask's "preview" is copied as stored: the secret shield writes it already masked (bullets for hidden
// characters), and nothing here ever reads the recording's pixels or the secret itself.
// Pure functions: no state, no failure, no file access (only project(context) may make a headless context read
// its events file, on first use). Thread: any for the value functions; project(context) on the thread that owns
// the context (the main thread).
class AgentSummary {
public:
    AgentSummary() = delete;

    // x rounded to the nearest tenth (r1), hundredth (r2), thousandth (r3) or ten-thousandth (r4), halves away
    // from zero. Non-finite values pass through (and print as null); magnitudes of 1e15 and above are returned
    // unchanged.
    static double r1(double value);
    static double r2(double value);
    static double r3(double value);
    static double r4(double value);

    // The get_project object: name, path, duration, live, canvas, clips, zooms, markers, overlays, scenes,
    // secretShield, inPoint, outPoint (null when unset), captions (count, the first five lines, style), style
    // (every look group and motionBlur) and events (cursor samples, presses of clicks and keys); "media" when the
    // project has a recording, "playhead" when the context reports one. Arrays are complete except
    // captions.first. Reads the context's project, events, bundle folder, isLive and playhead once each. Fails
    // with the context's error when its events file is damaged.
    [[nodiscard]] static AgentResult<JSONValue> project(const AgentContext& context);
    // The same from the parts themselves; `bundlePath` is printed as "path".
    static JSONValue project(const Project& project, const RecordingEvents& events, const QString& bundlePath,
                             bool isLive, std::optional<double> playhead);

    // A clip as laid on the timeline; "index" is the placed clip's own. Eleven keys always (index, id, start,
    // end, duration, sourceStart, sourceEnd, speed, volume, muted, source); freezeFrame for a freeze clip,
    // fadeIn/fadeOut when above 0, hideCursor/disableSmoothCursor only when on.
    static JSONValue clip(const PlacedClip& placed);
    // The item objects print `index` as given: the caller passes the item's position in its project list.
    static JSONValue zoom(const ZoomSegment& zoom, std::int64_t index);
    static JSONValue autoZoom(const AutoZoomSettings& settings);
    static JSONValue marker(const Marker& marker, std::int64_t index);
    // The overlay object; a masked blur overlay carries a short nested "redaction" object.
    static JSONValue overlay(const Overlay& overlay, std::int64_t index);
    // The overlay kind as agents read it ("text", "blur", "spotlight", "image").
    static QString overlayKindName(const Overlay& overlay);
    // For a mask overlay the full mask object (kind, title, preview, review state, where its recording span is
    // shown on the timeline, its key count and key bounding box); for any other overlay overlay(overlay, index).
    static JSONValue redaction(const Overlay& overlay, std::int64_t index, const Project& project);
    // A caption line: its recording-time span, word count and where the timeline shows it ("start"/"end" null and
    // "visible" false when all of it is cut away; "timelineRanges" when it is shown in two or more pieces).
    static JSONValue caption(const CaptionSegment& segment, std::int64_t index, const Project& project);
    // Preset, output size in pixels for the recording (1920 × 1080 without one), fitting, position, letterbox.
    static JSONValue canvas(const Project& project);

    static JSONValue background(const BackgroundSettings& settings);
    static JSONValue screen(const ScreenStyle& style);
    static JSONValue cursor(const CursorSettings& settings);
    // The free anchor point is not shown.
    static JSONValue camera(const CameraSettings& settings);
    static JSONValue keystrokes(const KeystrokeSettings& settings);
    static JSONValue audio(const AudioSettings& settings);
    // The look of the caption track (not its lines).
    static JSONValue captionStyle(const CaptionTrack& track);
};

} // namespace vorlen
