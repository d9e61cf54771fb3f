#include "Services/Recording/RefreshRateMatcher.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlen {
namespace {

using namespace RefreshRateMatcher;

Mode mode(std::int32_t id, double refresh, std::int64_t pixelWidth = 3024)
{
    return Mode{id, 1512, 982, pixelWidth, 1964, refresh};
}

TEST(RefreshRateMatcherTest, WholeMultiples)
{
    EXPECT_TRUE(isWholeMultiple(60, 30));
    EXPECT_TRUE(isWholeMultiple(60, 60));
    for (const std::int64_t fps : {24, 30, 40, 60}) {
        EXPECT_TRUE(isWholeMultiple(120, fps)) << fps;
    }
    EXPECT_FALSE(isWholeMultiple(59.94, 30)); // 1.998
    EXPECT_FALSE(isWholeMultiple(59.94, 60)); // 0.999
    EXPECT_FALSE(isWholeMultiple(30, 60));    // 0.5: below one refresh per frame
    EXPECT_TRUE(isWholeMultiple(0, 30));      // reported as 0: counts as 60
    EXPECT_FALSE(isWholeMultiple(60, 0));
}

struct ChooseCase {
    const char* name;
    Mode current;
    std::vector<Mode> available;
    std::int64_t fps;
    std::optional<std::int32_t> expectedID;
};

class ChooseModeTest : public testing::TestWithParam<ChooseCase> {};

TEST_P(ChooseModeTest, PicksTheClosestFittingModeOfTheSameSize)
{
    const ChooseCase& row = GetParam();
    const std::optional<Mode> chosen = choose(row.current, row.available, row.fps);
    EXPECT_EQ(chosen ? std::optional<std::int32_t>(chosen->id) : std::nullopt, row.expectedID);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ChooseModeTest,
    testing::Values(ChooseCase{"alreadyFits30", mode(1, 60), {mode(2, 120)}, 30, std::nullopt},
                    ChooseCase{"alreadyFits60", mode(1, 60), {mode(2, 120)}, 60, std::nullopt},
                    ChooseCase{"tieGoesToHigher", mode(1, 60), {mode(2, 48), mode(3, 72)}, 24, 3}, // both 12 Hz away
                    ChooseCase{"closerWins", mode(1, 60), {mode(2, 48), mode(3, 120)}, 24, 2},
                    ChooseCase{"zeroCountsAs60", mode(1, 0), {mode(2, 48), mode(3, 72)}, 24, 3},
                    ChooseCase{"zeroAt30Stays", mode(1, 0), {mode(2, 120)}, 30, std::nullopt},
                    ChooseCase{"ntscTo60", mode(1, 59.94), {mode(2, 59.94), mode(3, 60)}, 60, 3},
                    ChooseCase{"otherPixelSizeNever", mode(1, 59.94), {mode(2, 60, 1512)}, 60, std::nullopt},
                    ChooseCase{"ownIDNever", mode(1, 59.94), {mode(1, 60)}, 60, std::nullopt},
                    ChooseCase{"fpsZeroNever", mode(1, 59.94), {mode(2, 60)}, 0, std::nullopt},
                    ChooseCase{"fullTieKeepsEarliest", mode(1, 50), {mode(2, 60), mode(3, 60)}, 30, 2}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(RefreshRateMatcherTest, PlanReportsWithoutAMode)
{
    EXPECT_EQ(plan(std::nullopt, {mode(2, 60)}, 60), Plan{});
    const Plan switching = plan(mode(1, 59.94), {mode(2, 60)}, 60);
    EXPECT_EQ(switching.current, mode(1, 59.94));
    EXPECT_EQ(switching.target, mode(2, 60));
    EXPECT_EQ(plan(mode(1, 60), {mode(2, 120)}, 60).target, std::nullopt);
}

} // namespace
} // namespace vorlen
