#pragma once

#include "Base/Result.h"
#include "Platform/Media/MediaProbe.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace vorlen {

// Reads one audio track of a movie or audio file as 32-bit float samples, mono or stereo, interleaved
// (left, right, left, ...), at 48 kHz unless another output rate is asked for. A frame is one sample of every
// channel.
//
// Positions are counted in output frames from the start of the file (the earliest first timestamp of its audio
// and video tracks): frame n plays at n / rate s, rate being the output rate. The samples follow the track's
// timestamps: audio that starts after the file does, or resumes after a hole of more than 10 ms, is preceded by
// silence. After seek(t) the next frame read is frame round(t × rate).
//
// Thread: one thread at a time; move it, don't share it.
class AudioReader {
public:
    static constexpr int kSampleRate = 48000;

    // Opens the `trackIndex`-th audio track (0 = the first), mixed down or up to `channelCount` (1 or 2) and
    // resampled to `sampleRate` (8,000 to 384,000 Hz). Fails, with a message naming the file, when the file is
    // missing, unreadable, not a media file, has no such audio track or its codec cannot be decoded, and with
    // invalidArgument for a channel count or rate out of range. Blocks while it reads the file's headers.
    [[nodiscard]] static Result<AudioReader> open(const QString& path, int channelCount = 2, int trackIndex = 0,
                                                  int sampleRate = kSampleRate);

    AudioReader(AudioReader&& other) noexcept;
    AudioReader& operator=(AudioReader&& other) noexcept;
    AudioReader(const AudioReader&) = delete;
    AudioReader& operator=(const AudioReader&) = delete;
    ~AudioReader();

    const AudioTrackInfo& track() const;
    int channelCount() const;
    // Output frames per second.
    int sampleRate() const;
    // The output frame the next read starts at.
    int64_t position() const;

    // Reads up to `frameCount` frames into `interleaved` (room for frameCount × channelCount() floats) and returns
    // how many it wrote: fewer only at the end of the track, 0 there. Errors for damaged data.
    [[nodiscard]] Result<int64_t> read(float* interleaved, int64_t frameCount);
    // The same into a new vector of frames × channelCount() values.
    [[nodiscard]] Result<std::vector<float>> read(int64_t frameCount);

    // Afterwards reading starts at frame round(seconds × rate); times before 0 count as 0. Slow: decodes from a
    // little before that time.
    [[nodiscard]] Result<void> seek(double seconds);

    // Everything from the position to the end of the track. Fails, having read nothing, when that is longer than
    // `maxSeconds` (the bound keeps a long recording from filling memory).
    [[nodiscard]] Result<std::vector<float>> readAll(double maxSeconds = 600);

private:
    struct State;
    explicit AudioReader(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace vorlen
