/*
 * Decodes one video track into frames in presentation order and converts the current one to a BGRA
 * picture. Callers either step with nextFrame() and nextPicture() or ask for a time with
 * frameAt(), which chooses between decoding on and seeking, then moves to the wanted frame and
 * converts it. These paths share the `queued` and `shown` frames in State, so a step after a seek
 * or a frameAt() goes on from there. Times are seconds at the public methods and ticks of the
 * stream's time base inside, offset by startTimestamp.
 */
#include "Platform/Media/VideoReader.h"

#include "Platform/Image/Frame.h"

#include "Platform/Media/FFmpegError.h"
#include "Platform/Media/FFmpegInput.h"

#include <QRgb>

#include <opencv2/core.hpp>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <utility>
#include <vector>

namespace vorlen {
namespace {

// Ahead of the shown frame by at most this much, frameAt() decodes forward rather than seeking.
constexpr double kForwardDecodeSeconds = 1.0;
// Ahead by more frames than this over a key frame not yet read, frameAt() seeks to that key frame.
constexpr int64_t kSeekPastKeyFrames = 8;
// After a seek that lands past the wanted time, the next try starts this much earlier, then at the start.
constexpr double kVideoSeekRetrySeconds = 3.0;
// Rows of the pictures we allocate start on this boundary, as swscale's vector code prefers.
constexpr int kRowAlignment = 64;

// What the scaler's setup depends on. A difference in any field, such as a stream that changes its
// size or format midway, makes prepareScaler() build a new context.
struct ConversionKey {
    int sourceWidth = 0;
    int sourceHeight = 0;
    int sourceFormat = AV_PIX_FMT_NONE;
    int width = 0;
    int height = 0;
    int matrix = 0;
    bool fullRange = false;

    bool operator==(const ConversionKey&) const = default;
};

bool isYUV(const AVPixFmtDescriptor& descriptor)
{
    // Gray formats have one component, or two with alpha, and so need no colour matrix.
    return !(descriptor.flags & AV_PIX_FMT_FLAG_RGB) && descriptor.nb_components >= 3;
}

// The swscale matrix for the frame's tag; untagged pictures follow the usual convention by size.
int swscaleMatrix(const AVFrame& frame)
{
    switch (frame.colorspace) {
    case AVCOL_SPC_BT709:
        return SWS_CS_ITU709;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
        return SWS_CS_ITU601;
    case AVCOL_SPC_FCC:
        return SWS_CS_FCC;
    case AVCOL_SPC_SMPTE240M:
        return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return SWS_CS_BT2020;
    default:
        // An untagged 1280x720 picture gets BT.709, and a 720x576 one BT.601.
        return frame.width >= 1280 || frame.height > 576 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    }
}

// A BGRA picture whose rows start on kRowAlignment; the QImage owns the memory. Frame-sized ones live in blocks
// of their own (FrameBlocks.h), the rest in the heap.
QImage allocateImage(QSize size)
{
    // Rounds the row up to a multiple of 64 bytes: 1910 pixels take 7640 bytes and get 7680, while
    // 1920 pixels take exactly 7680 and stay there.
    const qsizetype bytesPerLine = (qsizetype(size.width()) * 4 + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
    if (QImage inBlock = blockPicture(size, QImage::Format_ARGB32_Premultiplied, bytesPerLine); !inBlock.isNull()) {
        return inBlock;
    }
    auto* data = static_cast<uchar*>(av_malloc(static_cast<size_t>(bytesPerLine * size.height())));
    // The null image is the sign of failure that picture() tests for.
    if (data == nullptr) {
        return {};
    }
    // Qt calls the cleanup function when the last copy of the image goes; av_free() is the
    // counterpart of av_malloc().
    return QImage(
        data, size.width(), size.height(), bytesPerLine, QImage::Format_ARGB32_Premultiplied,
        [](void* memory) { av_free(memory); }, data);
}

void premultiply(QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            row[x] = qPremultiply(row[x]);
        }
    }
}

// Wraps the image's pixels without copying them. The cv::Mat does not keep them alive, so the
// image has to outlast it, and the row length is passed because rows may be padded.
cv::Mat matOf(QImage& image)
{
    return cv::Mat(image.height(), image.width(), CV_8UC4, image.bits(), static_cast<size_t>(image.bytesPerLine()));
}

// For buffers that merely borrow a QImage's memory: the image frees it, not FFmpeg.
void noFree(void*, uint8_t*) {}

} // namespace

// `stream` points into `input` and lives as long as it does. Members are destroyed in reverse
// order, so the decoder and the frames go before the input.
struct VideoReader::State {
    QString path;
    VideoTrackInfo track;
    InputFormatPtr input;
    AVStream* stream = nullptr;
    CodecContextPtr decoder;
    PacketPtr packet{av_packet_alloc()};
    // The tick that counts as second 0 in the times handed out.
    int64_t startTimestamp = 0;
    // In ticks and at least 1; stands in for a frame duration the decoder does not give.
    int64_t defaultFrameDuration = 1;
    bool drainSent = false;
    // Tells canDecodeForwardTo() which key frames have been read already; unset after opening and
    // after a seek.
    int64_t lastPacketDts = AV_NOPTS_VALUE;
    // The end of the frame decoded last, used as the time of a following frame that carries none.
    int64_t nextSyntheticPts = AV_NOPTS_VALUE;
    std::int64_t decodedFrames = 0;

    // Decoded frames not handed out yet, in presentation order; `shown` is the frame handed out last.
    std::deque<FramePtr> queued;
    FramePtr shown;
    // Emptied AVFrame structures kept for reuse, which saves allocating one per decoded frame.
    std::vector<FramePtr> spareFrames;

    QSize outputSize;
    // The picture of `shown` when `shownImageValid`; otherwise the memory to reuse for the next picture.
    QImage shownImage;
    bool shownImageValid = false;
    QImage rotationScratch;
    SwsPtr scaler;
    ConversionKey scalerKey;
    // Describes the target picture to swscale during one conversion and is emptied after it.
    FramePtr scalerTarget{av_frame_alloc()};

    QSize naturalSize() const
    {
        return QSize(std::max(1, static_cast<int>(std::lround(track.naturalWidth))),
                     std::max(1, static_cast<int>(std::lround(track.naturalHeight))));
    }

    double seconds(int64_t duration) const { return static_cast<double>(duration) * av_q2d(stream->time_base); }

    int64_t timestampAt(double timeSeconds) const
    {
        // The limit keeps the tick count within 64 bits: 1e9 seconds at 90000 ticks a second are
        // 9e13. As an example of the rounding, frame 2 at 30 frames a second starts at 66.67 ms
        // and is stored as 67 in a millisecond time base; rounding down would give 66 and show the
        // frame before it.
        const double clamped = std::clamp(timeSeconds, -1e9, 1e9);
        // To the nearest tick, not down: containers store frame times rounded to their time base (Matroska to
        // the millisecond), so a frame's nominal start n / rate may lie just before its stored time.
        return startTimestamp +
               std::llround(clamped * stream->time_base.den / static_cast<double>(stream->time_base.num));
    }

    FramePtr spareFrame()
    {
        if (spareFrames.empty()) {
            return FramePtr(av_frame_alloc());
        }
        FramePtr frame = std::move(spareFrames.back());
        spareFrames.pop_back();
        return frame;
    }

    void recycle(FramePtr frame)
    {
        if (frame) {
            // Gives the picture buffer back, so that what waits in spareFrames is an empty
            // structure without pixels.
            av_frame_unref(frame.get());
            spareFrames.push_back(std::move(frame));
        }
    }

    void forgetPosition()
    {
        // Frames from before a seek would break the order of the queue. The memory of shownImage
        // is kept for the next picture, so just its flag is cleared.
        while (!queued.empty()) {
            recycle(std::move(queued.front()));
            queued.pop_front();
        }
        recycle(std::move(shown));
        shownImageValid = false;
        nextSyntheticPts = AV_NOPTS_VALUE;
    }

    // Every decoded frame gets a presentation timestamp and a duration in the stream's time base.
    void stampTimes(AVFrame& frame)
    {
        // FFmpeg's best guess comes first, then the frame's own timestamp, then the end of the
        // previous frame. After a frame at 3000 lasting 1500, a frame without a time gets 4500.
        int64_t pts = frame.best_effort_timestamp != AV_NOPTS_VALUE ? frame.best_effort_timestamp : frame.pts;
        if (pts == AV_NOPTS_VALUE) {
            pts = nextSyntheticPts != AV_NOPTS_VALUE ? nextSyntheticPts : startTimestamp;
        }
        frame.pts = pts;
        if (frame.pkt_duration <= 0) {
            frame.pkt_duration = defaultFrameDuration;
        }
        nextSyntheticPts = pts + frame.pkt_duration;
    }

    // Where `frame` stops being on screen. A take's writer holds its last picture to the take's end, so the index
    // gives the last sample more time than FFmpeg 5.1 hands its packet over with: the index's last sample lasts to
    // the track's end. A frame before the index's last (a file cut short) keeps its own duration.
    int64_t endOf(const AVFrame& frame) const
    {
        const int64_t own = frame.pts + frame.pkt_duration;
        const int entries = avformat_index_get_entries_count(stream);
        // Without a track duration or an index nothing better is known than the frame's own
        // duration.
        if (stream->duration == AV_NOPTS_VALUE || stream->duration <= 0 || entries <= 0) {
            return own;
        }
        const AVIndexEntry* last = avformat_index_get_entry(stream, entries - 1);
        if (last == nullptr || last->timestamp != frame.pts) {
            return own;
        }
        const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
        // For a last frame at 9000 lasting 1500, in a track that starts at 0 and lasts 12000, this
        // gives 12000 rather than 10500. The maximum keeps a short track duration from cutting the
        // frame's own time.
        return std::max(own, start + stream->duration);
    }

    StreamDecoding decoding() { return StreamDecoding{*input, *stream, *decoder, *packet, drainSent, &lastPacketDts}; }

    // The next frame in presentation order; null at the end of the track.
    Result<FramePtr> decodeFrame()
    {
        FramePtr frame = spareFrame();
        if (!frame || !packet) {
            return ffmpegError(Error::Code::media, QStringLiteral("Out of memory."), AVERROR(ENOMEM));
        }
        // Positive means a frame was delivered, 0 the end of the track, and a negative value is an
        // FFmpeg error.
        const int result = decodeNextFrame(decoding(), *frame);
        if (result > 0) {
            // Also counts frames that a seek or advanceTo() decodes and passes over.
            ++decodedFrames;
            stampTimes(*frame);
            return frame;
        }
        recycle(std::move(frame));
        if (result == 0) {
            return FramePtr();
        }
        return readError(path, result);
    }

    int seekInput(int64_t timestamp, bool toStart)
    {
        const int result = seekStream(decoding(), timestamp, toStart);
        // The old value describes the position before the seek and would make canDecodeForwardTo()
        // take key frames for read.
        lastPacketDts = AV_NOPTS_VALUE;
        return result;
    }

    bool isFirstFrame(const AVFrame& frame) const
    {
        // Without a start time the answer is no, and seekTo() then tries an earlier point.
        return stream->start_time != AV_NOPTS_VALUE && frame.pts <= stream->start_time;
    }

    // Leaves in `queued` the frame on screen at `target` followed by the next one, as far as they exist.
    Result<void> seekTo(int64_t target)
    {
        forgetPosition();
        const int64_t retryDistance = std::llround(kVideoSeekRetrySeconds / av_q2d(stream->time_base));
        // In a millisecond time base a target of 10000 is tried at 10000, then at 7000, then from
        // the start. The 0 goes with the fromStart flag of the third try.
        const int64_t attempts[] = {target, target - retryDistance, 0};
        for (int attempt = 0; attempt < 3; ++attempt) {
            const bool fromStart = attempt == 2;
            const int sought = seekInput(attempts[attempt], fromStart);
            if (sought < 0 && fromStart) {
                return readError(path, sought);
            }
            // A failed seek just moves on to the earlier point; failure counts as an error only
            // for the try from the start.
            if (sought < 0) {
                continue;
            }
            FramePtr candidate;
            bool landedLate = false;
            while (true) {
                Result<FramePtr> frame = decodeFrame();
                if (!frame) {
                    recycle(std::move(candidate));
                    return frame.error();
                }
                if (!*frame) {
                    break;
                }
                // Keeps the latest frame that starts at or before the target. With frames at 0,
                // 40, 80 and 120 and a target of 100, the candidate ends as 80, and 120 ends the
                // search with both queued.
                if ((*frame)->pts <= target) {
                    recycle(std::move(candidate));
                    candidate = std::move(*frame);
                    continue;
                }
                // The first frame after the seek is already past the target, so the one on screen
                // lies further back. The start of the track is the exception: nothing precedes it,
                // and its first frame is queued although it begins later than the target.
                if (!candidate && !fromStart && !isFirstFrame(**frame)) {
                    recycle(std::move(*frame));
                    landedLate = true;
                    break;
                }
                if (candidate) {
                    queued.push_back(std::move(candidate));
                }
                queued.push_back(std::move(*frame));
                return {};
            }
            if (landedLate) {
                continue;
            }
            if (candidate) {
                // The track ended without a later frame. The last one counts as long as it is
                // still on screen; otherwise the queue stays empty, which means the target is past
                // the end.
                if (endOf(*candidate) > target) {
                    queued.push_back(std::move(candidate));
                } else {
                    recycle(std::move(candidate));
                }
                return {};
            }
            // No frame came at all. After a seek into the track an earlier try may still find
            // some; from the start it means there are none, which is not an error.
            if (fromStart) {
                return {};
            }
        }
        return {};
    }

    // Whether frames from the current position lead to `target` at no more cost than a seek.
    bool canDecodeForwardTo(int64_t target) const
    {
        int64_t position = 0;
        bool atStart = false;
        // The position is taken from the frame shown last, else from the first one waiting, else
        // from the start of a freshly opened file.
        if (shown) {
            position = shown->pts;
        } else if (!queued.empty()) {
            position = queued.front()->pts;
        } else if (!drainSent && lastPacketDts == AV_NOPTS_VALUE) {
            // Freshly opened: at the start, from where a key frame later on may still be the shorter way.
            atStart = true;
            position = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : startTimestamp;
        } else {
            // There is no frame to measure from, so a seek has to set the position.
            return false;
        }
        if (target < position) {
            // Going back needs a seek, except at the start, where advanceTo() shows the first
            // frame for a time before it.
            return atStart;
        }
        // A jump ahead over a key frame not yet sent to the decoder: decoding from that key frame is the shorter
        // way. Steps of a few frames (playing, exporting) go on forward, keeping the decoder's frames in flight.
        if (const AVIndexEntry* keyFrame =
                avformat_index_get_entry_from_timestamp(stream, target, AVSEEK_FLAG_BACKWARD);
            keyFrame != nullptr && keyFrame->timestamp > position &&
            target - position > kSeekPastKeyFrames * defaultFrameDuration &&
            (lastPacketDts == AV_NOPTS_VALUE || keyFrame->timestamp > lastPacketDts)) {
            // With 40 ms frames the limit is 320 ms: from 600 to a target of 1100, 500 ms ahead,
            // an unread key frame at 1000 is worth a seek.
            return false;
        }
        if (atStart || target - position <= std::llround(kForwardDecodeSeconds / av_q2d(stream->time_base))) {
            return true;
        }
        const AVIndexEntry* keyFrame = avformat_index_get_entry_from_timestamp(stream, target, AVSEEK_FLAG_BACKWARD);
        // More than a second ahead, going on still wins if the key frame before the target has
        // been read: a seek would land on that key frame and decode the same packets again.
        return keyFrame != nullptr && lastPacketDts != AV_NOPTS_VALUE && keyFrame->timestamp <= lastPacketDts;
    }

    void show(FramePtr frame)
    {
        recycle(std::move(shown));
        shown = std::move(frame);
        // The pixels in shownImage now belong to an earlier frame, though their memory can be
        // reused.
        shownImageValid = false;
    }

    // Makes the frame on screen at `target` the shown frame; false past the end of the track.
    Result<bool> advanceTo(int64_t target)
    {
        // With 80 shown, a target of 130 and frames at 120 and 160 to come, the loop shows 120,
        // then stops at 160 and leaves it queued for the next call. frameAt() has seeked
        // beforehand if the shown frame lies after the target, as this loop moves forward only.
        while (true) {
            if (queued.empty()) {
                Result<FramePtr> frame = decodeFrame();
                if (!frame) {
                    return frame.error();
                }
                if (!*frame) {
                    // No frame follows, so the shown one remains on screen until its end and the
                    // answer is false from there on.
                    return shown && endOf(*shown) > target;
                }
                queued.push_back(std::move(*frame));
            }
            if (shown && queued.front()->pts > target) {
                return true;
            }
            // The target lies before the first frame at hand, which is then shown rather than
            // nothing.
            const bool beforeFirst = !shown && queued.front()->pts > target;
            show(std::move(queued.front()));
            queued.pop_front();
            if (beforeFirst) {
                return true;
            }
        }
    }

    Result<void> prepareScaler(const AVFrame& source, QSize size)
    {
        const auto format = static_cast<AVPixelFormat>(source.format);
        const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
        if (descriptor == nullptr) {
            return readError(path, AVERROR(EINVAL));
        }
        ConversionKey key{source.width,
                          source.height,
                          source.format,
                          size.width(),
                          size.height(),
                          swscaleMatrix(source),
                          source.color_range == AVCOL_RANGE_JPEG || isFullRangeFormat(format)};
        // Building a context is costly, so frames of the same kind share one.
        if (scaler && key == scalerKey) {
            return {};
        }
        scaler.reset(sws_alloc_context());
        if (!scaler) {
            return ffmpegError(Error::Code::media, QStringLiteral("Out of memory."), AVERROR(ENOMEM));
        }
        SwsContext* context = scaler.get();
        av_opt_set_int(context, "srcw", source.width, 0);
        av_opt_set_int(context, "srch", source.height, 0);
        av_opt_set_int(context, "src_format", format, 0);
        av_opt_set_int(context, "dstw", size.width(), 0);
        av_opt_set_int(context, "dsth", size.height(), 0);
        av_opt_set_int(context, "dst_format", AV_PIX_FMT_BGRA, 0);
        av_opt_set_int(context, "sws_flags", SWS_BILINEAR, 0);
        // swscale runs on one thread unless asked; 0 lets it use every core.
        av_opt_set_int(context, "threads", 0, 0);
        // The options above have to be set before this call, which fixes the conversion.
        int result = sws_init_context(context, nullptr, nullptr);
        // RGB and gray sources skip this step. The target is full range, and the last three
        // arguments leave brightness, contrast and saturation unchanged; 1 << 16 is 1.0 in 16.16
        // fixed point.
        if (result >= 0 && isYUV(*descriptor)) {
            // The default matrix is BT.601 and the range limited whatever the frame says.
            result = sws_setColorspaceDetails(context, sws_getCoefficients(key.matrix), key.fullRange ? 1 : 0,
                                              sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
        }
        if (result < 0) {
            // scalerKey still holds the previous key, so a context left here could be taken for
            // the one that matches it.
            scaler.reset();
            return ffmpegError(Error::Code::unsupported,
                               QStringLiteral("The file %1 could not be read: its picture format is not supported.")
                                   .arg(quotedFileName(path)),
                               result);
        }
        scalerKey = key;
        return {};
    }

    Result<void> scaleInto(const AVFrame& source, QImage& target)
    {
        Result<void> prepared = prepareScaler(source, target.size());
        if (!prepared) {
            return prepared;
        }
        AVFrame& destination = *scalerTarget;
        destination.format = AV_PIX_FMT_BGRA;
        destination.width = target.width();
        destination.height = target.height();
        destination.data[0] = target.bits();
        destination.linesize[0] = static_cast<int>(target.bytesPerLine());
        // sws_scale_frame() allocates a picture of its own when the destination has no buffer
        // reference. This wrapper makes it write straight into the image.
        destination.buf[0] =
            av_buffer_create(target.bits(), static_cast<size_t>(target.sizeInBytes()), noFree, nullptr, 0);
        if (destination.buf[0] == nullptr) {
            return ffmpegError(Error::Code::media, QStringLiteral("Out of memory."), AVERROR(ENOMEM));
        }
        const int result = sws_scale_frame(scaler.get(), &destination, &source);
        // Drops the wrapper and the pointers into the image, whose pixels stay where they are.
        av_frame_unref(&destination);
        if (result < 0) {
            return readError(path, result);
        }
        return {};
    }

    // Memory for a picture of `size`: the last picture's when no caller holds it any more.
    QImage reusableImage(QImage& candidate, QSize size)
    {
        // isDetached() is false while another QImage, such as one in a VideoFrame a caller still
        // holds, shares the pixels. Writing into them would then need a copy first, so new memory
        // is taken instead.
        if (!candidate.isNull() && candidate.size() == size && candidate.isDetached()) {
            return std::move(candidate);
        }
        return allocateImage(size);
    }

    Result<VideoFrame> picture(QSize requestedSize)
    {
        // An empty or invalid request means the size set by setOutputSize(). A frame has to be
        // shown before this method is called.
        const QSize size = requestedSize.isValid() && !requestedSize.isEmpty() ? requestedSize : outputSize;
        // Asking again for the same frame at the same size returns the finished picture; another
        // size converts the frame anew.
        if (!shownImageValid || shownImage.size() != size) {
            QImage image = reusableImage(shownImage, size);
            // reusableImage() may have moved the memory out of shownImage, so the flag falls
            // before any of the steps below can fail.
            shownImageValid = false;
            if (image.isNull()) {
                return ffmpegError(Error::Code::media, QStringLiteral("Out of memory."), AVERROR(ENOMEM));
            }
            const int rotation = track.rotationDegrees;
            const bool quarterTurn = rotation == 90 || rotation == 270;
            if (rotation == 0) {
                Result<void> scaled = scaleInto(*shown, image);
                if (!scaled) {
                    return scaled.error();
                }
            } else {
                // Scaling comes before turning, so the scratch picture has the stored orientation:
                // an output of 1080x1920 with a quarter turn is scaled to 1920x1080 first.
                const QSize storedSize = quarterTurn ? size.transposed() : size;
                rotationScratch = reusableImage(rotationScratch, storedSize);
                if (rotationScratch.isNull()) {
                    return ffmpegError(Error::Code::media, QStringLiteral("Out of memory."), AVERROR(ENOMEM));
                }
                Result<void> scaled = scaleInto(*shown, rotationScratch);
                if (!scaled) {
                    return scaled.error();
                }
                // The matrix already has the size and type of the result, so cv::rotate() writes
                // into the image's memory instead of allocating its own.
                cv::Mat target = matOf(image);
                cv::rotate(matOf(rotationScratch), target,
                           rotation == 90    ? cv::ROTATE_90_CLOCKWISE
                           : rotation == 180 ? cv::ROTATE_180
                                             : cv::ROTATE_90_COUNTERCLOCKWISE);
            }
            const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(shown->format));
            // swscale writes colours not multiplied by alpha, while the image's format promises
            // premultiplied ones. Formats without alpha need no such pass.
            if (descriptor != nullptr && (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA)) {
                premultiply(image);
            }
            shownImage = std::move(image);
            shownImageValid = true;
        }
        const AVPixFmtDescriptor* shownFormat = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(shown->format));
        // Palette formats do not count as opaque, as their entries can carry alpha.
        const bool isOpaque =
            shownFormat != nullptr && !(shownFormat->flags & (AV_PIX_FMT_FLAG_ALPHA | AV_PIX_FMT_FLAG_PAL));
        return VideoFrame{shownImage, seconds(shown->pts - startTimestamp), seconds(shown->pkt_duration), isOpaque};
    }
};

VideoReader::VideoReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defaulted here, where State is a complete type, as std::unique_ptr needs that to destroy it.
VideoReader::VideoReader(VideoReader&& other) noexcept = default;
VideoReader& VideoReader::operator=(VideoReader&& other) noexcept = default;
VideoReader::~VideoReader() = default;

Result<VideoReader> VideoReader::open(const QString& path, int trackIndex, int decoderThreads, MediaFormats formats)
{
    Result<OpenedStream> opened = openStream(path, AVMEDIA_TYPE_VIDEO, trackIndex, decoderThreads, formats);
    if (!opened) {
        return opened.error();
    }
    auto state = std::make_unique<State>();
    state->path = path;
    // Reads the input through `opened`, so it has to come before the next line moves the input
    // away.
    state->track = videoTrackInfo(*opened->input, opened->stream->index);
    state->input = std::move(opened->input);
    state->stream = opened->stream;
    state->decoder = std::move(opened->decoder);
    state->startTimestamp = opened->startTimestamp;
    // At 25 frames a second and a millisecond time base this is 40 ticks. The lower limit of 1
    // covers time bases coarser than the frame rate.
    state->defaultFrameDuration =
        std::max<int64_t>(1, std::llround(1.0 / (state->track.nominalFrameRate * av_q2d(state->stream->time_base))));
    state->outputSize = state->naturalSize();
    return VideoReader(std::move(state));
}

const VideoTrackInfo& VideoReader::track() const
{
    return state_->track;
}

std::int64_t VideoReader::decodedFrameCount() const
{
    return state_->decodedFrames;
}

QString VideoReader::path() const
{
    return state_->path;
}

void VideoReader::setOutputSize(QSize size)
{
    // An empty or invalid size restores the track's natural size.
    state_->outputSize = size.isValid() && !size.isEmpty() ? size : state_->naturalSize();
}

QSize VideoReader::outputSize() const
{
    return state_->outputSize;
}

Result<bool> VideoReader::showNext()
{
    State& state = *state_;
    // A seek leaves up to two frames here, so the first step after it shows the frame at the time
    // sought.
    if (state.queued.empty()) {
        Result<FramePtr> frame = state.decodeFrame();
        if (!frame) {
            return frame.error();
        }
        if (!*frame) {
            return false;
        }
        state.queued.push_back(std::move(*frame));
    }
    state.show(std::move(state.queued.front()));
    state.queued.pop_front();
    return true;
}

Result<std::optional<DecodedPicture>> VideoReader::nextPicture()
{
    Result<bool> shown = showNext();
    if (!shown) {
        return shown.error();
    }
    if (!*shown) {
        return std::optional<DecodedPicture>();
    }
    const State& state = *state_;
    // Works on the decoded frame itself: no scaling or turning happens here, and the rotation is
    // passed along instead.
    DecodedPicture picture = DecodedPicture::fromFrame(
        *state.shown, state.seconds(state.shown->pts - state.startTimestamp), state.track.rotationDegrees);
    if (picture.isNull()) {
        return ffmpegError(Error::Code::media, QStringLiteral("Out of memory."), AVERROR(ENOMEM));
    }
    return std::optional<DecodedPicture>(std::move(picture));
}

Result<std::optional<VideoFrame>> VideoReader::nextFrame(QSize outputSize)
{
    Result<bool> shown = showNext();
    if (!shown) {
        return shown.error();
    }
    if (!*shown) {
        // An empty value marks the end of the track and is not an error.
        return std::optional<VideoFrame>();
    }
    State& state = *state_;
    Result<VideoFrame> picture = state.picture(outputSize);
    if (!picture) {
        return picture.error();
    }
    return std::optional<VideoFrame>(std::move(*picture));
}

Result<void> VideoReader::seek(double seconds)
{
    // NaN would pass through the clamp in timestampAt(), and its conversion to an integer has no
    // defined result.
    if (!std::isfinite(seconds)) {
        return Error::make(Error::Code::invalidArgument, QStringLiteral("The time to seek to is not a number."));
    }
    // This also decodes up to the first frame after the target, so a decoding error there is
    // reported by the seek and not by the next step.
    return state_->seekTo(state_->timestampAt(seconds));
}

Result<std::optional<VideoFrame>> VideoReader::frameAt(double seconds, QSize outputSize)
{
    if (!std::isfinite(seconds)) {
        return Error::make(Error::Code::invalidArgument, QStringLiteral("The time of the frame is not a number."));
    }
    State& state = *state_;
    const int64_t target = state.timestampAt(seconds);
    // Playing and exporting ask for rising times close together and so mostly decode on; jumps
    // back and longer jumps ahead seek.
    if (!state.canDecodeForwardTo(target)) {
        Result<void> sought = state.seekTo(target);
        if (!sought) {
            return sought.error();
        }
    }
    Result<bool> onScreen = state.advanceTo(target);
    if (!onScreen) {
        return onScreen.error();
    }
    // The time lies past the end of the track, which gives an empty value.
    if (!*onScreen) {
        return std::optional<VideoFrame>();
    }
    Result<VideoFrame> picture = state.picture(outputSize);
    if (!picture) {
        return picture.error();
    }
    return std::optional<VideoFrame>(std::move(*picture));
}

} // namespace vorlen
