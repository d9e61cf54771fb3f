/*
 * Checks the measurements that recorded files are judged by: frame pacing, share of non-black
 * picture, sound level and delay of test tones. Most tests feed made-up timestamps, images or
 * samples straight to the measuring functions, so the expected figures can be worked out by hand.
 * The others write a small movie or sound file to a temporary folder and run the analysis that
 * starts from a path, including the cases where it has no result.
 */
#include "SelfTest/AudioAnalysis.h"
#include "SelfTest/VideoAnalysis.h"

#include "SelfTest/SelfTestFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace vorlen::CaptureSelfTest {
namespace {

// Times and the largest gap are given in frames, which keeps the rows readable; the test divides
// both by 60 to get seconds.
struct PacingCase {
    const char* name;
    std::vector<double> ptsInFrames; // at 60 fps
    std::int64_t dropped;
    std::int64_t tooClose;
    double maxGapFrames;
};
class PacingTest : public testing::TestWithParam<PacingCase> {};
TEST_P(PacingTest, CountsMissingAndCrowdedFrames)
{
    VideoAnalysis analysis;
    for (const double frame : GetParam().ptsInFrames) {
        analysis.pts.push_back(frame / 60.0);
    }
    // A gap is rounded to whole frames, and one less than that is missing: 2.5 rounds to 3 and
    // counts two, 2.4 rounds to 2 and counts one. Gaps of 0 and 0.25 count as too close and not as
    // dropped. A single frame has no gap, so its largest is 0.
    measurePacing(analysis, 60);
    EXPECT_EQ(analysis.dropped, GetParam().dropped);
    EXPECT_EQ(analysis.tooClose, GetParam().tooClose);
    EXPECT_NEAR(analysis.maxGap, GetParam().maxGapFrames / 60.0, 1e-9);
}
INSTANTIATE_TEST_SUITE_P(Rows, PacingTest,
                         testing::Values(PacingCase{"oneFrame", {0}, 0, 0, 0},
                                         PacingCase{"steady", {0, 1, 2, 3}, 0, 0, 1},
                                         PacingCase{"oneMissing", {0, 1, 3}, 1, 0, 2},
                                         PacingCase{"twoAndAHalfCountsTwo", {0, 2.5}, 2, 0, 2.5},
                                         PacingCase{"twoPointFourCountsOne", {0, 2.4}, 1, 0, 2.4},
                                         PacingCase{"equalTimesAreTooClose", {0, 1, 1}, 0, 1, 1},
                                         PacingCase{"quarterFrame", {0, 0.25}, 0, 1, 0.25}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(FileAnalysisTest, NonBlackRatioOfBlackWhiteAndHalf)
{
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::black);
    EXPECT_EQ(nonBlackRatio(image), 0.0);
    image.fill(Qt::white);
    EXPECT_EQ(nonBlackRatio(image), 1.0);
    // Blackens the left 100 of the 200 columns, so half the picture stays white.
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            image.setPixel(x, y, qRgb(0, 0, 0));
        }
    }
    EXPECT_NEAR(nonBlackRatio(image), 0.5, 0.02);
    // An image without pixels counts as black instead of dividing by zero.
    EXPECT_EQ(nonBlackRatio(QImage()), 0.0);
}

TEST(FileAnalysisTest, AnalyzesAMovieWithoutDecodingEveryFrame)
{
    QTemporaryDir folder;
    const QString movie = folder.filePath(QStringLiteral("screen.mp4"));
    // All 30 frames are listed as flashes, so the non-black share comes out near 1 whichever of
    // them the analysis decodes. At 30 fps they last 1 s.
    ASSERT_TRUE(test::writeFlashMovie(movie, 30, 30, {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                                      15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29}));
    const std::optional<VideoAnalysis> analysis = analyzeVideo(movie, 30);
    ASSERT_TRUE(analysis.has_value());
    EXPECT_EQ(analysis->pts.size(), 30u);
    EXPECT_TRUE(std::is_sorted(analysis->pts.begin(), analysis->pts.end()));
    EXPECT_NEAR(analysis->firstPTS, 0.0, 1e-6);
    EXPECT_NEAR(analysis->duration, 1.0, 0.05);
    EXPECT_EQ(analysis->dropped, 0);
    // The codec is reported as the four-character tag of the track, not under the name "h264" that
    // a Config uses.
    EXPECT_EQ(analysis->codec, QStringLiteral("avc1"));
    EXPECT_NEAR(analysis->nonBlack, 1.0, 0.01);
}

TEST(FileAnalysisTest, AFileWithoutVideoHasNoVideoAnalysis)
{
    QTemporaryDir folder;
    const QString wav = folder.filePath(QStringLiteral("a.wav"));
    ASSERT_TRUE(test::writeMonoWav(wav, std::vector<float>(4800, 0.0f)));
    // The file exists and is readable, yet without a video track the result is empty rather than
    // an analysis full of zeros.
    EXPECT_FALSE(analyzeVideo(wav, 30).has_value());
}

// 48 kHz mono: silence with tones of 0.2 RMS (a square wave of ±0.2) over [from, to) seconds.
std::vector<float> tones(double seconds, const std::vector<std::pair<double, double>>& spans)
{
    std::vector<float> samples(std::size_t(seconds * 48000), 0.0f);
    for (const auto& [from, to] : spans) {
        // A span that reaches past the end is cut off at the last sample.
        for (auto i = std::size_t(from * 48000); i < std::size_t(to * 48000) && i < samples.size(); ++i) {
            // The sign changes every 24 samples, so a period is 48 samples, or 1 kHz. The phase
            // follows the position in the whole file and not the start of the span.
            samples[i] = (i / 24) % 2 == 0 ? 0.2f : -0.2f;
        }
    }
    return samples;
}

TEST(FileAnalysisTest, ToneDelaysArePairedWithTheirLaunches)
{
    // Tones start 30 ms after their launches at 0.4, 2.0 and 3.0 s (the last 10 ms later still).
    const AudioReport report =
        analyzeAudioSamples(tones(4.0, {{0.43, 0.6}, {2.03, 2.2}, {3.04, 3.2}}), 0.0, {0.4, 2.0, 3.0});
    ASSERT_EQ(report.toneDelaysMs.size(), 3u);
    // The onset is the start of the 5 ms window holding the tone's start: 0.43 lies at the start of window 86.
    EXPECT_EQ(report.toneDelaysMs[0], 30.0);
    // The third tone starts at 3.04 s for a launch at 3.0 s. Its 40 ms against the 30 ms of the
    // first give the drift of 10 ms below.
    EXPECT_EQ(report.toneDelaysMs[2], 40.0);
    EXPECT_EQ(report.toneDelayMs, 30.0);
    EXPECT_EQ(report.driftMs, 10.0);
    EXPECT_EQ(report.toneOnset, 0.43);
    EXPECT_EQ(report.toneLaunch, 0.4);
    EXPECT_FLOAT_EQ(float(report.peak), 0.2f);
}

// The tone launched at 2.0 s is never heard. Pairing by order would set the onset at 3.03 s
// against that launch and give a delay of 1030 ms, so with fewer onsets than launches no delays
// are reported at all.
TEST(FileAnalysisTest, ASilentToneLeavesTheDelaysEmptyButReportsTheFirstOnset)
{
    const AudioReport report = analyzeAudioSamples(tones(4.0, {{0.43, 0.6}, {3.03, 3.2}}), 0.0, {0.4, 2.0, 3.0});
    EXPECT_TRUE(report.toneDelaysMs.empty());
    EXPECT_FALSE(report.toneDelayMs.has_value());
    EXPECT_FALSE(report.driftMs.has_value());
    EXPECT_EQ(report.toneOnset, 0.43);
}

TEST(FileAnalysisTest, NoLaunchesMeasureOnlyTheLevel)
{
    const AudioReport report = analyzeAudioSamples(tones(1.0, {{0.0, 1.0}}), 0.0, {});
    // The samples hold 0.2f, which is about 0.200000003 as a double. Equality with 0.2 therefore
    // needs a level that has been rounded.
    EXPECT_EQ(report.rms, 0.2);
    EXPECT_FALSE(report.toneLaunch.has_value());
    EXPECT_FALSE(report.toneOnset.has_value());
    // At 48 kHz a 5 ms window takes 240 samples. With 100 there is no full window to find an onset
    // in, even though a launch is given and the samples are loud.
    const AudioReport tiny = analyzeAudioSamples(std::vector<float>(100, 0.5f), 0.0, {0.0});
    EXPECT_FALSE(tiny.toneOnset.has_value()); // shorter than one 5 ms window
}

TEST(FileAnalysisTest, AnalyzesASoundFileAndItsFormat)
{
    QTemporaryDir folder;
    const QString wav = folder.filePath(QStringLiteral("system.wav"));
    ASSERT_TRUE(test::writeMonoWav(wav, tones(2.0, {{0.5, 0.7}})));
    const std::optional<AudioReport> report = analyzeAudio(wav, {0.45});
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->sampleRate, 48000.0);
    EXPECT_EQ(report->channels, 1);
    EXPECT_EQ(report->duration, 2.0);
    // The tone starts at 0.5 s and its launch is given as 0.45 s.
    EXPECT_EQ(report->toneDelayMs, 50.0);
    EXPECT_FALSE(analyzeAudio(folder.filePath(QStringLiteral("none.wav")), {}).has_value());
}

} // namespace
} // namespace vorlen::CaptureSelfTest
