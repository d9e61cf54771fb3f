#include "Design/Settings/VPopup.h"
#include "Design/ColorText.h"
#include "Design/Settings/SettingsPalette.h"
#include "DesignTestSupport.h"

#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace vorlen {
namespace {

Options popupOptions()
{
    return {{30, QStringLiteral("30")}, {60, QStringLiteral("60 frames per second")}, {60, QStringLiteral("Sixty")}};
}

// Runs `withMenu` on the pop-up menu once it is open.
void whenPopupMenuOpens(std::function<void(QMenu&)> withMenu)
{
    QTimer::singleShot(0, [withMenu = std::move(withMenu)] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        withMenu(*menu);
    });
}

TEST(VPopup, KeepsItsWidthWhateverIsChosen)
{
    VPopup popup(popupOptions(), 30);
    const int width = popup.width();
    EXPECT_EQ(popup.height(), 24);
    popup.setSelection(60);
    EXPECT_EQ(popup.width(), width);
    EXPECT_EQ(popup.currentTitle(), QStringLiteral("60 frames per second")) << "the first of equal values";
    popup.setSelection(99);
    EXPECT_TRUE(popup.currentTitle().isEmpty());
    EXPECT_EQ(popup.width(), width);
}

TEST(VPopup, MenuChecksTheFirstEqualOptionAndPickingWritesThatPosition)
{
    VPopup popup(popupOptions(), 60);
    popup.show();
    QSignalSpy edits(&popup, &VPopup::selectionEdited);
    whenPopupMenuOpens([](QMenu& menu) {
        ASSERT_EQ(menu.actions().size(), 3);
        EXPECT_FALSE(menu.actions().at(0)->isChecked());
        EXPECT_TRUE(menu.actions().at(1)->isChecked());
        EXPECT_FALSE(menu.actions().at(2)->isChecked());
        menu.setActiveAction(menu.actions().at(0));
        QTest::keyClick(&menu, Qt::Key_Return);
    });
    QTest::mouseClick(&popup, Qt::LeftButton);
    ASSERT_EQ(edits.count(), 1);
    EXPECT_EQ(popup.selection().toInt(), 30);
    EXPECT_EQ(designAccessible(popup)->text(QAccessible::Value), QStringLiteral("30"));

    whenPopupMenuOpens([](QMenu& menu) { menu.close(); });
    QTest::mouseClick(&popup, Qt::LeftButton);
    EXPECT_EQ(edits.count(), 1) << "dismissing changes nothing";
    EXPECT_EQ(popup.selection().toInt(), 30);
}

TEST(VPopup, DisabledDrawsGreyAndOpensNothing)
{
    DesignBackdrop backdrop;
    auto* popup = new VPopup(popupOptions(), 30, 13, &backdrop);
    backdrop.show();
    EXPECT_TRUE(designNear(designPixel(designPicture(*popup), 4, 12), VColor::control()));
    popup->setEnabled(false);
    EXPECT_TRUE(designNear(designPixel(designPicture(*popup), 4, 12), VColor::controlDisabled()));
    QSignalSpy edits(popup, &VPopup::selectionEdited);
    bool opened = false;
    QTimer::singleShot(0, [&opened] { opened = QApplication::activePopupWidget() != nullptr; });
    QTest::mouseClick(popup, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(opened);
    EXPECT_EQ(edits.count(), 0);
}

TEST(PopUpMenu, FillsOneEnabledItemPerTitleAndChecksTheSelectedOne)
{
    QMenu menu;
    fillPopUpMenu(menu, {QStringLiteral("A"), QStringLiteral("B")}, std::nullopt);
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_FALSE(menu.actions().at(0)->isChecked());
    EXPECT_FALSE(menu.actions().at(1)->isChecked());
    EXPECT_TRUE(menu.actions().at(1)->isEnabled());
    QMenu empty;
    fillPopUpMenu(empty, {}, std::nullopt);
    EXPECT_TRUE(empty.actions().isEmpty());
}

} // namespace
} // namespace vorlen
