#include "Editor/Player/VideoPlayback.h"

#include "Render/CompositionFixtures.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace vorlen {
namespace {

using fixtures::CompositionBundle;

bool waitForRun(const std::function<bool()>& done, double seconds = 30)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > seconds * 1000) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A clock that stands still holds fetching back once the run's frames are ready: the frames fetched and not taken
// stay within the run's bound instead of piling up drawn between the stages. Taking them one at a time as the
// clock reaches each gives every frame in order, none dropped, and fetching never runs further ahead.
TEST(VideoPlaybackTest, FetchingWaitsForTheClockWithinTheRunsBound)
{
    const auto composition =
        CompositionBundle::shared().built(CompositionBundle::project({CompositionBundle::clip(0, 2.0)}));
    constexpr int kDrawers = 3;
    const std::int64_t bound = VideoPlayback::mostFramesInRun(kDrawers);
    std::atomic<double> clockSeconds{0};
    VideoPlayback run(
        composition, 0, [&] { return clockSeconds.load(); }, kDrawers);
    ASSERT_TRUE(waitForRun([&] { return run.isPrimed(); }));
    // Room for more than the bound would be taken up by now: a frame drawn takes milliseconds here.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_LE(run.framesInRunForTesting(), bound);

    const std::int64_t frameCount = composition->frameCount();
    for (std::int64_t k = 0; k < frameCount; ++k) {
        const double seconds = secondsFromTicks(composition->frameTime(k));
        clockSeconds.store(seconds);
        std::optional<VideoPlayback::Frame> frame;
        ASSERT_TRUE(waitForRun([&] { return (frame = run.takeDue(seconds)).has_value(); })) << "frame " << k;
        EXPECT_EQ(frame->frameIndex, k);
        EXPECT_FALSE(frame->image.isNull());
        EXPECT_LE(run.framesInRunForTesting(), bound) << "frame " << k;
    }
    EXPECT_EQ(run.droppedCount(), 0);
    EXPECT_TRUE(waitForRun([&] { return run.isFinished(); }));
}

} // namespace
} // namespace vorlen
