#include "Base/ItemByID.h"

#include <QString>
#include <QUuid>

#include <gtest/gtest.h>

#include <vector>

namespace vorlen {
namespace {

struct Item {
    QUuid id;
    QString name;
};

TEST(ItemByIDTest, FindsTheFirstItemWithTheIDOrNothing)
{
    const QUuid shared = QUuid::createUuid();
    std::vector<Item> items{
        {QUuid::createUuid(), QStringLiteral("a")}, {shared, QStringLiteral("b")}, {shared, QStringLiteral("c")}};
    const std::vector<Item>& constItems = items;
    const Item* found = itemByID(constItems, shared);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->name, QStringLiteral("b"));
    EXPECT_EQ(itemByID(constItems, QUuid::createUuid()), nullptr);
    const std::vector<Item> none;
    EXPECT_EQ(itemByID(none, shared), nullptr);

    // Through a container that may change, the item is changed in place.
    Item* editable = itemByID(items, shared);
    ASSERT_NE(editable, nullptr);
    editable->name = QStringLiteral("renamed");
    EXPECT_EQ(items[1].name, QStringLiteral("renamed"));
}

} // namespace
} // namespace vorlen
