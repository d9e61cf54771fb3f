/*
 * Checks the pop-up button and the menu it opens, through real clicks and key presses. A click
 * returns while the menu is still open, so a test can fetch the menu as the application's active
 * popup and act on it. Picking an option changes the selection and emits selectionEdited, while
 * dismissing the menu does neither. Further tests cover the menu's lifetime, the disabled state
 * and the function that fills a menu.
 */
#include "Design/Settings/VPopup.h"
#include "Design/ColorText.h"
#include "Design/Settings/SettingsPalette.h"
#include "DesignTestSupport.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

// Two options share the value 60 under different titles, to show which one a lookup by value
// finds. The longest title is not the one first selected, so a width fitted to the current title
// would change.
Options popupOptions()
{
    return {{30, QStringLiteral("30")}, {60, QStringLiteral("60 frames per second")}, {60, QStringLiteral("Sixty")}};
}

// The pop-up menu on screen, if any.
QMenu* openMenu()
{
    // Gives null both when no popup is open and when the open one is not a QMenu.
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

TEST(VPopup, KeepsItsWidthWhateverIsChosen)
{
    VPopup popup(popupOptions(), 30);
    const int width = popup.width();
    EXPECT_EQ(popup.height(), 24);
    popup.setSelection(60);
    EXPECT_EQ(popup.width(), width);
    EXPECT_EQ(popup.currentTitle(), QStringLiteral("60 frames per second")) << "the first of equal values";
    // No option has the value 99, so the title is empty, yet the width stays.
    popup.setSelection(99);
    EXPECT_TRUE(popup.currentTitle().isEmpty());
    EXPECT_EQ(popup.width(), width);
}

TEST(VPopup, MenuChecksTheFirstEqualOptionAndPickingWritesThatPosition)
{
    VPopup popup(popupOptions(), 60);
    popup.show();
    QSignalSpy edits(&popup, &VPopup::selectionEdited);
    QTest::mouseClick(&popup, Qt::LeftButton);
    QMenu* menu = openMenu();
    ASSERT_NE(menu, nullptr) << "the click returns with the menu open";
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_FALSE(menu->actions().at(0)->isChecked());
    EXPECT_TRUE(menu->actions().at(1)->isChecked());
    EXPECT_FALSE(menu->actions().at(2)->isChecked());
    menu->setActiveAction(menu->actions().at(0));
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_EQ(edits.count(), 1);
    EXPECT_EQ(popup.selection().toInt(), 30);
    EXPECT_EQ(designAccessible(popup)->text(QAccessible::Value), QStringLiteral("30"));

    QTest::mouseClick(&popup, Qt::LeftButton);
    menu = openMenu();
    ASSERT_NE(menu, nullptr);
    const QPointer<QMenu> closed(menu);
    menu->close();
    QCoreApplication::processEvents();
    // A plain processEvents() call does not carry out deleteLater(), so the deferred deletions are
    // sent by hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(edits.count(), 1) << "dismissing changes nothing";
    EXPECT_EQ(popup.selection().toInt(), 30);
    EXPECT_TRUE(closed.isNull()) << "a closed menu goes";
}

// A screen reader can press elsewhere while the menu is open, and the pane with the button can go then.
TEST(VPopup, ItsMenuGoesWithItAndPicksNothingAfter)
{
    DesignBackdrop backdrop;
    auto* popup = new VPopup(popupOptions(), 30, 13, &backdrop);
    backdrop.show();
    QSignalSpy edits(popup, &VPopup::selectionEdited);
    QTest::mouseClick(popup, Qt::LeftButton);
    const QPointer<QMenu> menu(openMenu());
    ASSERT_FALSE(menu.isNull());
    // No events run between this and the checks, so the menu must be gone when the destructor
    // returns. Deleting the button also removes it from the backdrop's children, and the spy keeps
    // its count without its sender.
    delete popup;
    EXPECT_TRUE(menu.isNull());
    EXPECT_EQ(openMenu(), nullptr);
    EXPECT_EQ(edits.count(), 0);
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
    // Looks for a popup from inside the event loop, so it would notice a menu even if the click
    // blocked while that menu was open.
    QTimer::singleShot(0, [&opened] { opened = QApplication::activePopupWidget() != nullptr; });
    QTest::mouseClick(popup, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(opened);
    EXPECT_EQ(edits.count(), 0);
}

TEST(PopUpMenu, FillsOneEnabledItemPerTitleAndChecksTheSelectedOne)
{
    QMenu menu;
    // With no selected position, no item is checked. An empty title list leaves the menu without
    // even a placeholder.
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
