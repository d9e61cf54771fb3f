#include "Base/SpacesAndTabs.h"

#include <QString>

#include <gtest/gtest.h>

#include <string>

namespace vorlen {
namespace {

struct TrimCase {
    const char* name;
    QString text;
    QString trimmed;
};

class TrimSpacesAndTabsTest : public testing::TestWithParam<TrimCase> {};

TEST_P(TrimSpacesAndTabsTest, TakesOnlySpacesAndTabsOffTheEnds)
{
    EXPECT_EQ(trimSpacesAndTabs(GetParam().text), GetParam().trimmed);
    EXPECT_EQ(isSpacesAndTabs(GetParam().text), GetParam().trimmed.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TrimSpacesAndTabsTest,
    testing::Values(TrimCase{"empty", QString(), QString()},
                    TrimCase{"onlyBlanks", QStringLiteral(" \t \t"), QString()},
                    TrimCase{"bothEnds", QStringLiteral("\t bucket  "), QStringLiteral("bucket")},
                    TrimCase{"innerBlanksKept", QStringLiteral(" a \t b "), QStringLiteral("a \t b")},
                    // Line breaks and other spaces are part of the text.
                    TrimCase{"lineBreaksKept", QStringLiteral("\nline\r\n"), QStringLiteral("\nline\r\n")},
                    TrimCase{"lineBreakInsideBlanks", QStringLiteral(" \n "), QStringLiteral("\n")},
                    TrimCase{"noBreakSpaceKept", QStringLiteral("\u00a0x\u00a0"), QStringLiteral("\u00a0x\u00a0")},
                    TrimCase{"oneCharacter", QStringLiteral("x"), QStringLiteral("x")}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace vorlen
