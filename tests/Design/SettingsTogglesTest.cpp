/*
 * Checks the settings switch and checkbox from the outside: widget geometry, mouse input,
 * accessibility actions and painted pixels. Each test builds its own control, drives it, then
 * reads back isOn(), the toggled signal or the picture. The mouse and the accessible interface are
 * two routes to the same state, so the tests use both, first enabled and then disabled. Signal
 * spies are created before the first input, since a QSignalSpy records only what is emitted after
 * it connects.
 */
#include "Design/Settings/SettingsToggles.h"
#include "Design/Settings/SettingsPalette.h"
#include "Design/Theme.h"
#include "DesignTestSupport.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

// One switch size with the distance its knob covers. The knob's left edge rests at 2 when off and
// at 2 + travel when on: 20 for the 54 wide switch, 12 for the 34 wide one.
struct SwitchSizeCase {
    const char* name;
    bool small;
    QSize size;
    double travel;
};

class VSwitchSizeTest : public testing::TestWithParam<SwitchSizeCase> {};

TEST_P(VSwitchSizeTest, KnobTravelsBetweenTheEnds)
{
    VSwitch settingSwitch(false, GetParam().small, QString());
    EXPECT_EQ(settingSwitch.size(), GetParam().size);
    EXPECT_DOUBLE_EQ(settingSwitch.knobX(), 2);
    settingSwitch.setOn(true);
    EXPECT_DOUBLE_EQ(settingSwitch.knobX(), 2 + GetParam().travel);
}

// The name field becomes part of the test's name, so it must be unique among the rows and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Rows, VSwitchSizeTest,
                         testing::Values(SwitchSizeCase{"normal", false, {54, 24}, 18},
                                         SwitchSizeCase{"small", true, {34, 18}, 10}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(VSwitch, TapsInsideTheCapsuleToggleAndCornersDoNot)
{
    VSwitch settingSwitch(false, false, QStringLiteral("Countdown"));
    settingSwitch.show();
    QSignalSpy toggled(&settingSwitch, &VSwitch::toggled);
    // Both points lie inside the 54 x 24 widget rectangle but outside its rounded ends, so a hit
    // test on the rectangle alone would count two toggles here. The later click at (27, 12) is the
    // centre.
    QTest::mouseClick(&settingSwitch, Qt::LeftButton, {}, QPoint(1, 1));
    QTest::mouseClick(&settingSwitch, Qt::LeftButton, {}, QPoint(53, 23));
    EXPECT_EQ(toggled.count(), 0);
    QTest::mouseClick(&settingSwitch, Qt::LeftButton, {}, QPoint(27, 12));
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_TRUE(settingSwitch.isOn());
    EXPECT_EQ(settingSwitch.focusPolicy(), Qt::NoFocus);
}

TEST(VSwitch, AccessibilityReadsOnOffAndItsActionRespectsTheEnabledState)
{
    VSwitch settingSwitch(true, false, QStringLiteral("Countdown"));
    QAccessibleInterface* accessible = designAccessible(settingSwitch);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Countdown"));
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("On"));
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(settingSwitch.isOn());
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("Off"));
    EXPECT_DOUBLE_EQ(settingSwitch.knobX(), 2) << "no animation for the accessible action";

    // The switch is off at this point, so an action or click that got through would turn it on and
    // fail the check below.
    settingSwitch.setEnabled(false);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settingSwitch.show();
    QTest::mouseClick(&settingSwitch, Qt::LeftButton, {}, QPoint(27, 12));
    EXPECT_FALSE(settingSwitch.isOn());
    VSwitch unnamed(false, true, QString());
    EXPECT_TRUE(designAccessible(unnamed)->text(QAccessible::Name).isEmpty());
}

TEST(VSwitch, DrawsItsColoursAndFadesWhenDisabled)
{
    DesignBackdrop backdrop;
    // The backdrop is the parent and deletes the switch. When on, the knob's left edge is at x =
    // 20, so x = 10 samples the track and x = 36 the knob.
    auto* on = new VSwitch(true, false, QString(), &backdrop);
    EXPECT_TRUE(designNear(designPixel(designPicture(*on), 10, 12), VColor::switchOn()));
    EXPECT_TRUE(designNear(designPixel(designPicture(*on), 36, 12), VColor::knobOn(), 4));
    on->setEnabled(false);
    EXPECT_TRUE(designNear(designPixel(designPicture(*on), 10, 12),
                           designOver(withOpacity(VColor::switchOn(), 0.45), Qt::black)));
}

TEST(VCheckbox, ClickOnTheLabelTogglesAndDisabledDoesNothing)
{
    VCheckbox checkbox(QStringLiteral("Browser window"), false);
    checkbox.resize(checkbox.sizeHint());
    checkbox.show();
    // Lets the pending layout run, so that the label has its final geometry before its centre is
    // used as the click position.
    QCoreApplication::processEvents();
    QSignalSpy toggled(&checkbox, &VCheckbox::toggled);
    QTest::mouseClick(&checkbox, Qt::LeftButton, {}, checkbox.label()->geometry().center());
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_TRUE(checkbox.isOn());
    QAccessibleInterface* accessible = designAccessible(checkbox);
    EXPECT_EQ(accessible->role(), QAccessible::CheckBox);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Browser window"));
    EXPECT_TRUE(accessible->state().checked);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(checkbox.isOn());

    checkbox.setEnabled(false);
    QTest::mouseClick(&checkbox, Qt::LeftButton, {}, QPoint(8, 8));
    accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(checkbox.isOn());
    // One toggle came from the click on the label and one from the accessible action. The two
    // attempts after disabling add none.
    EXPECT_EQ(toggled.count(), 2);
}

TEST(VCheckbox, BoxStaysBesideTheFirstLineOfAWrappingLabel)
{
    VCheckbox checkbox(QStringLiteral("A long label that wraps onto several lines when its row is narrow enough to "
                                      "make it"),
                       true);
    checkbox.resize(200, checkbox.heightForWidth(200));
    checkbox.show();
    QCoreApplication::processEvents();
    const QLabel* label = checkbox.label();
    // Guards the setup: unless the text really wraps past two lines, the box position checked
    // below would not tell first-line alignment from vertical centring.
    EXPECT_GT(label->height(), 2 * QFontMetrics(label->font()).height());
    // the label's first baseline lies 12.5 below the box's top
    const double baseline = label->y() + QFontMetricsF(label->font()).ascent();
    EXPECT_NEAR(baseline - checkbox.boxRect().top(), 12.5, 1.0);
    EXPECT_EQ(checkbox.boxRect().size(), QSizeF(16, 16));
}

} // namespace
} // namespace vorlen
