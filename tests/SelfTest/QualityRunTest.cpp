/*
 * Covers the encoder quality comparison from settings to verdict: what a variant becomes as writer
 * settings, how two luma grids are scored, which frames are compared, and how scores turn into
 * checks. Most tests work on plain values; the last one encodes small synthetic movies for real.
 * Several tests rely on the order of qualityVariants(), taking the last entry as the shipping
 * variant.
 */
#include "SelfTest/QualityRun.h"

#include "Services/Recording/CaptureFileWriter.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace vorlen::CaptureSelfTest {
namespace {

// Looks a variant up by its exact name. A miss is recorded as a non-fatal failure and the first
// variant is returned, so the calling test goes on and reports further mismatches. The result
// refers into the list, which therefore has to outlive the call.
const QualityVariant& variantNamed(const char* name)
{
    for (const QualityVariant& variant : qualityVariants()) {
        if (variant.name == QString::fromUtf8(name)) {
            return variant;
        }
    }
    ADD_FAILURE() << name;
    return qualityVariants().front();
}

TEST(QualitySettingsTest, VariantsChangeOnlyTheRateControl)
{
    ASSERT_EQ(qualityVariants().size(), 9u);
    const QualityVariant& shipping = qualityVariants().back();
    EXPECT_TRUE(shipping.name.startsWith(QLatin1String("shipping")));
    // The shipping row must stay equal to what the recording writer itself uses; a change to one
    // without the other fails here.
    EXPECT_EQ(qualitySettings(shipping, 3600, 2338, 60),
              CaptureFileWriter::videoSettings(QStringLiteral("hevc"), 3600, 2338, 60));

    const MovieWriterSettings capped =
        qualitySettings(variantNamed("HEVC quality 0.85, 1.5 Mbps cap (cap test)"), 3600, 2338, 60);
    EXPECT_EQ(capped.quality, 0.85);
    EXPECT_EQ(capped.maxVideoBitrate, 1500000); // 187,500 bytes a second
    EXPECT_FALSE(capped.videoBitrate.has_value());
    EXPECT_EQ(capped.videoCodec, MovieWriterSettings::VideoCodec::hevc);

    // The bitrate is width x height x fps x bits per pixel: 3600 x 2338 x 30 = 252,504,000 pixels
    // a second, times 0.12 gives 30,300,480 and times 0.25 gives 63,126,000.
    EXPECT_EQ(qualitySettings(variantNamed("HEVC 0.12 bpp (round 2)"), 3600, 2338, 30).videoBitrate, 30300480);
    EXPECT_EQ(qualitySettings(variantNamed("HEVC 0.25 bpp"), 3600, 2338, 30).videoBitrate, 63126000);
    const MovieWriterSettings h264 = qualitySettings(variantNamed("H.264 quality 0.85"), 640, 360, 30);
    EXPECT_EQ(h264.videoCodec, MovieWriterSettings::VideoCodec::h264);
    EXPECT_EQ(h264.keyFrameInterval, 60);
    EXPECT_FALSE(h264.maxVideoBitrate.has_value());

    const QString shipped = describeEncoderSettings(CaptureFileWriter::videoSettings(QStringLiteral("hevc"), 8, 8, 60));
    EXPECT_TRUE(shipped.startsWith(QLatin1String("[\"codec\": \"hevc\""))) << shipped.toStdString();
    EXPECT_TRUE(shipped.endsWith(QLatin1Char(']')));
}

TEST(QualityMeasureTest, PSNROfLumaGrids)
{
    const std::vector<float> grid{10, 20, 30, 40};
    // Identical grids have no error, which would make the ratio infinite; 99 is the finite answer
    // for them.
    EXPECT_EQ(psnr(grid, grid), 99.0);
    // Empty grids and grids of different length cannot be compared and score 0, the bad end of the
    // scale.
    EXPECT_EQ(psnr({}, {}), 0.0);
    EXPECT_EQ(psnr(grid, {10, 20, 30}), 0.0);
    // Each sample is off by one, so the mean squared error is 1 and the result is 10 x log10(255 x
    // 255) = 48.13.
    EXPECT_NEAR(psnr(grid, {11, 21, 31, 41}), 48.13, 0.005);
}

TEST(QualityMeasureTest, ComparedSlotsSpreadSixOverTheRun)
{
    using Slots = std::vector<std::int64_t>;
    // The rows fit a step of the frame count divided by six, rounded down and at least one. Ninety
    // frames give a step of 15, while seven give a step of 1 and so yield seven slots, not six.
    EXPECT_EQ(comparedSlots(5), (Slots{0, 1, 2, 3, 4}));
    EXPECT_EQ(comparedSlots(6), (Slots{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(comparedSlots(7), (Slots{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(comparedSlots(12), (Slots{0, 2, 4, 6, 8, 10}));
    EXPECT_EQ(comparedSlots(90), (Slots{0, 15, 30, 45, 60, 75}));
    EXPECT_TRUE(comparedSlots(0).empty());
}

QualityResult resultOf(const QualityVariant& variant, const char* content, double psnrMin)
{
    QualityResult result;
    result.variant = variant;
    result.content = QString::fromLatin1(content);
    result.psnrMin = psnrMin;
    result.mbPerMinute = 6.5;
    return result;
}

TEST(QualityMeasureTest, TheChecksCountResultsAndJudgeEveryShippingOne)
{
    QualityReport report;
    // The other eight variants sit at 30 dB, far below the limit, and must not fail the shipping
    // check. With the shipping result they make up the nine expected.
    for (std::size_t i = 0; i < 8; ++i) {
        report.results.push_back(resultOf(qualityVariants()[i], "synthetic static code", 30));
    }
    report.results.push_back(resultOf(qualityVariants().back(), "synthetic scrolling code", 47));
    judgeQuality(report, 9);
    ASSERT_EQ(report.checks.size(), 2u);
    EXPECT_EQ(report.checks[0], (Check{QStringLiteral("all variants encoded"), true, QStringLiteral("9")}));
    EXPECT_EQ(report.checks[1], (Check{QStringLiteral("shipping \u2265 45 dB"), true,
                                       QStringLiteral("synthetic scrolling code: 47.0 dB min, 6.5 MB/min")}));
    EXPECT_TRUE(report.passed);

    // One variant missing, and a second shipping result below 45 dB.
    report.results.push_back(resultOf(qualityVariants().back(), "synthetic static code", 44.99));
    // Judging the same report again has to replace its checks: if they were appended, the first
    // would still read 9. One shipping result at 44.99 dB fails the check although the other has
    // 47.
    judgeQuality(report, 18);
    EXPECT_EQ(report.checks[0].detail, QStringLiteral("10"));
    EXPECT_FALSE(report.checks[0].passed);
    EXPECT_FALSE(report.checks[1].passed);
    EXPECT_FALSE(report.passed);

    QualityReport empty;
    judgeQuality(empty, 9);
    // Without a shipping result the check fails instead of passing for want of anything to judge.
    EXPECT_FALSE(empty.checks[1].passed);
    EXPECT_EQ(empty.checks[1].detail, QString());
}

// A short case of the real measurement: a small scrolling screen through the recording's own writer and decoder.
TEST(QualityEncodeTest, ASyntheticMovieIsComparedOnSixFramesAndItsFolderGoes)
{
    QTemporaryDir root;
    const TextScreen screen(640, 360, true, 1, 12);
    const QString folder = root.filePath(QStringLiteral("shipping"));
    const std::optional<QualityResult> result = encodeSynthetic(screen, qualityVariants().back(), 12, 12, folder);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->content, QStringLiteral("synthetic scrolling code"));
    EXPECT_EQ(result->frames, 12);
    EXPECT_EQ(result->comparedFrames, 6);
    // Screen text at the shipping quality comes back nearly untouched.
    EXPECT_GT(result->psnrMin, 35.0);
    EXPECT_GE(result->psnrMean, result->psnrMin);
    EXPECT_GT(result->mbps, 0.0);
    // Both are rounded to hundredths: mbps's rounding grows 7.5 times in the product.
    EXPECT_NEAR(result->mbPerMinute, result->mbps / 8 * 60, 0.005 * 7.5 + 0.005 + 1e-9);
    // The movie's folder is removed by the time the result is returned.
    EXPECT_FALSE(QDir(folder).exists());

    // A ceiling a quarter of what the quality asks for holds the data rate down. The encoder may spend its one-second
    // buffer on top of the ceiling, so a one-second take comes to at most about twice the ceiling.
    const std::optional<QualityResult> free =
        encodeSynthetic(screen, variantNamed("HEVC quality 0.85"), 12, 12, root.filePath(QStringLiteral("free")));
    ASSERT_TRUE(free.has_value());
    // The ceiling comes from the rate just measured, so the test does not depend on how many bits
    // an encoder happens to need.
    const QualityVariant ceiling{QStringLiteral("HEVC quality 0.85, capped"), QStringLiteral("hevc"), std::nullopt,
                                 0.85, free->mbps / 4};
    const std::optional<QualityResult> capped =
        encodeSynthetic(screen, ceiling, 12, 12, root.filePath(QStringLiteral("cap")));
    ASSERT_TRUE(capped.has_value());
    // Twice a quarter of the free rate is half of it; 0.6 leaves some room above that.
    EXPECT_LT(capped->mbps, 0.6 * free->mbps) << capped->mbps << " vs " << free->mbps;
    EXPECT_LT(capped->psnrMean, free->psnrMean);
}

} // namespace
} // namespace vorlen::CaptureSelfTest
