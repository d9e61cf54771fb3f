/*
 * Decodes a camera movie forward only and answers which picture is due at a recording time; a
 * separate function opens a file afresh for one picture. The feed keeps one frame decoded ahead:
 * its time says when to switch, and its absence says the held frame is the last.
 */
#include "Export/Handoff/CameraFeed.h"

#include <algorithm>
#include <cmath>

namespace vorlen {

namespace {

constexpr double kFeedTolerance = 0.0005;

} // namespace

Result<CameraFeed> CameraFeed::open(const QString& path, double offset, double fps)
{
    Result<VideoReader> reader = VideoReader::open(path, 0, VideoReader::kStraightThroughThreads);
    if (!reader) {
        return reader.error();
    }
    return CameraFeed(std::move(reader).value(), offset, fps);
}

CameraFeed::CameraFeed(VideoReader reader, double offset, double fps)
    : reader_(std::move(reader)), offset_(offset), frameDuration_(1.0 / std::max(fps, 1.0))
{
    readNext();
}

void CameraFeed::readNext()
{
    next_.reset();
    if (ended_) {
        return;
    }
    // A damaged frame ends the feed: the layer shows no camera from there on rather than failing the hand-off.
    Result<std::optional<VideoFrame>> frame = reader_.nextFrame();
    if (!frame || !frame->has_value()) {
        ended_ = true;
        return;
    }
    next_ = Held{(*frame)->timeSeconds, std::move((*frame)->image), read_++};
}

std::optional<QImage> CameraFeed::frame(double t, bool* isNew)
{
    const double c = t - offset_;
    // Steps over every frame already due, so pictures may be skipped: with offset 2 and t 3,
    // camera frames at 0.96 and 1.0 are both taken and the later one is shown.
    while (next_ && c + kFeedTolerance >= next_->time) {
        current_ = std::move(next_);
        readNext();
    }
    std::optional<QImage> answer;
    std::int64_t number = -1;
    // While a next frame waits, the current one holds however long the gap. After the last frame
    // it holds for 1.5 layer frames, 50 ms at 30 fps.
    if (current_ && (next_ || c - current_->time <= 1.5 * frameDuration_)) {
        answer = current_->image;
        number = current_->number;
    }
    if (isNew != nullptr) {
        *isNew = number != lastAnswer_;
    }
    lastAnswer_ = number;
    return answer;
}

Result<QImage> grabFrame(const QString& path, double seconds)
{
    Result<VideoReader> reader = VideoReader::open(path);
    if (!reader) {
        return reader.error();
    }
    const double time = std::isnan(seconds) ? 0 : std::max(seconds, 0.0);
    Result<std::optional<VideoFrame>> frame = reader->frameAt(time);
    if (!frame) {
        return frame.error();
    }
    if (!frame->has_value()) {
        return Error::make(Error::Code::decoding,
                           QStringLiteral("%1 has no frame at %2 s.").arg(quotedForMessage(path)).arg(time));
    }
    return std::move((*frame)->image);
}

} // namespace vorlen
