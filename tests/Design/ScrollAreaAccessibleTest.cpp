#include "Design/AccessibleControl.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <memory>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

// A screen reader reads a scroll area's child count and then asks for each child by index; in between a scroll bar
// may hide (the window shrank or grew, its content changed), and the last index is then past the end.
TEST(ScrollAreaAccessibleTest, AChildAskedForPastTheEndIsNoChild)
{
    installDesignAccessibility();
    for (const bool plain : {false, true}) {
        SCOPED_TRACE(plain ? "QAbstractScrollArea" : "QScrollArea");
        std::unique_ptr<QAbstractScrollArea> area =
            plain ? std::make_unique<QAbstractScrollArea>() : std::make_unique<QScrollArea>();
        area->resize(200, 100);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        area->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(area.get()));
        ASSERT_TRUE(area->verticalScrollBar()->isVisible());

        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(area.get());
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), QAccessible::Client);
        ASSERT_EQ(accessible->childCount(), 2);
        ASSERT_NE(accessible->child(0), nullptr);
        EXPECT_EQ(accessible->child(0)->object(), area->viewport());
        ASSERT_NE(accessible->child(1), nullptr);
        EXPECT_EQ(accessible->child(1)->object(), area->verticalScrollBar()->parentWidget());
        EXPECT_EQ(accessible->indexOfChild(accessible->child(1)), 1);

        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !area->verticalScrollBar()->isVisible(); }));
        EXPECT_EQ(accessible->childCount(), 1);
        EXPECT_EQ(accessible->child(1), nullptr);
        EXPECT_EQ(accessible->child(-1), nullptr);
        EXPECT_EQ(accessible->indexOfChild(accessible->child(0)), 0);
    }
}

TEST(ScrollAreaAccessibleTest, ItemViewsKeepTheirOwnInterface)
{
    installDesignAccessibility();
    QListView list;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&list);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::List);
}

} // namespace
} // namespace vorlen
