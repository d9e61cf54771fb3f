/*
 * Drives an EditorModel's playback through a harness whose player records the seeks and rates it
 * receives, then checks the model's playhead against those records. Each test opens the model
 * first and works on the reference that open() returns. Player time is moved by hand with tick(),
 * and the model follows it only while playing. The parameterised suites cover limits at both ends
 * of the timeline, restarting near the end, and looping from the out point.
 */
#include "Editor/Model/EditorFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vorlen {
namespace {

using editor_fixtures::EditorHarness;
using editor_fixtures::recordedProject;
using Status = EditorPlayer::Status;

struct SeekCase {
    // Becomes part of the test's name, so it must be unique in its suite and free of spaces and
    // punctuation, or gtest rejects the row.
    const char* name;
    double projectSeconds;
    double seekTo;
    double expected;
};

class EditorSeekTest : public testing::TestWithParam<SeekCase> {};

TEST_P(EditorSeekTest, ClampsThePlayheadToTheTimeline)
{
    EditorHarness harness(recordedProject(GetParam().projectSeconds));
    EditorModel& model = harness.open();
    model.seek(GetParam().seekTo, true);
    EXPECT_DOUBLE_EQ(model.currentTime(), GetParam().expected);
    ASSERT_FALSE(harness.player->seeks.empty());
    // The player's time may be off by 1/1200 s, about 0.00083 s. That is less than the 0.001 s
    // kept free at the end, so a seek to 10 instead of 9.999 still fails.
    EXPECT_NEAR(harness.player->seeks.back().seconds, GetParam().expected, 1.0 / 1200);
}

// The end margin must not push a target below zero: 0.0005 − 0.001 is negative, so the tiny
// timeline gives 0. NaN compares false with everything, so a plain range check would let it
// through.
INSTANTIATE_TEST_SUITE_P(Rows, EditorSeekTest,
                         testing::Values(SeekCase{"negative", 10, -5, 0}, SeekCase{"notANumber", 10, std::nan(""), 0},
                                         SeekCase{"inside", 10, 4.25, 4.25},
                                         // 0.001 s short of the end.
                                         SeekCase{"pastTheEnd", 10, 12, 9.999}, SeekCase{"tinyTimeline", 0.0005, 3, 0}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(EditorPlaybackTest, LooseSeeksAllowAFrame)
{
    EditorHarness harness;
    EditorModel& model = harness.open();
    model.seek(2, false);
    // A loose seek may land one frame away at 30 frames per second, while an exact one allows no
    // deviation.
    EXPECT_DOUBLE_EQ(harness.player->seeks.back().tolerance, 1.0 / 30);
    model.seek(2, true);
    EXPECT_DOUBLE_EQ(harness.player->seeks.back().tolerance, 0);
}

struct PlayCase {
    const char* name;
    double playhead;
    std::optional<double> inPoint;
    double expectedStart;
};

class EditorPlayTest : public testing::TestWithParam<PlayCase> {};

TEST_P(EditorPlayTest, PlayNearTheEndRestartsAtTheInPoint)
{
    Project project = recordedProject(10);
    project.inPoint = GetParam().inPoint;
    EditorHarness harness(project);
    EditorModel& model = harness.open();
    model.seek(GetParam().playhead, true);
    model.togglePlay();
    EXPECT_DOUBLE_EQ(model.currentTime(), GetParam().expectedStart);
    EXPECT_TRUE(model.isPlaying());
}

// On 10 s, 9.96 leaves 0.04 s and restarts, while 9.94 leaves 0.06 s and plays on from there.
INSTANTIATE_TEST_SUITE_P(Rows, EditorPlayTest,
                         testing::Values(PlayCase{"withinRestartMargin", 9.96, std::nullopt, 0},
                                         PlayCase{"withinRestartMarginWithIn", 9.96, 2.0, 2.0},
                                         PlayCase{"justBeforeMargin", 9.94, std::nullopt, 9.94}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(EditorPlaybackTest, PlayWhilePlayingPauses)
{
    EditorHarness harness;
    EditorModel& model = harness.open();
    model.togglePlay();
    harness.player->tick(1.5);
    model.togglePlay();
    EXPECT_FALSE(model.isPlaying());
    EXPECT_DOUBLE_EQ(model.currentTime(), 1.5);
}

TEST(EditorPlaybackTest, StepsPauseAndStopAtZero)
{
    EditorHarness harness;
    EditorModel& model = harness.open();
    model.togglePlay();
    model.step(1);
    // The second step starts from where the first one left the playhead, hence 2/30 s.
    model.step(1);
    EXPECT_FALSE(model.isPlaying());
    EXPECT_DOUBLE_EQ(model.currentTime(), 2.0 / 30);
    model.seek(0, true);
    model.step(-1);
    EXPECT_DOUBLE_EQ(model.currentTime(), 0);
}

TEST(EditorPlaybackTest, RateAppliesAtOnceOnlyWhilePlaying)
{
    EditorHarness harness;
    EditorModel& model = harness.open();
    model.setPlaybackRate(2.0F);
    // While paused the rate is only stored as the default: setting a rate on the player could
    // start it.
    EXPECT_TRUE(harness.player->rates.empty());
    EXPECT_FLOAT_EQ(harness.player->defaultRate, 2.0F);
    EXPECT_FALSE(model.isPlaying());
    model.togglePlay();
    EXPECT_FLOAT_EQ(harness.player->playRates.back(), 2.0F);
    EXPECT_EQ(harness.player->item()->pitchAlgorithm, PitchAlgorithm::spectral);
    model.setPlaybackRate(1.0F);
    // Exactly one entry: togglePlay() starts through playRates, so only the change made during
    // playback lands here.
    ASSERT_EQ(harness.player->rates.size(), 1u);
    EXPECT_FLOAT_EQ(harness.player->rates.back(), 1.0F);
}

TEST(EditorPlaybackTest, PausedPlayerTimeLeavesThePlayhead)
{
    EditorHarness harness;
    EditorModel& model = harness.open();
    harness.player->tick(4);
    EXPECT_DOUBLE_EQ(model.currentTime(), 0);
}

struct LoopCase {
    const char* name;
    bool loop;
    std::optional<double> inPoint;
    std::optional<double> outPoint;
    double expected;
};

class EditorLoopTest : public testing::TestWithParam<LoopCase> {};

TEST_P(EditorLoopTest, ReachingTheOutPointJumpsBack)
{
    Project project = recordedProject(10);
    project.inPoint = GetParam().inPoint;
    project.outPoint = GetParam().outPoint;
    EditorHarness harness(project);
    EditorModel& model = harness.open();
    model.setLoopInOut(GetParam().loop);
    model.togglePlay();
    // The tick lands exactly on the out point, so reaching it is enough to loop; it need not be
    // passed.
    harness.player->tick(5);
    EXPECT_DOUBLE_EQ(model.currentTime(), GetParam().expected);
}

// Without an out point, or with looping off, the playhead simply stays at the 5 s just reported.
INSTANTIATE_TEST_SUITE_P(Rows, EditorLoopTest,
                         testing::Values(LoopCase{"toInPoint", true, 2.0, 5.0, 2.0},
                                         LoopCase{"toZeroWithoutIn", true, std::nullopt, 5.0, 0},
                                         LoopCase{"noOutPoint", true, 2.0, std::nullopt, 5.0},
                                         LoopCase{"loopOff", false, 2.0, 5.0, 5.0}),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace vorlen
