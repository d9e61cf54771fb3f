#pragma once

#include "Base/JSONValue.h"
#include "Core/Document/PlacedClip.h"

#include <QString>

#include <optional>
#include <vector>

namespace vorlen {

class DecodeNode;
struct Project;

// What a recording sounds like: peak envelopes of its microphone and system-audio files at 100 values per second,
// with the silence, speech and level questions the editor, the composition builder, the agent and the timeline
// ask of them. All times are seconds of the recording (source time).
// Thread: a plain value; the queries are pure and may run on any thread. load() blocks (see there).
struct Waveform {
    // The envelopes that peak() reads.
    enum class Channel { both, mic, system };

    static constexpr int rate = 100; // values per second

    // Value i is the largest magnitude of the file's audio in 10 ms window i, at most 1.0; empty without a file.
    std::vector<float> mic;
    std::vector<float> system;

    Waveform() = default;
    // Not an aggregate, so a braced list of ranges is never taken for a waveform.
    Waveform(std::vector<float> mic, std::vector<float> system);

    bool operator==(const Waveform&) const = default;

    // max(mic count, system count) / rate.
    double duration() const;

    // The largest value of the chosen envelopes over the windows from integer part of (t × 100) (at least 0) up
    // to, not including, integer part of ((t + window) × 100) (at least one window); 0 when that lies past the end
    // of each. `timeSeconds` and `windowSeconds` must be finite.
    float peak(double timeSeconds, double windowSeconds, Channel channel) const;

    // Closed ranges where the microphone envelope (the system one when the microphone's is empty) stays below
    // max(3 × its 20th percentile, 0.02) for at least `minDurationSeconds`, in order, not overlapping.
    std::vector<TimeRange> silentRanges(double minDurationSeconds) const;

    // Closed ranges of speech in the microphone envelope, ascending and not overlapping: runs of values at or above
    // max(3.5 × its 20th percentile, 0.03) with quiet gaps of at most 0.35 s, from 0.05 s before the first loud
    // value (not below 0) to 0.1 s after the last; a run still open at the end gets no 0.05 s lead. Empty without a
    // microphone envelope.
    std::vector<TimeRange> speechRanges() const;

    JSONValue toJSON() const;
    static Waveform fromJSON(const DecodeNode& node);

    // The waveform of a recording's microphone and system-audio files (each none when the recording has none),
    // cached in <cacheDir>/waveform.json. An envelope is read from the cache when the cache holds one measured
    // from the same file (same name, size and modification time); otherwise the file is measured. When anything
    // was measured and the parent folder of `cacheDir` (the bundle) exists, `cacheDir` is created and the cache
    // rewritten atomically; envelopes of files not asked for this time are kept in it. An empty, unreadable or
    // malformed cache counts as absent; an unreadable audio file gives an empty envelope; failures to write are
    // ignored. None when both envelopes are empty, and nothing is written then.
    // Blocks: reads the cache, and on a miss decodes the audio (seconds for an hour-long file, memory bounded by
    // the envelopes). Run it on a worker thread (callers wrap it with QtConcurrent). Thread: any; concurrent calls
    // for one bundle may both measure, and each writes a complete file.
    static std::optional<Waveform> load(const std::optional<QString>& micPath, const std::optional<QString>& systemPath,
                                        const QString& cacheDir);

    // The speech of a microphone file in recording seconds (speechRanges() of load(micPath, none, cacheDir)), or
    // none when no waveform can be had. It is the speech reading the composition builder takes for ducking.
    // Blocks like load().
    static std::optional<std::vector<TimeRange>> microphoneSpeech(const QString& micPath, const QString& cacheDir);
};

// The speech of the waveform's microphone envelope (speechRanges(), in recording seconds) mapped onto the timeline
// through the project's recording clips that are not frozen, in the order speech range × clip; neither sorted nor
// merged. Thread: pure; any.
std::vector<TimeRange> speechTimelineRanges(const Project& project, const Waveform& waveform);

} // namespace vorlen
