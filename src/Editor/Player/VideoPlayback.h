#pragma once

#include "Render/Composition/Composition.h"

#include <QImage>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace vorlen {

// One run of playing frames: the composition's frames from a first frame on, drawn with the exporter's
// FramePipeline (fetched in order, drawn on several threads) on threads of its own, kept a few frames ahead of a
// clock. A frame whose time has passed before it is fetched is skipped, and one that is late when it is taken is
// dropped; both count as dropped. The frames fetched and not yet taken (in the pipeline, drawn or ready) are
// bounded as a whole, so a clock that takes slowly holds fetching back instead of drawn frames piling up between
// the stages.
//
// Thread: made, asked and destroyed on one thread (the player's); `clock` is called from the fetch thread.
// Destroying waits for the threads, at most the drawing of one frame: cancel() first and keep the object until
// isFinished() to never wait.
class VideoPlayback {
public:
    // Timeline seconds now; must not decrease.
    using Clock = std::function<double()>;

    struct Frame {
        std::int64_t frameIndex = 0;
        double seconds = 0;
        QImage image;
    };

    // Frames kept ready beyond the one on show.
    static constexpr int kFramesAhead = 4;
    // Frames fetched and not yet taken by takeDue(), whatever stage they are at: those ready, one for each
    // drawing thread and one being fetched.
    static int mostFramesInRun(int drawers) { return kFramesAhead + drawers + 1; }

    VideoPlayback(std::shared_ptr<const Composition> composition, std::int64_t firstFrame, Clock clock, int drawers);
    ~VideoPlayback();
    VideoPlayback(const VideoPlayback&) = delete;
    VideoPlayback& operator=(const VideoPlayback&) = delete;

    // Stops drawing at the next frame; returns at once.
    void cancel();
    bool isFinished() const { return finished_.load(); }

    // The newest ready frame whose time has come by `nowSeconds`, taken out with every older one (those count as
    // dropped); std::nullopt when none is due.
    std::optional<Frame> takeDue(double nowSeconds);
    // Frames skipped or dropped so far.
    std::int64_t droppedCount() const { return dropped_.load(); }
    // Whether the run holds as many frames ahead as it keeps (or has drawn all it will): a clock started now finds
    // its first frames waiting.
    bool isPrimed();
    // Frames fetched so far and not yet taken by takeDue() (for tests).
    std::int64_t framesInRunForTesting();

private:
    void run();

    const std::shared_ptr<const Composition> composition_;
    const std::int64_t firstFrame_;
    const Clock clock_;
    const int drawers_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> finished_{false};
    std::atomic<std::int64_t> dropped_{0};

    std::mutex mutex_;
    std::condition_variable room_;
    // Guarded by mutex_: the frame index behind each run index asked for, the frames ready to show, and how far
    // fetching is ahead of them.
    std::deque<std::int64_t> frameOfIndex_;
    std::int64_t firstIndexHeld_ = 0;
    std::deque<Frame> ready_;
    // Run indices fetched, and taken out of ready_ (shown or dropped).
    std::int64_t indicesAsked_ = 0;
    std::int64_t indicesTaken_ = 0;

    std::thread thread_;
};

} // namespace vorlen
