/*
 * Checks the refresh plan, which decides for a recording rate whether a display should change mode
 * and reports the decision as values and checks. Most tests hand refreshPlan() an in-memory table
 * of displays, while the last goes through refreshReport() against a real X server. Planning must
 * only read modes, so the fake reports a test failure if a switch is applied.
 */
#include "SelfTest/RefreshPlanCheck.h"

#include "Platform/Capture/DisplayModes.h"
#include "Platform/Capture/XServer.h"

#include <gtest/gtest.h>

#include <map>

namespace vorlen::CaptureSelfTest {
namespace {

class FakeDisplayModes : public DisplayModes {
public:
    std::map<std::uint32_t, std::vector<DisplayMode>> displays; // current mode first
    QString displayName() const override { return QStringLiteral(":99"); }
    std::optional<DisplayMode> currentMode(std::uint32_t displayID) override
    {
        // A display that is absent and one with an empty mode list both count as unreadable.
        const auto found = displays.find(displayID);
        return found == displays.end() || found->second.empty() ? std::nullopt
                                                                : std::optional<DisplayMode>(found->second.front());
    }
    // Subscripting adds an empty list for an unknown display. currentMode() treats that like a
    // missing entry, so the order of the two calls makes no difference.
    std::vector<DisplayMode> modes(std::uint32_t displayID) override { return displays[displayID]; }
    bool apply(std::uint32_t, std::uint32_t) override
    {
        ADD_FAILURE() << "the plan switched a mode";
        return false;
    }
};

TEST(RefreshPlanCheckTest, NoDisplaysPassWithNothingToSay)
{
    FakeDisplayModes modes;
    const SimpleReport report = refreshPlan(60, {}, modes);
    EXPECT_EQ(report.name, QStringLiteral("refresh"));
    EXPECT_TRUE(report.values.empty());
    EXPECT_TRUE(report.passed);
}

TEST(RefreshPlanCheckTest, AFittingRateNeedsNoSwitchAndAZeroRateCountsAsSixty)
{
    FakeDisplayModes modes;
    modes.displays[7] = {DisplayMode{1, 1920, 1080, 120.0}, DisplayMode{2, 1920, 1080, 60.0}};
    // A mode that reports 0 Hz is planned as if it ran at 60, which fits 30 fps as 120 does.
    modes.displays[8] = {DisplayMode{3, 1280, 720, 0.0}};
    const SimpleReport report = refreshPlan(30, {7, 8}, modes);
    EXPECT_EQ(report.values.at(QStringLiteral("display 7")), QStringLiteral("120.00 Hz → no change for 30 fps"));
    EXPECT_EQ(report.values.at(QStringLiteral("display 8")), QStringLiteral("60.00 Hz → no change for 30 fps"));
    // A display that needs no switch gets one check, so two displays give two.
    ASSERT_EQ(report.checks.size(), 2u);
    EXPECT_EQ(report.checks[0],
              (Check{QStringLiteral("decision consistent"), true, QStringLiteral("120.00 Hz fits true")}));
    EXPECT_TRUE(report.passed);
}

TEST(RefreshPlanCheckTest, APlannedSwitchMustFitAndKeepThePixelSize)
{
    FakeDisplayModes modes;
    // 59.94 Hz does not count as fitting 60 fps, and the second mode offers the exact rate at the
    // same pixel size.
    modes.displays[7] = {DisplayMode{1, 1920, 1080, 59.94}, DisplayMode{2, 1920, 1080, 60.0}};
    const SimpleReport report = refreshPlan(60, {7}, modes);
    EXPECT_EQ(report.values.at(QStringLiteral("display 7")), QStringLiteral("59.94 Hz → 60.00 Hz for 60 fps"));
    // A planned switch adds a second check on top of the decision: the first one's text describes
    // the current mode, the second judges the mode to switch to.
    ASSERT_EQ(report.checks.size(), 2u);
    EXPECT_EQ(report.checks[0].detail, QStringLiteral("59.94 Hz fits false"));
    EXPECT_EQ(report.checks[1], (Check{QStringLiteral("target fits"), true, {}}));
}

TEST(RefreshPlanCheckTest, AnUnreadableDisplayGetsAValueButNoCheck)
{
    // The table stays empty, so display 5 has no current mode. Its rate shows as a question mark,
    // and with nothing to check the report still passes.
    FakeDisplayModes modes;
    const SimpleReport report = refreshPlan(60, {5}, modes);
    EXPECT_EQ(report.values.at(QStringLiteral("display 5")), QStringLiteral("? → no change for 60 fps"));
    EXPECT_TRUE(report.checks.empty());
    EXPECT_TRUE(report.passed);
}

// A server whose display modes cannot be read is no pass: the matcher could not do its work there.
TEST(RefreshPlanCheckTest, AServerWithoutDisplayModesFails)
{
    test::XServer::Options options;
    // RandR is the X extension that lists display modes; without it the server runs but cannot be
    // asked for them.
    options.disabledExtensions = {QStringLiteral("RANDR")};
    QString why;
    const std::unique_ptr<test::XServer> server = test::XServer::start(options, &why);
    if (!server) {
        GTEST_SKIP() << why.toStdString();
    }
    const SimpleReport report = refreshReport(60, server->display());
    EXPECT_FALSE(report.passed);
    // The failure to read the modes is the single check, and its detail must carry a reason.
    ASSERT_EQ(report.checks.size(), 1u);
    EXPECT_EQ(report.checks[0].name, QStringLiteral("display modes"));
    EXPECT_FALSE(report.checks[0].detail.isEmpty());
}

} // namespace
} // namespace vorlen::CaptureSelfTest
