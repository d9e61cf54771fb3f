/*
 * Checks that audio is reduced to one peak magnitude per fixed-length window, first on samples in
 * memory and then on WAV files in a temporary folder. The table feeds the same samples to two
 * builders, one in a single call and one frame by frame, and both must give the same values. The
 * file tests go through measurePeakEnvelope and allow a small tolerance for the stored samples.
 */
#include "Services/PeakEnvelope.h"

#include "AnalysisFixtures.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace vorlen {
namespace {

using testing_support::pulses;
using testing_support::writeWav;

// ---- the builder ----

struct BuilderCase {
    const char* name;
    std::vector<float> interleaved;
    int channels;
    int framesPerValue;
    std::vector<float> expected;
};

class PeakEnvelopeBuilderTest : public testing::TestWithParam<BuilderCase> {};

TEST_P(PeakEnvelopeBuilderTest, TakesThePeakOfEachWindow)
{
    const BuilderCase& row = GetParam();
    // The stereo row has 8 samples and 2 channels, so 4 frames. The row "nothing" gives 0 frames,
    // with a data pointer that may be null.
    const auto frames = static_cast<std::int64_t>(row.interleaved.size()) / row.channels;
    PeakEnvelopeBuilder whole(row.framesPerValue);
    whole.append(row.interleaved.data(), frames, row.channels);
    EXPECT_EQ(whole.values(), row.expected);

    // Fed one frame at a time, windows carry across the calls.
    PeakEnvelopeBuilder piecewise(row.framesPerValue);
    for (std::int64_t frame = 0; frame < frames; ++frame) {
        piecewise.append(row.interleaved.data() + frame * row.channels, 1, row.channels);
    }
    // takeValues() hands the list over and leaves the builder empty, which the next line checks,
    // so it has to be the last read of the result.
    EXPECT_EQ(piecewise.takeValues(), row.expected);
    EXPECT_TRUE(piecewise.values().empty());
}

// NaN is unequal to itself, so it can only serve as input; an expected list holding it would never
// match.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Rows, PeakEnvelopeBuilderTest,
    testing::Values(
        BuilderCase{"magnitudes", {0.1f, -0.4f, 0.2f, 0.0f, 0.3f, -0.05f}, 1, 3, {0.4f, 0.3f}},
        BuilderCase{"partialLastWindowDropped", {0.1f, 0.2f, 0.9f}, 1, 2, {0.2f}},
        BuilderCase{"cappedAtOne", {1.5f, -2.0f, 0.5f, 0.25f}, 1, 2, {1.0f, 0.5f}},
        // Frames (0.8, 0.2) and (0.5, −0.5) mix to 0.5 and 0; (−0.6, −0.2) to −0.4.
        BuilderCase{"stereoMixesToTheMean", {0.8f, 0.2f, 0.5f, -0.5f, -0.6f, -0.2f, 0.0f, 0.0f}, 2, 2, {0.5f, 0.4f}},
        BuilderCase{"nanIsSilence", {kNaN, 0.25f, kNaN, kNaN}, 1, 2, {0.25f, 0.0f}},
        BuilderCase{"nothing", {}, 1, 480, {}}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- measuring files ----

class MeasurePeakEnvelopeTest : public testing::Test {
protected:
    QString path(const char* name) const { return folder_.filePath(QString::fromUtf8(name)); }

    // Removed with its contents when the fixture is destroyed. Each test gets its own fixture, so
    // file names cannot clash between tests.
    QTemporaryDir folder_;
};

TEST_F(MeasurePeakEnvelopeTest, KnownPeaksAtKnownTimes)
{
    // 1 s at 48 kHz; a window is 480 samples (10 ms). 16-bit PCM keeps each value within 1/32768.
    const QString file = path("pulses.wav");
    writeWav(file, pulses(1.0, {{10 * 480 + 100, 0.5f},      // window 10
                                {50 * 480, -0.75f},          // window 50, first sample: the magnitude counts
                                {50 * 480 + 479, 0.25f},     // same window, smaller
                                {99 * 480 + 479, 0.125f}})); // the very last sample
    const std::vector<float> values = measurePeakEnvelope(file);
    ASSERT_EQ(values.size(), 100u);
    // The silent windows are checked too. Window 50 has pulses on its first and last sample, so a
    // boundary wrong by one would show up in window 49 or 51.
    for (size_t i = 0; i < values.size(); ++i) {
        const float expected = i == 10 ? 0.5f : i == 50 ? 0.75f : i == 99 ? 0.125f : 0.0f;
        EXPECT_NEAR(values[i], expected, 1.0 / 32768) << "window " << i;
    }
}

TEST_F(MeasurePeakEnvelopeTest, DropsTheShortLastWindow)
{
    // 10.005 s: 1000 whole windows and 240 samples left over.
    const QString file = path("long.wav");
    // At a constant level a short last window would also read 0.25, so only the count can reveal
    // that it was kept.
    writeWav(file, std::vector<float>(480240, 0.25f));
    const std::vector<float> values = measurePeakEnvelope(file);
    ASSERT_EQ(values.size(), 1000u);
    EXPECT_NEAR(values.front(), 0.25f, 1.0 / 32768);
    EXPECT_NEAR(values.back(), 0.25f, 1.0 / 32768);
}

TEST_F(MeasurePeakEnvelopeTest, StereoIsMixedDown)
{
    // Window 3 holds a frame (0.5, 0.25): mixed to 0.375. Window 7 holds (0.5, −0.5), which cancels.
    std::vector<float> samples(2 * 4800, 0.0f);
    // Samples are interleaved: frame 3 * 480 + 7 = 1447 has its left sample at index 2894 and its
    // right one at 2895.
    samples[2 * (3 * 480 + 7)] = 0.5f;
    samples[2 * (3 * 480 + 7) + 1] = 0.25f;
    samples[2 * (7 * 480)] = 0.5f;
    samples[2 * (7 * 480) + 1] = -0.5f;
    const QString file = path("stereo.wav");
    writeWav(file, samples, 2);
    const std::vector<float> values = measurePeakEnvelope(file);
    ASSERT_EQ(values.size(), 10u);
    EXPECT_NEAR(values[3], 0.375f, 1e-4);
    EXPECT_NEAR(values[7], 0.0f, 1e-4);
}

TEST_F(MeasurePeakEnvelopeTest, UnreadableFilesGiveNothing)
{
    EXPECT_TRUE(measurePeakEnvelope(path("missing.wav")).empty());
    QFile garbage(path("garbage.wav"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(4096, 'x'));
    // Closing flushes the bytes, so the measurement sees a file that exists and has content but no
    // WAV header.
    garbage.close();
    EXPECT_TRUE(measurePeakEnvelope(garbage.fileName()).empty());
}

} // namespace
} // namespace vorlen
