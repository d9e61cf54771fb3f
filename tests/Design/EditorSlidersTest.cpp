#include "Design/Editor/EditorSliders.h"
#include "Core/Settings/Prefs.h"
#include "Core/Settings/PrefsStore.h"
#include "Design/ColorText.h"
#include "DesignTestSupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace vorlen {
namespace {

// Preferences in a private file for each test.
class ThinSliderTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        PrefsStore::standard().setFilePathForTesting(folder_.filePath(QStringLiteral("preferences.json")));
    }

    QTemporaryDir folder_;
};

struct DragStep {
    double x;
    double expectedValue;
    bool expectTick;
};

// Presses at the first step's x, moves through the rest, and checks the value and tick of each event.
void thinSliderDrag(ThinSlider& slider, const std::vector<DragStep>& steps)
{
    QSignalSpy ticks(&slider, &ThinSlider::ticked);
    QSignalSpy edits(&slider, &ThinSlider::valueEdited);
    for (size_t i = 0; i < steps.size(); ++i) {
        const QPointF at(steps[i].x, 10);
        const int ticksBefore = int(ticks.count());
        if (i == 0) {
            QMouseEvent press(QEvent::MouseButtonPress, at, slider.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
            QCoreApplication::sendEvent(&slider, &press);
        } else {
            QMouseEvent move(QEvent::MouseMove, at, slider.mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
            QCoreApplication::sendEvent(&slider, &move);
        }
        SCOPED_TRACE(testing::Message() << "x = " << steps[i].x);
        ASSERT_EQ(edits.count(), qsizetype(i + 1)) << "every event writes";
        EXPECT_DOUBLE_EQ(slider.value(), steps[i].expectedValue);
        EXPECT_EQ(ticks.count() - ticksBefore, steps[i].expectTick ? 1 : 0);
    }
}

TEST_F(ThinSliderTest, ContinuousTicksOnlyOnArrivingAtAnEnd)
{
    ThinSlider slider(0.5, 0, 1);
    slider.resize(200, 20);
    thinSliderDrag(slider, {{50, 0.25, false}, {250, 1, true}, {300, 1, false}, {-10, 0, true}});
}

TEST_F(ThinSliderTest, SteppedSnapsFromZeroAndTicksOncePerChange)
{
    ThinSlider slider(0, 0, 100, 5);
    slider.resize(100, 20);
    // 12 → 10; 12.5 → 2.5 steps rounds away from zero to 15; 13 stays at 15
    thinSliderDrag(slider, {{12, 10, true}, {12.5, 15, true}, {13, 15, false}, {40, 40, true}});
}

struct StepEndCase {
    const char* name;
    double step;
    double x;
    double expected;
};

class ThinSliderEndsTest : public ThinSliderTest, public testing::WithParamInterface<StepEndCase> {};

TEST_P(ThinSliderEndsTest, EndsFollowTheMultiplesOfTheStep)
{
    ThinSlider slider(5, 1, 10, GetParam().step);
    slider.resize(90, 20);
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(int(GetParam().x), 10));
    EXPECT_DOUBLE_EQ(slider.value(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, ThinSliderEndsTest,
                         testing::Values(StepEndCase{"stepThreeRightEnd", 3, 90, 9},      // 10 / 3 rounds to 3
                                         StepEndCase{"stepThreeLeftEnd", 3, 0, 1},        // 0 clamps up to 1
                                         StepEndCase{"stepTwoLeftEnd", 2, 0, 2},          // 0.5 rounds to 1
                                         StepEndCase{"zeroStepIsContinuous", 0, 45, 5.5}, // no NaN reaches the value
                                         StepEndCase{"negativeStepSnapsLikeItsSize", -3, 90, 9}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(ThinSliderTest, StoredFalsePreferenceSilencesTicksButNotWrites)
{
    ASSERT_TRUE(Prefs::set(Prefs::sliderHaptics, false).has_value());
    ThinSlider slider(0, 0, 100, 5);
    slider.resize(100, 20);
    thinSliderDrag(slider, {{12, 10, false}, {50, 50, false}});
    // something that is not a Boolean leaves ticks on
    ASSERT_TRUE(PrefsStore::standard().set(Prefs::sliderHaptics.key, JSONValue(0.0)).has_value());
    thinSliderDrag(slider, {{20, 20, true}});
}

TEST_F(ThinSliderTest, OutOfRangeValuesDrawClampedAndStayUntilDragged)
{
    ThinSlider slider(5, 0, 1);
    slider.resize(200, 20);
    EXPECT_DOUBLE_EQ(slider.fillWidth(), 200);
    EXPECT_DOUBLE_EQ(slider.thumbOffset(), 191);
    EXPECT_DOUBLE_EQ(slider.value(), 5);
    slider.setValue(-1);
    EXPECT_DOUBLE_EQ(slider.fillWidth(), 0);
    EXPECT_DOUBLE_EQ(slider.thumbOffset(), 0);
    ThinSlider empty(3, 3, 3);
    empty.resize(200, 20);
    EXPECT_DOUBLE_EQ(empty.thumbOffset(), 0);
    QSignalSpy ticks(&empty, &ThinSlider::ticked);
    QTest::mousePress(&empty, Qt::LeftButton, {}, QPoint(150, 10));
    EXPECT_DOUBLE_EQ(empty.value(), 3);
    EXPECT_EQ(ticks.count(), 0);
}

TEST_F(ThinSliderTest, KeysAndAccessibleActionsStepWithinTheRange)
{
    ThinSlider slider(0.5, 0, 1, 0.2);
    slider.resize(200, 20);
    slider.show();
    QTest::keyClick(&slider, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(slider.value(), 0.7);
    QTest::keyClick(&slider, Qt::Key_Right);
    QTest::keyClick(&slider, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(slider.value(), 1) << "stops at the end";
    QAccessibleInterface* accessible = designAccessible(slider);
    EXPECT_EQ(accessible->role(), QAccessible::Slider);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_DOUBLE_EQ(slider.value(), 0.8);
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("0.8"));
    QTest::keyClick(&slider, Qt::Key_Home);
    EXPECT_DOUBLE_EQ(slider.value(), 0);
}

TEST_F(ThinSliderTest, ValueSliderResetWritesItsValueUnsnappedAndShowsTheFormat)
{
    ValueSlider row(
        QStringLiteral("Size"), 0.1, 0, 1, [](double v) { return percentText(v); }, 0.2, 0.5);
    row.resize(300, 24);
    row.show();
    QSignalSpy edits(&row, &ValueSlider::valueEdited);
    ASSERT_NE(row.resetButton(), nullptr);
    QTest::mouseClick(row.resetButton(), Qt::LeftButton);
    ASSERT_EQ(edits.count(), 1);
    EXPECT_DOUBLE_EQ(row.value(), 0.5);
    EXPECT_EQ(row.valueText(), QStringLiteral("50%"));
    EXPECT_EQ(designAccessible(*row.slider())->text(QAccessible::Name), QStringLiteral("Size"));
    EXPECT_EQ(designAccessible(*row.slider())->text(QAccessible::Value), QStringLiteral("50%"));

    ValueSlider withoutReset(QStringLiteral("Size"), 0.1, 0, 1, [](double v) { return percentText(v); });
    withoutReset.resize(300, 24);
    withoutReset.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(withoutReset.resetButton(), nullptr);
    // title column, 8, the 14 gap, 8: both sliders start at the same place
    EXPECT_EQ(withoutReset.slider()->x(), 92 + 8 + 14 + 8);
    EXPECT_EQ(row.slider()->x(), withoutReset.slider()->x());
}

} // namespace
} // namespace vorlen
