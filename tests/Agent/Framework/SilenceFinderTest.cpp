#include "Agent/Framework/SilenceFinder.h"

#include "Core/Document/Project.h"
#include "Services/Waveform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorlen {
namespace {

constexpr float kQuiet = 0.001f;
constexpr float kLoud = 0.5f;

// A project with one recording clip per source span, the recording `recordingSeconds` long.
Project recordingShowing(std::initializer_list<std::pair<double, double>> spans, double recordingSeconds)
{
    Project project(QStringLiteral("Silence"));
    project.recording = RecordingInfo(64, 36, QRectF(0, 0, 32, 18), recordingSeconds);
    for (const auto& [from, to] : spans) {
        project.clips.emplace_back(from, to, RecordingSource{});
    }
    return project;
}

std::vector<float> levels(std::initializer_list<std::pair<std::size_t, float>> runs)
{
    std::vector<float> values;
    for (const auto& [count, level] : runs) {
        values.insert(values.end(), count, level);
    }
    return values;
}

std::vector<std::pair<double, double>> spansOf(const SilenceFinder::Result& result)
{
    std::vector<std::pair<double, double>> spans;
    for (const TimeRange& range : result.ranges) {
        spans.emplace_back(range.lower, range.upper);
    }
    return spans;
}

SilenceFinder::Result found(const Waveform& waveform, const Project& project, double minDuration,
                            std::optional<double> threshold, const QString& track)
{
    const AgentResult<SilenceFinder::Result> result =
        SilenceFinder::find(waveform, project, minDuration, threshold, track);
    EXPECT_TRUE(result.has_value()) << (result ? std::string() : result.error().text.toStdString());
    return result ? result.value() : SilenceFinder::Result{};
}

struct MissingTrackCase {
    const char* name;
    bool hasMic;
    bool hasSystem;
    const char* track;
    const char* message;
};

class SilenceFinderMissingTrackTest : public testing::TestWithParam<MissingTrackCase> {};

TEST_P(SilenceFinderMissingTrackTest, NamesTheTrackToUseInstead)
{
    const MissingTrackCase& row = GetParam();
    const std::vector<float> some = levels({{10, kQuiet}});
    const Waveform waveform(row.hasMic ? some : std::vector<float>{}, row.hasSystem ? some : std::vector<float>{});
    const AgentResult<SilenceFinder::Result> result =
        SilenceFinder::find(waveform, recordingShowing({{0, 1}}, 1), 0.1, std::nullopt, QString::fromLatin1(row.track));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, AgentError::Kind::failed);
    EXPECT_EQ(result.error().text, QString::fromUtf8(row.message));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SilenceFinderMissingTrackTest,
    testing::Values(MissingTrackCase{"micWithoutMic", false, true, "mic",
                                     "This recording has no microphone track. Use track: \"system\"."},
                    MissingTrackCase{"systemWithoutSystem", true, false, "system",
                                     "This recording has no system audio track. Use track: \"mic\"."},
                    MissingTrackCase{"mixWithNeither", false, false, "mix", "This recording has no audio to analyse."},
                    MissingTrackCase{"autoWithNeither", false, false, "auto",
                                     "This recording has no audio to analyse."}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(SilenceFinderTest, TrackChoiceAndTheMixOfBothEnvelopes)
{
    // No recording length: an open quiet run ends where the envelope ends.
    Project project = recordingShowing({{0, 1}}, 0);
    const Waveform shortMic(levels({{3, kQuiet}}), levels({{5, kQuiet}}));

    // Three microphone values are no run; the mix is as long as the longer envelope: five values, 0.05 s.
    EXPECT_TRUE(found(shortMic, project, 0.01, std::nullopt, QStringLiteral("mic")).ranges.empty());
    const SilenceFinder::Result mixed = found(shortMic, project, 0.01, std::nullopt, QStringLiteral("mix"));
    EXPECT_EQ(mixed.track, QStringLiteral("mix"));
    EXPECT_EQ(spansOf(mixed), (std::vector<std::pair<double, double>>{{0, 0.05}}));

    // The mix takes the louder value: the microphone's loud start breaks the system's quiet run.
    const Waveform loudMic(levels({{3, kLoud}}), levels({{7, kQuiet}}));
    EXPECT_TRUE(found(loudMic, project, 0.01, 0.1, QStringLiteral("mix")).ranges.empty());

    const Waveform systemOnly({}, levels({{10, kQuiet}}));
    EXPECT_EQ(found(systemOnly, project, 0.01, std::nullopt, QStringLiteral("auto")).track, QStringLiteral("system"));
    EXPECT_EQ(found(shortMic, project, 0.01, std::nullopt, QStringLiteral("auto")).track, QStringLiteral("mic"));
}

TEST(SilenceFinderTest, AutomaticThresholdIsThreeTimesTheNoiseFloorAtLeastTwoHundredths)
{
    const Project project = recordingShowing({{0, 1}}, 1);
    EXPECT_FLOAT_EQ(
        found(Waveform(levels({{50, kQuiet}}), {}), project, 1, std::nullopt, QStringLiteral("mic")).threshold, 0.02f);
    // Ten values, sorted: two of 0.01 then eight of 0.1; value 2 (⌊10 × 0.2⌋) is 0.1, so 0.3.
    const Waveform noisy(levels({{8, 0.1f}, {2, 0.01f}}), {});
    EXPECT_FLOAT_EQ(found(noisy, project, 1, std::nullopt, QStringLiteral("mic")).threshold, 0.3f);
    EXPECT_FLOAT_EQ(found(noisy, project, 1, 0.25, QStringLiteral("mic")).threshold, 0.25f);
}

TEST(SilenceFinderTest, RunsOfFiveQuietValuesCountAndValuesAtTheThresholdAreLoud)
{
    const Project project = recordingShowing({{0, 1}}, 1);
    // 4 quiet (no run), loud, 5 quiet (a run 0.05–0.10), loud, then values exactly at the threshold.
    const Waveform waveform(levels({{4, 0.01f}, {1, kLoud}, {5, 0.01f}, {1, kLoud}, {10, 0.1f}}), {});
    const SilenceFinder::Result result = found(waveform, project, 0.01, 0.1, QStringLiteral("mic"));
    ASSERT_EQ(result.ranges.size(), 1u);
    EXPECT_NEAR(result.ranges[0].lower, 0.05, 1e-9);
    EXPECT_NEAR(result.ranges[0].upper, 0.10, 1e-9);
}

TEST(SilenceFinderTest, QuietRecordingCoversEveryRecordingClip)
{
    // Source 0–3 at 0–3, a freeze frame at 3–4, source 5–10 at 4–9; the recording lasts 10 s but its envelope
    // only 1 s, so the open run reaches the recording's end.
    Project project = recordingShowing({{0, 3}}, 10);
    Clip freeze(3, 3.03, RecordingSource{});
    freeze.freezeDuration = 1.0;
    project.clips.push_back(freeze);
    project.clips.emplace_back(5, 10, RecordingSource{});

    const SilenceFinder::Result result =
        found(Waveform(levels({{100, kQuiet}}), {}), project, 0.8, std::nullopt, QStringLiteral("mic"));
    EXPECT_EQ(spansOf(result), (std::vector<std::pair<double, double>>{{0, 3}, {4, 9}}));
}

TEST(SilenceFinderTest, NearbyRangesMergeAndShortOnesAreDropped)
{
    // Two quiet seconds with one loud value between: source runs 0–1 and 1.01–2.
    const Waveform waveform(levels({{100, kQuiet}, {1, kLoud}, {99, kQuiet}}), {});

    // At speed 2 the timeline gap is 0.005 s: one range.
    Project fast = recordingShowing({{0, 2}}, 2);
    fast.clips[0].speed = 2;
    const SilenceFinder::Result merged = found(waveform, fast, 0.1, 0.1, QStringLiteral("mic"));
    EXPECT_EQ(merged.ranges.size(), 1u);

    // At speed 0.5 it is 0.02 s: two ranges, 0–2 and 2.02–4.
    Project slow = recordingShowing({{0, 2}}, 2);
    slow.clips[0].speed = 0.5;
    EXPECT_EQ(found(waveform, slow, 0.1, 0.1, QStringLiteral("mic")).ranges.size(), 2u);
    // Both are under 2.5 s.
    EXPECT_TRUE(found(waveform, slow, 2.5, 0.1, QStringLiteral("mic")).ranges.empty());
}

TEST(SilenceFinderTest, MediaClipsShowNoRecordingSilence)
{
    Project project = recordingShowing({}, 2);
    project.clips.emplace_back(0, 2, MediaSource{QUuid::createUuid()});
    EXPECT_TRUE(
        found(Waveform(levels({{200, kQuiet}}), {}), project, 0.1, std::nullopt, QStringLiteral("mic")).ranges.empty());
}

} // namespace
} // namespace vorlen
