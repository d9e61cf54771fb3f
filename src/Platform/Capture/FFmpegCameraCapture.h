#pragma once

#include "Platform/Capture/CameraCapture.h"
#include "Platform/Capture/CameraDevices.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vorlen {

// A camera read through one of FFmpeg's input devices: video4linux2 for webcams, any other (lavfi's test
// sources) where tests need pictures without a device. Timestamps: a device's kernel times when they are on the
// host clock (V4L2 stamps CLOCK_MONOTONIC), otherwise the stream's own times counted from the moment the input was
// opened. A read error or the end of the stream ends the capture with a warning.
// Thread: as CameraCapture; pictures are read, decoded and converted on the capture's own thread.
class FFmpegCameraCapture final : public CameraCapture {
public:
    // Where the pictures come from.
    struct Source {
        QString inputFormat; // FFmpeg's input device: "video4linux2", "lavfi"
        QString url;         // "/dev/video0", or a filter graph for lavfi
        std::vector<std::pair<QString, QString>> options;
        QString description; // the camera's name for messages
    };

    // The V4L2 source for `device` in `format` (one of its fourCCs) at `size` and `frameRate`; an unknown format
    // leaves the choice to the driver, a size or rate of 0 the same.
    static Source videoDevice(const CameraDevice& device, const QString& format, QSize size, double frameRate);

    explicit FFmpegCameraCapture(Source source);
    // Stops.
    ~FFmpegCameraCapture() override;
    FFmpegCameraCapture(const FFmpegCameraCapture&) = delete;
    FFmpegCameraCapture& operator=(const FFmpegCameraCapture&) = delete;

    [[nodiscard]] Result<void> start(CameraCaptureCallbacks callbacks) override;
    void stop() override;
    bool isDelivering() const override;
    QSize frameSize() const override;
    double frameRate() const override;
    QString description() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace vorlen
