#include "Core/Document/RepeatedFrames.h"

#include <gtest/gtest.h>

namespace vorlen {
namespace {

struct RepeatedFramesCase {
    const char* name;
    std::int64_t repeated;
    std::int64_t frameCount;
    double frameRate;
    const char* warning; // nullptr: nothing is said
};

class RepeatedFramesTest : public testing::TestWithParam<RepeatedFramesCase> {};

TEST_P(RepeatedFramesTest, SaysSoOnlyPastFivePercentAndASecond)
{
    const RepeatedFramesCase& row = GetParam();
    const std::optional<QString> warning = repeatedFramesWarning(row.repeated, row.frameCount, row.frameRate);
    if (row.warning == nullptr) {
        EXPECT_FALSE(warning) << warning->toStdString();
    } else {
        ASSERT_TRUE(warning);
        EXPECT_EQ(*warning, QString::fromUtf8(row.warning));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RepeatedFramesTest,
    testing::Values(
        RepeatedFramesCase{"NoneRepeated", 0, 3600, 60, nullptr},
        RepeatedFramesCase{"ExactlyFivePercent", 180, 3600, 60, nullptr},
        RepeatedFramesCase{"JustPastFivePercent", 181, 3600, 60,
                           "The computer was too busy to record every picture: 181 of the recording's 3600 frames "
                           "(5 %) repeat the picture before them, so movement in it may look jerky."},
        // A short take: a fifth of it, but only one second's worth.
        RepeatedFramesCase{"ASecondOfAShortTake", 60, 300, 60, nullptr},
        RepeatedFramesCase{"MoreThanASecondOfAShortTake", 61, 300, 60,
                           "The computer was too busy to record every picture: 61 of the recording's 300 frames "
                           "(20 %) repeat the picture before them, so movement in it may look jerky."},
        RepeatedFramesCase{"NoFramesCounted", 5, 0, 30, nullptr},
        // A frame rate of 0 is taken as 1 frame a second, not as "any repeat is more than a second".
        RepeatedFramesCase{"NoFrameRate", 1, 10, 0, nullptr}),
    [](const testing::TestParamInfo<RepeatedFramesCase>& info) { return std::string(info.param.name); });

// A Wayland take's slots without a new picture while the machine was overloaded: told past the same bounds, as what
// may have happened (an idle slot may be a screen that did not change).
TEST(RepeatedFramesTest, ABusyDesktopIsToldPastTheSameBounds)
{
    EXPECT_FALSE(busyDesktopWarning(180, 3600, 60));
    EXPECT_FALSE(busyDesktopWarning(60, 300, 60));
    EXPECT_FALSE(busyDesktopWarning(5, 0, 30));
    const std::optional<QString> warning = busyDesktopWarning(275, 600, 60);
    ASSERT_TRUE(warning);
    EXPECT_EQ(*warning, QStringLiteral("The computer was too busy for the desktop to hand over every picture: 275 of "
                                       "the recording's 600 frames (46 %) came with no new one while it was "
                                       "overloaded and repeat the picture before them, so movement in it may look "
                                       "jerky."));
}

} // namespace
} // namespace vorlen
