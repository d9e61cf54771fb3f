/*
 * Checks how loosely written words become enum values and colours, and that the names printed for
 * layouts and grid positions can be read back. The grid, scene and aspect tables share one row
 * template and one name builder; each row sends a word through a lookup and compares the optional
 * result, where nullopt means the word is refused. Colours work differently: hex returns either
 * the canonical form or an error that quotes the input, and its table covers both outcomes.
 */
#include "Agent/Framework/AgentEnums.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlen {
namespace {

// One row of a lookup table. An expected nullopt means the word must be refused, which differs
// from an enum value that itself stands for "none".
template <class E> struct WordCase {
    const char* word;
    std::optional<E> expected;
};

// GoogleTest accepts only letters, digits and underscores in these names and needs them to be
// unique. The index ensures both: "Top Left" becomes Top_Left_0, and the empty word becomes _8
// instead of an empty name.
template <class E> std::string rowName(const testing::TestParamInfo<WordCase<E>>& info)
{
    std::string name;
    for (const char c : std::string(info.param.word)) {
        // std::isalnum is undefined for negative values other than EOF, and plain char may be
        // signed, hence the cast.
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name + "_" + std::to_string(info.index);
}

using EnumGridCase = WordCase<GridPosition>;
class GridWordTest : public testing::TestWithParam<EnumGridCase> {};
TEST_P(GridWordTest, ReadsTheWord)
{
    EXPECT_EQ(AgentEnums::grid(QString::fromUtf8(GetParam().word)), GetParam().expected);
}
// Case, spaces, hyphens and underscores make no difference. Aliases match the whole word: "Centre"
// alone is the centre, but "top-centre" is not put together from its parts and is refused.
INSTANTIATE_TEST_SUITE_P(
    Rows, GridWordTest,
    testing::Values(EnumGridCase{"Top Left", GridPosition::topLeft}, EnumGridCase{"top_left", GridPosition::topLeft},
                    EnumGridCase{"TOP-LEFT", GridPosition::topLeft}, EnumGridCase{"topleft", GridPosition::topLeft},
                    EnumGridCase{"middle", GridPosition::center}, EnumGridCase{"Centre", GridPosition::center},
                    EnumGridCase{"bottom right", GridPosition::bottomRight}, EnumGridCase{"top-centre", std::nullopt},
                    EnumGridCase{"", std::nullopt}),
    rowName<GridPosition>);

using SceneCase = WordCase<CameraScene::Layout>;
class SceneWordTest : public testing::TestWithParam<SceneCase> {};
TEST_P(SceneWordTest, ReadsTheWord)
{
    EXPECT_EQ(AgentEnums::scene(QString::fromUtf8(GetParam().word)), GetParam().expected);
}
// The short and the long form give the same layout. "split" shows that a plausible word outside
// the vocabulary is refused, not mapped to the nearest layout.
INSTANTIATE_TEST_SUITE_P(Rows, SceneWordTest,
                         testing::Values(SceneCase{"Picture-in-Picture", CameraScene::Layout::pictureInPicture},
                                         SceneCase{"PiP", CameraScene::Layout::pictureInPicture},
                                         SceneCase{"camera only", CameraScene::Layout::cameraOnly},
                                         SceneCase{"Side_By_Side", CameraScene::Layout::sideBySide},
                                         SceneCase{"Screen only", CameraScene::Layout::screenOnly},
                                         SceneCase{"split", std::nullopt}),
                         rowName<CameraScene::Layout>);

using AspectCase = WordCase<AspectPreset>;
class AspectWordTest : public testing::TestWithParam<AspectCase> {};
TEST_P(AspectWordTest, ReadsTheWord)
{
    EXPECT_EQ(AgentEnums::aspect(QString::fromUtf8(GetParam().word)), GetParam().expected);
}
// Presets can be named by ratio or by word. A ratio needs its colon: "4:3" is read, "16x9" is not,
// and a name combined with a ratio is refused as well.
INSTANTIATE_TEST_SUITE_P(Rows, AspectWordTest,
                         testing::Values(AspectCase{"9 : 16", AspectPreset::reels},       // raw value, spaces removed
                                         AspectCase{"Portrait-916", AspectPreset::reels}, // alias after normalising
                                         AspectCase{"portrait 9:16", std::nullopt},       // the colon stays
                                         AspectCase{"16x9", std::nullopt}, AspectCase{"AUTO", AspectPreset::automatic},
                                         AspectCase{"Custom", AspectPreset::custom},
                                         AspectCase{"square", AspectPreset::square},
                                         AspectCase{"Ultra-Wide", AspectPreset::ultrawide},
                                         AspectCase{"portrait", AspectPreset::portrait},
                                         AspectCase{"4:3", AspectPreset::slides}),
                         rowName<AspectPreset>);

TEST(AgentEnumsTest, ReadsShadowCaptionAndQualityWords)
{
    // Synonyms count as well as the enum's own names: "Heavy" gives strong.
    EXPECT_EQ(AgentEnums::shadow(QStringLiteral("Heavy")), ShadowLevel::strong);
    EXPECT_EQ(AgentEnums::shadow(QStringLiteral("off")), ShadowLevel::none); // a value, not a failed lookup
    EXPECT_EQ(AgentEnums::shadow(QStringLiteral("huge")), std::nullopt);
    EXPECT_EQ(AgentEnums::captionStyle(QStringLiteral("pill")), CaptionStyle::highlightPill);
    EXPECT_EQ(AgentEnums::captionStyle(QStringLiteral("Highlight Pill")), CaptionStyle::highlightPill);
    // For captions "none" selects the plain style; it does not mean that the lookup found nothing.
    EXPECT_EQ(AgentEnums::captionStyle(QStringLiteral("none")), CaptionStyle::plain);
    EXPECT_EQ(AgentEnums::captionStyle(QStringLiteral("Box")), CaptionStyle::boxed);
    EXPECT_EQ(AgentEnums::quality(QStringLiteral("BEST")), RenderQuality::best);
    EXPECT_EQ(AgentEnums::quality(QStringLiteral("ultra")), std::nullopt);
}

TEST(AgentEnumsTest, PrintedNamesReadBack)
{
    // The layouts are listed by hand, so a new one is covered only after it is added here.
    for (const auto layout : {CameraScene::Layout::pictureInPicture, CameraScene::Layout::cameraOnly,
                              CameraScene::Layout::screenOnly, CameraScene::Layout::sideBySide}) {
        EXPECT_EQ(AgentEnums::scene(AgentEnums::sceneName(layout)), layout);
    }
    // Printed scene names use underscores where grid names use hyphens. Both read back because the
    // lookups ignore separators, but the exact spelling is fixed here as well.
    EXPECT_EQ(AgentEnums::sceneName(CameraScene::Layout::pictureInPicture), QStringLiteral("pip"));
    EXPECT_EQ(AgentEnums::sceneName(CameraScene::Layout::sideBySide), QStringLiteral("side_by_side"));
    // Relies on the grid positions having the values 0 to 8; the bound and the cast must follow a
    // change to the enum.
    for (int raw = 0; raw < 9; ++raw) {
        const auto position = static_cast<GridPosition>(raw);
        EXPECT_EQ(AgentEnums::grid(AgentEnums::gridName(position)), position);
    }
    EXPECT_EQ(AgentEnums::gridName(GridPosition::bottomLeft), QStringLiteral("bottom-left"));
}

struct HexCase {
    const char* name;
    const char* value;
    const char* expected; // the canonical colour, or the error text
};

class HexColorArgumentTest : public testing::TestWithParam<HexCase> {};

TEST_P(HexColorArgumentTest, CanonicalisesOrRefuses)
{
    const AgentResult<QString> colour = AgentEnums::hex(QString::fromUtf8(GetParam().value), QStringLiteral("color"));
    // The row does not say which outcome it expects; the text decides. A bad value accepted by
    // mistake would give a colour that cannot equal the error sentence, so it still fails.
    if (colour) {
        EXPECT_EQ(colour.value(), QString::fromUtf8(GetParam().expected));
    } else {
        // Compares the whole error, so the kind counts as well as the text.
        EXPECT_EQ(colour.error(), AgentError::invalidArgument(QString::fromUtf8(GetParam().expected)));
    }
}

// "#abc" doubles each digit to #AABBCC, and a missing # is added. Three, six and eight digits
// pass; four and five do not. Spaces and tabs around the value are trimmed, a line break is not.
// The error quotes the input as it came, outer spaces included, and the "%1%2" row makes sure
// QString placeholders in the input are not filled in.
INSTANTIATE_TEST_SUITE_P(
    Rows, HexColorArgumentTest,
    testing::Values(
        HexCase{"shorthand", "#abc", "#AABBCC"}, HexCase{"spacesAround", "  1c1c1e ", "#1C1C1E"},
        HexCase{"tabsAround", "\t#123456\t", "#123456"}, HexCase{"withAlpha", "#000000aa", "#000000AA"},
        HexCase{"twoHashes", "##123456", "'color' must be a hex color like #1C1C1E or #000000AA (got \"##123456\")"},
        HexCase{"fiveDigits", "#12345", "'color' must be a hex color like #1C1C1E or #000000AA (got \"#12345\")"},
        HexCase{"fourDigits", "#abcd", "'color' must be a hex color like #1C1C1E or #000000AA (got \"#abcd\")"},
        HexCase{"notHex", " #GGGGGG  ", "'color' must be a hex color like #1C1C1E or #000000AA (got \" #GGGGGG  \")"},
        HexCase{"lineBreakNotTrimmed", "#123456\n",
                "'color' must be a hex color like #1C1C1E or #000000AA (got \"#123456\n\")"},
        HexCase{"percentSignsStayLiteral", "%1%2",
                "'color' must be a hex color like #1C1C1E or #000000AA (got \"%1%2\")"}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace vorlen
