#include "Core/Document/CaptionTrack.h"

#include "Core/JSONEdits.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vorlen {
namespace {

TEST(CaptionTrackTest, DefaultTrackEncoding)
{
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
    track.segments.emplace_back(5, 6, QStringLiteral("later line"), std::vector<CaptionWord>{});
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
    EXPECT_EQ(*(*json["segments"]->arrayValue())[0]["words"], JSONValue::array());
    const Result<CaptionTrack> decoded = decodeDocument<CaptionTrack>(json);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded.value(), track);
}

TEST(CaptionTrackTest, WordKeys)
{
    const JSONValue word = CaptionWord{1, 2, QStringLiteral("hi")}.toJSON();
    EXPECT_EQ(decodeDocument<CaptionWord>(with(word, "id", "6F9619FF-8B86-D011-B42D-00C04FC964FF")).value(),
              (CaptionWord{1, 2, QStringLiteral("hi")}));
    EXPECT_FALSE(decodeDocument<CaptionWord>(without(word, "end")).has_value());
}

TEST(CaptionTrackTest, SegmentsWithDifferentIdsDiffer)
{
    const CaptionSegment a(1, 2, QStringLiteral("x"), {});
    const CaptionSegment b(1, 2, QStringLiteral("x"), {});
    EXPECT_NE(a, b);
    CaptionSegment c = b;
    c.id = a.id;
    EXPECT_EQ(a, c);
}

TEST(TextPlacementTest, RawValuesAreExact)
{
    EXPECT_EQ(fromRawValue<HorizontalAlign>(QStringLiteral("center")), HorizontalAlign::center);
    EXPECT_EQ(fromRawValue<HorizontalAlign>(QStringLiteral("Center")), std::nullopt);
    EXPECT_EQ(fromRawValue<VerticalPosition>(QStringLiteral("Top")), VerticalPosition::top);
    EXPECT_EQ(fromRawValue<VerticalPosition>(QStringLiteral("top")), std::nullopt);
    EXPECT_EQ(rawValue(HorizontalAlign::trailing), QStringLiteral("trailing"));
    EXPECT_EQ(rawValue(VerticalPosition::bottom), QStringLiteral("Bottom"));
}

} // namespace
} // namespace vorlen
