/*
 * Pins how a tool reads its arguments from a JSON object. A getter gives an empty optional when
 * the value is absent, null or of another kind, and the require variants turn that into an
 * invalid-argument error naming the argument and the kind it should have. Every test reads the
 * same sample object, so changing one entry can affect several of them.
 */
#include "Agent/Framework/Args.h"

#include <gtest/gtest.h>

namespace vorlen {
namespace {

Args sampleArgs()
{
    // The list is built as a JSONValue first, so nested arrays and plain literals convert by
    // themselves; its object is then taken out to fill Args. The dereference holds because the
    // value was just made as an object.
    return Args{*JSONValue::object({
                                       {QStringLiteral("nothing"), nullptr},
                                       {QStringLiteral("three"), 3},
                                       {QStringLiteral("threeAndAHalf"), 3.5},
                                       {QStringLiteral("huge"), 1e15},
                                       {QStringLiteral("numberText"), "12.5"},
                                       {QStringLiteral("one"), 1},
                                       {QStringLiteral("yes"), true},
                                       {QStringLiteral("padded"), "  x \n"},
                                       {QStringLiteral("spaces"), "   "},
                                       {QStringLiteral("empty"), ""},
                                       {QStringLiteral("list"), JSONValue::array({1, "a"})},
                                       {QStringLiteral("map"), JSONValue::object({{QStringLiteral("k"), 2}})},
                                   })
                     .objectValue()};
}

TEST(ArgsTest, NullCountsAsAbsentEverywhere)
{
    const Args args = sampleArgs();
    const QString name = QStringLiteral("nothing");
    // The key does exist in the sample, so this shows that has() looks at the value and not only
    // at the key.
    EXPECT_FALSE(args.has(name));
    EXPECT_FALSE(args.doubleValue(name));
    EXPECT_FALSE(args.intValue(name));
    EXPECT_FALSE(args.boolValue(name));
    EXPECT_FALSE(args.string(name));
    EXPECT_FALSE(args.text(name));
    EXPECT_FALSE(args.array(name));
    EXPECT_FALSE(args.object(name));
    const AgentResult<double> required = args.requireDouble(name);
    ASSERT_FALSE(required);
    // description() puts "Invalid argument: " in front of the message text.
    EXPECT_EQ(required.error().description(), QStringLiteral("Invalid argument: 'nothing' (number) is required"));
    EXPECT_FALSE(args.has(QStringLiteral("missing")));
}

TEST(ArgsTest, NumbersAreNeverConverted)
{
    const Args args = sampleArgs();
    EXPECT_EQ(args.intValue(QStringLiteral("three")), 3);
    EXPECT_EQ(args.doubleValue(QStringLiteral("three")), 3.0);
    // A fraction is refused, not cut down to 3.
    EXPECT_FALSE(args.intValue(QStringLiteral("threeAndAHalf")));
    EXPECT_EQ(args.doubleValue(QStringLiteral("threeAndAHalf")), 3.5);
    EXPECT_FALSE(args.intValue(QStringLiteral("huge"))); // 1e15 is outside the integer range
    EXPECT_FALSE(args.doubleValue(QStringLiteral("numberText")));
    // Numbers and booleans stay apart in both directions: 1 is not true, and true is not 1.
    EXPECT_FALSE(args.boolValue(QStringLiteral("one")));
    EXPECT_FALSE(args.intValue(QStringLiteral("yes")));
    EXPECT_EQ(args.boolValue(QStringLiteral("yes")), true);
    // A value of the wrong kind fails a required read just as a missing one does.
    EXPECT_FALSE(args.requireDouble(QStringLiteral("numberText")));
    EXPECT_EQ(args.requireDouble(QStringLiteral("threeAndAHalf")).value(), 3.5);
}

TEST(ArgsTest, StringTrimsButTextKeepsWhatWasSent)
{
    const Args args = sampleArgs();
    EXPECT_EQ(args.string(QStringLiteral("padded")), QStringLiteral("x"));
    EXPECT_EQ(args.text(QStringLiteral("padded")), QStringLiteral("  x \n"));
    // Nothing is left after trimming, so the argument counts as absent, while text() still returns
    // the three blanks.
    EXPECT_FALSE(args.string(QStringLiteral("spaces")));
    EXPECT_EQ(args.text(QStringLiteral("spaces")), QStringLiteral("   "));
    EXPECT_EQ(args.text(QStringLiteral("empty")), QString());
    // Text that was sent empty is a value, which lets a caller tell it from an argument that was
    // not sent.
    EXPECT_TRUE(args.text(QStringLiteral("empty")).has_value());
    EXPECT_FALSE(args.string(QStringLiteral("three")));
}

TEST(ArgsTest, RequiredStringOfSpacesCountsAsMissing)
{
    const Args args = sampleArgs();
    const AgentResult<QString> spaces = args.requireString(QStringLiteral("spaces"));
    ASSERT_FALSE(spaces);
    EXPECT_EQ(spaces.error(), AgentError::invalidArgument(QStringLiteral("'spaces' (string) is required")));
    // "label" is not in the sample at all, and it gets the same wording as the blank string above.
    EXPECT_EQ(args.requireString(QStringLiteral("label")).error().description(),
              QStringLiteral("Invalid argument: 'label' (string) is required"));
    EXPECT_EQ(args.requireString(QStringLiteral("padded")).value(), QStringLiteral("x"));
}

TEST(ArgsTest, ArraysAndObjectsOnlyFromTheirKind)
{
    const Args args = sampleArgs();
    ASSERT_TRUE(args.array(QStringLiteral("list")));
    EXPECT_EQ(args.array(QStringLiteral("list"))->size(), 2u);
    // An object is not wrapped into a one-element array; the wrong kind simply reads as absent.
    EXPECT_FALSE(args.array(QStringLiteral("map")));
    ASSERT_TRUE(args.object(QStringLiteral("map")));
    EXPECT_EQ(args.object(QStringLiteral("map"))->count(QStringLiteral("k")), 1u);
    EXPECT_FALSE(args.object(QStringLiteral("list")));
}

} // namespace
} // namespace vorlen
