#pragma once

#include "Agent/Framework/AgentError.h"
#include "Core/Document/PlacedClip.h"

#include <QString>

#include <optional>
#include <vector>

namespace vorlen {

struct Project;
struct Waveform;

// The quiet stretches of a recording as timeline ranges, read from its peak envelopes (100 values per second of
// the recording). Used by the silence tools; adds no margin around what it finds.
// Thread: pure; any thread.
namespace SilenceFinder {

struct Result {
    std::vector<TimeRange> ranges; // timeline seconds, sorted by start, not overlapping, inside 0 … duration
    float threshold = 0;           // the peak level below which a value counted as quiet
    QString track;                 // the envelope analysed: "mic", "system" or "mix"

    bool operator==(const Result&) const = default;
};

// `track` (already normalised): "mic", "system", "mix" (the larger of both, value by value), anything else the
// microphone when it has values, else system audio. `threshold`: the level to use, or automatic (3 × the 20th
// percentile of the envelope, at least 0.02). Runs of 5 or more quiet values (strictly below the threshold) become
// recording ranges (a run open at the end reaches the recording's duration or the envelope's end, the later), are
// mapped onto every recording clip showing them, merged across gaps of 0.01 s or less, kept when at least
// `minDuration` long and limited to the timeline.
// Fails with AgentError::failed, naming the track to use instead, when the chosen envelope is empty: "This
// recording has no microphone track. Use track: \"system\".", "This recording has no system audio track. Use
// track: \"mic\".", or "This recording has no audio to analyse.".
// Linear in the envelope's length; pure, so callers may run it on a worker.
[[nodiscard]] AgentResult<Result> find(const Waveform& waveform, const Project& project, double minDuration,
                                       std::optional<double> threshold, const QString& track);

} // namespace SilenceFinder

} // namespace vorlen
