/*
 * Checks that a rectangle record keeps its four numbers exactly, both when converted to and from
 * QRectF and when written to and read from JSON.
 */
#include "Base/CGRectCodable.h"

#include <gtest/gtest.h>

namespace vorlen {
namespace {

TEST(CGRectCodable, KeepsNegativeSizesThroughQRectF)
{
    // A width of -10 must stay as it is: normalizing the rectangle would move x to -5 and make the
    // width 10.
    const QRectF rect(5, -2.5, -10, 0.25);
    const CGRectCodable record(rect);
    EXPECT_EQ(record, CGRectCodable(5, -2.5, -10, 0.25));
    EXPECT_EQ(record.rect().x(), 5);
    EXPECT_EQ(record.rect().y(), -2.5);
    EXPECT_EQ(record.rect().width(), -10);
    EXPECT_EQ(record.rect().height(), 0.25);
}

TEST(CGRectCodable, WritesAllFourKeysAndReadsThemBack)
{
    const CGRectCodable record(0.1, 20, -10, 1080);
    const JSONValue json = encodeDocument(record).value();
    // Keys come out in sorted order, not in the order x, y, width, height of the constructor.
    EXPECT_EQ(json.compact(), QByteArray(R"({"height":1080,"width":-10,"x":0.1,"y":20})"));
    EXPECT_EQ(decodeDocument<CGRectCodable>(json).value(), record);
}

TEST(CGRectCodable, RequiresEveryKeyAndIgnoresUnknownOnes)
{
    const Result<CGRectCodable> missing =
        decodeDocument<CGRectCodable>(JSONValue::object({{"x", 1}, {"y", 2}, {"width", 3}}));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message, QStringLiteral("Key \"height\" not found at the top level."));

    const JSONValue extra = JSONValue::object({{"x", 1}, {"y", 2}, {"width", 3}, {"height", 4}, {"depth", 5}});
    const CGRectCodable record = decodeDocument<CGRectCodable>(extra).value();
    EXPECT_EQ(record, CGRectCodable(1, 2, 3, 4));
    // The unknown key is dropped on reading, so writing the record again does not bring it back.
    EXPECT_EQ(record.toJSON()["depth"], nullptr);
}

} // namespace
} // namespace vorlen
