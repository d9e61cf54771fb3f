#include "Services/Waveform.h"

#include "AnalysisFixtures.h"
#include "Base/Coding.h"
#include "Core/Document/Project.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorlen {
namespace {

using testing_support::envelope;
using testing_support::Run;

constexpr float kQuiet = 0.001f;
constexpr float kLoud = 0.5f;

void expectRanges(const std::vector<TimeRange>& actual, const std::vector<TimeRange>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].lower, expected[i].lower, 1e-9) << "range " << i;
        EXPECT_NEAR(actual[i].upper, expected[i].upper, 1e-9) << "range " << i;
    }
}

// ---- peak(at:window:channel:) ----

struct PeakCase {
    const char* name;
    double timeSeconds;
    double windowSeconds;
    Waveform::Channel channel;
    float expected;
};

// mic[i] = i / 1000 over 10 s; system is 6 s long, silent but for 0.9 at index 500 and 0.2 at index 550.
Waveform rampWaveform()
{
    std::vector<float> mic(1000);
    for (size_t i = 0; i < mic.size(); ++i) {
        mic[i] = static_cast<float>(i) / 1000.0f;
    }
    std::vector<float> system(600, 0.0f);
    system[500] = 0.9f;
    system[550] = 0.2f;
    return Waveform(mic, system);
}

class WaveformPeakTest : public testing::TestWithParam<PeakCase> {};

TEST_P(WaveformPeakTest, ReadsTheWindowsOfTheChosenEnvelopes)
{
    EXPECT_FLOAT_EQ(rampWaveform().peak(GetParam().timeSeconds, GetParam().windowSeconds, GetParam().channel),
                    GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, WaveformPeakTest,
    testing::Values(
        PeakCase{"zeroWindowReadsOneIndexOfBoth", 5.0, 0.0, Waveform::Channel::both, 0.9f}, // index 500
        PeakCase{"micOnly", 5.0, 0.0, Waveform::Channel::mic, 0.5f},
        PeakCase{"systemOnly", 5.0, 0.0, Waveform::Channel::system, 0.9f},
        PeakCase{"windowEndIsExclusive", 6.5, 0.1, Waveform::Channel::mic, 0.659f},        // indices 650 ..< 660
        PeakCase{"shortWindowStillReadsOne", 5.5, 0.004, Waveform::Channel::system, 0.2f}, // 550 ..< max(551, 550)
        PeakCase{"negativeTimeStartsAtZero", -1.0, 1.5, Waveform::Channel::mic, 0.049f},   // 0 ..< 50
        PeakCase{"bothPastTheShorterEnvelope", 7.0, 0.5, Waveform::Channel::both, 0.749f}, // system ended at 6 s
        PeakCase{"systemPastItsEnd", 7.0, 0.5, Waveform::Channel::system, 0.0f},
        PeakCase{"lastIndex", 9.995, 1.0, Waveform::Channel::mic, 0.999f},
        PeakCase{"pastBothEnds", 10.0, 1.0, Waveform::Channel::both, 0.0f},
        PeakCase{"farPastTheEnd", 1e12, 1.0, Waveform::Channel::both, 0.0f}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(WaveformTest, DurationIsTheLongerEnvelope)
{
    EXPECT_DOUBLE_EQ(rampWaveform().duration(), 10.0);
    EXPECT_DOUBLE_EQ(Waveform({}, std::vector<float>(1234)).duration(), 12.34);
    EXPECT_DOUBLE_EQ(Waveform().duration(), 0.0);
}

// ---- silentRanges(minDuration:) ----

struct SilenceCase {
    const char* name;
    std::vector<Run> mic;
    std::vector<Run> system;
    double minDurationSeconds;
    std::vector<TimeRange> expected;
};

class WaveformSilenceTest : public testing::TestWithParam<SilenceCase> {};

TEST_P(WaveformSilenceTest, FindsQuietRunsOfTheMinimumLength)
{
    const Waveform waveform(envelope(GetParam().mic), envelope(GetParam().system));
    expectRanges(waveform.silentRanges(GetParam().minDurationSeconds), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, WaveformSilenceTest,
    testing::Values(
        // 20th percentile 0.001: the threshold is the floor 0.02, not 3 × 0.001, so the 0.01 stretch is silent too.
        SilenceCase{"floorThreshold", {{300, kLoud}, {300, kQuiet}, {150, 0.01f}, {250, kLoud}}, {}, 1.2, {{3.0, 7.5}}},
        // 119 quiet values are 1.19 s, 120 are 1.2 s.
        SilenceCase{"minimumLengthIsInclusive",
                    {{300, kLoud}, {119, kQuiet}, {300, kLoud}, {120, kQuiet}, {161, kLoud}},
                    {},
                    1.2,
                    {{7.19, 8.39}}},
        SilenceCase{"shorterMinimumKeepsBoth",
                    {{300, kLoud}, {119, kQuiet}, {300, kLoud}, {120, kQuiet}, {161, kLoud}},
                    {},
                    1.19,
                    {{3.0, 4.19}, {7.19, 8.39}}},
        SilenceCase{"runToTheEnd", {{500, kLoud}, {500, kQuiet}}, {}, 1.2, {{5.0, 10.0}}},
        SilenceCase{"runFromTheStart", {{250, kQuiet}, {750, kLoud}}, {}, 1.2, {{0.0, 2.5}}},
        // 20th percentile 0.1: threshold 0.3, so 0.25 is silent and 0.35 is not.
        SilenceCase{"thresholdFollowsTheNoise",
                    {{200, kLoud}, {300, 0.1f}, {150, 0.25f}, {200, kLoud}, {150, 0.35f}},
                    {},
                    1.2,
                    {{2.0, 6.5}}},
        SilenceCase{"systemWhenNoMic", {}, {{100, kLoud}, {300, kQuiet}, {100, kLoud}}, 1.2, {{1.0, 4.0}}},
        // The microphone's only quiet run is 3 s; the silent system envelope is not read.
        SilenceCase{"micWinsOverSystem", {{300, kQuiet}, {700, kLoud}}, {{1000, kQuiet}}, 3.5, {}},
        SilenceCase{"noEnvelopes", {}, {}, 1.2, {}}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- speechRanges() ----

struct SpeechCase {
    const char* name;
    std::vector<Run> mic;
    std::vector<TimeRange> expected;
};

class WaveformSpeechTest : public testing::TestWithParam<SpeechCase> {};

TEST_P(WaveformSpeechTest, FindsLoudSegments)
{
    const Waveform waveform(envelope(GetParam().mic), envelope({{1000, kLoud}}));
    expectRanges(waveform.speechRanges(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, WaveformSpeechTest,
    testing::Values(
        // Loud 0 ..< 50 and 85 ..< 135 around a 35-value pause: one segment, from 0 (not -0.05) to 1.34 + 0.1.
        SpeechCase{"pauseOf35StaysInside", {{50, kLoud}, {35, kQuiet}, {50, kLoud}, {500, kQuiet}}, {{0.0, 1.44}}},
        // Loud 100 ..< 150, 36 quiet, loud 186 ..< 236.
        SpeechCase{"pauseOf36Splits",
                   {{100, kQuiet}, {50, kLoud}, {36, kQuiet}, {50, kLoud}, {500, kQuiet}},
                   {{0.95, 1.59}, {1.81, 2.45}}},
        // Still loud at the end: starts exactly at its first loud value 5.0, ends 0.1 s after the last (5.99).
        SpeechCase{"openAtTheEndGetsNoLead", {{500, kQuiet}, {100, kLoud}}, {{5.0, 6.09}}},
        SpeechCase{"singleLoudValue", {{300, kQuiet}, {1, kLoud}, {300, kQuiet}}, {{2.95, 3.1}}},
        // 20th percentile 0.02: threshold 0.07, so 0.05 is quiet and 0.08 loud.
        SpeechCase{
            "thresholdFollowsTheNoise", {{600, 0.02f}, {100, 0.05f}, {100, 0.08f}, {200, 0.02f}}, {{6.95, 8.09}}},
        // Threshold floor 0.03; a value at the threshold is loud.
        SpeechCase{"valueAtTheFloorIsLoud", {{500, kQuiet}, {10, 0.03f}, {100, kQuiet}}, {{4.95, 5.19}}},
        SpeechCase{"allQuiet", {{600, kQuiet}}, {}}, SpeechCase{"noMicrophone", {}, {}}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- speechTimelineRanges(project, waveform) ----

TEST(WaveformSpeechTimelineTest, MapsSpeechThroughRecordingClips)
{
    // Speech 11.00 ..< 12.00 gives the recording range [10.95, 12.09].
    const Waveform waveform(envelope({{1100, kQuiet}, {100, kLoud}, {1000, kQuiet}}), {});
    Project project(QStringLiteral("Speech"));
    project.clips.emplace_back(0, 5, RecordingSource{}); // timeline 0 ..< 5: no speech
    Clip spedUp(10, 20, RecordingSource{});              // timeline 5 ..< 10 at speed 2
    spedUp.speed = 2;
    project.clips.push_back(spedUp);
    project.clips.emplace_back(0, 30, MediaSource{QUuid::createUuid()}); // timeline 10 ..< 40: other media
    Clip frozen(11, 11, RecordingSource{});                              // timeline 40 ..< 42
    frozen.freezeDuration = 2;
    project.clips.push_back(frozen);
    project.clips.emplace_back(12, 14, RecordingSource{}); // timeline 42 ..< 44, after a cut

    expectRanges(speechTimelineRanges(project, waveform), {{5.475, 6.045}, // 5 + (10.95 − 10) / 2, 5 + (12.09 − 10) / 2
                                                           {42.0, 42.09}}); // the cut keeps only 12 ..< 12.09
}

TEST(WaveformSpeechTimelineTest, NoMicrophoneGivesNoRanges)
{
    Project project(QStringLiteral("Silent"));
    project.clips.emplace_back(0, 10, RecordingSource{});
    EXPECT_TRUE(speechTimelineRanges(project, Waveform({}, envelope({{1000, kLoud}}))).empty());
}

// ---- coding ----

TEST(WaveformCodingTest, RoundTripsAndNeedsBothKeys)
{
    const Waveform waveform({0.5f, 0.1f, 1.0f}, {0.0f});
    EXPECT_EQ(decodeDocument<Waveform>(waveform.toJSON()).value(), waveform);

    const Result<JSONValue> missingSystem = JSONValue::parse(QByteArray(R"({"mic":[0.5]})"));
    EXPECT_FALSE(decodeDocument<Waveform>(missingSystem.value()).has_value());
    const Result<JSONValue> wrongKind = JSONValue::parse(QByteArray(R"({"mic":["x"],"system":[]})"));
    EXPECT_FALSE(decodeDocument<Waveform>(wrongKind.value()).has_value());
}

} // namespace
} // namespace vorlen
