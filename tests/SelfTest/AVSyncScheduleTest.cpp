#include "SelfTest/AVSyncSchedule.h"

#include <gtest/gtest.h>

namespace vorlen::CaptureSelfTest {
namespace {

constexpr double kRefresh = 1.0 / 60;

TEST(AVSyncScheduleTest, WithoutAGridAnEventIsScheduledTheRoundedNumberOfRefreshesAhead)
{
    AVSyncSchedule schedule(30);
    schedule.events = {ProbeEvent{10.1, true}, ProbeEvent{9.0, true}, ProbeEvent{10.5, true}};
    const AVSyncSchedule::Tick tick = schedule.tick(10.0 - kRefresh, 10.0);
    // 0.1 s ahead is 6 refreshes; the overdue one goes on the next refresh; 0.5 s ahead waits.
    EXPECT_DOUBLE_EQ(schedule.events[0].target, 10.0 + 6 * kRefresh);
    EXPECT_DOUBLE_EQ(schedule.events[1].target, 10.0 + kRefresh);
    EXPECT_EQ(schedule.events[2].target, 0.0);
    EXPECT_EQ(tick.clicksAt.size(), 2u);
    EXPECT_FALSE(tick.paintWhite.has_value());
}

TEST(AVSyncScheduleTest, OnTheGridAnOffGridEventMovesToAHalfFramePoint)
{
    AVSyncSchedule schedule(30);
    schedule.gridOrigin = 10.0;
    // At 60 Hz refreshes fall on capture frames (phase 0) and halfway between them (phase 0.5), alternately.
    schedule.events = {ProbeEvent{10.0 + 4 * kRefresh, true}, ProbeEvent{10.0 + 4 * kRefresh, false}};
    schedule.tick(10.0 - kRefresh, 10.0);
    EXPECT_NEAR(schedule.events[0].target, 10.0 + 4 * kRefresh, 1e-9);
    EXPECT_NEAR(schedule.events[1].target, 10.0 + 5 * kRefresh, 1e-9);
}

TEST(AVSyncScheduleTest, PhaseExactlyAQuarterFrameAwayDoesNotQualifyAndNoCandidateKeepsK)
{
    // Binary-exact numbers: 1 fps capture, a 4 Hz display, so the refreshes fall on phases 0, .25, .5, .75.
    AVSyncSchedule schedule(1);
    schedule.gridOrigin = 0.0;
    schedule.events = {ProbeEvent{0.25, true}};
    schedule.tick(-0.25, 0.0);
    // k = 1 has phase 0.25: not strictly below; k = 2 (0.5) fails; k = 3 (0.75) fails; k = 4 (0) fits.
    EXPECT_EQ(schedule.events[0].target, 1.0);

    AVSyncSchedule never(1);
    never.gridOrigin = 0.25; // a 2 Hz display: every refresh exactly 0.25 or 0.75 off the grid
    never.events = {ProbeEvent{0.25, true}};
    never.tick(-0.5, 0.0);
    EXPECT_EQ(never.events[0].target, 0.5); // k = round(0.25 / 0.5) = 1, no candidate qualifies
}

TEST(AVSyncScheduleTest, ShowsOnTheTargetRefreshAndTurnsBlackAboutTwoCaptureFramesLater)
{
    AVSyncSchedule schedule(30);
    schedule.events = {ProbeEvent{10.0 + kRefresh, true}, ProbeEvent{10.0 + kRefresh, true}};
    schedule.tick(10.0 - kRefresh, 10.0);
    const double target = 10.0 + kRefresh;
    const AVSyncSchedule::Tick shown = schedule.tick(10.0, target);
    EXPECT_EQ(shown.paintWhite, true);
    EXPECT_EQ(schedule.events[0].shown, target);
    // The second event fell on the same refresh and is past it on the next tick: never shown.
    EXPECT_FALSE(schedule.events[1].shown.has_value());
    EXPECT_NEAR(*schedule.whiteUntil(), target + 2.0 / 30 - kRefresh / 2, 1e-9);
    EXPECT_FALSE(schedule.tick(target, target + kRefresh).paintWhite.has_value());
    EXPECT_FALSE(schedule.tick(target + kRefresh, target + 2 * kRefresh).paintWhite.has_value());
    EXPECT_FALSE(schedule.tick(target + 2 * kRefresh, target + 3 * kRefresh).paintWhite.has_value());
    EXPECT_EQ(schedule.tick(target + 3 * kRefresh, target + 4 * kRefresh).paintWhite, false);
    EXPECT_FALSE(schedule.events[1].shown.has_value());
}

TEST(AVSyncScheduleTest, EqualTimestampsStillGiveAFourMillisecondPeriod)
{
    AVSyncSchedule schedule(0); // a rate below 1 counts as 1
    EXPECT_EQ(schedule.flashLength(), 1.0);
    schedule.events = {ProbeEvent{10.02, true}};
    schedule.tick(10.0, 10.0);
    EXPECT_NEAR(schedule.events[0].target, 10.02, 1e-9); // 5 periods of 4 ms
}

TEST(AVSyncScheduleTest, PlanOfTheSyncTest)
{
    const std::vector<ProbeEvent> plain = plannedSyncEvents(100.0, false);
    ASSERT_EQ(plain.size(), 12u);
    EXPECT_NEAR(plain[0].planned, 100.8, 1e-9);
    EXPECT_NEAR(plain[6].planned, 103.8, 1e-9);
    EXPECT_NEAR(plain[11].planned, 106.3, 1e-9);
    EXPECT_FALSE(plain[2].onGrid);
    EXPECT_FALSE(plain[5].onGrid);
    EXPECT_TRUE(plain[3].onGrid);
    EXPECT_NEAR(plannedSyncTimes(100.0, false).stopAt, 107.1, 1e-9);
    const std::vector<ProbeEvent> paused = plannedSyncEvents(100.0, true);
    EXPECT_NEAR(paused[6].planned, 105.1, 1e-9);
    EXPECT_NEAR(paused[11].planned, 107.6, 1e-9);
    const SyncTimes times = plannedSyncTimes(100.0, true);
    EXPECT_NEAR(times.pauseAt, 103.6, 1e-9);
    EXPECT_NEAR(times.resumeAt, 104.6, 1e-9);
    EXPECT_NEAR(times.stopAt, 108.4, 1e-9);
    // A ten-minute run: an event on the grid every 30 s after the batches, the last one with its tail inside.
    const std::vector<ProbeEvent> longRun = plannedSyncEvents(100.0, false, 600.0);
    ASSERT_EQ(longRun.size(), 12u + 19u);
    EXPECT_NEAR(longRun[12].planned, 136.3, 1e-9);
    EXPECT_NEAR(longRun.back().planned, 676.3, 1e-9);
    EXPECT_TRUE(longRun.back().onGrid);
    EXPECT_NEAR(plannedSyncTimes(100.0, false, 600.0).stopAt, 677.1, 1e-9);
    EXPECT_EQ(plannedSyncEvents(100.0, false, 3.0).size(), 12u);
}

} // namespace
} // namespace vorlen::CaptureSelfTest
