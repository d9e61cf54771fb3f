#include "Editor/Player/PictureStrip.h"

#include "Platform/Process/ThreadPeak.h"
#include "Render/CompositionFixtures.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

namespace vorlen {
namespace {

using fixtures::CompositionBundle;

// Ten seconds (five copies of the 2 s take) get a picture every 2 s, an eighth of the render size each, and the
// nearest one answers for any time.
TEST(PictureStripTest, DrawsSmallPicturesAtEvenStepsAndFindsTheNearest)
{
    std::vector<Clip> clips(5, CompositionBundle::clip(0, 2.0));
    const auto composition = CompositionBundle::shared().built(CompositionBundle::project(clips));
    ASSERT_DOUBLE_EQ(composition->durationSeconds(), 10.0);
    PictureStrip strip(composition);
    QElapsedTimer timer;
    timer.start();
    while (strip.pictureCount() < 5 && timer.elapsed() < 60000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(strip.pictureCount(), 5);
    struct Row {
        double seconds;
        double expected;
    };
    for (const Row row : {Row{0, 0}, Row{0.9, 0}, Row{1.1, 2}, Row{5.1, 6}, Row{9.9, 8}, Row{-3, 0}, Row{40, 8}}) {
        const auto picture = strip.nearest(row.seconds);
        ASSERT_TRUE(picture.has_value());
        EXPECT_DOUBLE_EQ(picture->first, row.expected) << row.seconds;
        EXPECT_EQ(picture->second.size(), QSize(40, 22)); // 320 × 180 ÷ 8, each side lowered to even
    }
}

// The strip is drawn while the still renderer's decoders are open beside it, after every edit: its file is read
// forward with a decoder thread or so, not with FFmpeg's set of one per core, each holding a frame set of its own
// (an editing session's memory doubled with those). Its conversions may still use a thread per core.
TEST(PictureStripTest, ReadsItsFileWithoutADecoderThreadPerCore)
{
    // A decoder thread per core adds one per core beside the strip's own thread; a correct strip adds its thread, a
    // decoder thread or two, and its conversions' short-lived threads, which a loaded machine keeps long enough to
    // count, up to about one per core.
    const int cores = QThread::idealThreadCount();
    if (cores <= 4) {
        GTEST_SKIP() << "too few cores to tell FFmpeg's decoder thread per core from the strip's own threads";
    }
    std::vector<Clip> clips(5, CompositionBundle::clip(0, 2.0));
    const auto composition = CompositionBundle::shared().built(CompositionBundle::project(clips));
    const auto drawStrip = [&] {
        PictureStrip strip(composition);
        QElapsedTimer timer;
        timer.start();
        while (strip.pictureCount() < 5 && timer.elapsed() < 60000) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(strip.pictureCount(), 5);
    };
    // The pools the process keeps once a picture was drawn (the image kernels' threads) are counted before, not as
    // the strip's.
    drawStrip();
    ASSERT_FALSE(HasFatalFailure());
    // The conversions' threads come and go; a decoder thread per core is there in every drawing, so the fewest of
    // three drawings is counted.
    int fewest = std::numeric_limits<int>::max();
    for (int attempt = 0; attempt < 3 && fewest > cores + 1; ++attempt) {
        test::ThreadPeak peak;
        drawStrip();
        ASSERT_FALSE(HasFatalFailure());
        fewest = std::min(fewest, peak.stop());
    }
    EXPECT_LE(fewest, cores + 1);
}

} // namespace
} // namespace vorlen
