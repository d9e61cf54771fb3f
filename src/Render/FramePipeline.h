#pragma once

#include "Base/Error.h"
#include "Base/Result.h"
#include "Platform/Media/VideoPicture.h"
#include "Render/Composition/Composition.h"
#include "Render/RenderWarnings.h"

#include <QImage>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vorlen {

// Draws a run of frames of one composition and hands them over in order, as fast as the machine allows with
// memory held flat however long the run:
//
//   fetch thread ("vorlen.fetch")      one VideoCompositor: source pictures, stand-ins, content numbers, in frame
//        │ at most kFramesInFlight     order (they follow the timeline, so one thread decodes forward)
//        ▼
//   draw threads ("vorlen.render")     VideoCompositor::draw, several frames at once, then the encoder's
//        │                              conversion when the run has one
//        │ at most kFramesInFlight + drawers drawn or being drawn, reordered
//        ▼
//   the caller's thread                `take` gets frame 0, 1, 2, … in order
//
// One stop path: the first error (a failed `take`, or what `check` makes of the fetch's warnings) or the cancel
// flag stops every stage at its next frame; run() joins its threads before returning and reports that first error.
// Thread: run() blocks its calling thread, which is the one `take` runs on; `check` runs on the fetch thread. One
// run() at a time per pipeline.
class FramePipeline {
public:
    // Frames waiting between the stages. Together with a writer's own queue this bounds the frames in memory,
    // whatever the length of the run; a consumer that takes slowly holds the drawers back rather than gathering
    // finished frames.
    static constexpr int kFramesInFlight = 2;
    // Frames are drawn on this many threads at most, beside the fetch thread and whatever consumes them.
    static constexpr int kMaxDrawingThreads = 3;

    // A third of the cores, at least 1, at most kMaxDrawingThreads.
    static int drawingThreadCount();

    // Frame k of a run shows timeline tick timeOf(k); any order of times works, but times that move forward
    // decode without seeking.
    using FrameTimes = std::function<MediaTicks(std::int64_t index)>;
    // Takes frame `index` (Format_ARGB32_Premultiplied at the composition's render size). An error stops the run
    // and becomes its result.
    using Take = std::function<Result<void>(std::int64_t index, QImage frame)>;
    // Looks at what fetching left out so far, after each fetched frame; an error stops the run at once (for a
    // caller that fails on it anyway and should not draw the rest first). Also applied to all the run's warnings
    // at its end.
    using Check = std::function<std::optional<Error>(const RenderWarnings& warnings)>;
    // Turns a drawn frame into a video encoder's picture, on the drawing thread that drew it: the conversion then
    // runs on several threads at once instead of on the thread feeding the encoder, and the frames waiting for
    // their turn are the smaller converted ones. Called on several threads at once. An error stops the run.
    using Convert = std::function<Result<VideoPicture>(const QImage& frame)>;
    // Takes frame `index` as `convert` made it. An error stops the run and becomes its result.
    using TakePicture = std::function<Result<void>(std::int64_t index, VideoPicture picture)>;

    // `composition` must hold a render context. `cancel`, when given, is polled between frames and must outlive
    // run(). `drawers` is held to 1 … kMaxDrawingThreads.
    explicit FramePipeline(std::shared_ptr<const Composition> composition, const std::atomic<bool>* cancel = nullptr,
                           int drawers = drawingThreadCount());

    // Draws frames 0 … count − 1 and hands each to `take` in order. Fails with the first error of `take` or
    // `check`, with cancelledError() once the cancel flag is seen set, or with failed "Rendering stopped before the
    // last frame." should a stage end early without either. `count` 0 takes nothing and succeeds.
    // Blocks for the whole run: seconds to minutes for an export.
    [[nodiscard]] Result<void> run(std::int64_t count, const FrameTimes& timeOf, const Take& take,
                                   const Check& check = {});
    // The same, each frame converted by `convert` on its drawing thread and handed to `take` as a picture.
    [[nodiscard]] Result<void> run(std::int64_t count, const FrameTimes& timeOf, const Convert& convert,
                                   const TakePicture& take, const Check& check = {});

    // What fetching and drawing left out during the last run (unreadable files, missing pictures). After run().
    const RenderWarnings& warnings() const { return warnings_; }

    // The error of a run stopped by its cancel flag: Error::Code::cancelled.
    static Error cancelledError();

private:
    template <class TakeDrawn>
    Result<void> runDrawn(std::int64_t count, const FrameTimes& timeOf, const Convert& convert, const TakeDrawn& take,
                          const Check& check);
    bool isCancelled() const { return cancel_ != nullptr && cancel_->load(std::memory_order_acquire); }

    std::shared_ptr<const Composition> composition_;
    const std::atomic<bool>* cancel_;
    int drawers_;
    RenderWarnings warnings_;
};

} // namespace vorlen
