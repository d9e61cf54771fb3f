/*
 * Finds quiet stretches in a peak envelope and reports where they appear on the timeline. choose()
 * picks or mixes the envelope, automaticThreshold() supplies a level when the caller gives none,
 * and quietRuns() turns values below it into recording times. find() then maps those times through
 * the placed clips, sorts and merges the pieces, and filters them by length before trimming them
 * to the timeline.
 */
#include "Agent/Framework/SilenceFinder.h"

#include "Core/Document/Project.h"
#include "Services/Waveform.h"

#include <algorithm>
#include <cstddef>

namespace vorlen::SilenceFinder {

namespace {

// Five values at 100 per second: 0.05 s.
constexpr std::size_t kShortestRun = 5;
// Lower bound for the automatic level: when the quietest fifth of a track is close to 0, three
// times that is close to 0 too, and the strict comparison in quietRuns() would find next to
// nothing.
constexpr float kLowestAutomaticThreshold = 0.02f;
// In seconds, the length of one envelope value.
constexpr double kLargestMergedGap = 0.01;

// The values travel with the name of the track they came from, since after a fallback the caller's
// own `track` does not tell which one was used.
struct Envelope {
    std::vector<float> values;
    QString track;
};

// A track asked for by name fails when it is empty instead of falling back to the other. A
// returned Envelope has at least one value, which automaticThreshold() needs to index into it.
AgentResult<Envelope> choose(const Waveform& waveform, const QString& track)
{
    const QString noAudio = QStringLiteral("This recording has no audio to analyse.");
    if (track == QLatin1String("mic")) {
        if (waveform.mic.empty()) {
            return AgentError::failed(QStringLiteral("This recording has no microphone track. Use track: \"system\"."));
        }
        return Envelope{waveform.mic, QStringLiteral("mic")};
    }
    if (track == QLatin1String("system")) {
        if (waveform.system.empty()) {
            return AgentError::failed(QStringLiteral("This recording has no system audio track. Use track: \"mic\"."));
        }
        return Envelope{waveform.system, QStringLiteral("system")};
    }
    if (track == QLatin1String("mix")) {
        // As long as the longer track; the shorter one counts as 0 past its end. Taking the larger
        // value means a moment is quiet only when both tracks are: 0.01 and 0.3 give 0.3.
        std::vector<float> mixed(std::max(waveform.mic.size(), waveform.system.size()), 0.0f);
        for (std::size_t i = 0; i < mixed.size(); ++i) {
            const float mic = i < waveform.mic.size() ? waveform.mic[i] : 0.0f;
            const float system = i < waveform.system.size() ? waveform.system[i] : 0.0f;
            mixed[i] = std::max(mic, system);
        }
        if (mixed.empty()) {
            return AgentError::failed(noAudio);
        }
        return Envelope{std::move(mixed), QStringLiteral("mix")};
    }
    if (!waveform.mic.empty()) {
        return Envelope{waveform.mic, QStringLiteral("mic")};
    }
    if (!waveform.system.empty()) {
        return Envelope{waveform.system, QStringLiteral("system")};
    }
    return AgentError::failed(noAudio);
}

// Takes a copy because nth_element reorders it, while quietRuns() still needs the envelope in time
// order. `values` must not be empty.
float automaticThreshold(std::vector<float> values)
{
    // With 1000 values this is index 200. A value of 0.01 there gives a level of 0.03; 0.004 would
    // give 0.012 and is raised to 0.02.
    const auto floorIndex = static_cast<std::size_t>(static_cast<double>(values.size()) * 0.2);
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(floorIndex), values.end());
    return std::max(3.0f * values[floorIndex], kLowestAutomaticThreshold);
}

// Recording-second ranges of the runs of at least kShortestRun quiet values.
std::vector<TimeRange> quietRuns(const std::vector<float>& values, float threshold, double recordingDuration)
{
    std::vector<TimeRange> runs;
    const double rate = Waveform::rate;
    std::optional<std::size_t> runStart;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i] < threshold) {
            if (!runStart) {
                runStart = i;
            }
        } else if (runStart) {
            // `i` is the first loud value, so the run covers runStart up to but not including `i`:
            // quiet values 100 to 104 give a length of 5 and the range 1.00–1.05 s.
            if (i - *runStart >= kShortestRun) {
                runs.push_back(TimeRange{static_cast<double>(*runStart) / rate, static_cast<double>(i) / rate});
            }
            runStart.reset();
        }
    }
    // A run still open after the last value has no loud value to close it, so it is closed here.
    if (runStart && values.size() - *runStart >= kShortestRun) {
        const double envelopeEnd = static_cast<double>(values.size()) / rate;
        runs.push_back(TimeRange{static_cast<double>(*runStart) / rate, std::max(recordingDuration, envelopeEnd)});
    }
    return runs;
}

} // namespace

AgentResult<Result> find(const Waveform& waveform, const Project& project, double minDuration,
                         std::optional<double> threshold, const QString& track)
{
    AgentResult<Envelope> chosen = choose(waveform, track);
    if (!chosen) {
        return chosen.error();
    }
    const Envelope& envelope = chosen.value();
    const float level = threshold ? static_cast<float>(*threshold) : automaticThreshold(envelope.values);
    const double recordingDuration = project.recording ? project.recording->duration : 0.0;

    const std::vector<PlacedClip> placed = project.placedClips();
    std::vector<TimeRange> mapped;
    // One run can yield several timeline ranges, or none, depending on which clips show that part
    // of the recording.
    for (const TimeRange& run : quietRuns(envelope.values, level, recordingDuration)) {
        for (const TimeRange& range : timelineRanges(placed, run.lower, run.upper, RecordingSource{})) {
            mapped.push_back(range);
        }
    }
    // Clips need not follow the recording's order, and the merge below compares each range only
    // with the last one kept, so it needs ascending starts.
    std::stable_sort(mapped.begin(), mapped.end(),
                     [](const TimeRange& a, const TimeRange& b) { return a.lower < b.lower; });
    std::vector<TimeRange> merged;
    for (const TimeRange& range : mapped) {
        if (!merged.empty() && range.lower - merged.back().upper <= kLargestMergedGap) {
            // The larger end is kept because a range may lie wholly inside the previous one.
            merged.back().upper = std::max(merged.back().upper, range.upper);
        } else {
            merged.push_back(range);
        }
    }
    const double duration = project.duration();
    Result result{{}, level, envelope.track};
    for (const TimeRange& range : merged) {
        // Checked after merging, so silence split by a cut counts as one: 0.3 s on each side
        // passes a minimum of 0.5 s.
        if (!(range.upper - range.lower >= minDuration)) {
            continue;
        }
        // Limiting comes after the length check, so a range trimmed here may end up shorter than
        // `minDuration`; the test below drops those with nothing left.
        const TimeRange limited{std::max(range.lower, 0.0), std::min(range.upper, duration)};
        if (limited.lower < limited.upper) {
            result.ranges.push_back(limited);
        }
    }
    return result;
}

} // namespace vorlen::SilenceFinder
