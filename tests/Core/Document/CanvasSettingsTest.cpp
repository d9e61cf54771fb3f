/*
 * Checks how a canvas preset and a recording size become the pixel size of the canvas, and how a
 * size is rounded to even sides. Two fixtures run one body per table row: one fills a
 * CanvasSettings and calls size(), the other calls the static even() on its own. The size tables
 * are split by rule: fixed ratios, automatic and custom sizes, then recordings whose size is
 * unusable. The last test covers the functions that work on a preset alone.
 */
#include "Core/Document/CanvasSettings.h"
#include "TestNumbers.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace vorlen {
namespace {

// Rows are filled by position, so a new field belongs at the end and needs a default, or the
// values of existing rows would shift. Rows that name no custom size keep 1920 x 1080.
struct SizeCase {
    // Becomes part of the test's name, so it must be unique within its table and hold just
    // letters, digits or underscores.
    const char* name;
    AspectPreset preset;
    double recordingWidth;
    double recordingHeight;
    double expectedWidth;
    double expectedHeight;
    std::int64_t customWidth = 1920;
    std::int64_t customHeight = 1080;
};

class CanvasSizeTest : public testing::TestWithParam<SizeCase> {};

// An unusable recording is replaced as a pair, not side by side: 2560 x 0 under automatic gives
// 1920 x 1080, not 2560 x 1080. The preset still applies afterwards, so reels turns the
// replacement into 1080 x 1920.
TEST_P(CanvasSizeTest, MapsRecordingSizeToCanvasSize)
{
    const SizeCase& row = GetParam();
    CanvasSettings canvas;
    canvas.preset = row.preset;
    canvas.customWidth = row.customWidth;
    canvas.customHeight = row.customHeight;
    const QSizeF size = canvas.size(QSizeF(row.recordingWidth, row.recordingHeight));
    EXPECT_EQ(size.width(), row.expectedWidth);
    EXPECT_EQ(size.height(), row.expectedHeight);
}

// In the notes, m is 0.98 times the recording's width, the longer side in those rows. The longer
// canvas side is the smallest of 1280, 1920, 2560 and 3840 that holds m, or 3840 beyond that: 1307
// gives 1280.86, too much for 1280, hence 1920. The ratio then sets the other side and the result
// is made even: 1920 / 2.3333 = 822.86, rounded to 823, cut to 822.
INSTANTIATE_TEST_SUITE_P(
    Presets, CanvasSizeTest,
    testing::Values(
        SizeCase{"wide1080", AspectPreset::youtube, 1920, 1080, 1920, 1080},
        SizeCase{"vertical1080", AspectPreset::reels, 1920, 1080, 1080, 1920},
        SizeCase{"classic1080", AspectPreset::slides, 1920, 1080, 1920, 1440}, // 1920 / (4/3) = 1440.0000000000002
        SizeCase{"tall1080", AspectPreset::tablet, 1920, 1080, 1440, 1920},
        SizeCase{"portrait1080", AspectPreset::portrait, 1920, 1080, 1536, 1920},
        SizeCase{"square1080", AspectPreset::square, 1920, 1080, 1920, 1920},
        SizeCase{"ultrawide1080", AspectPreset::ultrawide, 1920, 1080, 1920, 822},   // 822.86 -> 823 -> 822
        SizeCase{"retinaLaptopTo4K", AspectPreset::youtube, 2940, 1912, 3840, 2160}, // m = 2881.2 > 2560
        SizeCase{"5KTo4K", AspectPreset::youtube, 5120, 2880, 3840, 2160},
        SizeCase{"justWithin1280", AspectPreset::youtube, 1306, 800, 1280, 720},    // m = 1279.88
        SizeCase{"justPast1280", AspectPreset::youtube, 1307, 800, 1920, 1080},     // m = 1280.86
        SizeCase{"ultrawide1280", AspectPreset::ultrawide, 1280, 720, 1280, 548},   // 548.57 -> 549 -> 548
        SizeCase{"ultrawide2560", AspectPreset::ultrawide, 2560, 1440, 2560, 1096}, // 1097.14 -> 1097 -> 1096
        SizeCase{"ultrawide3840", AspectPreset::ultrawide, 3840, 2160, 3840, 1646}, // 1645.71 -> 1646
        SizeCase{"portraitSourceVertical", AspectPreset::reels, 720, 1280, 720, 1280},
        SizeCase{"hugeSourceStaysAt4K", AspectPreset::youtube, 1e300, 1e300, 3840, 2160}),
    [](const auto& row) { return std::string(row.param.name); });

// Automatic follows the recording: sides are made even, kept at 2 or more, and a size past 8192
// shrinks as a whole, so 20000 x 10000 is scaled by 0.4096 to 8192 x 4096. Custom ignores the
// recording and clamps its sides separately to 16 through 8192, without evening them: 1921 stays
// odd, and -5 becomes 16.
INSTANTIATE_TEST_SUITE_P(
    AutomaticAndCustom, CanvasSizeTest,
    testing::Values(
        SizeCase{"autoOddMadeEven", AspectPreset::automatic, 1279, 719, 1278, 718},
        SizeCase{"autoHalvesAwayFromZero", AspectPreset::automatic, 3000.5, 1001.5, 3000, 1002}, // 3001, 1002
        SizeCase{"autoTinyNeverZero", AspectPreset::automatic, 1, 1, 2, 2},                      // even(1) = 0
        SizeCase{"autoBeyondMaxKeepsAspect", AspectPreset::automatic, 20000, 10000, 8192, 4096},
        SizeCase{"autoSliverNeverZero", AspectPreset::automatic, 100000, 10, 8192, 2}, // 0.82 high -> 0 -> 2
        SizeCase{"customTinyClampedUp", AspectPreset::custom, 1920, 1080, 16, 16, 8, 8},
        SizeCase{"customOddStaysOdd", AspectPreset::custom, 1920, 1080, 1921, 1081, 1921, 1081},
        SizeCase{"customIgnoresRecording", AspectPreset::custom, 0, 0, 640, 480, 640, 480},
        SizeCase{"customNegative", AspectPreset::custom, 1920, 1080, 16, 16, -5, -100000},
        SizeCase{"customAbsurdClampedDown", AspectPreset::custom, 1920, 1080, 8192, 8192,
                 std::numeric_limits<std::int64_t>::max(), 100000}),
    [](const auto& row) { return std::string(row.param.name); });

// A recording side that is not a positive finite number stands for a 1920 x 1080 recording.
INSTANTIATE_TEST_SUITE_P(UnusableRecordingSize, CanvasSizeTest,
                         testing::Values(SizeCase{"autoZero", AspectPreset::automatic, 0, 0, 1920, 1080},
                                         SizeCase{"wideOneSideZero", AspectPreset::youtube, 0, 500, 1920, 1080},
                                         SizeCase{"autoOneSideZero", AspectPreset::automatic, 2560, 0, 1920, 1080},
                                         SizeCase{"autoNegative", AspectPreset::automatic, -1280, 720, 1920, 1080},
                                         SizeCase{"autoNaN", AspectPreset::automatic, kNaN, 720, 1920, 1080},
                                         SizeCase{"autoInfinite", AspectPreset::automatic, kInfinity, 720, 1920, 1080},
                                         SizeCase{"verticalNaN", AspectPreset::reels, 1280, kNaN, 1080, 1920}),
                         [](const auto& row) { return std::string(row.param.name); });

struct EvenCase {
    const char* name;
    double side;
    double expected;
};

class CanvasEvenTest : public testing::TestWithParam<EvenCase> {};

TEST_P(CanvasEvenTest, RoundsThenTruncatesToEven)
{
    const EvenCase& row = GetParam();
    const QSizeF made = CanvasSettings::even(QSizeF(row.side, row.side));
    // EXPECT_EQ takes 0 and -0 as equal, so either sign passes for -0.5. A NaN equals nothing and
    // would fail.
    EXPECT_EQ(made.width(), row.expected);
    EXPECT_EQ(made.height(), row.expected);
}

// Halves round away from zero, then an odd result moves one toward zero: 821.5 gives 822 and
// stays, -2.5 gives -3 and then -2. NaN becomes 0, and huge values are held at 2^53, which is
// itself even.
INSTANTIATE_TEST_SUITE_P(Rows, CanvasEvenTest,
                         testing::Values(EvenCase{"evenStays", 1080, 1080}, EvenCase{"oddDown", 1081, 1080},
                                         EvenCase{"fractionDown", 822.86, 822},                 // 823 -> 822
                                         EvenCase{"halfUpToOdd", 822.5, 822},                   // 823 -> 822
                                         EvenCase{"halfUpToEven", 821.5, 822},                  // 822
                                         EvenCase{"justBelowHalf", 821.49, 820},                // 821 -> 820
                                         EvenCase{"zero", 0, 0}, EvenCase{"halfToOne", 0.5, 0}, // 1 -> 0
                                         EvenCase{"negativeHalf", -0.5, 0},                     // -1 -> 0
                                         EvenCase{"negativeOddTowardZero", -3, -2},
                                         EvenCase{"negativeHalfAwayFromZero", -2.5, -2}, // -3 -> -2
                                         EvenCase{"negativeEvenStays", -4, -4}, EvenCase{"notANumber", kNaN, 0},
                                         EvenCase{"hugeHeldAt2Pow53", 1e300, 9007199254740992.0},
                                         EvenCase{"negativeInfinityHeld", -kInfinity, -9007199254740992.0}),
                         [](const auto& row) { return std::string(row.param.name); });

// Automatic takes its shape from the recording and custom from its own sides, so neither has a
// ratio.
TEST(AspectPresetTest, RatioOnlyForShapedPresets)
{
    EXPECT_FALSE(ratio(AspectPreset::automatic));
    EXPECT_FALSE(ratio(AspectPreset::custom));
    // The double nearest to 7/3, the value of 21:9.
    EXPECT_EQ(ratio(AspectPreset::ultrawide), 2.3333333333333335);
    EXPECT_EQ(rawValue(AspectPreset::automatic), QStringLiteral("auto"));
    EXPECT_EQ(title(AspectPreset::youtube), QStringLiteral("YouTube / Desktop"));
    EXPECT_EQ(shortTitle(AspectPreset::slides), QStringLiteral("Classic"));
}

} // namespace
} // namespace vorlen
