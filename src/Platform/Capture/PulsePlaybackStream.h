#pragma once

#include "Base/Result.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace vorlen {

// A playback stream to the sound server's default sink that pulls 48 kHz interleaved float stereo from its owner
// as the server asks for it, and tells how much of what it was given has been heard.
//
// Samples are counted per run: start() drops whatever is still queued and counts from 0 again; playedFrames()
// is the number of frames of the current run that have left the speakers (the written count less the stream's
// latency, followed between the server's timing updates on the host clock).
// Thread: open, start, stop and the destructor from one thread at a time; playedFrames() from any thread. `pull`
// runs on the connection's own thread and must neither block nor allocate for long.
class PulsePlaybackStream {
public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kChannelCount = 2;

    // Fills `frameCount` frames (frameCount × 2 floats) at `interleaved`; `runFrame` is the run's frame index of
    // the first of them. It must write every frame (silence where it has nothing).
    using Pull = std::function<void(float* interleaved, std::int64_t frameCount, std::int64_t runFrame)>;

    // Connects to `server` (empty: the server the environment names; none is ever spawned) and opens a corked
    // stream. Fails with the sentence "The sound server could not be reached." and the server's detail.
    [[nodiscard]] static Result<std::unique_ptr<PulsePlaybackStream>> open(Pull pull, const QString& server = {});
    // Stops and disconnects; `pull` is never called afterwards.
    ~PulsePlaybackStream();
    PulsePlaybackStream(const PulsePlaybackStream&) = delete;
    PulsePlaybackStream& operator=(const PulsePlaybackStream&) = delete;

    // Drops what is queued, begins a new run at frame 0 and plays.
    void start();
    // Pauses the stream; what is queued stays until the next start() drops it.
    void stop();
    // Frames of the current run heard so far; 0 before the first has been heard, never more than were pulled.
    std::int64_t playedFrames() const;
    // Seconds between pulling a frame and hearing it, as last measured.
    double latencySeconds() const;
    // Frames pulled in the current run.
    std::int64_t pulledFramesForTesting() const;

private:
    PulsePlaybackStream();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace vorlen
