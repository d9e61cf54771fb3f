#pragma once

#include "Base/Coding.h"
#include "Base/Result.h"
#include "Platform/Capture/AudioCapture.h"
#include "Platform/Capture/ScreenSource.h"

#include <QSize>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vorlen {

class CaptureFileWriter;

// What a take's capture session delivered, for the capture self-tests' reports.
struct ScreenCaptureCounters {
    // Screen deliveries handed to the writer as new pictures, as idle slots, and slots the source missed.
    std::int64_t complete = 0;
    std::int64_t idle = 0;
    std::int64_t other = 0;
    std::int64_t systemAudioBuffers = 0;
    std::int64_t microphoneBuffers = 0;
    // The distinct sample counts of the buffers, ascending, at most 8 of them.
    std::vector<std::int64_t> systemAudioFrameSizes;
    std::vector<std::int64_t> microphoneFrameSizes;
    // Hz of the latest buffer; 0 until one came.
    double systemAudioRate = 0;
    double microphoneRate = 0;
    // Running mean of arrival time minus the buffer's stamp, milliseconds.
    double systemAudioLagMs = 0;
    double microphoneLagMs = 0;

    bool operator==(const ScreenCaptureCounters&) const = default;

    // Every field under its own name; decoding requires every key.
    JSONValue toJSON() const;
    static ScreenCaptureCounters fromJSON(const DecodeNode& node);
};

// Joins the live sources of a display, window or area take to its writer: the screen source's pictures and idle
// slots, the system audio and the microphone, each moved onto the host clock of its first sample (the part of the
// device latency its stamps leave out is taken off). Counts what came for the self-tests. Each source is started
// on its own, so the caller knows which one failed and stops what already runs.
//
// Thread: start*, stop and the destructor from the owner's thread; samples arrive on the sources' threads; counters
// from any thread. The writer outlives the session.
class ScreenCaptureSession {
public:
    using Counters = ScreenCaptureCounters;

    explicit ScreenCaptureSession(CaptureFileWriter& writer);
    // Stops every source.
    ~ScreenCaptureSession();
    ScreenCaptureSession(const ScreenCaptureSession&) = delete;
    ScreenCaptureSession& operator=(const ScreenCaptureSession&) = delete;

    // Set before the sources start. onStop: the screen source ended by itself (the window closed, the server went
    // away), once, on the source's thread. onMicLevel: the microphone's meter level 0…1, on its thread. onWarning:
    // an audio device went away mid-take (the take goes on with silence), or the recorded display changed size (the
    // take keeps its size, later pictures fitted into it), on the source's thread; an audio device lost after the
    // screen ended (PipeWire stopping takes both) is not news: the take is over, onStop said why.
    std::function<void(const Error& error)> onStop;
    std::function<void(float level)> onMicLevel;
    std::function<void(const QString& sentence)> onWarning;

    // Starts the picture. Fails with the source's error; the source is dropped then.
    [[nodiscard]] Result<void> startScreen(std::unique_ptr<ScreenSource> source, const ScreenSourceRequest& request);
    // Starts one audio source into the writer's system-audio or microphone track. Fails with the capture's error;
    // the capture is dropped then.
    [[nodiscard]] Result<void> startSystemAudio(std::unique_ptr<AudioCapture> capture);
    [[nodiscard]] Result<void> startMicrophone(std::unique_ptr<AudioCapture> capture);

    // Stops the microphone, the system audio and the picture, in that order; nothing reaches the writer once it
    // returns. Safe to call at any time and more than once. The counters stay.
    void stop();

    Counters counters() const;
    // The screen source's own counts; zero before it started.
    ScreenSourceCounters screenCounters() const;
    // The running microphone's input latency as its capture reports it; 0 without one or once stopped. Owner's
    // thread.
    double microphoneLatencySeconds() const;

private:
    Result<void> startAudio(std::unique_ptr<AudioCapture> capture, bool isMic);
    void handleFrame(const ScreenFrame& frame);
    void handleAudio(const CaptureAudioBuffer& buffer, const AudioCapture& capture, bool isMic);

    CaptureFileWriter& writer_;
    std::unique_ptr<ScreenSource> screen_;
    std::unique_ptr<AudioCapture> systemAudio_;
    std::unique_ptr<AudioCapture> microphone_;
    ScreenSourceCounters lastScreenCounters_;
    // Set before the picture starts, then read on the source's thread only.
    bool isWindowTake_ = false;
    std::atomic<bool> screenEnded_{false};
    QSize lastPictureSize_;

    mutable std::mutex countersMutex_;
    // Guarded by countersMutex_:
    Counters counters_;
};

} // namespace vorlen
