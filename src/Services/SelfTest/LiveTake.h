#pragma once

#include "Base/Result.h"
#include "Platform/Capture/ScreenSource.h"
#include "Services/Recording/RecordingEngine.h"

#include <QRect>
#include <QString>

#include <memory>
#include <optional>

#include <atomic>
#include <thread>

namespace vorlen {
class AudioCapture;
class InputSource;
} // namespace vorlen

namespace vorlen::CaptureSelfTest {

// A real take for the self-tests: the recording engine fed by the X server's screen source, the pointer sampled 60
// times a second when the options record events, and, as the options ask, the default sink's monitor and a
// microphone of the sound server.
// Thread: one thread at a time; the sources deliver on their own threads.
class LiveTake {
public:
    // Where the take's sources are.
    struct Sources {
        QString display;     // empty: $DISPLAY
        QString pulseServer; // empty: the environment's
        // Part of the X screen in pixels; absent: all of it.
        std::optional<QRect> area;
        // The X screen's height in pixels, for turning pointer positions into global points.
        int screenHeight = 0;
        // A window followed instead of the area; 0: none.
        std::uint32_t windowID = 0;
    };

    // Creates the engine from `options` and starts the sources. Fails, having stopped whatever started, with the
    // engine's or the first source's error.
    [[nodiscard]] static Result<std::unique_ptr<LiveTake>> start(RecordingOptions options, const Sources& sources);
    // Aborts a take neither stopped nor aborted.
    ~LiveTake();
    LiveTake(const LiveTake&) = delete;
    LiveTake& operator=(const LiveTake&) = delete;

    RecordingEngine& engine() { return *engine_; }
    ScreenSourceCounters counters() const;
    // The microphone's input latency as its capture reports it; 0 without one.
    double microphoneLatencySeconds() const;

    // Stops the sources and the engine at `hostTime` and saves the take. Slow.
    [[nodiscard]] Result<RecordingOutput> stop(double hostTime);
    // Stops the sources and throws the take away.
    void abort();

private:
    LiveTake() = default;
    void stopSources();

    std::unique_ptr<RecordingEngine> engine_;
    std::unique_ptr<ScreenSource> screen_;
    std::unique_ptr<AudioCapture> systemAudio_;
    std::unique_ptr<AudioCapture> microphone_;
    std::unique_ptr<InputSource> input_;
    std::thread cursorSampler_;
    std::atomic<bool> sampling_{false};
    ScreenSourceCounters finalCounters_;
    bool sourcesStopped_ = false;
    bool finished_ = false;
};

// The X screen's size in pixels, and the rectangle of `area` in the engine's global points (origin at the bottom
// left, y upward) on a screen `screenHeight` pixels high.
QRectF globalRectOf(const QRect& area, int screenHeight);

} // namespace vorlen::CaptureSelfTest
