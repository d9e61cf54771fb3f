#include "Design/Editor/OptionPickers.h"
#include "Design/Theme.h"
#include "DesignTestSupport.h"

#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

Options pickerOptions()
{
    return {{1, QStringLiteral("Slow")}, {2, QStringLiteral("Medium")}, {3, QStringLiteral("Fast")}};
}

TEST(ChipPicker, SharesTheWidthEquallyAndFillsTheSelectedChip)
{
    DesignBackdrop backdrop;
    auto* picker = new ChipPicker(pickerOptions(), 2, 28, &backdrop);
    picker->resize(300, 28);
    backdrop.resize(300, 28);
    backdrop.show();
    QCoreApplication::processEvents();
    ASSERT_NE(picker->optionButton(2), nullptr);
    // (300 − 2 × 2 padding − 2 × 2 gaps) / 3
    for (int index = 0; index < 3; ++index) {
        EXPECT_NEAR(picker->optionButton(index)->width(), 97.3, 1.0);
        EXPECT_EQ(picker->optionButton(index)->height(), 24);
    }
    const QImage picture = designPicture(*picker);
    const QPoint inMiddleChip = picker->optionButton(1)->geometry().topLeft() + QPoint(4, 12);
    EXPECT_TRUE(designNear(designPixel(picture, inMiddleChip.x(), inMiddleChip.y()), Theme::controlBGHover()));
    const QPoint inFirstChip = picker->optionButton(0)->geometry().topLeft() + QPoint(4, 12);
    EXPECT_TRUE(designNear(designPixel(picture, inFirstChip.x(), inFirstChip.y()), Theme::panelBG2()));

    ChipPicker tall(pickerOptions(), 2, 32);
    EXPECT_EQ(tall.height(), 32);
    EXPECT_EQ(tall.optionButton(0)->height(), 28);
}

TEST(ChipPicker, ClickWritesTheValueEvenWhenAlreadyChosen)
{
    ChipPicker picker(pickerOptions(), 2);
    picker.resize(300, 28);
    picker.show();
    QCoreApplication::processEvents();
    QSignalSpy edits(&picker, &OptionRow::selectionEdited);
    QTest::mouseClick(picker.optionButton(2), Qt::LeftButton);
    QTest::mouseClick(picker.optionButton(2), Qt::LeftButton);
    ASSERT_EQ(edits.count(), 2);
    EXPECT_EQ(edits.at(1).at(0).toInt(), 3);
    EXPECT_EQ(picker.selection().toInt(), 3);
    QAccessibleInterface* chip = designAccessible(*picker.optionButton(2));
    EXPECT_EQ(chip->role(), QAccessible::RadioButton);
    EXPECT_EQ(chip->text(QAccessible::Name), QStringLiteral("Fast"));
    EXPECT_TRUE(chip->state().checked);
    designAccessible(*picker.optionButton(0))->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(picker.selection().toInt(), 1);
    EXPECT_FALSE(chip->state().checked);
}

struct PickerSelectionCase {
    const char* name;
    Options options;
    QVariant selection;
    std::vector<bool> chosen;
    const char* menuName;
};

class PickerSelectionTest : public testing::TestWithParam<PickerSelectionCase> {};

TEST_P(PickerSelectionTest, EqualityDecidesWhatShowsChosen)
{
    IconPicker icons(GetParam().options, GetParam().selection);
    for (size_t index = 0; index < GetParam().chosen.size(); ++index) {
        EXPECT_EQ(designAccessible(*icons.optionButton(qsizetype(index)))->state().checked, GetParam().chosen[index])
            << index;
    }
    DarkMenu menu(GetParam().options, GetParam().selection);
    EXPECT_EQ(designAccessible(menu)->text(QAccessible::Value), QString::fromLatin1(GetParam().menuName));
    QMenu built;
    menu.fillMenu(built);
    ASSERT_EQ(built.actions().size(), GetParam().options.size());
    for (size_t index = 0; index < GetParam().chosen.size(); ++index) {
        EXPECT_EQ(built.actions().at(qsizetype(index))->isChecked(), GetParam().chosen[index]) << index;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PickerSelectionTest,
    testing::Values(
        PickerSelectionCase{
            "oneMatch", {{1, QStringLiteral("square")}, {2, QStringLiteral("circle")}}, 2, {false, true}, "circle"},
        PickerSelectionCase{
            "noMatch", {{1, QStringLiteral("square")}, {2, QStringLiteral("circle")}}, 7, {false, false}, ""},
        PickerSelectionCase{"equalValuesAllChosenFirstNamed",
                            {{1, QStringLiteral("square")}, {2, QStringLiteral("circle")}, {2, QStringLiteral("eye")}},
                            2,
                            {false, true, true},
                            "circle"},
        PickerSelectionCase{"empty", {}, 1, {}, ""}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(IconPicker, FourOptionsMakeA114By28Row)
{
    const IconPicker picker({{1, QStringLiteral("square")},
                             {2, QStringLiteral("circle")},
                             {3, QStringLiteral("eye")},
                             {4, QStringLiteral("keyboard")}},
                            1);
    EXPECT_EQ(picker.size(), QSize(114, 28));
    EXPECT_EQ(picker.optionButton(0)->size(), QSize(26, 24));
    EXPECT_TRUE(picker.optionButton(0)->toolTip().isEmpty());
}

TEST(DarkMenu, PickingAnItemWritesItsValueAndDismissingChangesNothing)
{
    DarkMenu menu(pickerOptions(), 1);
    menu.show();
    QSignalSpy edits(&menu, &DarkMenu::selectionEdited);
    // The click returns with the menu up.
    QTest::mouseClick(&menu, Qt::LeftButton);
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    popup->setActiveAction(popup->actions().at(2));
    QTest::keyClick(popup, Qt::Key_Return);
    ASSERT_EQ(edits.count(), 1);
    EXPECT_EQ(menu.selection().toInt(), 3);

    QTest::mouseClick(&menu, Qt::LeftButton);
    popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    popup->close();
    EXPECT_EQ(edits.count(), 1);
    EXPECT_EQ(menu.selection().toInt(), 3);
    EXPECT_EQ(menu.height(), 26);
}

} // namespace
} // namespace vorlen
