#pragma once

#include "Base/Result.h"
#include "Platform/Media/VideoReader.h"

#include <QImage>
#include <QString>

#include <optional>

namespace vorlen {

// The camera picture on screen at each moment of the recording, read once from start to end: the camera layer
// asks for increasing recording times and the feed decodes forward, never seeking, holding a camera frame until
// the next one is due. Camera time = recording time − offset.
// Thread: one thread at a time; move it, don't share it.
class CameraFeed {
public:
    // Opens `path`'s first video track; `fps` is the layer's frame rate (how long the last frame is held).
    // Fails, naming the file, when it cannot be opened; a file whose frames cannot be decoded gives no frames.
    [[nodiscard]] static Result<CameraFeed> open(const QString& path, double offset, double fps);

    // The latest camera frame whose time is at most t − offset + 0.5 ms; none before the first frame, and none
    // more than 1.5 layer frames after the last one. A time before an earlier request gives the frame already
    // reached. `isNew` is set to whether the answer differs from the previous answer.
    std::optional<QImage> frame(double t, bool* isNew = nullptr);

    const VideoReader& reader() const { return reader_; }

private:
    CameraFeed(VideoReader reader, double offset, double fps);
    void readNext();

    struct Held {
        double time = 0;
        QImage image;
        std::int64_t number = 0;
    };

    VideoReader reader_;
    double offset_ = 0;
    double frameDuration_ = 1.0 / 30;
    std::optional<Held> current_;
    std::optional<Held> next_;
    bool ended_ = false;
    std::int64_t read_ = 0;
    std::int64_t lastAnswer_ = -1;
};

// The picture of `path`'s first video track at exactly `seconds` (below 0 or not a number: 0), upright, as a
// premultiplied ARGB32 picture. Fails when the file cannot be read or has no frame there. Blocks; opens the
// file anew each time.
[[nodiscard]] Result<QImage> grabFrame(const QString& path, double seconds);

} // namespace vorlen
