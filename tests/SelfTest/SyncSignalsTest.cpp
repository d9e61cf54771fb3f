/*
 * Checks the detection of flashes in movies and of clicks in sound by building signals whose event
 * times are known and comparing the times that come back. Some tests write a real movie or WAV
 * file into a temporary folder and read it back, while others pass an envelope or samples straight
 * to the detector. Times are in seconds, so an expected onset is a sample index divided by the
 * rate. The cases sit close to the limits: the gap between bursts, the loudness thresholds and the
 * ends of the signal.
 */
#include "SelfTest/SyncSignals.h"

#include "SelfTest/SelfTestFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace vorlen::CaptureSelfTest {
namespace {

// A double, so that `100 / kRate` below is a floating-point division and not an integer one that
// gives 0.
constexpr double kRate = 48000;

TEST(SyncSignalsTest, BrightnessOfTheMiddleHalfWithMeanLumaExactly128CountingAsDark)
{
    QImage grey(64, 64, QImage::Format_RGB32);
    // (3 + 6 + 1) × 129 × 6554 >> 16 = 129; 128 gives 128: one step of grey either side of the threshold.
    grey.fill(QColor(128, 128, 128));
    EXPECT_EQ(flashBrightness(grey), 128.0);
    grey.fill(QColor(129, 129, 129));
    EXPECT_EQ(flashBrightness(grey), 129.0);
    // A picture one row high has no rows in its middle half, so the result is 0 although its
    // pixels are white.
    QImage line(64, 1, QImage::Format_RGB32);
    line.fill(Qt::white);
    EXPECT_EQ(flashBrightness(line), 0.0);
    QImage framed(64, 64, QImage::Format_RGB32);
    framed.fill(Qt::white);
    // Rows and columns 16 to 47 run from one quarter to three quarters of 64. The white border
    // left around them must add nothing.
    for (int y = 16; y < 48; ++y) {
        for (int x = 16; x < 48; ++x) {
            framed.setPixel(x, y, qRgb(0, 0, 0));
        }
    }
    EXPECT_EQ(flashBrightness(framed), 0.0); // only the middle half counts
}

TEST(SyncSignalsTest, FlashTimesAreTheFirstBrightFrameOfEachFlashAndAFirstBrightFrameCounts)
{
    QTemporaryDir folder;
    const QString movie = folder.filePath(QStringLiteral("flash.mp4"));
    // Six bright frames form three runs, 0 to 1, 10 to 12 and 25, and each run counts once, at its
    // first frame. At 30 frames a second these are 0 s, about 0.333 s and about 0.833 s.
    ASSERT_TRUE(test::writeFlashMovie(movie, 30, 40, {0, 1, 10, 11, 12, 25}));
    const std::vector<double> flashes = flashTimes(movie);
    ASSERT_EQ(flashes.size(), 3u);
    EXPECT_NEAR(flashes[0], 0.0, 1e-6);
    EXPECT_NEAR(flashes[1], 10.0 / 30, 1e-3);
    EXPECT_NEAR(flashes[2], 25.0 / 30, 1e-3);
}

TEST(SyncSignalsTest, AnUnreadableMovieHasNoFlashes)
{
    // A file that cannot be opened gives an empty list, the same result as a movie without
    // flashes.
    EXPECT_TRUE(flashTimes(QStringLiteral("/nonexistent/movie.mp4")).empty());
}

struct OnsetCase {
    const char* name;
    std::size_t quietSamples; // between two loud stretches
    std::size_t expectedOnsets;
};
class OnsetGapTest : public testing::TestWithParam<OnsetCase> {};
TEST_P(OnsetGapTest, BurstsNeedFiftyMillisecondsOfQuietBetweenThem)
{
    // At 48 kHz the gap is 2400 samples: the second burst starts after `quietSamples` quiet ones.
    std::vector<float> envelope(100, 0.0f);
    // resize fills just the elements it adds, so each call appends one stretch: 100 silent
    // samples, 10 loud, the quiet gap, 10 loud and 100 silent. The gap is 0.01 rather than zero,
    // which shows that quiet means below a threshold.
    envelope.resize(100 + 10, 0.5f);
    envelope.resize(110 + GetParam().quietSamples, 0.01f);
    envelope.resize(envelope.size() + 10, 0.5f);
    envelope.resize(envelope.size() + 100, 0.0f);
    const std::vector<double> onsets = onsetTimesIn(envelope, kRate, std::nullopt);
    ASSERT_EQ(onsets.size(), GetParam().expectedOnsets);
    // Whether or not the second burst counts, the first onset stays at sample 100, about 2.1 ms.
    EXPECT_DOUBLE_EQ(onsets.front(), 100 / kRate);
}
INSTANTIATE_TEST_SUITE_P(Rows, OnsetGapTest,
                         testing::Values(OnsetCase{"gapOf2400", 2400, 2}, OnsetCase{"gapOf2399", 2399, 1}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(SyncSignalsTest, RelativeThresholdIsAShareOfThePeakAndSilenceHasNoOnsets)
{
    std::vector<float> envelope(10000, 0.3f);
    envelope[5000] = 0.8f;
    envelope[9000] = 0.41f;
    // Threshold 0.5 × 0.8 = 0.4: the 0.3 floor is below it; 0.41 is over 50 ms after the peak.
    const std::vector<double> onsets = onsetTimesIn(envelope, kRate, 0.5);
    // Samples 5000 and 9000 are 4000 apart, about 83 ms, so the gap rule does not merge them.
    ASSERT_EQ(onsets.size(), 2u);
    EXPECT_DOUBLE_EQ(onsets[0], 5000 / kRate);
    EXPECT_DOUBLE_EQ(onsets[1], 9000 / kRate);
    // A tenth of this peak is 0.0002, which each sample exceeds, so a share of the peak alone
    // would report an onset. The empty result needs a lower limit on the level itself.
    EXPECT_TRUE(onsetTimesIn(std::vector<float>(10000, 0.002f), kRate, 0.1).empty());
    EXPECT_TRUE(onsetTimesIn({}, kRate, std::nullopt).empty());
}

TEST(SyncSignalsTest, ClicksInAFileAreFoundAtTheirFirstSample)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("clicks.wav"));
    std::vector<float> samples(48000, 0.0f);
    test::addClick(samples, 4800);
    test::addClick(samples, 24000);
    ASSERT_TRUE(test::writeMonoWav(path, samples));
    const std::vector<double> onsets = onsetTimes(path);
    ASSERT_EQ(onsets.size(), 2u);
    // Sample 4800 is 0.1 s and sample 24000 is 0.5 s. The click starts at full amplitude, so one
    // sample of tolerance, about 21 µs, is enough.
    EXPECT_NEAR(onsets[0], 0.1, 1.0 / kRate);
    EXPECT_NEAR(onsets[1], 0.5, 1.0 / kRate);
    const std::optional<ChannelSamples> channel = firstChannel(path);
    ASSERT_TRUE(channel.has_value());
    EXPECT_EQ(channel->rate, kRate);
    EXPECT_EQ(channel->samples.size(), samples.size());
    EXPECT_FALSE(firstChannel(folder.filePath(QStringLiteral("missing.wav"))).has_value());
}

TEST(SyncSignalsTest, LocalOnsetFindsTheClickStartOverQuietBackground)
{
    std::vector<float> samples(48000, 0.0f);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = 0.001f * float(std::sin(0.37 * double(i))); // faint noise
    }
    // The click is added on top of the noise and is about 200 times as strong. It starts 300
    // samples, or 6.25 ms, after the 0.5 s passed to localOnset.
    test::addClick(samples, 24000 + 300, 0.2f);
    const std::optional<double> onset = localOnset(samples, kRate, 0.5);
    ASSERT_TRUE(onset.has_value());
    EXPECT_NEAR(*onset, (24000 + 300) / kRate, 2.0 / kRate);
}

TEST(SyncSignalsTest, LocalOnsetRejectsAClickNoLouderThanTwiceTheBackground)
{
    std::vector<float> samples(48000, 0.0f);
    test::addClick(samples, 24000 - 4800, 0.2f); // 0.1 s before: in the background window
    test::addClick(samples, 24000 + 300, 0.2f);
    // Both clicks have amplitude 0.2, so the later one does not stand out from a background that
    // holds the earlier one. Pure silence on the next line has no onset either.
    EXPECT_FALSE(localOnset(samples, kRate, 0.5).has_value());
    EXPECT_FALSE(localOnset(std::vector<float>(48000, 0.0f), kRate, 0.5).has_value());
}

TEST(SyncSignalsTest, LocalOnsetNearTheStartHasNoBackgroundAndNearTheEndSearchesWhatIsLeft)
{
    std::vector<float> samples(4800, 0.0f);
    test::addClick(samples, 100, 0.2f);
    // At time 0 there are no earlier samples to measure a background from, and the click must
    // still be found.
    const std::optional<double> early = localOnset(samples, kRate, 0.0);
    ASSERT_TRUE(early.has_value());
    EXPECT_NEAR(*early, 100 / kRate, 2.0 / kRate);
    // 0.099 s is sample 4752, which leaves 48 of the 4800.
    EXPECT_FALSE(localOnset(samples, kRate, 0.099).has_value()); // fewer than 192 samples left
}

} // namespace
} // namespace vorlen::CaptureSelfTest
