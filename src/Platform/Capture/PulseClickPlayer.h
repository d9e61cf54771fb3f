#pragma once

#include "Base/Result.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace vorlen {

// Plays short sounds through the sound server's default sink at given host times: a stream of silence is kept
// flowing in 5 ms blocks a little ahead, and a sound is mixed into the block whose samples the sink will
// play at that moment, aimed as that block is written. The moment a written sample plays is learnt from the
// server's timing reports, one asked for with each write (the median of the recent ones, so one late report does
// not move a click; started afresh when the play position moved for good). A stream that runs dry after a sound
// was written plays it late; the reports taken while it plays tell by how much.
// Thread: start, play and stop from any thread, one at a time; the writing runs on the connection's thread.
class PulseClickPlayer {
public:
    // Connects to `server` (empty: the environment's) and starts the silent stream at 48 kHz with `channelCount`
    // (1 or 2) interleaved channels, named `streamName` in the server's lists, keeping `queuedSeconds` written
    // ahead: more lets the writing thread be held up longer before the stream runs dry, less starts a sound asked
    // for now sooner. Fails with the server's sentence.
    [[nodiscard]] static Result<std::unique_ptr<PulseClickPlayer>>
    start(const QString& server = {}, int channelCount = 1,
          const QString& streamName = QStringLiteral("Vorlen self-test sounds"), double queuedSeconds = 0.03);
    // Stops the stream at once; sounds still queued are not played.
    ~PulseClickPlayer();
    PulseClickPlayer(const PulseClickPlayer&) = delete;
    PulseClickPlayer& operator=(const PulseClickPlayer&) = delete;

    static constexpr int kSampleRate = 48000;

    // Queues `samples` (48 kHz, interleaved in the stream's channel count) to start playing at `hostTime`
    // (CLOCK_MONOTONIC seconds). A time whose block has been written already plays in the next block instead; sounds
    // may overlap.
    void play(double hostTime, std::vector<float> samples);
    // A written sound: the host time it was aimed at and how far from it the timing reports taken while it played
    // put its start (positive: late), absent until those came.
    struct PlayedSound {
        double hostTime = 0;
        std::optional<double> offBySeconds;
    };
    // Every sound written so far, in the order written.
    std::vector<PlayedSound> playedSounds() const;
    // True while a queued sound has samples left to write.
    bool hasQueuedSounds() const;
    int channelCount() const;
    // Blocks until the stream's play position is known (the first estimates have come in), at most `timeoutSeconds`;
    // false on the time-out.
    bool waitUntilTimed(double timeoutSeconds);
    // Seconds between writing a sample and the sink playing it, as last estimated.
    double latencySeconds() const;

private:
    PulseClickPlayer();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace vorlen
