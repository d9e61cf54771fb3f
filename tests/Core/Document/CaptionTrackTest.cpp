/*
 * Pins how captions are written to and read from JSON, and that a change to one list of caption
 * lines stays invisible to its copies. Decoding rows start from the default track's own JSON and
 * replace or drop one key, so a refusal points at that key. The list tests make the same change to
 * a CaptionSegmentList and to a plain vector, compare the two, then look at copies taken earlier.
 * Lines carry an id that counts in equality, so both sides must work on the same threeLines()
 * objects.
 */
#include "Core/Document/CaptionTrack.h"

#include "Core/JSONEdits.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vorlen {
namespace {

TEST(CaptionTrackTest, DefaultTrackEncoding)
{
    // Compared as text, so key order counts as well: keys come out alphabetically, and the font
    // size is written as 44 without a fraction.
    EXPECT_EQ(CaptionTrack().toJSON().compact(),
              QByteArray(R"({"fontSize":44,"highlightHex":"#2FBF71","language":"en-US","maxWordsPerLine":6,)"
                         R"("position":"Bottom","segments":[],"show":true,"style":"Boxed","textHex":"#FFFFFF"})"));
}

struct TrackCase {
    const char* name;
    JSONValue json;
    bool decodes;
};

class CaptionTrackDecodingTest : public testing::TestWithParam<TrackCase> {};

TEST_P(CaptionTrackDecodingTest, Decodes)
{
    EXPECT_EQ(decodeDocument<CaptionTrack>(GetParam().json).has_value(), GetParam().decodes);
}

// Raw values must match exactly: the enumerator highlightPill is stored as "Highlight", so neither
// "highlight" nor "highlightPill" can be read. Types are not converted either: 2.5 is no word
// count and 1 is no value for show. A missing key fails and does not fall back to its default.
INSTANTIATE_TEST_SUITE_P(
    Keys, CaptionTrackDecodingTest,
    testing::Values(TrackCase{"default", CaptionTrack().toJSON(), true},
                    TrackCase{"styleHighlight", with(CaptionTrack().toJSON(), "style", "Highlight"), true},
                    TrackCase{"styleLowerCase", with(CaptionTrack().toJSON(), "style", "highlight"), false},
                    TrackCase{"styleCaseName", with(CaptionTrack().toJSON(), "style", "highlightPill"), false},
                    TrackCase{"styleBoxedLower", with(CaptionTrack().toJSON(), "style", "boxed"), false},
                    TrackCase{"positionLower", with(CaptionTrack().toJSON(), "position", "bottom"), false},
                    TrackCase{"positionTop", with(CaptionTrack().toJSON(), "position", "Top"), true},
                    TrackCase{"noMaxWords", without(CaptionTrack().toJSON(), "maxWordsPerLine"), false},
                    TrackCase{"fractionalMaxWords", with(CaptionTrack().toJSON(), "maxWordsPerLine", 2.5), false},
                    TrackCase{"noSegments", without(CaptionTrack().toJSON(), "segments"), false},
                    TrackCase{"showAsNumber", with(CaptionTrack().toJSON(), "show", 1), false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(CaptionTrackTest, StyleFromRawValue)
{
    const Result<CaptionTrack> track =
        decodeDocument<CaptionTrack>(with(CaptionTrack().toJSON(), "style", "Highlight"));
    ASSERT_TRUE(track.has_value());
    EXPECT_EQ(track.value().style, CaptionStyle::highlightPill);
}

TEST(CaptionTrackTest, RoundTripsSegmentsUnsortedAndWithEmptyWords)
{
    CaptionTrack track;
    // The later line goes in first and has no words: neither writing nor reading may sort the
    // lines.
    track.segments.emplace_back(5, 6, QStringLiteral("later line"), std::vector<CaptionWord>{});
    // The second word runs to 9, past the line's own end at 2.5, and must come back unclamped.
    track.segments.emplace_back(
        1, 2.5, QStringLiteral("hello there"),
        std::vector<CaptionWord>{{1, 1.5, QStringLiteral("hello")}, {1.6, 9, QStringLiteral("there")}});
    track.language = QStringLiteral("de-DE");
    track.show = false;
    track.position = VerticalPosition::top;
    track.fontSize = 30.5;
    track.style = CaptionStyle::karaoke;
    track.maxWordsPerLine = 1;
    const JSONValue json = track.toJSON();
    // Index 0 is still the line from 5 to 6, so this shows that order is kept on writing and that
    // empty words are stored as [] and not left out.
    EXPECT_EQ(*(*json["segments"]->arrayValue())[0]["words"], JSONValue::array());
    const Result<CaptionTrack> decoded = decodeDocument<CaptionTrack>(json);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded.value(), track);
}

TEST(CaptionTrackTest, WordKeys)
{
    const JSONValue word = CaptionWord{1, 2, QStringLiteral("hi")}.toJSON();
    // An id in the JSON has no effect on the word that is read, while a missing end is an error.
    EXPECT_EQ(decodeDocument<CaptionWord>(with(word, "id", "6F9619FF-8B86-D011-B42D-00C04FC964FF")).value(),
              (CaptionWord{1, 2, QStringLiteral("hi")}));
    EXPECT_FALSE(decodeDocument<CaptionWord>(without(word, "end")).has_value());
}

// Construction gives a line a fresh id, so equal times and text are not enough for equality.
// Copying keeps the id, and c equals a once it takes over a's id.
TEST(CaptionTrackTest, SegmentsWithDifferentIdsDiffer)
{
    const CaptionSegment a(1, 2, QStringLiteral("x"), {});
    const CaptionSegment b(1, 2, QStringLiteral("x"), {});
    EXPECT_NE(a, b);
    CaptionSegment c = b;
    c.id = a.id;
    EXPECT_EQ(a, c);
}

// The two enums spell their stored values differently, lower case for horizontal and capitalised
// for vertical. Another spelling gives nullopt, not a near match.
TEST(TextPlacementTest, RawValuesAreExact)
{
    EXPECT_EQ(fromRawValue<HorizontalAlign>(QStringLiteral("center")), HorizontalAlign::center);
    EXPECT_EQ(fromRawValue<HorizontalAlign>(QStringLiteral("Center")), std::nullopt);
    EXPECT_EQ(fromRawValue<VerticalPosition>(QStringLiteral("Top")), VerticalPosition::top);
    EXPECT_EQ(fromRawValue<VerticalPosition>(QStringLiteral("top")), std::nullopt);
    EXPECT_EQ(rawValue(HorizontalAlign::trailing), QStringLiteral("trailing"));
    EXPECT_EQ(rawValue(VerticalPosition::bottom), QStringLiteral("Bottom"));
}

// Copies share their lines; every change must leave each earlier copy (an undo step, the preview's document) as it
// was, and give the changed list what the same change gives a vector.
struct ListChange {
    const char* name;
    std::function<void(CaptionSegmentList&)> onList;
    // Has to make the same change as onList, with the same ids, because its result is what the
    // list is measured against.
    std::function<void(std::vector<CaptionSegment>&)> onVector;
};

class CaptionSegmentListChangeTest : public testing::TestWithParam<ListChange> {};

// The same ids at every call, so a line added to the list and to the vector compare equal.
const std::vector<CaptionSegment>& threeLines()
{
    static const std::vector<CaptionSegment> lines{
        CaptionSegment(0, 1, QStringLiteral("one"), {{0, 1, QStringLiteral("one")}}),
        CaptionSegment(1, 2, QStringLiteral("two"), {{1, 2, QStringLiteral("two")}}),
        CaptionSegment(2, 3, QStringLiteral("three"), {})};
    return lines;
}

// Takes the line by value, so the caller's line is untouched and the copy keeps its id. The line
// needs at least one word, since at(0) throws on an empty vector.
CaptionSegment retimed(CaptionSegment line)
{
    line.text = QStringLiteral("changed");
    line.words.at(0).end = 0.5;
    return line;
}

TEST_P(CaptionSegmentListChangeTest, LeavesEveryEarlierCopyAsItWas)
{
    const std::vector<CaptionSegment> lines = threeLines();
    std::vector<CaptionSegment> expected = lines;
    GetParam().onVector(expected);

    CaptionSegmentList list(lines);
    const CaptionSegmentList copy = list;
    // A reference into the copy's own line, taken before the change. Reading it afterwards shows
    // whether the change wrote over a line that the copy still uses.
    const CaptionSegment& held = copy[0];
    GetParam().onList(list);
    EXPECT_EQ(list.toVector(), expected);
    // Equality must agree with the vectors in both directions: removeNothing leaves list and copy
    // equal, the other rows make them differ.
    EXPECT_EQ(list == copy, expected == lines);
    EXPECT_EQ(copy.toVector(), lines);
    EXPECT_EQ(held, lines[0]);
    EXPECT_EQ(list.toJSON(), Coder<std::vector<CaptionSegment>>::encode(expected));

    // A list held by nobody else changes in place; a copy taken before must still not see it.
    CaptionSegmentList sole(lines);
    sole.push_back(CaptionSegment(5, 6, QStringLiteral("added"), {}));
    const CaptionSegmentList taken = sole;
    GetParam().onList(sole);
    // By now the list has already been changed once since taken was made, so this run may work in
    // place; taken must still hold its four lines.
    GetParam().onList(sole);
    EXPECT_EQ(taken.size(), 4U);
    EXPECT_EQ(taken[0], lines[0]);
    EXPECT_EQ(taken.back().text, QStringLiteral("added"));
}

// A row must stay valid when run twice in a row on four lines, as the test does: replace finds its
// first line still there with a word in it, and clear meets an empty list. In removeIf, the limit
// of 1.5 drops the lines starting at 0 and 1 and keeps the one at 2.
INSTANTIATE_TEST_SUITE_P(
    Changes, CaptionSegmentListChangeTest,
    testing::Values(
        ListChange{"replace", [](CaptionSegmentList& list) { list.replace(0, retimed(list[0])); },
                   [](std::vector<CaptionSegment>& list) { list[0] = retimed(list[0]); }},
        ListChange{"insert", [](CaptionSegmentList& list) { list.insert(1, threeLines()[2]); },
                   [](std::vector<CaptionSegment>& list) { list.insert(list.begin() + 1, threeLines()[2]); }},
        ListChange{"erase", [](CaptionSegmentList& list) { list.erase(0); },
                   [](std::vector<CaptionSegment>& list) { list.erase(list.begin()); }},
        ListChange{"pushBack", [](CaptionSegmentList& list) { list.push_back(threeLines()[0]); },
                   [](std::vector<CaptionSegment>& list) { list.push_back(threeLines()[0]); }},
        ListChange{"removeIf",
                   [](CaptionSegmentList& list) {
                       list.removeIf([](const CaptionSegment& line) { return line.start < 1.5; });
                   },
                   [](std::vector<CaptionSegment>& list) {
                       std::erase_if(list, [](const CaptionSegment& line) { return line.start < 1.5; });
                   }},
        ListChange{"removeNothing",
                   [](CaptionSegmentList& list) { list.removeIf([](const CaptionSegment&) { return false; }); },
                   [](std::vector<CaptionSegment>&) {}},
        ListChange{"clear", [](CaptionSegmentList& list) { list.clear(); },
                   [](std::vector<CaptionSegment>& list) { list.clear(); }},
        ListChange{"assign", [](CaptionSegmentList& list) { list = std::vector<CaptionSegment>{threeLines()[1]}; },
                   [](std::vector<CaptionSegment>& list) { list = {threeLines()[1]}; }}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace vorlen
