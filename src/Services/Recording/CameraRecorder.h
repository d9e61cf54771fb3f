#pragma once

#include "Base/Result.h"
#include "Platform/Capture/CameraCapture.h"
#include "Services/Recording/CameraFileRecorder.h"

#include <QString>

#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>

namespace vorlen {

class CaptureFileWriter;
class MovieWriter;

// The camera format a take records with: the device, the picture size and rate it was opened with, the pixel
// format its pictures reach the recorder in, and the movie's codec and bit rate.
struct CameraChoice {
    QString device;
    int width = 0;
    int height = 0;
    double fps = 0;
    QString subtype;
    QString codec;
    std::int64_t bitrate = 0;

    bool operator==(const CameraChoice&) const = default;
};

// Records the take's camera into its own movie on the take's recording time: each picture is placed at the
// recording time of its host time on the screen writer's timeline, so paused stretches leave no hole and the
// movie lines up with the screen movie by one number, the recording time of its first picture. The movie (H.264
// in a fragmented MOV, written in place so a crash keeps it up to the last fragment) is made at the first
// picture that lies on the timeline, at the camera's real size.
//
// A camera lost mid-take ends its movie at its last picture and warns once; the take goes on.
// Thread: made, started, finished and cancelled on one owner thread; pictures arrive on the camera's thread, which
// waits while the encoder is behind (so finish and cancel may wait for one picture to be taken in).
// Lock order: the recorder's lock before the screen writer's state lock.
class CameraRecorder final : public CameraFileRecorder {
public:
    // Records `camera` into `path` against `timelineSource`'s timeline, which outlives the recorder; `frameRate`
    // is the camera's (for the encoder, and the last picture's length).
    CameraRecorder(std::unique_ptr<CameraCapture> camera, const CaptureFileWriter& timelineSource, QString path,
                   double frameRate);
    // Cancels a take that was not finished.
    ~CameraRecorder() override;
    CameraRecorder(const CameraRecorder&) = delete;
    CameraRecorder& operator=(const CameraRecorder&) = delete;

    // Called on the camera's thread with a sentence for the user when the camera stops sending, and once when its
    // movie cannot be written (the take goes on without it). Set before start().
    std::function<void(const QString&)> onWarning;

    // Starts the camera. Fails with the camera's sentence when it cannot be opened.
    [[nodiscard]] Result<void> start();
    // True once the camera has delivered a picture.
    bool isDelivering() const;
    // The format the camera was opened with; valid after a successful start().
    CameraChoice choice() const;
    // True once the camera stopped sending before the take ended.
    bool wasLost() const;

    // Stops the camera and completes the movie at the take's end at `stopHost` (the screen recording's length
    // then, and at least one picture past the last), or at its last picture when the camera was lost. Pictures
    // taken up to `stopHost` that are still on their way (a camera behind a busy machine) are taken in first: it
    // waits for a picture taken after it while pictures keep coming. The offset is the recording time of the
    // first picture. Nothing when no picture was written (no file is left then); writerFailed when the movie
    // cannot be completed (what was written stays). Slow: waits for the camera and the encoder. Call once.
    [[nodiscard]] Result<std::optional<CameraFile>, CaptureError> finish(double stopHost) override;
    // Stops the camera and removes the movie; a later finish gives nothing.
    void cancel() override;

    // The encoder bit rate for pictures of `width` × `height` at `frameRate`: max(24, rate) × pixels × 0.15, at
    // least 8 Mbit/s from 1080 lines up and 4 Mbit/s below.
    static std::int64_t bitRate(int width, int height, double frameRate);

private:
    void place(const CaptureVideoFrame& frame);
    // Writes the picture; the writer's failure, once, when it happens now.
    std::optional<Error> placeLocked(const CaptureVideoFrame& frame);
    Result<void> setupLocked(QSize size, double start);

    std::unique_ptr<CameraCapture> camera_;
    const CaptureFileWriter& timelineSource_;
    const QString path_;
    const double frameRate_;

    mutable std::mutex mutex_;
    // Guarded by mutex_:
    std::unique_ptr<MovieWriter> writer_;
    std::optional<double> firstTimeline_;
    double lastTimeline_ = -1;
    std::optional<double> newestHost_; // the latest picture's host time, placed or not
    std::condition_variable pictureSeen_;
    double stopHost_ = std::numeric_limits<double>::infinity();
    bool hasFailed_ = false;
    bool isFinishing_ = false;
    bool isLost_ = false;
    // Owner thread only:
    bool isDone_ = false;
    bool isCancelled_ = false;
};

} // namespace vorlen
