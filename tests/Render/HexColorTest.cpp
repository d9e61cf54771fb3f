#include "Render/HexColor.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlen {
namespace {

struct HexColorCase {
    const char* name;
    const char* text;
    QRgb expected; // 0xAARRGGBB
};

class HexColorTest : public testing::TestWithParam<HexColorCase> {};

TEST_P(HexColorTest, ReadsTheColourText)
{
    const QColor color = HexColor::color(QString::fromUtf8(GetParam().text));
    EXPECT_EQ(color.rgba(), GetParam().expected) << std::hex << color.rgba();
}

INSTANTIATE_TEST_SUITE_P(Rows, HexColorTest,
                         testing::Values(HexColorCase{"sixDigits", "#1C1C1E", 0xFF1C1C1E},
                                         HexColorCase{"withoutHash", "ff8a3d", 0xFFFF8A3D},
                                         HexColorCase{"eightDigitsAlphaLast", "#FFFFFF33", 0x33FFFFFF},
                                         HexColorCase{"spacesAndTabsTrimmed", " \t#00FF0080\t ", 0x8000FF00},
                                         // "fff" is the number 0xFFF, not white.
                                         HexColorCase{"noShorthand", "#fff", 0xFF000FFF},
                                         // Reading stops at "G": 0x12345, so RGB 01 23 45.
                                         HexColorCase{"stopsAtNonDigit", "#12345G", 0xFF012345},
                                         HexColorCase{"unreadable", "red", 0xFF000000},
                                         HexColorCase{"unreadableEightCharacters", "#zzzzzzzz", 0x00000000},
                                         HexColorCase{"empty", "", 0xFF000000},
                                         // Eight characters with the prefix: 0x00123456 read as RRGGBBAA.
                                         HexColorCase{"hexPrefix", "0x123456", 0x56001234},
                                         // Only the lowest 24 bits count when the length is not 8.
                                         HexColorCase{"tenDigits", "#AABBCCDDEE", 0xFFCCDDEE}),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace vorlen
