#pragma once

#include "Core/Document/CameraScene.h"
#include "Core/Document/Project.h"
#include "Export/Handoff/NLEOptions.h"
#include "Export/Handoff/NLETime.h"
#include "Render/Audio/GainEnvelope.h"
#include "Render/CanvasLayout.h"
#include "Render/RenderState.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <QUuid>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace vorlen {

// Where a layer sits in the sequence: its size scaled by `scale` (relative to its own pixels) about `center`, in
// sequence pixels, origin top-left.
struct NLEPlacement {
    QSizeF scale{1, 1};
    QPointF center;
    bool operator==(const NLEPlacement&) const = default;
};

// The zoom of the editor's zoom camera at one frame: `scale` about `center` (sequence pixels). Scale 1 centred on
// the frame is no zoom.
struct NLEZoomSample {
    double scale = 1;
    QPointF center;
    bool operator==(const NLEZoomSample&) const = default;
};

struct NLEKeyframe {
    std::int64_t frame = 0; // from the item's start
    NLEPlacement placement;
    bool operator==(const NLEKeyframe&) const = default;
};

// One piece of the timeline: a placed clip cut at camera-scene boundaries, on the plan's frame grid.
struct NLESegment {
    std::int64_t index = 0;
    Clip clip;
    std::int64_t start = 0; // timeline frames, end exclusive
    std::int64_t end = 0;
    NLETime sourceStart; // on the plan's frame grid
    NLERatio speed;      // 1/1 for a freeze
    bool isFreeze = false;
    CameraScene::Layout scene = CameraScene::Layout::pictureInPicture;
    bool firstOfClip = false;
    bool lastOfClip = false;

    std::int64_t frames() const { return end - start; }
    bool contains(std::int64_t frame) const { return start <= frame && frame < end; }
    bool isRecording() const { return vorlen::isRecording(clip.source); }
    bool isRetimed() const { return !isFreeze && !speed.isOne(); }
};

struct NLEMarker {
    std::int64_t frame = 0;
    std::int64_t durationFrames = 1; // at least 1
    QString name;
    QString note;
    bool isChapter = false;
    QString colorHex;
    bool operator==(const NLEMarker&) const = default;
};

struct NLETitle {
    enum class Kind { caption, text };
    Kind kind = Kind::caption;
    std::int64_t start = 0; // frames, end exclusive
    std::int64_t end = 0;
    QString text;
    QPointF center;       // sequence pixels
    double fontSize = 44; // sequence pixels
    QString colorHex = QStringLiteral("#FFFFFF");
    bool enabled = true;
    bool operator==(const NLETitle&) const = default;
};

// One stretch of an extra audio track's file on the timeline, played from the file's start.
struct NLEMusicPiece {
    QUuid mediaID;
    std::int64_t track = 0; // position of the extra audio track in the project
    std::int64_t start = 0; // frames
    std::int64_t frames = 0;
    double volume = 1; // linear
    std::int64_t fadeOutFrames = 0;
    bool operator==(const NLEMusicPiece&) const = default;
};

// A point of a ducking envelope: a linear gain at a frame counted from an item's start.
struct NLEGainPoint {
    std::int64_t frame = 0;
    double factor = 1;
    bool operator==(const NLEGainPoint&) const = default;
};

// Everything a hand-off reads, computed once from the project: the frame grid, the sequence size, the segments,
// markers and titles. The timelines, items and media are all made from one plan, so they agree frame for frame.
// Thread: a plain value once built.
struct NLEPlan {
    QString name;
    Project project{QString()}; // the working copy: trimmed to In/Out when asked, In/Out cleared
    NLERate fps;                // sequence frames per second, exact for NTSC rates
    QSizeF size{1920, 1080};    // sequence pixels
    QSizeF canvas{1920, 1080};  // the project's canvas
    double k = 1;               // sequence pixels per canvas pixel
    QSizeF sourceSize{1920, 1080};
    CanvasLayout layout; // the screen's place on the canvas
    std::int64_t durationFrames = 0;
    std::vector<NLESegment> segments;
    std::vector<NLEMarker> markers;
    std::vector<NLETitle> titles;
    // The render state of `project` and the recorded events: cursor track, placed clips, canvas layout.
    RenderState state;
    // Per camera-scene layout: the screen's canvas layout, and the camera's rectangle in sequence pixels. Every
    // built plan holds all four layouts.
    std::map<CameraScene::Layout, CanvasLayout> layouts;
    std::map<CameraScene::Layout, QRectF> cameraRects;
    // One sample per frame from 0 to durationFrames inclusive (one sample for an empty plan).
    std::vector<NLEZoomSample> zoom;
    std::optional<DuckShape> duck; // how music and system audio dip under speech; none without ducking

    // Builds the plan. `events` drive the cursor and the zoom camera's path. Throws NLETimeOverflow for times
    // beyond 64-bit frames (the exporter reports it).
    static NLEPlan make(const Project& project, const NLEOptions& options, const RecordingEvents& events = {});

    NLETime duration() const { return NLETime::frames(durationFrames, fps); }
    NLETime time(std::int64_t frame) const { return NLETime::frames(frame, fps); }
    // The nearest frame of a timeline second, halves away from zero.
    std::int64_t frame(double seconds) const;
    // The first segment holding `frame`; at durationFrames the last one; else none.
    const NLESegment* segment(std::int64_t frame) const;
    // The pieces of the project's extra audio tracks, track by track, for the lengths in seconds of their files
    // (by media id). A track whose file is unknown or 0.05 s or shorter gives none; a looping track repeats its
    // file to the end of the timeline; the piece that reaches the end fades out over up to a second (none on
    // timelines of 1.5 s or less).
    std::vector<NLEMusicPiece> musicPieces(const std::map<QUuid, double>& lengths) const;
    // The ducking envelope of an item on frames [start, start + frames): the item's ends and every breakpoint of
    // `duck` inside it, one point per frame, factors taken at the exact times. Empty without `duck`, for an empty
    // item, or when no point dips below 0.999.
    std::vector<NLEGainPoint> duckGain(std::int64_t start, std::int64_t frames) const;
    // Where the visible (cropped) screen lies in the sequence under `scene` (sequence pixels).
    QRectF screenRect(CameraScene::Layout scene) const;
    // The placement of the whole screen picture of `sourcePixels` that shows its cropped part over screenRect.
    NLEPlacement screenPlacement(CameraScene::Layout scene, const QSizeF& sourcePixels) const;
    // The placement of a camera picture of `bubble` pixels: scaled to its rectangle's width in picture in
    // picture, fitted inside it in the other layouts.
    NLEPlacement cameraPlacement(CameraScene::Layout scene, const QSizeF& bubble) const;
    // Some sample from frame a to b (inclusive, held inside the samples) is zoomed.
    bool zoomActive(std::int64_t a, std::int64_t b) const;
    // `placement` as the zoom of `frame` shows it: magnified about the sample's centre, which moves to the
    // middle of the frame.
    NLEPlacement zoomed(const NLEPlacement& placement, std::int64_t frame) const;
    // Keyframes of `base` over `segment`, frames from its start: one key when the segment is not zoomed,
    // otherwise one per frame up to and including its end, thinned by simplify().
    std::vector<NLEKeyframe> zoomKeyframes(const NLEPlacement& base, const NLESegment& segment) const;
    // Drops the keys that lie on a straight line between their neighbours (0.25 pixel for centres, 0.05 % for
    // scales); the first and last keys stay.
    static std::vector<NLEKeyframe> simplify(const std::vector<NLEKeyframe>& keys);

private:
    // The layouts, camera rectangles and zoom samples of a plan whose segments are built.
    void placeLayers(const RecordingEvents& events);
};

} // namespace vorlen
