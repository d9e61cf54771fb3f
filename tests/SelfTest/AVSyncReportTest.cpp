/*
 * Feeds measureAVSync hand-made recordings and probe events, then compares the figures it writes
 * into the report and the verdicts it adds to Checks. Events carry host times while flashes and
 * clicks carry file times. The recording's timeline, started at host 100 s, maps one to the other,
 * so an event shown at 100.8 belongs near 0.8 in the file. Checks are looked up by their full
 * text, tolerance included, so a changed limit or wording has to be changed here too. The last
 * test covers only the JSON form of a report.
 */
#include "SelfTest/AVSyncReport.h"

#include <gtest/gtest.h>

namespace vorlen::CaptureSelfTest {
namespace {

// A take that started at host 100 s; every event planned, targeted and shown at the same refresh.
std::vector<ProbeEvent> shownEvents(const std::vector<double>& hostTimes)
{
    std::vector<ProbeEvent> events;
    for (std::size_t i = 0; i < hostTimes.size(); ++i) {
        // Indices 2, 5, 8 and so on are off the grid, the rest on it. Off-grid events are left out
        // of the mean offsets, so a test that needs its third event in a mean has to set onGrid
        // itself.
        events.push_back(ProbeEvent{hostTimes[i], i % 3 != 2, hostTimes[i], hostTimes[i]});
    }
    return events;
}

// Null means that no check of that name was added, which lets a test tell a check that was not
// made from one that failed. The pointer leads into checks.items, so it holds only until that
// vector changes.
const Check* findCheck(const Checks& checks, const QString& name)
{
    for (const Check& check : checks.items) {
        if (check.name == name) {
            return &check;
        }
    }
    return nullptr;
}

TEST(AVSyncReportTest, MatchesFlashesAndClicksAndJudgesThemAgainstTheLatency)
{
    AVSyncRecording recording;
    recording.timeline = CaptureTimeline(100.0);
    recording.flashes = {0.8005, 1.3, 1.8};
    // Clicks 10 ms after each flash; the last 12.1 ms after its target.
    recording.clicks = {0.8105, 1.31, 1.8121};
    AVSyncReport report;
    report.fps = 60;
    report.outputLatencyMs = 10.0;
    Checks checks;
    measureAVSync(shownEvents({100.8, 101.3, 101.8}), recording, false, report, checks);
    ASSERT_EQ(report.events.size(), 3u);
    // The first event is shown at file time 0.8. Its flash at 0.8005 is 0.5 ms late, and its click
    // at 0.8105 is 10 ms after the flash but 10.5 ms after the target: offsetMs is click against
    // flash, audioErrorMs click against target.
    EXPECT_EQ(report.events[0].flash, 0.8005);
    EXPECT_EQ(report.events[0].videoErrorMs, 0.5);
    EXPECT_EQ(report.events[0].offsetMs, 10.0);
    EXPECT_EQ(report.events[0].audioErrorMs, 10.5);
    EXPECT_EQ(report.events[2].audioErrorMs, 12.1);
    EXPECT_EQ(report.events[0].scheduleErrorMs, 0.0);
    // The third event is off the grid, so its 12.1 ms is listed apart. The mean takes the two
    // on-grid offsets, (10.0 + 10.0) / 2 = 10.0; with the third it would be about 10.7.
    EXPECT_EQ(report.offGridOffsetsMs, std::vector<double>{12.1});
    EXPECT_EQ(report.meanOffsetMs, 10.0);
    // Without a pause the whole take counts as before it, and the mean after the resume is absent
    // rather than zero.
    EXPECT_EQ(report.meanOffsetBeforePauseMs, 10.0);
    EXPECT_FALSE(report.meanOffsetAfterResumeMs.has_value());
    EXPECT_TRUE(findCheck(checks, QStringLiteral("every flash found"))->passed);
    EXPECT_TRUE(findCheck(checks, QStringLiteral("a click for every flash"))->passed);
    const Check* audio = findCheck(checks, QStringLiteral("audio sample-accurate (±2 ms)"));
    EXPECT_FALSE(audio->passed); // 12.1 is 2.1 beyond the 10 ms latency
    EXPECT_EQ(audio->detail, QStringLiteral("clicks at +10.0…12.1 ms, speaker latency 10.0 ms"));
    // The limit comes from report.fps: at 60 a frame lasts 1000 / 60 = 16.7 ms.
    EXPECT_TRUE(findCheck(checks, QStringLiteral("video within 1 frame (off-grid 1.5)"))->passed);
    EXPECT_EQ(findCheck(checks, QStringLiteral("video within 1 frame (off-grid 1.5)"))->detail,
              QStringLiteral("max |error| 0.5 ms (1 frame = 16.7 ms)"));
    EXPECT_TRUE(findCheck(checks, QStringLiteral("A/V offset ≤ 1 frame (off-grid 1.5)"))->passed);
}

// Over a long run the first and last clicks give the drift of each track; a run shorter than a minute has none.
TEST(AVSyncReportTest, ClicksAMinuteApartMeasureEachTracksDrift)
{
    // A negative value stands for a last click that comes early, so the limit is tried on both
    // sides.
    struct Row {
        double lastClickLateMs;
        bool passes;
    };
    for (const Row row : {Row{4.5, true}, Row{-4.5, true}, Row{6.0, false}}) {
        SCOPED_TRACE(row.lastClickLateMs);
        AVSyncRecording recording;
        recording.timeline = CaptureTimeline(100.0);
        recording.flashes = {0.8, 30.8, 600.8};
        // The first and last clicks share a 0.5 ms lateness, which must cancel out: for the 4.5
        // row the last error is 5.0 ms, and 5.0 - 0.5 gives a drift of 4.5 ms.
        recording.clicks = {0.8005, 30.801, 600.8005 + row.lastClickLateMs / 1000};
        AVSyncReport report;
        report.fps = 60;
        Checks checks;
        measureAVSync(shownEvents({100.8, 130.8, 700.8}), recording, false, report, checks);
        ASSERT_TRUE(report.audioDriftMs.has_value());
        EXPECT_NEAR(*report.audioDriftMs, row.lastClickLateMs, 0.051);
        const Check* drift = findCheck(checks, QStringLiteral("audio drift (±5 ms)"));
        ASSERT_NE(drift, nullptr);
        EXPECT_EQ(drift->passed, row.passes);
    }
    AVSyncRecording shortRun;
    shortRun.timeline = CaptureTimeline(100.0);
    shortRun.flashes = {0.8, 30.8};
    // The error grows from 0.5 to 10.5 ms, far past the limit, yet the clicks are only 30 s apart,
    // so neither a figure nor a check may appear.
    shortRun.clicks = {0.8005, 30.8105};
    AVSyncReport report;
    Checks checks;
    measureAVSync(shownEvents({100.8, 130.8}), shortRun, false, report, checks);
    EXPECT_FALSE(report.audioDriftMs.has_value());
    EXPECT_EQ(findCheck(checks, QStringLiteral("audio drift (±5 ms)")), nullptr);
}

// A click the sound server itself played late (its test stream ran dry after the click was written) is shown with
// its errors but left out of the judgement, and named; a click it played on time is judged as ever.
TEST(AVSyncReportTest, ClicksTheTestStreamPlayedLateAreShownButNotJudged)
{
    AVSyncRecording recording;
    recording.timeline = CaptureTimeline(100.0);
    recording.flashes = {0.8, 1.3, 1.8};
    recording.clicks = {0.8005, 1.3041, 1.8006};
    std::vector<ProbeEvent> events = shownEvents({100.8, 101.3, 101.8});
    // soundOffBy is in seconds and reappears in the report as soundLateMs, so 0.0036 becomes 3.6.
    // The third event keeps it unset, and its soundLateMs stays absent.
    events[0].soundOffBy = 0.0001;
    events[1].soundOffBy = 0.0036;
    AVSyncReport report;
    report.fps = 60;
    Checks checks;
    measureAVSync(events, recording, false, report, checks);
    ASSERT_EQ(report.events.size(), 3u);
    EXPECT_EQ(report.events[0].soundLateMs, 0.1);
    EXPECT_EQ(report.events[1].soundLateMs, 3.6);
    EXPECT_EQ(report.events[1].audioErrorMs, 4.1);
    EXPECT_FALSE(report.events[2].soundLateMs.has_value());
    // The first click's 0.1 ms is too little to leave it out, so the judged range runs from its
    // +0.5 ms to the third click's +0.6 ms. The second click's 4.1 ms would break the ±2 ms limit
    // if it were judged.
    const Check* audio = findCheck(checks, QStringLiteral("audio sample-accurate (±2 ms)"));
    EXPECT_TRUE(audio->passed);
    EXPECT_EQ(audio->detail, QStringLiteral("clicks at +0.5…0.6 ms, speaker latency 0.0 ms; left out: 1 click the "
                                            "test stream played late (+3.6 ms)"));
    const JSONValue json = report.events[1].toJSON();
    ASSERT_NE(json["soundLateMs"], nullptr);
    EXPECT_EQ(json["soundLateMs"]->doubleValue(), 3.6);

    // Every click played late: nothing is left to judge.
    for (ProbeEvent& event : events) {
        event.soundOffBy = -0.002;
    }
    Checks allLate;
    // The report still holds the events of the first call, so the verdict is read from a fresh
    // Checks. With no click left to judge the check fails instead of passing on an empty set.
    measureAVSync(events, recording, false, report, allLate);
    EXPECT_FALSE(findCheck(allLate, QStringLiteral("audio sample-accurate (±2 ms)"))->passed);
}

TEST(AVSyncReportTest, MatchWindowsAreStrict)
{
    AVSyncRecording recording;
    recording.timeline = CaptureTimeline(100.0);
    recording.flashes = {0.9, 1.5};  // exactly 0.1 s after the first shown instant; the second is 0.05 s off
    // 1.25, 1.5 and 1.75 are exact in binary, so both distances are exactly 0.25 and an inclusive
    // comparison would match. The window is centred on the flash: 1.25 is only 0.2 s from the
    // shown instant, 1.45, and would be found from there.
    recording.clicks = {1.25, 1.75}; // both 0.25 s from the second flash
    AVSyncReport report;
    Checks checks;
    measureAVSync(shownEvents({100.8, 101.45}), recording, false, report, checks);
    EXPECT_FALSE(report.events[0].flash.has_value());
    ASSERT_TRUE(report.events[1].flash.has_value());
    EXPECT_FALSE(report.events[1].click.has_value());
    // The flash check has to be the first one added, because it is read by position here.
    EXPECT_EQ(checks.items.front().detail, QStringLiteral("1/2"));
    EXPECT_FALSE(checks.items.front().passed);
}

TEST(AVSyncReportTest, NothingFoundFailsTheMeasuringChecksAndPassesTheClickRatio)
{
    AVSyncRecording recording;
    recording.timeline = CaptureTimeline(100.0);
    AVSyncReport report;
    Checks checks;
    // Asking for the microphone adds its two checks even though the recording has no microphone
    // samples, so a missing track shows up as a failure.
    measureAVSync(shownEvents({100.8, 101.3}), recording, true, report, checks);
    EXPECT_EQ(findCheck(checks, QStringLiteral("every flash found"))->detail, QStringLiteral("0/2"));
    // Clicks are counted against the flashes found, not the events planned, so 0 of 0 passes; the
    // missing flashes are reported by the check before it.
    EXPECT_TRUE(findCheck(checks, QStringLiteral("a click for every flash"))->passed);
    EXPECT_EQ(findCheck(checks, QStringLiteral("a click for every flash"))->detail, QStringLiteral("0/0"));
    EXPECT_FALSE(findCheck(checks, QStringLiteral("audio sample-accurate (±2 ms)"))->passed);
    const Check* mic = findCheck(checks, QStringLiteral("mic aligned (speaker latency ±3 ms)"));
    ASSERT_NE(mic, nullptr);
    EXPECT_FALSE(mic->passed);
    // With no microphone click measured both ends of the range read -1.0, and the plus sign in
    // front is part of the fixed text.
    EXPECT_TRUE(mic->detail.startsWith(QStringLiteral("mic at +-1.0…-1.0 ms")));
    EXPECT_FALSE(findCheck(checks, QStringLiteral("mic clicks found"))->passed);
}

TEST(AVSyncReportTest, APauseSplitsTheEventsAndEventsShownInsideItHaveNoMeasurements)
{
    AVSyncRecording recording;
    recording.timeline = CaptureTimeline(100.0);
    // The pause takes one second out of the file, so host times after 104.6 map to host - 100 - 1.
    // A host time between the two calls has no place in the file, which leaves the second event
    // without a flash.
    recording.timeline.pause(103.6);
    recording.timeline.resume(104.6);
    recording.clips = 2;
    // Shown at host 101.0 (file 1.0), 104.0 (inside the pause) and 105.1 (file 4.1).
    recording.flashes = {1.0, 4.1};
    recording.clicks = {1.010, 4.1104};
    AVSyncReport report;
    report.paused = true;
    report.outputLatencyMs = 10.0;
    Checks checks;
    std::vector<ProbeEvent> events = shownEvents({101.0, 104.0, 105.1});
    // shownEvents puts the third event off the grid. As the only one after the resume it must
    // count as on the grid, or meanOffsetAfterResumeMs would have nothing to average.
    events[2].onGrid = true;
    measureAVSync(events, recording, false, report, checks);
    EXPECT_FALSE(report.events[0].afterResume);
    EXPECT_FALSE(report.events[1].flash.has_value());
    EXPECT_TRUE(report.events[2].afterResume);
    EXPECT_EQ(report.meanOffsetBeforePauseMs, 10.0);
    EXPECT_EQ(report.meanOffsetAfterResumeMs, 10.4);
    EXPECT_TRUE(findCheck(checks, QStringLiteral("pause removed"))->passed);
    // The two means are compared with each other, not with the latency: 10.4 - 10.0 is 0.4 ms,
    // inside the 1 ms limit.
    const Check* placement = findCheck(checks, QStringLiteral("audio placement unchanged after resume (±1 ms)"));
    EXPECT_TRUE(placement->passed);
    EXPECT_EQ(placement->detail, QStringLiteral("before 10.0 ms, after 10.4 ms"));
}

TEST(AVSyncReportTest, MicrophoneClicksAreFoundNearTheTarget)
{
    AVSyncRecording recording;
    recording.timeline = CaptureTimeline(100.0);
    recording.flashes = {0.5};
    ChannelSamples mic;
    mic.rate = 48000;
    mic.samples.assign(48000, 0.0f);
    const std::size_t at = 24000 + 240; // 5 ms after the target
    // The burst lasts 192 / 48000 = 4 ms and changes sign every 16 samples, a 1500 Hz square wave
    // in an otherwise silent second.
    for (std::size_t i = 0; i < 192; ++i) {
        mic.samples[at + i] = (i % 32) < 16 ? 0.3f : -0.3f;
    }
    recording.microphone = mic;
    AVSyncReport report;
    // The microphone hears the click after the speaker latency, so the check allows for it: 5.0 ms
    // measured against 5.0 expected passes, while against zero it would exceed 3 ms.
    report.speakerLatencyMs = 5.0;
    Checks checks;
    measureAVSync(shownEvents({100.5}), recording, true, report, checks);
    // recording.clicks is empty, so the microphone click has to be found without a system audio
    // click to start from. micErrorMs is the full distance from the target, with the latency still
    // in it.
    ASSERT_TRUE(report.events[0].micErrorMs.has_value());
    EXPECT_NEAR(*report.events[0].micErrorMs, 5.0, 0.1);
    EXPECT_TRUE(findCheck(checks, QStringLiteral("mic aligned (speaker latency ±3 ms)"))->passed);
    EXPECT_TRUE(findCheck(checks, QStringLiteral("mic clicks found"))->passed);
}

TEST(AVSyncReportTest, ReportLeavesAbsentFieldsOut)
{
    AVSyncReport report;
    report.events.push_back(AVSyncEvent{});
    const JSONValue json = report.toJSON();
    const JSONValue::Object& object = *json.objectValue();
    EXPECT_EQ(object.count(QStringLiteral("meanOffsetMs")), 0u);
    EXPECT_EQ(object.count(QStringLiteral("captureStats")), 0u);
    const JSONValue::Object& event = *object.at(QStringLiteral("events")).arrayValue()->front().objectValue();
    // Exactly two keys means that each unset optional of the event is dropped, not written as null
    // or zero.
    EXPECT_EQ(event.size(), 2u); // afterResume and onGrid
}

} // namespace
} // namespace vorlen::CaptureSelfTest
