/*
 * Pins down what export options resolve to before anything is rendered: defaults, the raw text of
 * the enumerations, codec and colour tables, pixel sizes, quick size estimates and file
 * extensions. Sizes build on each other: a resolution tier scales the canvas, the format then caps
 * and rounds the result, and the estimate for a movie counts the pixels of that final size. The
 * tables set only the fields they are about and leave the others at their defaults, so changing a
 * default also shifts expected values further down.
 */
#include "Export/ExportOptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace vorlen {
namespace {

TEST(ExportOptionsDefaults, AreAnHEVCBestMovieOfTheCanvasInSRGB)
{
    // The estimate rows below rely on several of these: best quality, 30 frames a second, 256000
    // bit/s of sound, and GIFs 960 wide at 15 frames a second.
    const ExportOptions options;
    EXPECT_EQ(options.kind, ExportKind::video);
    EXPECT_EQ(options.format, ExportFormat::mp4HEVC);
    EXPECT_EQ(options.quality, ExportQuality::best);
    EXPECT_EQ(options.resolution, ExportResolution::canvas);
    EXPECT_EQ(options.frameRate, 30);
    EXPECT_FALSE(options.useInOut);
    EXPECT_EQ(options.gifWidth, 960);
    EXPECT_EQ(options.gifFPS, 15);
    EXPECT_EQ(options.subtitleFormat, QStringLiteral("srt"));
    EXPECT_EQ(options.audioBitrate, 256000);
    EXPECT_FALSE(options.constantQuality.has_value());
    EXPECT_FALSE(options.videoBitrate.has_value());
    EXPECT_EQ(options.color, ExportColor::srgb);
    EXPECT_FALSE(options.watermark.has_value());
    EXPECT_FALSE(options.burnCaptions.has_value());
    EXPECT_FALSE(options.movContainer);
}

// Raw values must survive a round trip, and reading is exact: a change of case or a stray space
// gives nothing instead of the nearest match.
TEST(ExportEnumerations, RawValuesReadBackExactlyAndNothingElse)
{
    for (const ExportKind value : kExportKinds) {
        EXPECT_EQ(fromRawValue<ExportKind>(rawValue(value)), value);
    }
    for (const ExportFormat value : kExportFormats) {
        EXPECT_EQ(fromRawValue<ExportFormat>(rawValue(value)), value);
    }
    for (const ExportQuality value : kExportQualities) {
        EXPECT_EQ(fromRawValue<ExportQuality>(rawValue(value)), value);
    }
    for (const ExportColor value : kExportColors) {
        EXPECT_EQ(fromRawValue<ExportColor>(rawValue(value)), value);
    }
    for (const ExportResolution value : kExportResolutions) {
        EXPECT_EQ(fromRawValue<ExportResolution>(rawValue(value)), value);
    }
    EXPECT_EQ(fromRawValue<ExportResolution>(QStringLiteral("4K")), ExportResolution::p2160);
    EXPECT_EQ(fromRawValue<ExportResolution>(QStringLiteral("Match Canvas")), ExportResolution::canvas);
    // Near misses, among them 2160p, which resembles the enumerator's name but is not its raw
    // value.
    for (const char* text : {"4k", "2160p", "match canvas", " 4K", "4K ", ""}) {
        EXPECT_FALSE(fromRawValue<ExportResolution>(QString::fromUtf8(text)).has_value()) << text;
    }
    EXPECT_EQ(fromRawValue<ExportFormat>(QStringLiteral("MP4 (H.264)")), ExportFormat::mp4H264);
    EXPECT_FALSE(fromRawValue<ExportFormat>(QStringLiteral("mp4 (h.264)")).has_value());
    EXPECT_EQ(fromRawValue<ExportQuality>(QStringLiteral("Draft (fastest)")), ExportQuality::draft);
}

// The text is what a document holds, so a changed spelling would stop documents with the old one
// from decoding.
TEST(ExportEnumerations, ColourCodesAsItsRawValueOnly)
{
    EXPECT_EQ(Coder<ExportColor>::encode(ExportColor::rec709), JSONValue("Rec. 709"));
    EXPECT_EQ(decodeDocument<ExportColor>(JSONValue("sRGB")).value(), ExportColor::srgb);
    EXPECT_FALSE(decodeDocument<ExportColor>(JSONValue("srgb")).has_value());
    EXPECT_FALSE(decodeDocument<ExportColor>(JSONValue("Rec709")).has_value());
}

TEST(ExportTables, DraftHasNoConstantQualityAndTheWriterGetsTheRightCodecAndTransfer)
{
    // Draft is the one to watch: callers must cope with no constant quality, while its bits per
    // pixel are still defined.
    EXPECT_FALSE(constantQuality(ExportQuality::draft).has_value());
    EXPECT_EQ(bpp(ExportQuality::draft), 0.035);
    EXPECT_EQ(constantQuality(ExportQuality::studio), 0.9);
    EXPECT_EQ(codec(ExportFormat::movProRes), MovieWriterSettings::VideoCodec::proRes422);
    EXPECT_EQ(codec(ExportFormat::movProRes4444), MovieWriterSettings::VideoCodec::proRes4444);
    EXPECT_EQ(codec(ExportFormat::mp4HEVC), MovieWriterSettings::VideoCodec::hevc);
    EXPECT_EQ(transferFunction(ExportColor::srgb), MovieWriterSettings::Transfer::sRGB);
    EXPECT_EQ(transferFunction(ExportColor::rec709), MovieWriterSettings::Transfer::bt709);
    EXPECT_EQ(detail(ExportColor::rec709),
              QStringLiteral("For uploads \u2014 Udemy, YouTube, Coursera and other platforms keep it exactly as "
                             "tagged."));
}

// One canvas put through one resolution tier, before any limit of a format applies.
struct TierCase {
    const char* name;
    ExportResolution resolution;
    QSizeF canvas;
    QSizeF expected;
};
class ExportResolutionSizeTest : public testing::TestWithParam<TierCase> {};
TEST_P(ExportResolutionSizeTest, ScalesTheShorterSideToTheTarget)
{
    // Qt compares QSizeF with a tiny relative tolerance, which absorbs rounding noise in doubles
    // but still fails on a side that is one pixel off.
    EXPECT_EQ(size(GetParam().resolution, GetParam().canvas), GetParam().expected);
}
// The factor is the target over the shorter side, whichever that is: 2560 × 1600 at 1080 gives
// 0.675, so 1728 × 1080. Scaled sides are truncated and then made even, so a product just under a
// whole number loses up to two pixels. The canvas tier skips all this and keeps odd and fractional
// sizes, yet a negative side still gives an empty size.
INSTANTIATE_TEST_SUITE_P(
    Rows, ExportResolutionSizeTest,
    testing::Values(
        TierCase{"landscape720", ExportResolution::p720, {1920, 1080}, {1280, 720}},
        TierCase{"portrait720", ExportResolution::p720, {1080, 1920}, {720, 1280}},
        TierCase{"wide1080", ExportResolution::p1080, {2560, 1600}, {1728, 1080}},
        // 1705 × 0.72 = 1227.6, truncated to 1227, made even
        TierCase{"oddProduct", ExportResolution::p720, {1705, 1000}, {1226, 720}},
        // 1248 × (720 ÷ 1248) is 719.99… in doubles: 719, then even
        TierCase{"shortSideHairBelow", ExportResolution::p720, {2048, 1248}, {1180, 718}},
        TierCase{"shortSideHairBelow1080", ExportResolution::p1080, {1902, 1070}, {1918, 1078}},
        TierCase{"square", ExportResolution::p1440, {1000, 1000}, {1440, 1440}},
        TierCase{"canvasKeepsOddSizes", ExportResolution::canvas, {1001, 777}, {1001, 777}},
        TierCase{"canvasKeepsFractions", ExportResolution::canvas, {1001.5, 777.25}, {1001.5, 777.25}},
        TierCase{"zeroCanvas", ExportResolution::p720, {0, 0}, {0, 0}},
        TierCase{"negativeCanvas", ExportResolution::canvas, {-10, 20}, {0, 0}},
        TierCase{"infiniteCanvas", ExportResolution::p1080, {std::numeric_limits<double>::infinity(), 1080}, {0, 0}}),
    [](const auto& row) { return std::string(row.param.name); });

// A canvas taken through the tier and then through the format's own limits.
struct OutputCase {
    const char* name;
    ExportFormat format;
    ExportResolution resolution;
    QSizeF canvas;
    QSizeF expected;
    // True only where the cap on the longer side shrank the picture; rounding to even or whole
    // sides does not count.
    bool isClamped;
};
class ExportOutputSizeTest : public testing::TestWithParam<OutputCase> {};
TEST_P(ExportOutputSizeTest, CapsTheLongerSideAndKeepsWhatTheEncoderNeeds)
{
    ExportOptions options;
    options.format = GetParam().format;
    options.resolution = GetParam().resolution;
    EXPECT_EQ(options.outputSize(GetParam().canvas), GetParam().expected);
    // Asked with the same canvas as the size above, since the two answers have to agree.
    EXPECT_EQ(options.isClamped(GetParam().canvas), GetParam().isClamped);
}
// The cap applies after the tier: 2560 × 1080 at 4K becomes 5120 × 2160, and H.264 then shrinks
// that by 4096 ÷ 5120 = 0.8 to 4096 × 1728. HEVC leaves the same size alone. The rows show the
// longer side held to 4096 for H.264 and 8192 for ProRes, with both sides scaled by one factor to
// keep the proportions, apart from rounding.
INSTANTIATE_TEST_SUITE_P(
    Rows, ExportOutputSizeTest,
    testing::Values(
        OutputCase{"h264Capped", ExportFormat::mp4H264, ExportResolution::canvas, {5120, 2880}, {4096, 2304}, true},
        OutputCase{
            "hevcUnderItsCap", ExportFormat::mp4HEVC, ExportResolution::canvas, {5120, 2880}, {5120, 2880}, false},
        OutputCase{"hevc4KWide", ExportFormat::mp4HEVC, ExportResolution::p2160, {2560, 1080}, {5120, 2160}, false},
        OutputCase{"h2644KWide", ExportFormat::mp4H264, ExportResolution::p2160, {2560, 1080}, {4096, 1728}, true},
        OutputCase{
            "h264SquareJustOver", ExportFormat::mp4H264, ExportResolution::canvas, {4097, 4097}, {4096, 4096}, true},
        // 4552 × (4096 ÷ 4552) is 4095.99… in doubles: 4095, then even
        OutputCase{
            "h264CapHairBelow", ExportFormat::mp4H264, ExportResolution::canvas, {4552, 2560}, {4094, 2302}, true},
        OutputCase{
            "proResUnder8K", ExportFormat::movProRes4444, ExportResolution::canvas, {8192, 4320}, {8192, 4320}, false},
        OutputCase{
            "proResOver8K", ExportFormat::movProRes, ExportResolution::canvas, {10000, 5000}, {8192, 4096}, true},
        // 4:2:0 encoders refuse odd sides: the canvas tier is evened for them, and that is no clamping
        OutputCase{
            "h264OddCanvasEvened", ExportFormat::mp4H264, ExportResolution::canvas, {1001, 777}, {1000, 776}, false},
        OutputCase{"hevcFractionalCanvas",
                   ExportFormat::mp4HEVC,
                   ExportResolution::canvas,
                   {1001.5, 777.9},
                   {1000, 776},
                   false},
        // 4:2:2 needs an even width only; 4:4:4 takes any whole size
        OutputCase{
            "proRes422OddWidth", ExportFormat::movProRes, ExportResolution::canvas, {1001, 777}, {1000, 777}, false},
        OutputCase{"proRes4444KeepsOdd",
                   ExportFormat::movProRes4444,
                   ExportResolution::canvas,
                   {1001.6, 777},
                   {1001, 777},
                   false},
        OutputCase{"emptyCanvas", ExportFormat::mp4H264, ExportResolution::p1080, {0, 1080}, {0, 0}, false}),
    [](const auto& row) { return std::string(row.param.name); });

// One quick estimate, worked out from the settings and the canvas without rendering.
struct EstimateCase {
    const char* name;
    ExportKind kind;
    ExportFormat format;
    // Nothing lets the quality's bits per pixel decide; a value replaces them for H.264, but
    // ProRes ignores it.
    std::optional<std::int64_t> videoBitrate;
    QSizeF canvas;
    double duration;
    // In bytes, while the bitrates are in bits, hence the division by 8 in the worked rows.
    double expectedBytes;
};
class QuickEstimateTest : public testing::TestWithParam<EstimateCase> {};
TEST_P(QuickEstimateTest, GivesTheQuickEstimateInBytes)
{
    // Quality, frame rate, resolution and audio bitrate stay at their defaults, which is where
    // 0.085, 30 and 256000 in the worked rows come from.
    ExportOptions options;
    options.kind = GetParam().kind;
    options.format = GetParam().format;
    options.videoBitrate = GetParam().videoBitrate;
    const double bytes = options.estimatedBytes(GetParam().canvas, GetParam().duration);
    // The tolerance is a millionth of the expected size, about 7 bytes for the H.264 row; the
    // floor of 1 keeps it above zero where 0 bytes are expected.
    EXPECT_NEAR(bytes, GetParam().expectedBytes, 1e-6 * std::max(1.0, GetParam().expectedBytes));
}
// Movies add sound to the picture bits, a GIF has none, and subtitles are a flat 4000 bytes
// whatever the duration. A GIF is never enlarged: a 1920 canvas comes down to 960 × 540, while a
// 640 one keeps its size and costs more per pixel, by (960 ÷ 640)^0.3, or about 1.13.
INSTANTIATE_TEST_SUITE_P(
    Rows, QuickEstimateTest,
    testing::Values(
        EstimateCase{"subtitlesShort", ExportKind::subtitles, ExportFormat::mp4HEVC, {}, {1920, 1080}, 1, 4000},
        EstimateCase{"subtitlesLong", ExportKind::subtitles, ExportFormat::mp4HEVC, {}, {1920, 1080}, 3600, 4000},
        // 60 s × 256000 bit/s ÷ 8
        EstimateCase{"audio", ExportKind::audio, ExportFormat::mp4HEVC, {}, {1920, 1080}, 60, 1920000},
        // (10 × 0.085 × 1920 × 1080 × 30 + 10 × 256000) ÷ 8
        EstimateCase{"h264Best", ExportKind::video, ExportFormat::mp4H264, {}, {1920, 1080}, 10, 6929600},
        // HEVC counts 0.8 of the H.264 video bits
        EstimateCase{"hevcBest", ExportKind::video, ExportFormat::mp4HEVC, {}, {1920, 1080}, 10, 5607680},
        // 2.4 and 3.6 bits per pixel
        EstimateCase{"proRes422", ExportKind::video, ExportFormat::movProRes, {}, {1920, 1080}, 10, 186944000},
        EstimateCase{"proRes4444", ExportKind::video, ExportFormat::movProRes4444, {}, {1920, 1080}, 10, 280256000},
        // (10 × 5000000 + 10 × 256000) ÷ 8
        EstimateCase{"fixedBitrate", ExportKind::video, ExportFormat::mp4H264, 5000000, {1920, 1080}, 10, 6570000},
        EstimateCase{
            "proResIgnoresBitrate", ExportKind::video, ExportFormat::movProRes, 5000000, {1920, 1080}, 10, 186944000},
        // 10 × 15 × 0.1 × 960 × 540
        EstimateCase{"gifScaledDown", ExportKind::gif, ExportFormat::mp4HEVC, {}, {1920, 1080}, 10, 7776000},
        // narrower than 960: 10 × 15 × 0.1 × 1.5^0.3 × 640 × 480
        EstimateCase{"gifNarrowCanvas", ExportKind::gif, ExportFormat::mp4HEVC, {}, {640, 480}, 10, 5204030.68},
        EstimateCase{"gifEmptyCanvas", ExportKind::gif, ExportFormat::mp4HEVC, {}, {0, 0}, 10, 0}),
    [](const auto& row) { return std::string(row.param.name); });

// Counting the canvas instead of the capped size would give 1.25 × 1.25, about 1.56 times the
// picture bits.
TEST(QuickEstimate, UsesTheCappedOutputSize)
{
    ExportOptions options;
    // H.264 has to be chosen here, because the default HEVC would not cap this canvas.
    options.format = ExportFormat::mp4H264;
    // 5120 × 2880 is written at 4096 × 2304: (1 × 0.085 × 4096 × 2304 × 30 + 256000) ÷ 8
    EXPECT_NEAR(options.estimatedBytes(QSizeF(5120, 2880), 1), (0.085 * 4096 * 2304 * 30 + 256000) / 8, 1e-3);
}

// One combination of kind, format and container, with the extension expected without its dot.
struct ExtensionCase {
    const char* name;
    ExportKind kind;
    ExportFormat format;
    // Matters only for the H.264 and HEVC formats; ProRes gives mov even when this is false.
    bool movContainer;
    const char* expected;
};
class ExportFileExtensionTest : public testing::TestWithParam<ExtensionCase> {};
// The kind has no say: audio in HEVC still answers mp4, and a GIF with the MOV container set
// answers mov. Code that needs the extension of a sound or GIF file cannot take it from here.
TEST_P(ExportFileExtensionTest, FollowsFormatAndContainerNotKind)
{
    ExportOptions options;
    options.kind = GetParam().kind;
    options.format = GetParam().format;
    options.movContainer = GetParam().movContainer;
    EXPECT_EQ(options.fileExtension(), QString::fromUtf8(GetParam().expected));
}
INSTANTIATE_TEST_SUITE_P(
    Rows, ExportFileExtensionTest,
    testing::Values(ExtensionCase{"proResWithoutMov", ExportKind::video, ExportFormat::movProRes, false, "mov"},
                    ExtensionCase{"proRes4444", ExportKind::video, ExportFormat::movProRes4444, false, "mov"},
                    ExtensionCase{"h264InMov", ExportKind::video, ExportFormat::mp4H264, true, "mov"},
                    ExtensionCase{"hevcMp4", ExportKind::video, ExportFormat::mp4HEVC, false, "mp4"},
                    ExtensionCase{"audioKindStillMovie", ExportKind::audio, ExportFormat::mp4HEVC, false, "mp4"},
                    ExtensionCase{"gifKindStillMovie", ExportKind::gif, ExportFormat::mp4H264, true, "mov"}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace vorlen
