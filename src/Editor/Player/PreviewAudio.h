#pragma once

#include "Render/Audio/PitchAlgorithm.h"
#include "Render/Composition/Composition.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

namespace vorlen {

class PulsePlaybackStream;

// The preview's sound: the composition's mix (the exporter's AudioMixer) played through the sound server from a
// given timeline time at a given rate, and the clock of a run. At rates other than 1 the pitch follows the speed
// (varispeed) or is kept (the other algorithms). A run counts the seconds of its sound that have been heard;
// without a sound server (said once in the log) it counts host seconds instead, in silence.
//
// A worker thread per run mixes ahead into a ring of about a third of a second; the sound server's thread takes
// from it, hearing silence where the worker fell behind, and the worker then skips what was missed, so heard time
// and timeline time stay in step.
// Thread: main thread (or one thread at a time), except heardSeconds(), which any thread may call.
class PreviewAudio {
public:
    // Connects to `server` (empty: the environment's).
    explicit PreviewAudio(const QString& server = {});
    ~PreviewAudio();
    PreviewAudio(const PreviewAudio&) = delete;
    PreviewAudio& operator=(const PreviewAudio&) = delete;

    bool hasSoundServer() const;

    // Ends the run before and begins one playing `composition` from tick `from` at `rate` (> 0).
    void start(std::shared_ptr<const Composition> composition, MediaTicks from, double rate, PitchAlgorithm algorithm);
    // Ends the run; heardSeconds() stays where it was.
    void stop();
    // Silence from now on in this and later runs; time goes on.
    void setMuted(bool muted);
    // Scales what is heard from the next block the sound server takes, in this and later runs: 0 … 1.
    void setVolume(float volume);

    // Output seconds of the current run heard so far (the timeline moved rate times as far).
    double heardSeconds() const;

private:
    struct Run;

    void pull(float* interleaved, std::int64_t frameCount, std::int64_t runFrame);

    std::unique_ptr<PulsePlaybackStream> stream_;
    std::atomic<bool> muted_{false};
    std::atomic<float> volume_{1};
    std::mutex runMutex_;
    // Guarded by runMutex_ (the sound server's thread reads it).
    std::shared_ptr<Run> run_;
    // Silent runs: the host time the run began and the seconds counted before it stopped.
    std::atomic<double> silentStart_{0};
    std::atomic<double> silentHeld_{0};
    std::atomic<bool> silentRunning_{false};
};

} // namespace vorlen
