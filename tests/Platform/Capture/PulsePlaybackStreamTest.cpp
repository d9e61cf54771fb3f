/*
 * Drives a playback stream against the sound server the suite provides and judges it from outside,
 * by its frame counters and the host clock. The pull callback checks that each request continues
 * where the previous one ended, while the test body polls what has been heard. A second test opens
 * a stream on a socket that does not exist and checks the error.
 */
#include "Platform/Capture/PulsePlaybackStream.h"

#include "Platform/Capture/PulseServerSuite.h"
#include "Platform/Process/HostClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace vorlen {
namespace {

class PulsePlaybackStreamTest : public test::PulseServerSuite {};

// Polls every 5 ms, so a stream that stalls fails the test after `seconds` instead of hanging it.
bool waitForStream(const std::function<bool()>& done, double seconds = 20)
{
    const double deadline = hostTimeNow() + seconds;
    while (!done()) {
        if (hostTimeNow() > deadline) {
            return false;
        }
        sleepUntilHostTime(hostTimeNow() + 0.005);
    }
    return true;
}

// A run pulls its frames in one unbroken sequence from 0, is heard at the pace of the sink (never more than was
// pulled), stands while stopped and counts from 0 again when started anew.
TEST_F(PulsePlaybackStreamTest, CountsWhatARunPulledAndWhatWasHeard)
{
    // Atomic because the callback may run on a thread other than the test's.
    std::atomic<std::int64_t> expectedNext{0};
    std::atomic<int> gaps{0};
    auto opened = PulsePlaybackStream::open(
        [&](float* interleaved, std::int64_t frameCount, std::int64_t runFrame) {
            if (runFrame != expectedNext.load()) {
                gaps.fetch_add(1);
            }
            expectedNext.store(runFrame + frameCount);
            for (std::int64_t i = 0; i < frameCount; ++i) {
                // The phase comes from the run frame, so the tone continues smoothly from one pull
                // to the next.
                const float value = 0.2f * float(std::sin(2 * M_PI * 440 * double(runFrame + i) / 48000));
                interleaved[2 * i] = value;
                interleaved[2 * i + 1] = value;
            }
        },
        server_->address());
    ASSERT_TRUE(opened) << opened.error().message.toStdString();
    PulsePlaybackStream& stream = **opened;
    EXPECT_EQ(stream.playedFrames(), 0);

    stream.start();
    const double started = hostTimeNow();
    ASSERT_TRUE(waitForStream([&] { return stream.playedFrames() >= 24000; }));
    const double elapsed = hostTimeNow() - started;
    EXPECT_EQ(gaps.load(), 0);
    EXPECT_LE(stream.playedFrames(), stream.pulledFramesForTesting());
    // Half a second heard cannot take less than half a second.
    EXPECT_GE(elapsed, 0.45);

    stream.stop();
    const std::int64_t stopped = stream.playedFrames();
    sleepUntilHostTime(hostTimeNow() + 0.2);
    EXPECT_EQ(stream.playedFrames(), stopped);

    // Reset before start(), or the new run's first pull at frame 0 would count as a gap.
    expectedNext.store(0);
    stream.start();
    EXPECT_LT(stream.playedFrames(), 4800);
    ASSERT_TRUE(waitForStream([&] { return stream.playedFrames() >= 4800; }));
    EXPECT_EQ(gaps.load(), 0);
}

TEST_F(PulsePlaybackStreamTest, FailsWithASentenceWithoutAServer)
{
    auto opened = PulsePlaybackStream::open([](float*, std::int64_t, std::int64_t) {},
                                            QStringLiteral("unix:/nonexistent/vorlen/native"));
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message, QStringLiteral("The sound server could not be reached."));
}

} // namespace
} // namespace vorlen
