/*
 * Checks how a cropped recording is placed on a canvas: which source pixels are shown, where they
 * land, and how big one layout unit is. Most checks are table rows fed through one parameterized
 * test, which builds a CanvasLayout from the row and compares its two rectangles with values
 * worked out by hand. The remaining tests cover what the tables leave out: the unit, limits on the
 * canvas size, construction from a Project, mapping of single points and equality. No state is
 * shared between tests except constants, so rows and tests can be added or reordered freely.
 */
#include "Render/CanvasLayout.h"

#include "Core/Document/Project.h"
#include "TestNumbers.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace vorlen {
namespace {

// Compares side by side with an absolute tolerance, because fractions such as 0.1 × 1080 or
// 1704/800 need not be exact in binary. The four checks are non-fatal, so a failure reports each
// side that is off and not just the first.
void expectRect(const QRectF& actual, const QRectF& expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

// Rows are brace-initialized by position, so a new or moved field means editing every row in the
// tables below.
struct LayoutCase {
    // Becomes part of the test name, so it must be unique within its table and hold just letters,
    // digits and underscores, as GoogleTest requires.
    const char* name;
    QSizeF canvas;
    QSizeF source;
    // In fractions of the source, not pixels: x 0.25 of a 1600 wide source is pixel 400. Negative
    // sizes, parts outside 0 to 1 and non-finite numbers are legitimate inputs here, and rows
    // cover each of them.
    CGRectCodable crop;
    // A fraction of the canvas's shorter side, taken off all four edges: 0.1 on 1920 x 1080
    // removes 108 pixels from each edge, leaving 1704 x 864.
    double padding;
    CanvasFitting fitting;
    GridPosition position;
    // In canvas pixels. It may reach past the canvas: a fill that overshoots has a negative x or
    // y, as in (0, -180, 1920, 1440).
    QRectF expectedScreen;
    // In source pixels, or in canvas pixels when the source width is unusable and the canvas is
    // measured instead.
    QRectF expectedCrop;
};

class CanvasLayoutPlacementTest : public testing::TestWithParam<LayoutCase> {};

// Both rectangles need checking, since a wrong crop can hide behind a right position: on a 16:9
// canvas the whole 16:9 source and its top left quarter both fit to (0, 0, 1920, 1080), and
// sourceCrop alone tells them apart.
TEST_P(CanvasLayoutPlacementTest, PlacesTheCroppedRecording)
{
    const LayoutCase& row = GetParam();
    const CanvasLayout layout(row.canvas, CanvasPlacement{row.crop, row.padding, row.fitting, row.position},
                              row.source);
    expectRect(layout.screenRect, row.expectedScreen);
    expectRect(layout.sourceCrop, row.expectedCrop);
}

// Serves as canvas and as source in the rows. When it is both, the fit scale is 1 without padding,
// so any shift or scaling in the result comes from the crop or the padding.
const QSizeF kWide(1920, 1080);
const QSizeF kPortrait(1080, 1920);
const CGRectCodable kFullCrop(0, 0, 1, 1);

// Spare space is the available size minus the drawn size, and centring puts half of it before the
// picture: (1920 − 1440)/2 = 240 for fit, (1080 − 1440)/2 = −180 for fill. Stretch leaves no spare
// space, so its row passes bottomRight to show that the position then changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Fitting, CanvasLayoutPlacementTest,
    testing::Values(LayoutCase{"fitSameAspectFillsCanvas", kWide, kWide, kFullCrop, 0, CanvasFitting::fit,
                               GridPosition::center, QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1080)},
                    // 4:3 on 16:9: fit scale min(1920/1440, 1080/1080) = 1, centred in 480 spare pixels.
                    LayoutCase{"fitFourThreeOnWide", kWide, QSizeF(1440, 1080), kFullCrop, 0, CanvasFitting::fit,
                               GridPosition::center, QRectF(240, 0, 1440, 1080), QRectF(0, 0, 1440, 1080)},
                    // Fill scale 4/3: 1920 x 1440, the 360 extra rows hang off both edges.
                    LayoutCase{"fillFourThreeOnWide", kWide, QSizeF(1440, 1080), kFullCrop, 0, CanvasFitting::fill,
                               GridPosition::center, QRectF(0, -180, 1920, 1440), QRectF(0, 0, 1440, 1080)},
                    // pad = 1080 × 0.1 = 108, so the available rectangle is (108, 108, 1704, 864).
                    LayoutCase{"stretchFillsPaddedAreaWhateverThePosition", kWide, QSizeF(1440, 1080), kFullCrop, 0.1,
                               CanvasFitting::stretch, GridPosition::bottomRight, QRectF(108, 108, 1704, 864),
                               QRectF(0, 0, 1440, 1080)}),
    [](const auto& row) { return std::string(row.param.name); });

// A square 800 x 800 source in (108, 108, 1704, 864): fit scales by 864/800 = 1.08 to 864 x 864 with 840 spare
// columns; fill by 1704/800 = 2.13 to 1704 x 1704 with −840 spare rows.
INSTANTIATE_TEST_SUITE_P(
    Positions, CanvasLayoutPlacementTest,
    testing::Values(
        LayoutCase{"fitTopLeft", kWide, QSizeF(800, 800), kFullCrop, 0.1, CanvasFitting::fit, GridPosition::topLeft,
                   QRectF(108, 108, 864, 864), QRectF(0, 0, 800, 800)},
        LayoutCase{"fitTop", kWide, QSizeF(800, 800), kFullCrop, 0.1, CanvasFitting::fit, GridPosition::top,
                   QRectF(528, 108, 864, 864), QRectF(0, 0, 800, 800)},
        LayoutCase{"fitRight", kWide, QSizeF(800, 800), kFullCrop, 0.1, CanvasFitting::fit, GridPosition::right,
                   QRectF(948, 108, 864, 864), QRectF(0, 0, 800, 800)},
        LayoutCase{"fillTopLeftHangsOffTheBottom", kWide, QSizeF(800, 800), kFullCrop, 0.1, CanvasFitting::fill,
                   GridPosition::topLeft, QRectF(108, 108, 1704, 1704), QRectF(0, 0, 800, 800)},
        LayoutCase{"fillLeftHangsOffBothEdges", kWide, QSizeF(800, 800), kFullCrop, 0.1, CanvasFitting::fill,
                   GridPosition::left, QRectF(108, -312, 1704, 1704), QRectF(0, 0, 800, 800)},
        LayoutCase{"fillBottomRightHangsOffTheTop", kWide, QSizeF(800, 800), kFullCrop, 0.1, CanvasFitting::fill,
                   GridPosition::bottomRight, QRectF(108, -732, 1704, 1704), QRectF(0, 0, 800, 800)},
        // 16:9 on 9:16: scale 1080/1920 = 0.5625 gives 1080 x 607.5 with 1312.5 spare rows.
        LayoutCase{"fitBottomOnPortrait", kPortrait, kWide, kFullCrop, 0, CanvasFitting::fit, GridPosition::bottom,
                   QRectF(0, 1312.5, 1080, 607.5), QRectF(0, 0, 1920, 1080)},
        LayoutCase{"fitLeftOnPortrait", kPortrait, kWide, kFullCrop, 0, CanvasFitting::fit, GridPosition::left,
                   QRectF(0, 656.25, 1080, 607.5), QRectF(0, 0, 1920, 1080)}),
    [](const auto& row) { return std::string(row.param.name); });

// The 1600 x 800 source cropped to (0.25, 0.5, 0.5, 0.25) is (400, 400, 800, 200); in (108, 108, 1704, 864) fit
// scales it by min(1704/800, 864/200) = 2.13 to 1704 x 426, centred at y = 108 + (864 − 426)/2 = 327.
INSTANTIATE_TEST_SUITE_P(
    Crops, CanvasLayoutPlacementTest,
    testing::Values(
        LayoutCase{"cropInsideSource", kWide, QSizeF(1600, 800), CGRectCodable(0.25, 0.5, 0.5, 0.25), 0.1,
                   CanvasFitting::fit, GridPosition::center, QRectF(108, 327, 1704, 426), QRectF(400, 400, 800, 200)},
        LayoutCase{"negativeSizeCropIsStandardized", kWide, QSizeF(1600, 800), CGRectCodable(0.75, 0.75, -0.5, -0.25),
                   0.1, CanvasFitting::fit, GridPosition::center, QRectF(108, 327, 1704, 426),
                   QRectF(400, 400, 800, 200)},
        // A 1 x 1 crop: fit scale min(1920, 1080) gives a 1080 square, centred.
        LayoutCase{"zeroCropIsOnePixel", kWide, kWide, CGRectCodable(0.5, 0.5, 0, 0), 0, CanvasFitting::fit,
                   GridPosition::center, QRectF(420, 0, 1080, 1080), QRectF(960, 540, 1, 1)},
        // (0.5, −0.5, 1, 1) is cut to the recording: (0.5, 0, 0.5, 0.5).
        LayoutCase{"cropPastTheRecordingIsCut", kWide, kWide, CGRectCodable(0.5, -0.5, 1, 1), 0, CanvasFitting::fit,
                   GridPosition::center, QRectF(0, 0, 1920, 1080), QRectF(960, 0, 960, 540)},
        LayoutCase{"cropOutsideTheRecordingKeepsItsLastPixel", kWide, kWide, CGRectCodable(2, 2, 1, 1), 0,
                   CanvasFitting::fit, GridPosition::center, QRectF(420, 0, 1080, 1080), QRectF(1919, 1079, 1, 1)},
        LayoutCase{"nonFiniteCropShowsEverything", kWide, kWide, CGRectCodable(kNaN, 0, 0.5, kInfinity), 0,
                   CanvasFitting::fit, GridPosition::center, QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1080)},
        // Without a source width the crop is measured against the canvas: (0, 0, 960, 540), fit scale 2.
        LayoutCase{"zeroSourceWidthMeasuresTheCanvas", kWide, QSizeF(0, 500), CGRectCodable(0, 0, 0.5, 0.5), 0,
                   CanvasFitting::fit, GridPosition::center, QRectF(0, 0, 1920, 1080), QRectF(0, 0, 960, 540)},
        LayoutCase{"negativeSourceWidthMeasuresTheCanvas", kWide, QSizeF(-5, 500), CGRectCodable(0, 0, 0.5, 0.5), 0,
                   CanvasFitting::fit, GridPosition::center, QRectF(0, 0, 1920, 1080), QRectF(0, 0, 960, 540)},
        LayoutCase{"infiniteSourceMeasuresTheCanvas", kWide, QSizeF(kInfinity, 1080), kFullCrop, 0, CanvasFitting::fit,
                   GridPosition::center, QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1080)},
        // The width alone decides: a zero height still measures the source, and the crop is 1 row high. Fit scale
        // min(1920/1920, 1080/1) = 1.
        LayoutCase{"zeroSourceHeightGivesOneRow", kWide, QSizeF(1920, 0), kFullCrop, 0, CanvasFitting::fit,
                   GridPosition::center, QRectF(0, 539.5, 1920, 1), QRectF(0, 0, 1920, 1)}),
    [](const auto& row) { return std::string(row.param.name); });

// Padding of 0.5 takes 540 from both top and bottom of 1080 rows, which would leave a height of 0;
// the available area is held to at least one pixel so that the scale stays above zero. The
// expected x is written as a formula because 1920/1080 has no finite decimal form.
INSTANTIATE_TEST_SUITE_P(
    Padding, CanvasLayoutPlacementTest,
    testing::Values(
        // pad 540 leaves (540, 540, 840, 1); fit scale 1/1080 draws 1.777… x 1, centred in the 840 columns.
        LayoutCase{"halfPaddingLeavesOnePixel", kWide, kWide, kFullCrop, 0.5, CanvasFitting::fit, GridPosition::center,
                   QRectF(540 + 0.5 * (840 - 1920.0 / 1080), 540, 1920.0 / 1080, 1), QRectF(0, 0, 1920, 1080)},
        LayoutCase{"nonFinitePaddingCountsAsNone", kWide, kWide, kFullCrop, kNaN, CanvasFitting::fit,
                   GridPosition::center, QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1080)}),
    [](const auto& row) { return std::string(row.param.name); });

// The shorter side decides, so a landscape and a portrait canvas of the same two lengths share a
// unit: min(1920, 1080)/1080 = min(1080, 1920)/1080 = 1. The source stays the same throughout, as
// the unit follows the canvas.
TEST(CanvasLayoutTest, UnitIsTheShorterSideOver1080)
{
    const CanvasPlacement placement;
    EXPECT_EQ(CanvasLayout(kWide, placement, kWide).unit, 1.0);
    EXPECT_EQ(CanvasLayout(kPortrait, placement, kWide).unit, 1.0);
    EXPECT_EQ(CanvasLayout(QSizeF(3840, 2160), placement, kWide).unit, 2.0);
    EXPECT_EQ(CanvasLayout(QSizeF(1280, 720), placement, kWide).unit, 720.0 / 1080);
}

// Each side is repaired on its own: 0 and NaN become 1, while 1e9 and infinity become 16384. The
// unit and the rectangles then follow from the repaired size, so they stay finite for such input.
TEST(CanvasLayoutTest, UnusableCanvasSidesAreHeldToAPixelAndTheLimit)
{
    // The expected rectangles below rely on a default placement meaning the whole recording, no
    // padding, fit and centre. Changing one of those defaults breaks this test even if the
    // clamping still works.
    const CanvasPlacement placement;
    // (1, 1) canvas: fit scale min(1/1920, 1/1080) draws 1 x 0.5625, centred vertically.
    const CanvasLayout tiny(QSizeF(0, kNaN), placement, kWide);
    EXPECT_EQ(tiny.canvas, QSizeF(1, 1));
    EXPECT_EQ(tiny.unit, 1.0 / 1080);
    // The vertical offset is half of the spare height: (1 − 0.5625)/2 = 0.21875.
    expectRect(tiny.screenRect, QRectF(0, 0.21875, 1, 0.5625));

    // 16384 square: fit scale 16384/1920 draws 16384 x 9216, centred: y = (16384 − 9216)/2.
    const CanvasLayout huge(QSizeF(1e9, kInfinity), placement, kWide);
    EXPECT_EQ(huge.canvas, QSizeF(16384, 16384));
    expectRect(huge.screenRect, QRectF(0, 3584, 16384, 9216));
}

// The fitting mode is left at the project's default, and the expected rectangle depends on that
// being fit: fill would scale by 1689.6/1080 and draw about 3004 pixels wide.
TEST(CanvasLayoutTest, ProjectFormTakesTheCanvasSizeAndTheFourSettings)
{
    Project project(QStringLiteral("layout"));
    project.canvas.preset = AspectPreset::square; // 1920 x 1920 for a 1080p recording
    project.canvas.position = GridPosition::top;
    project.background.padding = 0.06;
    project.screen.crop = CGRectCodable(0, 0, 1, 1);
    const CanvasLayout layout(project, kWide);
    EXPECT_EQ(layout.canvas, QSizeF(1920, 1920));
    EXPECT_DOUBLE_EQ(layout.unit, 1920.0 / 1080);
    // pad 115.2 leaves (115.2, 115.2, 1689.6, 1689.6); fit scale 1689.6/1920 = 0.88 draws 1689.6 x 950.4 at the
    // top of it.
    expectRect(layout.screenRect, QRectF(115.2, 115.2, 1689.6, 950.4));
}

// A point is given as a fraction of the whole source, not of the crop. It is turned into source
// pixels, taken relative to the crop's corner, scaled and moved to the corner of screenRect: x =
// 108 + (0.5 × 1600 − 400) × 2.13 = 960. Points outside the crop keep going by the same rule, so
// the result can lie off the canvas.
TEST(CanvasLayoutTest, MapsSourcePointsThroughTheCropWithoutClamping)
{
    const CanvasLayout layout(
        kWide, CanvasPlacement{CGRectCodable(0.25, 0.5, 0.5, 0.25), 0.1, CanvasFitting::fit, GridPosition::center},
        QSizeF(1600, 800));
    // screenRect (108, 327, 1704, 426) shows source pixels (400, 400, 800, 200).
    // (0.5, 0.625) is source pixel (800, 500): halfway across and down the crop.
    const QPointF middle = layout.canvasPoint(QPointF(0.5, 0.625), QSizeF(1600, 800));
    EXPECT_NEAR(middle.x(), 108 + 852, 1e-9);
    EXPECT_NEAR(middle.y(), 327 + 213, 1e-9);
    const QPointF corner = layout.canvasPoint(QPointF(0.25, 0.5), QSizeF(1600, 800));
    EXPECT_NEAR(corner.x(), 108, 1e-9);
    EXPECT_NEAR(corner.y(), 327, 1e-9);
    // The source origin lies half a crop width left and two crop heights above: (108 − 852, 327 − 852).
    const QPointF outside = layout.canvasPoint(QPointF(0, 0), QSizeF(1600, 800));
    EXPECT_NEAR(outside.x(), -744, 1e-9);
    EXPECT_NEAR(outside.y(), -525, 1e-9);
    // Drawn width over crop width, 1704/800; the heights give the same 426/200 because fit scales
    // both axes alike.
    EXPECT_NEAR(layout.sourceToCanvasScale(), 2.13, 1e-12);
}

TEST(CanvasLayoutTest, EqualityIsExactAndStandardizesRectangles)
{
    const CanvasLayout layout(kWide, CanvasPlacement{}, QSizeF(1440, 1080));
    CanvasLayout flipped = layout;
    // The same area described from its opposite corner: (240, 0, 1440, 1080) becomes (1680, 1080,
    // -1440, -1080). Equality has to normalize both sides before it compares them.
    flipped.screenRect = QRectF(layout.screenRect.right(), layout.screenRect.bottom(), -layout.screenRect.width(),
                                -layout.screenRect.height());
    EXPECT_EQ(flipped, layout);

    // Far below QRectF's fuzzy tolerance, yet a different layout.
    CanvasLayout nudged = layout;
    // The step is tiny but survives rounding: doubles near 240 are about 3e-14 apart, so x really
    // changes while the width stays as it was.
    nudged.screenRect.moveLeft(layout.screenRect.x() + 1e-11);
    EXPECT_NE(nudged, layout);
    CanvasLayout otherUnit = layout;
    // Doubles just above 1 are about 2.2e-16 apart, so this moves the unit by several steps and an
    // exact comparison must notice it.
    otherUnit.unit = layout.unit + 1e-15;
    EXPECT_NE(otherUnit, layout);
    CanvasLayout otherCrop = layout;
    otherCrop.sourceCrop.setHeight(layout.sourceCrop.height() + 1e-10);
    EXPECT_NE(otherCrop, layout);
}

} // namespace
} // namespace vorlen
