#pragma once

#include "Base/Result.h"
#include "Platform/Capture/CaptureSamples.h"

#include <QSize>
#include <QString>

#include <functional>

namespace vorlen {

// What a running camera reports. Callbacks run on the camera's reader thread, one at a time, and must not call
// back into the camera. A frame callback may block for a while (a recorder waiting for its encoder): pictures the
// camera takes meanwhile wait in its own buffers and arrive later with the times they were taken.
struct CameraCaptureCallbacks {
    // Every picture, opaque premultiplied BGRA, stamped with the host time at which the camera took it.
    std::function<void(const CaptureVideoFrame&)> onFrame;
    // Called once when the camera stops sending (unplugged, failed) before stop(): a sentence for the user. No
    // frame follows; the recording of the camera ends at its last frame.
    std::function<void(const QString&)> onEnded;
};

// One camera being captured.
// Thread: start and stop from one owner thread; isDelivering from any.
class CameraCapture {
public:
    virtual ~CameraCapture() = default;

    // Opens the camera and starts its reader thread. Blocks while the device opens (up to a second or two). Fails
    // with a sentence naming the camera; fails when already running.
    [[nodiscard]] virtual Result<void> start(CameraCaptureCallbacks callbacks) = 0;
    // Stops; no callback runs once it returns. Does nothing when not running.
    virtual void stop() = 0;
    // True once a frame has been handed out since start.
    virtual bool isDelivering() const = 0;
    // The picture size and frame rate the camera was opened with (valid after start).
    virtual QSize frameSize() const = 0;
    virtual double frameRate() const = 0;
    virtual QString description() const = 0;
};

} // namespace vorlen
