#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace vorlen {

// Turns a stream of audio samples into a peak envelope: value i is the largest magnitude of window i (a fixed
// number of frames), at most 1.0. Each frame is first mixed down to the mean of its channels. A last window that
// is not full when the stream ends is dropped. Memory stays at the envelope itself, whatever the stream's length.
// Thread: one thread at a time.
class PeakEnvelopeBuilder {
public:
    // `framesPerValue` ≥ 1: the window length in frames (480 for 10 ms at 48 kHz).
    explicit PeakEnvelopeBuilder(int framesPerValue);

    // Adds `frameCount` frames of `channelCount` (≥ 1) interleaved samples. NaN samples count as silence.
    void append(const float* interleaved, std::int64_t frameCount, int channelCount = 1);

    // The values of the windows completed so far.
    const std::vector<float>& values() const { return values_; }
    // Moves the completed values out; the builder then starts a new, empty envelope.
    std::vector<float> takeValues();

private:
    int framesPerValue_;
    int framesInWindow_ = 0;
    float windowPeak_ = 0;
    std::vector<float> values_;
};

// The peak envelope of the first audio track of a movie or audio file at 100 values per second: value i is the
// largest magnitude of the track, mixed down to mono, in [i / 100, (i + 1) / 100) seconds, at most 1.0. The audio
// is decoded in small chunks, so memory stays at the envelope (about 1.4 MB per hour) however long the file is.
// A missing or unreadable file, or one without audio, gives an empty envelope; a decoding error part way gives
// the envelope up to it. Blocks while it decodes the whole track (seconds for an hour-long file); run it on a
// worker thread. Thread: any.
std::vector<float> measurePeakEnvelope(const QString& path);

} // namespace vorlen
