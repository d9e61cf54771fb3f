/*
 * Checks the JSON form, equality and defaults of a zoom segment and of its focus, which is either
 * "follow the cursor" or a fixed point. Focus values are encoded with Coder and read back with
 * decodeDocument, and a table of JSON texts covers the forms the decoder accepts and refuses.
 * Whole segments go through toJSON and back, then once more with one key removed at a time.
 * Durations and focus points outside the usual range are expected to pass through unchanged.
 */
#include "Core/Document/ZoomSegment.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vorlen {
namespace {

// A text that does not parse is recorded as a failure and yields a default JSONValue, so the test
// goes on. ASSERT_TRUE cannot be used here because it returns without a value.
JSONValue parsedZoom(const char* text)
{
    const Result<JSONValue> json = JSONValue::parse(QByteArray(text));
    EXPECT_TRUE(json.has_value()) << text;
    return json.has_value() ? json.value() : JSONValue();
}

TEST(ZoomSegmentTest, InitializerDefaults)
{
    // Both segments get the same arguments, so the differing ids below must come from construction
    // itself.
    const ZoomSegment a(1, 4, 2, FixedFocus{0.5, 0.25});
    const ZoomSegment b(1, 4, 2, FixedFocus{0.5, 0.25});
    EXPECT_EQ(a.easeIn, 0.6);
    EXPECT_EQ(a.easeOut, 0.6);
    EXPECT_FALSE(a.isAuto);
    EXPECT_NE(a.id, b.id);
}

TEST(ZoomSegmentTest, DurationIsNotClamped)
{
    EXPECT_EQ(ZoomSegment(2, 5, 1.5, FollowCursorFocus{}).duration(), 3);
    // The result is end minus start: 2 - 5 gives -3, so callers must expect a negative duration
    // when the ends are reversed.
    EXPECT_EQ(ZoomSegment(5, 2, 1.5, FollowCursorFocus{}).duration(), -3);
}

TEST(ZoomSegmentTest, FocusForms)
{
    EXPECT_EQ(Coder<ZoomFocus>::encode(FollowCursorFocus{}).compact(), QByteArray(R"({"followCursor":{}})"));
    EXPECT_EQ(Coder<ZoomFocus>::encode(FixedFocus{0.5, 0.25}).compact(), QByteArray(R"({"fixed":{"x":0.5,"y":0.25}})"));
    for (const ZoomFocus& focus :
         {ZoomFocus(FollowCursorFocus{}), ZoomFocus(FixedFocus{0.5, 0.25}), ZoomFocus(FixedFocus{-0.5, 1.75})}) {
        // The point (-0.5, 1.75) lies outside 0 to 1 and must still come back exactly, so neither
        // direction may clamp.
        const Result<ZoomFocus> decoded = decodeDocument<ZoomFocus>(Coder<ZoomFocus>::encode(focus));
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded.value(), focus);
    }
    EXPECT_NE(ZoomFocus(FixedFocus{0.5, 0.5}), ZoomFocus(FollowCursorFocus{}));
}

// An empty expected value means decoding must fail, with messagePart found in the error. A failing
// row that leaves messagePart out would accept any message.
struct FocusCase {
    const char* name;
    const char* json;
    std::optional<ZoomFocus> expected;
    const char* messagePart = "";
};

class ZoomFocusDecodingTest : public testing::TestWithParam<FocusCase> {};

TEST_P(ZoomFocusDecodingTest, Decodes)
{
    const FocusCase& row = GetParam();
    const Result<ZoomFocus> focus = decodeDocument<ZoomFocus>(parsedZoom(row.json));
    if (row.expected) {
        ASSERT_TRUE(focus.has_value()) << focus.error().message.toStdString();
        EXPECT_EQ(focus.value(), *row.expected);
    } else {
        ASSERT_FALSE(focus.has_value());
        EXPECT_TRUE(focus.error().message.contains(QLatin1String(row.messagePart)))
            << focus.error().message.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ZoomFocusDecodingTest,
    testing::Values(FocusCase{"follow", R"({"followCursor":{}})", ZoomFocus(FollowCursorFocus{})},
                    FocusCase{"followIgnoresInnerKeys", R"({"followCursor":{"x":3}})", ZoomFocus(FollowCursorFocus{})},
                    FocusCase{"fixedWithForeignKey", R"({"fixed":{"x":0.5,"y":0.25},"zoom":2})",
                              ZoomFocus(FixedFocus{0.5, 0.25})},
                    FocusCase{"integersAsNumbers", R"({"fixed":{"x":1,"y":0}})", ZoomFocus(FixedFocus{1, 0})},
                    FocusCase{"both", R"({"followCursor":{},"fixed":{"x":0.5,"y":0.25}})", std::nullopt,
                              "Invalid number of keys found, expected one."},
                    FocusCase{"neither", R"({})", std::nullopt, "Invalid number of keys found, expected one."},
                    FocusCase{"fixedWithoutY", R"({"fixed":{"x":0.5}})", std::nullopt, "\"y\""},
                    FocusCase{"fixedTextX", R"({"fixed":{"x":"0.5","y":0.5}})", std::nullopt, "fixed.x"},
                    FocusCase{"followNotObject", R"({"followCursor":1})", std::nullopt, "followCursor"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ZoomSegmentTest, RoundTripAndStrictKeys)
{
    ZoomSegment segment(1.25, 7.5, 2.25, FixedFocus{0.1, 0.9});
    // These values differ from the defaults of 0.6 and false, so a field lost on the way would
    // show up in the comparison.
    segment.easeIn = 0;
    segment.easeOut = -1;
    segment.isAuto = true;
    const JSONValue json = segment.toJSON();
    const Result<ZoomSegment> decoded = decodeDocument<ZoomSegment>(json);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded.value(), segment);

    // No key may be optional. Each round erases from its own copy, leaving the object being looped
    // over whole.
    for (const auto& [key, value] : *json.objectValue()) {
        JSONValue partial = json;
        partial.objectValue()->erase(key);
        EXPECT_FALSE(decodeDocument<ZoomSegment>(partial).has_value()) << key.toStdString();
    }
}

TEST(ZoomSegmentTest, EqualityCoversIsAuto)
{
    ZoomSegment a(0, 1, 1.5, FollowCursorFocus{});
    // A copy is used because a second construction would get another id; isAuto is then the one
    // thing changed.
    ZoomSegment b = a;
    EXPECT_EQ(a, b);
    b.isAuto = true;
    EXPECT_NE(a, b);
}

} // namespace
} // namespace vorlen
