/*
 * Runs runArrangeLookup on invented windows and a fake mover, and checks which windows it
 * compares, how it converts their frames and how it judges the result. The window list measures y
 * from the bottom of the screen and the mover from the top, so the expected frames depend on the
 * 720-point screen height passed in.
 */
#include "SelfTest/ArrangeLookupCheck.h"

#include <gtest/gtest.h>

#include <map>

namespace vorlen::CaptureSelfTest {
namespace {

WindowInfo arrangeCheckWindow(std::uint32_t id, const QRectF& frame)
{
    WindowInfo window;
    window.id = id;
    window.frame = frame;
    return window;
}

// The mover's frames, top-left based on a 720-point-high screen; absent ids are windows it cannot find.
SimpleReport arrangeCheckRun(const std::vector<WindowInfo>& windows, const std::map<std::uint32_t, QRectF>& moved,
                             bool trusted = true)
{
    return runArrangeLookup(
        windows,
        [&](std::uint32_t id) {
            // An id missing from the map yields an empty optional, the lookup's way of saying that
            // the window was not found.
            const auto found = moved.find(id);
            return found == moved.end() ? std::nullopt : std::optional<QRectF>(found->second);
        },
        720, trusted);
}

TEST(ArrangeLookupCheckTest, ComparesTheMoversFramesWithTheWindowList)
{
    // Bottom-left (100, 400) 300 x 200 is top-left (100, 120).
    const std::vector<WindowInfo> windows{arrangeCheckWindow(1, QRectF(100, 400, 300, 200)),
                                          arrangeCheckWindow(2, QRectF(500, 100, 200, 150)),
                                          arrangeCheckWindow(3, QRectF(0, 0, 99, 500))};
    // The second window's top is 720 - (100 + 150) = 470. The first is 1.5 and 1 points off and
    // still agrees. The third, 99 points wide, is not counted at all.
    SimpleReport agreeing =
        arrangeCheckRun(windows, {{1, QRectF(101.5, 121, 300, 200)}, {2, QRectF(500, 470, 200, 150)}});
    EXPECT_TRUE(agreeing.passed);
    EXPECT_EQ(agreeing.values.at("windows"), "2");
    EXPECT_EQ(agreeing.values.at("ax matched"), "2");
    EXPECT_EQ(agreeing.checks.at(0).detail, "2/2");

    // Off by 2 points, and one window the mover cannot find.
    SimpleReport apart = arrangeCheckRun(windows, {{1, QRectF(102, 120, 300, 200)}});
    EXPECT_FALSE(apart.passed);
    // The first check counts windows found and passes here with one of two. The second looks only
    // at those found, so its total is 1, and a difference of exactly 2 points is already too much.
    EXPECT_EQ(apart.checks.at(0).detail, "1/2");
    EXPECT_TRUE(apart.checks.at(0).passed);
    EXPECT_EQ(apart.checks.at(1).detail, "0/1");
    EXPECT_FALSE(apart.checks.at(1).passed);

    // No window qualifies: both checks pass with nothing compared.
    SimpleReport none = arrangeCheckRun({arrangeCheckWindow(3, QRectF(0, 0, 99, 500))}, {});
    EXPECT_TRUE(none.passed);
    EXPECT_EQ(none.checks.at(0).detail, "0/0");

    // Without trust the run stops at a single failed check and compares no frames.
    SimpleReport untrusted = arrangeCheckRun(windows, {}, false);
    ASSERT_EQ(untrusted.checks.size(), 1u);
    EXPECT_EQ(untrusted.checks.at(0).name, "accessibility");
    EXPECT_FALSE(untrusted.passed);
}

} // namespace
} // namespace vorlen::CaptureSelfTest
