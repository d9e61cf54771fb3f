#pragma once

#include "Base/Result.h"
#include "Export/Handoff/HandoffLayout.h"
#include "Export/Handoff/HandoffStills.h"
#include "Export/Handoff/NLEMedia.h"
#include "Export/Handoff/NLEOptions.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace vorlen {

// The layers of a hand-off that move over the screen recording: the cursor (smoothed, and unsmoothed when a clip
// asks for it) and the styled camera bubble, each a ProRes 4444 movie with straight alpha in the recording's time
// (frame i shows recording second i ÷ rate), transparent wherever nothing is drawn. The layers run on the
// timeline's frame grid (29.97 stays 30000/1001), so every cut the timeline makes in them falls on a frame.
// Thread: one build at a time, on the build's thread; the encoders run on threads of their own.
namespace AlphaLayerWriter {

// What one frame of a layer holds.
struct LayerFrame {
    enum class Kind {
        blank, // fully transparent
        same,  // the same pixels as the frame before (transparent for the first frame)
        image, // `image`, premultiplied ARGB32, cut to the movie where it reaches beyond
    };
    Kind kind = Kind::blank;
    QImage image;
};

using FrameProducer = std::function<LayerFrame(std::int64_t index)>;

// Writes `frames` frames of `size` at `rate` to `path` (replacing a file there only once complete), asking
// `produce` for each frame in index order. `progress` gets the share done (0 to 1): at every 15th frame, then 1.
// Fails with ExportError::cancelled() when `isCancelled` answers true before a frame, or with the writer's
// error; no file is left behind either way. Blocks.
[[nodiscard]] Result<void> writeAlphaMovie(const QString& path, QSize size, const NLERate& rate, std::int64_t frames,
                                           const std::function<bool()>& isCancelled,
                                           const std::function<void(double)>& progress, const FrameProducer& produce);

// The rate of a layer on a timeline at `timeline`: the timeline's own rate, exactly, when it lies inside
// [low, high]; else the timeline's rate divided (above) or multiplied (below) by the smallest whole number that
// brings it inside, so that the layer's frames still meet the timeline's at every cut.
NLERate layerRate(const NLERate& timeline, int low, int high);
// Frames of a layer that covers `seconds` at `rate`: the smallest whole number not below seconds × rate, at
// least 1. A thousandth of a frame is let off, so lengths rounded to the microsecond keep their frame count.
std::int64_t layerFrames(double seconds, const NLERate& rate);

// The cursor and camera stages of the media build: sets the media's cursorMargin, and, when the options, the
// project and the edit call for them, writes "cursor.mov", "cursor-raw.mov", "camera-original.<ext>" and
// "camera.mov" and stores their assets. Returns the camera movie the bubble was drawn from, for the freeze
// stills; none when the camera layer was not made. Fails on a write or read error or when cancelled.
[[nodiscard]] Result<std::optional<HandoffStills::CameraLayerSource>>
writeLayers(const NLEBuildContext& context, const NLEOptions& options, NLEMedia& media);

} // namespace AlphaLayerWriter

} // namespace vorlen
