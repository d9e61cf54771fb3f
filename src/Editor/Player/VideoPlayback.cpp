/*
 * Runs a FramePipeline on a thread of its own and hands the drawn frames to the player through a
 * short queue. timeOf chooses the frame behind each run index and skips those the clock has
 * passed, take moves the drawn image into ready_, and takeDue() empties that queue. Both callbacks
 * wait on room_ for the player to take frames, and cancel() wakes them.
 */
#include "Editor/Player/VideoPlayback.h"

#include "Render/FramePipeline.h"

#include <algorithm>
#include <cmath>

namespace vorlen {

VideoPlayback::VideoPlayback(std::shared_ptr<const Composition> composition, std::int64_t firstFrame, Clock clock,
                             int drawers)
    : composition_(std::move(composition)), firstFrame_(firstFrame), clock_(std::move(clock)), drawers_(drawers)
{
    thread_ = std::thread([this] { run(); });
}

VideoPlayback::~VideoPlayback()
{
    cancel();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void VideoPlayback::cancel()
{
    cancelled_.store(true);
    // Taking the lock after setting the flag means a waiter that has just read it as false is
    // already asleep when the notification comes, so it cannot miss it.
    const std::scoped_lock lock(mutex_);
    room_.notify_all();
}

std::optional<VideoPlayback::Frame> VideoPlayback::takeDue(double nowSeconds)
{
    std::optional<Frame> due;
    {
        const std::scoped_lock lock(mutex_);
        // With frames ready at 1.00, 1.04 and 1.08 and the clock at 1.05, the second replaces the
        // first, which counts as dropped, and the third stays.
        while (!ready_.empty() && ready_.front().seconds <= nowSeconds + 1e-6) {
            if (due) {
                dropped_.fetch_add(1);
            }
            due = std::move(ready_.front());
            ready_.pop_front();
            ++indicesTaken_;
        }
    }
    if (due) {
        room_.notify_all();
    }
    return due;
}

std::int64_t VideoPlayback::framesInRunForTesting()
{
    const std::scoped_lock lock(mutex_);
    return indicesAsked_ - indicesTaken_;
}

bool VideoPlayback::isPrimed()
{
    // A run with fewer frames left than kFramesAhead never fills the queue, so a finished run
    // counts as primed too.
    if (finished_.load()) {
        return true;
    }
    const std::scoped_lock lock(mutex_);
    return int(ready_.size()) >= kFramesAhead;
}

void VideoPlayback::run()
{
    const Composition& composition = *composition_;
    const std::int64_t frameCount = composition.frameCount();
    const std::int64_t count = std::max<std::int64_t>(0, frameCount - firstFrame_);
    std::int64_t lastFrame = firstFrame_ - 1;
    FramePipeline pipeline(composition_, &cancelled_, drawers_);
    // Run index k shows frame frameOfIndex_[k − firstIndexHeld_]: skipping late frames moves frames ahead of
    // indices, so the run may stop before `count` indices were taken.
    // The pipeline may ask for an index more than once (to open and warm up on other threads): the first answer
    // holds.
    const int mostInRun = mostFramesInRun(drawers_);
    const auto timeOf = [&](std::int64_t index) {
        std::unique_lock lock(mutex_);
        if (index < firstIndexHeld_) {
            return composition.frameTime(std::min(firstFrame_, frameCount - 1));
        }
        if (index - firstIndexHeld_ < std::int64_t(frameOfIndex_.size())) {
            return composition.frameTime(std::min(frameOfIndex_[std::size_t(index - firstIndexHeld_)], frameCount - 1));
        }
        // The clock is read once there is room, so a frame fetched after waiting is the one due then.
        room_.wait(lock, [&] { return cancelled_.load() || indicesAsked_ - indicesTaken_ < mostInRun; });
        ++indicesAsked_;
        std::int64_t frame = lastFrame + 1;
        // The run's first frame is fetched whatever the clock says. After that, at 30 frames a
        // second with frame 10 fetched last and the clock at 0.5, frame 15 is due and 11 to 14
        // count as dropped.
        if (lastFrame >= firstFrame_) {
            const auto due = std::int64_t(std::floor(clock_() * composition.frameRate + 1e-6));
            if (due > frame) {
                dropped_.fetch_add(std::min(due, frameCount) - frame);
                frame = due;
            }
        }
        frame = std::min(frame, frameCount);
        lastFrame = frame;
        frameOfIndex_.push_back(frame);
        return composition.frameTime(std::min(frame, frameCount - 1));
    };
    const auto take = [&](std::int64_t index, QImage image) -> Result<void> {
        std::unique_lock lock(mutex_);
        const std::int64_t frame = frameOfIndex_[std::size_t(index - firstIndexHeld_)];
        frameOfIndex_.pop_front();
        ++firstIndexHeld_;
        // Skipping can use up the frames before the indices: in a run from frame 90 of 100, a jump
        // from 90 to 95 gives index 6 frame 100, past the end, and the error stops the pipeline.
        if (frame >= frameCount) {
            return FramePipeline::cancelledError();
        }
        room_.wait(lock, [&] { return cancelled_.load() || int(ready_.size()) < kFramesAhead; });
        if (cancelled_.load()) {
            return FramePipeline::cancelledError();
        }
        ready_.push_back(Frame{frame, secondsFromTicks(composition.frameTime(frame)), std::move(image)});
        return {};
    };
    (void)pipeline.run(count, timeOf, take);
    finished_.store(true);
}

} // namespace vorlen
