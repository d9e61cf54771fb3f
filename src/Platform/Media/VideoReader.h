#pragma once

#include "Base/Result.h"
#include "Platform/Media/DecodedPicture.h"
#include "Platform/Media/MediaProbe.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace vorlen {

// One decoded picture of a video track.
struct VideoFrame {
    QImage image; // Format_ARGB32_Premultiplied, at the reader's output size, display rotation applied
    // When the frame comes on screen, in seconds from the start of the file (the earliest first timestamp of its
    // audio and video tracks), and how long it stays.
    double timeSeconds = 0;
    double durationSeconds = 0;
    // Every pixel has alpha 255: the decoded picture's format carries no alpha (nor a palette that may).
    bool isOpaque = false;
};

// Reads the frames of one video track of a media file, in presentation order.
//
// Sequential reading with nextFrame() is the fast path. seek(t) and frameAt(t) are frame-exact: the frame they
// lead to is the one on screen at t, the last frame whose time is at or before t (the first frame for a t before
// it; none for a t at or after the end of the last frame). frameAt() decodes forward instead of seeking when that
// costs no more: never past a key frame at or before t.
//
// Pictures are converted from the track's colours (BT.601, BT.709 or BT.2020 matrix as tagged, BT.709 for
// untagged pictures of HD size and BT.601 below; limited or full range as tagged) to premultiplied 8-bit BGRA,
// scaled to the output size. The reader reuses a picture's memory for the next frame once no caller holds it,
// so callers that drop a frame before asking for the next one cause no allocation.
//
// Thread: one thread at a time; move it, don't share it. Decoding and conversion use FFmpeg's own worker threads.
class VideoReader {
public:
    static constexpr int kStraightThroughThreads = -1;

    // Opens the `trackIndex`-th video track (0 = the first). Fails, with a message naming the file, when the
    // file is missing, unreadable, not a media file, has no such video track or its codec cannot be decoded.
    // Blocks while it reads the file's headers. `decoderThreads`: the decoder's worker threads; 0 lets FFmpeg take
    // about one per core, which scrubbing needs; reading straight through needs only a few, and each thread
    // holds pictures of its own. kStraightThroughThreads picks them for reading from start to end: one for
    // pictures up to 1920 × 1200, three above. `formats`: the container formats the file may be opened as.
    [[nodiscard]] static Result<VideoReader> open(const QString& path, int trackIndex = 0, int decoderThreads = 0,
                                                  MediaFormats formats = MediaFormats::any);

    VideoReader(VideoReader&& other) noexcept;
    VideoReader& operator=(VideoReader&& other) noexcept;
    VideoReader(const VideoReader&) = delete;
    VideoReader& operator=(const VideoReader&) = delete;
    ~VideoReader();

    const VideoTrackInfo& track() const;
    QString path() const;

    // The size of the pictures handed out; starts as the track's natural size rounded to whole pixels.
    // An empty size restores that default.
    void setOutputSize(QSize size);
    QSize outputSize() const;

    // The next frame in presentation order, at the output size (or at `outputSize` for this call when given).
    // std::nullopt at the end of the track. An error for damaged data; the reader can still seek afterwards.
    [[nodiscard]] Result<std::optional<VideoFrame>> nextFrame(QSize outputSize = {});

    // The next frame in presentation order as the decoder gave it, converted only when the caller asks (see
    // DecodedPicture); std::nullopt at the end of the track. Errors as nextFrame().
    [[nodiscard]] Result<std::optional<DecodedPicture>> nextPicture();

    // Afterwards nextFrame() returns the frame on screen at `seconds`. Slow: decodes from the key frame before it.
    [[nodiscard]] Result<void> seek(double seconds);

    // The frame on screen at `seconds` (std::nullopt past the end), at the output size or the given one. Asking
    // again for a time within the same frame returns the same picture without converting it again.
    [[nodiscard]] Result<std::optional<VideoFrame>> frameAt(double seconds, QSize outputSize = {});

    // Frames decoded so far: what reading, seeking and frameAt() cost.
    std::int64_t decodedFrameCount() const;

private:
    struct State;
    // Decodes the next frame and makes it the shown one; false at the end of the track.
    [[nodiscard]] Result<bool> showNext();
    explicit VideoReader(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace vorlen
