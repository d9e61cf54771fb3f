#include "Design/ColorText.h"
#include "Design/Theme.h"

#include <QFontInfo>

#include <gtest/gtest.h>

#include <limits>

namespace vorlen {
namespace {

struct HexCase {
    const char* name;
    const char* text;
    RGBA expected;
};

class HexColourTest : public testing::TestWithParam<HexCase> {};

TEST_P(HexColourTest, ReadsComponents)
{
    const RGBA actual = rgbaFromHex(QString::fromUtf8(GetParam().text));
    EXPECT_DOUBLE_EQ(actual.red, GetParam().expected.red);
    EXPECT_DOUBLE_EQ(actual.green, GetParam().expected.green);
    EXPECT_DOUBLE_EQ(actual.blue, GetParam().expected.blue);
    EXPECT_DOUBLE_EQ(actual.alpha, GetParam().expected.alpha);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, HexColourTest,
    testing::Values(
        HexCase{"withHash", "#2F7BF6", {47 / 255.0, 123 / 255.0, 246 / 255.0, 1}},
        HexCase{"withoutHash", "2F7BF6", {47 / 255.0, 123 / 255.0, 246 / 255.0, 1}},
        HexCase{"lowerCaseWithSpaceAndLineBreak", "  #2f7bf6\n", {47 / 255.0, 123 / 255.0, 246 / 255.0, 1}},
        HexCase{"alphaLast", "#FF000080", {1, 0, 0, 128 / 255.0}}, HexCase{"shorthandIsWhite", "#FFF", {1, 1, 1, 1}},
        HexCase{"emptyIsWhite", "", {1, 1, 1, 1}}, HexCase{"fiveDigitsIsWhite", "#12345", {1, 1, 1, 1}},
        // six characters, no digit: the number is 0
        HexCase{"noDigitsIsBlack", "#GGGGGG", {0, 0, 0, 1}},
        // reading stops at G: 0x12 lands in blue
        HexCase{"stopsAtFirstNonDigit", "#12G456", {0, 0, 18 / 255.0, 1}},
        // one "#" is dropped, seven characters are left
        HexCase{"twoHashesIsWhite", "##2F7BF6", {1, 1, 1, 1}},
        HexCase{"hexPrefix", "0x12AB", {0, 18 / 255.0, 171 / 255.0, 1}},
        // six user-perceived characters, one of them two UTF-16 units
        HexCase{"countsCharactersNotUnits", "12345\xF0\x9F\x98\x80", {0x01 / 255.0, 0x23 / 255.0, 0x45 / 255.0, 1}}),
    [](const auto& row) { return std::string(row.param.name); });

struct PercentCase {
    const char* name;
    double fraction;
    const char* expected;
};

class PercentTextTest : public testing::TestWithParam<PercentCase> {};

TEST_P(PercentTextTest, RoundsHalvesAwayFromZero)
{
    EXPECT_EQ(percentText(GetParam().fraction), QString::fromLatin1(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PercentTextTest,
    testing::Values(PercentCase{"half", 0.5, "50%"}, PercentCase{"eighth", 0.125, "13%"},
                    PercentCase{"aboveOne", 1.5, "150%"}, PercentCase{"smallNegativeIsZero", -0.004, "0%"},
                    PercentCase{"negativeHalfAwayFromZero", -0.005, "-1%"},
                    PercentCase{"notANumber", std::numeric_limits<double>::quiet_NaN(), "0%"},
                    PercentCase{"infinityHeld", std::numeric_limits<double>::infinity(), "9000000000000000000%"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Theme, PaletteMatchesItsTexts)
{
    EXPECT_EQ(Theme::windowBG(), QColor(0x0C, 0x0C, 0x0E));
    EXPECT_EQ(Theme::accent(), QColor(0x2F, 0x7B, 0xF6));
    EXPECT_EQ(Theme::zoomClip(), QColor(0x6E, 0x4B, 0xD8));
    // the accent's hue at opacity 0.18, not a second text with an alpha byte
    EXPECT_EQ(Theme::accentSoft().rgb(), Theme::accent().rgb());
    EXPECT_NEAR(Theme::accentSoft().alphaF(), 0.18, 0.002);
    EXPECT_EQ(Theme::corner, 10);
    EXPECT_EQ(Theme::smallCorner, 6);
}

TEST(Theme, FontSizesCountPixels)
{
    const QFont font = Theme::font(12.5, QFont::DemiBold);
    EXPECT_NEAR(QFontInfo(font).pixelSize(), 12.5, 0.6);
    EXPECT_EQ(font.weight(), QFont::DemiBold);
    EXPECT_TRUE(QFontInfo(Theme::font(12, QFont::Medium, Theme::FontDesign::monospaced)).fixedPitch());
}

} // namespace
} // namespace vorlen
