/*
 * Checks how the slider maps pointer positions to values and values to knob positions, and how it
 * reacts to keys and accessible actions. The knob's centre stays 10 from either end, so a 220 wide
 * slider has 200 usable. Pointer input is snapped to multiples of the step, while key and
 * accessible adjustments add or subtract a fixed amount and clamp. The stored value may lie
 * outside the range; only the drawing is clamped.
 */
#include "Design/Settings/VSlider.h"
#include "DesignTestSupport.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

TEST(VSlider, TicksSetItsHeightAndSitUnderTheKnobPositions)
{
    VSlider plain(0.5, 0, 1, std::nullopt, 1);
    EXPECT_EQ(plain.height(), 16);
    plain.resize(220, 16);
    EXPECT_TRUE(plain.tickCentres().isEmpty());
    VSlider ticked(0.5, 0, 1, std::nullopt, 5);
    ticked.resize(220, 20);
    EXPECT_EQ(ticked.height(), 20);
    // usable 200: centres at 10, 60, 110, 160, 210
    EXPECT_EQ(ticked.tickCentres(), (QList<double>{10, 60, 110, 160, 210}));
}

struct VSliderDragCase {
    const char* name;
    double lo;
    double hi;
    std::optional<double> step;
    int x;
    double expected;
};

class VSliderDragTest : public testing::TestWithParam<VSliderDragCase> {};

TEST_P(VSliderDragTest, PressMapsThePointerAndSnapsFromZero)
{
    // The slider starts at its lower bound, so in some rows the press leaves the value as it was.
    // One edit is expected even then.
    VSlider slider(GetParam().lo, GetParam().lo, GetParam().hi, GetParam().step);
    slider.resize(220, 16);
    QSignalSpy edits(&slider, &VSlider::valueEdited);
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(GetParam().x, 8));
    ASSERT_EQ(edits.count(), 1);
    EXPECT_DOUBLE_EQ(slider.value(), GetParam().expected);
}

// A press at x gives lo + (x - 10) / 200 * (hi - lo), clamped to the range and then snapped. In
// "continuous", x = 60 gives 0.25 * 10 = 2.5. Positions 4 and 220 lie beyond the outer centres and
// give the bounds.
INSTANTIATE_TEST_SUITE_P(Rows, VSliderDragTest,
                         testing::Values(VSliderDragCase{"middleOfUsableWidth", 0, 1, 0.25, 110, 0.5},
                                         VSliderDragCase{"leftOfTheFirstCentre", 0, 1, 0.25, 4, 0},
                                         VSliderDragCase{"stepTwoNeverGivesOne", 1, 10, 2, 10,
                                                         2}, // 1 / 2 rounds away to 1 → 2
                                         VSliderDragCase{"stepTwoRightEnd", 1, 10, 2, 220, 10},
                                         VSliderDragCase{"continuous", 0, 10, std::nullopt, 60, 2.5},
                                         VSliderDragCase{"emptyRangeGivesItsBound", 4, 4, std::nullopt, 200, 4}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(VSlider, OutOfRangeDrawsAtTheEndButReadsTheStoredValue)
{
    VSlider slider(7, 0, 1);
    slider.resize(220, 16);
    EXPECT_DOUBLE_EQ(slider.knobCentre(), 210);
    EXPECT_EQ(designAccessible(slider)->text(QAccessible::Value), QStringLiteral("7.00"));
}

TEST(VSlider, NarrowOrDisabledIgnoresDragsButAssistiveAdjustmentsStillWork)
{
    VSlider narrow(0.5, 0, 1);
    // Less than the 20 taken by the two end margins, so there is no usable width to map a press
    // onto.
    narrow.resize(18, 16);
    QSignalSpy narrowEdits(&narrow, &VSlider::valueEdited);
    QTest::mousePress(&narrow, Qt::LeftButton, {}, QPoint(2, 8));
    EXPECT_EQ(narrowEdits.count(), 0);

    VSlider slider(0.5, 0, 1);
    slider.resize(220, 16);
    slider.setEnabled(false);
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(10, 8));
    EXPECT_DOUBLE_EQ(slider.value(), 0.5);
    QAccessibleInterface* accessible = designAccessible(slider);
    EXPECT_EQ(accessible->role(), QAccessible::Slider);
    // A disabled slider still obeys this action, unlike VSwitch and VCheckbox, which ignore theirs
    // when disabled.
    accessible->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_DOUBLE_EQ(slider.value(), 0.55) << "a twentieth of the range";
}

TEST(VSlider, AdjustmentsStopExactlyAtTheBoundsUnsnapped)
{
    VSlider slider(0.9, 0, 1, 0.3);
    slider.resize(220, 16);
    slider.show();
    // The adjustment is the step itself: 0.9 + 0.3 is clamped to 1, and Left then gives 0.7, where
    // snapping would give 0.6. The three decreases go 0.4, 0.1 and then 0 instead of -0.2.
    QTest::keyClick(&slider, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(slider.value(), 1);
    QTest::keyClick(&slider, Qt::Key_Left);
    EXPECT_DOUBLE_EQ(slider.value(), 0.7);
    designAccessible(slider)->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    designAccessible(slider)->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    designAccessible(slider)->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_DOUBLE_EQ(slider.value(), 0);
    EXPECT_EQ(designAccessible(slider)->text(QAccessible::Value), QStringLiteral("0.00"));
}

} // namespace
} // namespace vorlen
