/*
 * Turns the times found in a recording into errors per event, averages and pass or fail checks.
 * measureAVSync() first maps each probe event to file time and looks for its flash, click and
 * microphone onset, then derives the summary figures and checks from those events alone. Absent
 * values stay absent on the way: presentValues() drops them before a mean or a maximum is taken,
 * and the JSON leaves their keys out. The alignment, placement and drift checks for sound also
 * leave out clicks that the test stream itself played off target.
 */
#include "SelfTest/AVSyncReport.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>

namespace vorlen::CaptureSelfTest {

namespace {

// Both windows are in seconds and exclusive: a flash must lie less than 0.1 s from the instant it
// was shown, and a click less than 0.2 s from the flash that was found.
constexpr double kFlashMatchWindow = 0.1;
constexpr double kClickMatchWindow = 0.2;
constexpr double kAudioToleranceMs = 2.0;
constexpr double kMicrophoneToleranceMs = 3.0;
constexpr double kPlacementToleranceMs = 1.0;
// A track may move this far against the picture over a long run, and a run this long measures it.
constexpr double kDriftToleranceMs = 5.0;
constexpr double kDriftSpanSeconds = 60.0;
// A click the sound server played further than this from its target: the test stream ran dry after the click was
// written, which says nothing of the capture, so its errors are shown but not judged.
constexpr double kSoundStallMs = 1.0;

// Early counts as well as late, and exactly 1 ms is still steady. An event without a report from
// the sound server counts as steady too, so a missing report does not remove it from the checks.
bool isSoundStalled(const AVSyncEvent& event)
{
    return event.soundLateMs && std::abs(*event.soundLateMs) > kSoundStallMs;
}

// An absent value writes no key at all, so a reader can tell "not measured" from a measured 0.
void putSyncOptional(JSONValue::Object& object, const char* key, const std::optional<double>& value)
{
    if (value) {
        object[QString::fromLatin1(key)] = *value;
    }
}

// Rounded to 0.1 ms like the values that go in. An empty list gives no mean, which avoids dividing
// by zero.
std::optional<double> syncMean(const std::vector<double>& values)
{
    if (values.empty()) {
        return std::nullopt;
    }
    return roundTo(std::accumulate(values.begin(), values.end(), 0.0) / double(values.size()), 1);
}

// The sign is dropped: -15.7 and 3.0 give 15.7.
std::optional<double> syncMaxAbs(const std::vector<double>& values)
{
    if (values.empty()) {
        return std::nullopt;
    }
    double largest = 0;
    for (const double value : values) {
        largest = std::max(largest, std::abs(value));
    }
    return largest;
}

// The value nearest to `near`; the earlier on a tie.
std::optional<double> nearestOf(const std::vector<double>& values, double near)
{
    std::optional<double> best;
    for (const double value : values) {
        if (!best || std::abs(value - near) < std::abs(*best - near)) {
            best = value;
        }
    }
    return best;
}

// Prints -1 for an absent value. This goes into check texts only; no check compares against it.
QString orMissing(const std::optional<double>& value)
{
    return shortReal(value.value_or(-1.0));
}

// Collects one field over the events, in event order, skipping those where it is absent. The field
// is passed as a member pointer so that one function serves all the measurements. `keep` may be
// left out, and it is tested before the call because calling an empty std::function throws.
std::vector<double> presentValues(const std::vector<AVSyncEvent>& events, std::optional<double> AVSyncEvent::*field,
                                  const std::function<bool(const AVSyncEvent&)>& keep = {})
{
    std::vector<double> values;
    for (const AVSyncEvent& event : events) {
        if ((event.*field) && (!keep || keep(event))) {
            values.push_back(*(event.*field));
        }
    }
    return values;
}

std::optional<double> minOf(const std::vector<double>& values)
{
    return values.empty() ? std::nullopt : std::optional<double>(*std::min_element(values.begin(), values.end()));
}

std::optional<double> maxOf(const std::vector<double>& values)
{
    return values.empty() ? std::nullopt : std::optional<double>(*std::max_element(values.begin(), values.end()));
}

} // namespace

double syncMs(double seconds)
{
    // Scales to tenths of a millisecond, rounds, then scales back: 0.01234 s becomes 123.4, then
    // 123, then 12.3 ms.
    return std::round(seconds * 10000.0) / 10.0;
}

JSONValue AVSyncEvent::toJSON() const
{
    JSONValue::Object object{{QStringLiteral("afterResume"), afterResume}, {QStringLiteral("onGrid"), onGrid}};
    putSyncOptional(object, "flash", flash);
    putSyncOptional(object, "click", click);
    putSyncOptional(object, "mic", mic);
    putSyncOptional(object, "offsetMs", offsetMs);
    putSyncOptional(object, "micOffsetMs", micOffsetMs);
    putSyncOptional(object, "micErrorMs", micErrorMs);
    putSyncOptional(object, "videoErrorMs", videoErrorMs);
    putSyncOptional(object, "audioErrorMs", audioErrorMs);
    putSyncOptional(object, "scheduleErrorMs", scheduleErrorMs);
    putSyncOptional(object, "soundLateMs", soundLateMs);
    return object;
}

JSONValue AVSyncReport::toJSON() const
{
    JSONValue::Array eventList;
    for (const AVSyncEvent& event : events) {
        eventList.push_back(event.toJSON());
    }
    JSONValue::Object object{{QStringLiteral("fps"), fps},
                             {QStringLiteral("paused"), paused},
                             {QStringLiteral("microphone"), microphone},
                             {QStringLiteral("audioPath"), audioPath},
                             {QStringLiteral("outputLatencyMs"), outputLatencyMs},
                             {QStringLiteral("events"), std::move(eventList)},
                             {QStringLiteral("offGridOffsetsMs"), realsJSON(offGridOffsetsMs)},
                             {QStringLiteral("files"), stringMapJSON(files)},
                             {QStringLiteral("checks"), checksJSON(checks)},
                             {QStringLiteral("passed"), passed}};
    putSyncOptional(object, "meanOffsetMs", meanOffsetMs);
    putSyncOptional(object, "maxAbsOffsetMs", maxAbsOffsetMs);
    putSyncOptional(object, "meanOffsetBeforePauseMs", meanOffsetBeforePauseMs);
    putSyncOptional(object, "meanOffsetAfterResumeMs", meanOffsetAfterResumeMs);
    putSyncOptional(object, "meanMicOffsetMs", meanMicOffsetMs);
    putSyncOptional(object, "maxAbsMicOffsetMs", maxAbsMicOffsetMs);
    putSyncOptional(object, "audioDriftMs", audioDriftMs);
    putSyncOptional(object, "micDriftMs", micDriftMs);
    putSyncOptional(object, "speakerLatencyMs", speakerLatencyMs);
    putSyncOptional(object, "microphoneLatencyMs", microphoneLatencyMs);
    // These members are absent until a run has come far enough to fill them, and their keys are
    // then left out like those of the figures above.
    if (captureStats) {
        object[QStringLiteral("captureStats")] = *captureStats;
    }
    if (streamCounters) {
        object[QStringLiteral("streamCounters")] = integerMapJSON(*streamCounters);
    }
    if (microphonePath) {
        object[QStringLiteral("microphonePath")] = *microphonePath;
    }
    if (keptFolder) {
        object[QStringLiteral("keptFolder")] = *keptFolder;
    }
    return object;
}

namespace {

// The last steady event's error less the first's, when the two lie far enough apart to show drift.
std::optional<double> driftOf(const std::vector<AVSyncEvent>& events, std::optional<double> AVSyncEvent::*error)
{
    const AVSyncEvent* first = nullptr;
    const AVSyncEvent* last = nullptr;
    for (const AVSyncEvent& event : events) {
        // Needs the flash as well as the error, because the distance between first and last is
        // taken from the flash times.
        if ((event.*error) && event.flash && !isSoundStalled(event)) {
            first = first != nullptr ? first : &event;
            last = &event;
        }
    }
    // `last` is set whenever `first` is, so one null test covers both. A single usable event spans
    // 0 s and gives no drift.
    if (first == nullptr || *last->flash - *first->flash < kDriftSpanSeconds) {
        return std::nullopt;
    }
    // The errors are already in milliseconds; going through seconds and syncMs() only rounds the
    // difference to 0.1 ms again, so that 1.3 less 0.9 gives 0.4 without floating-point residue.
    return syncMs((*(last->*error) - *(first->*error)) / 1000.0);
}

// Without a drift value no check is added, so a run shorter than the span neither passes nor fails
// on drift.
void addDriftCheck(const QString& name, std::optional<double> drift, Checks& checks)
{
    if (drift) {
        checks.add(name, std::abs(*drift) <= kDriftToleranceMs,
                   QStringLiteral("%1 ms from the first click to the last").arg(shortReal(*drift)));
    }
}

} // namespace

void measureAVSync(const std::vector<ProbeEvent>& probeEvents, const AVSyncRecording& recording, bool micInUse,
                   AVSyncReport& report, Checks& checks)
{
    const std::vector<double> resumes = recording.timeline.resumeTimes();
    // Infinity makes the comparison below false for each event when the take was never resumed.
    const double firstResume = resumes.empty() ? std::numeric_limits<double>::infinity() : resumes.front();
    // Only the events are replaced; checks are appended to what the caller has already added.
    report.events.clear();
    for (const ProbeEvent& probe : probeEvents) {
        AVSyncEvent event;
        event.onGrid = probe.onGrid;
        // Picture and sound have different references: the flash is held against the instant it
        // was shown, the click against the target it was aimed at. This difference between the two
        // is kept apart as the schedule error.
        if (probe.shown) {
            event.scheduleErrorMs = syncMs(probe.target - *probe.shown);
        }
        if (probe.soundOffBy) {
            event.soundLateMs = syncMs(*probe.soundOffBy);
        }
        std::optional<double> shownFile;
        if (probe.shown) {
            shownFile = recording.timeline.timelineTime(*probe.shown);
        }
        const std::optional<double> targetFile = recording.timeline.timelineTime(probe.target);
        // An event with no shown time in the file is taken as 0 s and so counts as before the
        // resume.
        event.afterResume = firstResume < shownFile.value_or(0.0);
        if (shownFile) {
            const std::optional<double> flash = nearestOf(recording.flashes, *shownFile);
            // Nothing below is measured without a flash. Example: shown and target at 12.000 s,
            // flash at 12.0167, click at 12.001 give a video error of 16.7 ms, an offset of -15.7
            // ms and an audio error of 1.0 ms.
            if (flash && std::abs(*flash - *shownFile) < kFlashMatchWindow) {
                // The stored times are rounded for the report, but the errors are computed from
                // the unrounded ones, so the two roundings do not add up.
                event.flash = roundTo(*flash, 4);
                event.videoErrorMs = syncMs(*flash - *shownFile);
                const std::optional<double> click = nearestOf(recording.clicks, *flash);
                if (click && std::abs(*click - *flash) < kClickMatchWindow) {
                    event.click = roundTo(*click, 5);
                    event.offsetMs = syncMs(*click - *flash);
                    if (targetFile) {
                        event.audioErrorMs = syncMs(*click - *targetFile);
                    }
                }
                if (targetFile && recording.microphone) {
                    // The onset is searched around the target rather than around the flash, so a
                    // late picture does not shift the search.
                    if (const std::optional<double> mic =
                            localOnset(recording.microphone->samples, recording.microphone->rate, *targetFile)) {
                        event.mic = roundTo(*mic, 5);
                        event.micOffsetMs = syncMs(*mic - *flash);
                        event.micErrorMs = syncMs(*mic - *targetFile);
                    }
                }
            }
        }
        report.events.push_back(event);
    }

    const std::vector<AVSyncEvent>& events = report.events;
    const auto onGrid = [](const AVSyncEvent& e) { return e.onGrid; };
    report.offGridOffsetsMs =
        presentValues(events, &AVSyncEvent::offsetMs, [](const AVSyncEvent& e) { return !e.onGrid; });
    // The means take events on the capture grid only, since the others are expected to land up to
    // half a frame further off; the maximum takes both kinds.
    report.meanOffsetMs = syncMean(presentValues(events, &AVSyncEvent::offsetMs, onGrid));
    report.maxAbsOffsetMs = syncMaxAbs(presentValues(events, &AVSyncEvent::offsetMs));
    report.meanOffsetBeforePauseMs = syncMean(
        presentValues(events, &AVSyncEvent::offsetMs, [](const AVSyncEvent& e) { return e.onGrid && !e.afterResume; }));
    report.meanOffsetAfterResumeMs =
        report.paused ? syncMean(presentValues(events, &AVSyncEvent::offsetMs,
                                               [](const AVSyncEvent& e) { return e.onGrid && e.afterResume; }))
                      : std::nullopt;
    const std::vector<double> micOffsets = presentValues(events, &AVSyncEvent::micOffsetMs);
    report.meanMicOffsetMs = syncMean(micOffsets);
    report.maxAbsMicOffsetMs = syncMaxAbs(micOffsets);

    const auto total = QString::number(events.size());
    const auto count = [&](const std::function<bool(const AVSyncEvent&)>& test) {
        return std::count_if(events.begin(), events.end(), test);
    };
    const auto withFlash = count([](const AVSyncEvent& e) { return e.flash.has_value(); });
    checks.add(QStringLiteral("every flash found"), withFlash == std::int64_t(events.size()),
               QStringLiteral("%1/%2").arg(withFlash).arg(total));
    const auto withBoth = count([](const AVSyncEvent& e) { return e.flash && e.offsetMs; });
    // Compared with the flashes found, not with the events, so a lost flash fails the check before
    // this one and not this one too.
    checks.add(QStringLiteral("a click for every flash"), withBoth == withFlash,
               QStringLiteral("%1/%2").arg(withBoth).arg(withFlash));

    const double outputLatency = report.outputLatencyMs;
    const double frameMs = 1000.0 / double(report.fps);
    // In milliseconds. At 60 fps a frame is 16.7 ms, so an event on the grid may be 17.7 ms off
    // and one off the grid 26 ms. The frame rate must be above 0, or the allowance is infinite.
    const auto allowance = [&](const AVSyncEvent& e) { return (e.onGrid ? frameMs : 1.5 * frameMs) + 1.0; };
    const auto steady = [](const AVSyncEvent& e) { return !isSoundStalled(e); };
    const std::vector<double> audioErrors = presentValues(events, &AVSyncEvent::audioErrorMs, steady);
    // The clicks left out of the audio errors are listed in the check's text, so a shorter list of
    // errors is explained.
    const std::vector<double> stalledLate = presentValues(events, &AVSyncEvent::soundLateMs, isSoundStalled);
    QString stalledNote;
    if (!stalledLate.empty()) {
        QStringList lates;
        for (const double late : stalledLate) {
            lates.push_back(QStringLiteral("%1%2 ms").arg(late > 0 ? QStringLiteral("+") : QString(), shortReal(late)));
        }
        stalledNote = QStringLiteral("; left out: %1 the test stream played late (%2)")
                          .arg(stalledLate.size() == 1 ? QStringLiteral("1 click")
                                                       : QStringLiteral("%1 clicks").arg(stalledLate.size()),
                               lates.join(QStringLiteral(", ")));
    }
    // The test for an empty list is needed because all_of holds for one; a run without a usable
    // click has to fail here. The error is taken beyond the output latency, so with a latency of 0
    // the clicks must lie within 2 ms of their targets.
    checks.add(QStringLiteral("audio sample-accurate (±2 ms)"),
               !audioErrors.empty() &&
                   std::all_of(audioErrors.begin(), audioErrors.end(),
                               [&](double error) { return std::abs(error - outputLatency) <= kAudioToleranceMs; }),
               QStringLiteral("clicks at +%1…%2 ms, speaker latency %3 ms")
                       .arg(orMissing(minOf(audioErrors)), orMissing(maxOf(audioErrors)), shortReal(outputLatency)) +
                   stalledNote);

    bool videoWithin = false;
    bool offsetWithin = false;
    // Stays -1 when nothing was measured, which the check text then shows in place of a maximum.
    double largestVideo = -1.0;
    double largestOffset = -1.0;
    {
        // "Any" and "all" are kept apart so that a run without a single measurement fails instead
        // of passing for want of a counterexample.
        bool anyVideo = false;
        bool allVideo = true;
        bool anyOffset = false;
        bool allOffset = true;
        for (const AVSyncEvent& e : events) {
            if (e.videoErrorMs) {
                anyVideo = true;
                largestVideo = std::max(largestVideo, std::abs(*e.videoErrorMs));
                allVideo = allVideo && std::abs(*e.videoErrorMs) <= allowance(e);
            }
            if (e.offsetMs) {
                anyOffset = true;
                // The speaker latency is taken off before the sign is dropped: an offset of -15.7
                // ms at latency 0 counts as 15.7 and passes on the grid at 60 fps.
                largestOffset = std::max(largestOffset, std::abs(*e.offsetMs - outputLatency));
                allOffset = allOffset && std::abs(*e.offsetMs - outputLatency) <= allowance(e);
            }
        }
        videoWithin = anyVideo && allVideo;
        offsetWithin = anyOffset && allOffset;
    }
    checks.add(QStringLiteral("video within 1 frame (off-grid 1.5)"), videoWithin,
               QStringLiteral("max |error| %1 ms (1 frame = %2 ms)")
                   .arg(shortReal(largestVideo), QString::asprintf("%.1f", frameMs)));
    checks.add(
        QStringLiteral("A/V offset ≤ 1 frame (off-grid 1.5)"), offsetWithin,
        QStringLiteral("max |offset| %1 ms beyond the speaker latency, mean %2 ms")
            .arg(shortReal(largestOffset < 0 ? -1.0 : roundTo(largestOffset, 1)), orMissing(report.meanOffsetMs)));

    // Means on each side of the first resume, over steady clicks on and off the grid. Either one
    // is absent when no event is left on its side.
    const auto beforeAfter = [&](std::optional<double> AVSyncEvent::*field) {
        return std::pair{syncMean(presentValues(
                             events, field, [](const AVSyncEvent& e) { return !e.afterResume && !isSoundStalled(e); })),
                         syncMean(presentValues(
                             events, field, [](const AVSyncEvent& e) { return e.afterResume && !isSoundStalled(e); }))};
    };
    if (report.paused) {
        // One pause has to leave exactly one resume in the timeline and two clips in the project,
        // which relies on the recording starting a new clip on resume.
        checks.add(QStringLiteral("pause removed"), resumes.size() == 1 && recording.clips == 2, {});
        const auto [before, after] = beforeAfter(&AVSyncEvent::audioErrorMs);
        if (before && after) {
            checks.add(QStringLiteral("audio placement unchanged after resume (±1 ms)"),
                       std::abs(*before - *after) <= kPlacementToleranceMs,
                       QStringLiteral("before %1 ms, after %2 ms").arg(shortReal(*before), shortReal(*after)));
        } else {
            // A pause with no usable click on one side cannot be judged, and that counts as a
            // failure.
            checks.add(QStringLiteral("audio placement unchanged after resume (±1 ms)"), false,
                       QStringLiteral("missing events"));
        }
    }
    // Stored even when absent; the check is added only when there is a value to judge.
    report.audioDriftMs = driftOf(events, &AVSyncEvent::audioErrorMs);
    addDriftCheck(QStringLiteral("audio drift (±5 ms)"), report.audioDriftMs, checks);
    if (micInUse) {
        report.micDriftMs = driftOf(events, &AVSyncEvent::micErrorMs);
        addDriftCheck(QStringLiteral("mic drift (±5 ms)"), report.micDriftMs, checks);
        const std::vector<double> micFound = presentValues(events, &AVSyncEvent::micErrorMs);
        // One onset may be missing. The sizes are made signed first: with no events, an unsigned 0
        // - 1 would wrap round to a huge number.
        checks.add(QStringLiteral("mic clicks found"), std::int64_t(micFound.size()) >= std::int64_t(events.size()) - 1,
                   QStringLiteral("%1/%2").arg(micFound.size()).arg(total));
        const std::vector<double> micErrors = presentValues(events, &AVSyncEvent::micErrorMs, steady);
        const double speaker = report.speakerLatencyMs.value_or(0.0);
        // The microphone is held against the target plus the speaker latency, with 1 ms more room
        // than the system audio gets. Its own input latency appears in the text only and is not
        // subtracted here.
        checks.add(QStringLiteral("mic aligned (speaker latency ±3 ms)"),
                   !micErrors.empty() &&
                       std::all_of(micErrors.begin(), micErrors.end(),
                                   [&](double error) { return std::abs(error - speaker) <= kMicrophoneToleranceMs; }),
                   QStringLiteral("mic at +%1…%2 ms, speaker %3 ms, mic input latency %4 ms compensated")
                           .arg(orMissing(minOf(micErrors)), orMissing(maxOf(micErrors)), shortReal(speaker),
                                shortReal(report.microphoneLatencyMs.value_or(0.0))) +
                       stalledNote);
        if (report.paused) {
            const auto [before, after] = beforeAfter(&AVSyncEvent::micErrorMs);
            if (before && after) {
                checks.add(QStringLiteral("mic placement unchanged after resume (±1 ms)"),
                           std::abs(*before - *after) <= kPlacementToleranceMs,
                           QStringLiteral("before %1 ms, after %2 ms").arg(shortReal(*before), shortReal(*after)));
            }
        }
    }
}

} // namespace vorlen::CaptureSelfTest
