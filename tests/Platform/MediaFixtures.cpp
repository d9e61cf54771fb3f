/*
 * Writes test movies from a spec and computes the pictures and samples they are made from, so
 * decoded output can be compared with its source. writeTestMovie() runs a MovieWriter, which sets
 * up the requested encoders, writes the container header, feeds video and audio in timestamp order
 * until both streams are flushed, and ends with the trailer. Pictures from testFramePicture() pass
 * through swscale to the video encoder, while audioSample() supplies the sound. Numbered pictures
 * carry their index as black and white cells, which readFrameNumber() decodes. Drawing and reading
 * share cellRect() and checkBits(), so both follow one layout.
 */
#include "MediaFixtures.h"

#include "Platform/Media/FFmpegError.h"
#include "Platform/Media/FFmpegPtr.h"

#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vorlen::fixtures {
namespace {

// The 16 cells hold one bit apiece: 12 for the index and 4 for the check value. The mask in
// checkBits() depends on that split, so change these numbers together.
constexpr int kGridColumns = 4;
constexpr int kGridRows = 4;
constexpr int kIndexBits = 12;

// Lets the reader reject pictures that are not numbered. Index 3 gives 26 & 15 = 10. A black grid
// reads as index 0 with check 0, but 5 is expected; a white grid reads as 4095 with check 15, but
// 14 is expected.
int checkBits(int index)
{
    return (index * 7 + 5) & 0xF;
}

// The number grid takes the top three quarters of the picture; the strip below is left for the
// colour and alpha patches.
int gridHeight(QSize size)
{
    return size.height() * 3 / 4;
}

// Cells count left to right, then down. Widths and heights are differences of rounded edges, so
// neighbours meet without gaps when the size does not divide by four: a width of 10 has edges at
// 0, 2, 5, 7 and 10.
QRect cellRect(QSize size, int cell)
{
    const int column = cell % kGridColumns;
    const int row = cell / kGridColumns;
    const int left = column * size.width() / kGridColumns;
    const int right = (column + 1) * size.width() / kGridColumns;
    const int top = row * gridHeight(size) / kGridRows;
    const int bottom = (row + 1) * gridHeight(size) / kGridRows;
    return QRect(left, top, right - left, bottom - top);
}

// Replaces pixels, alpha included, instead of blending, which is what lets the transparent patches
// keep their exact alpha. The image must have 32 bits per pixel. A rectangle wholly outside the
// image clips to an empty one and draws nothing.
void fill(QImage& image, const QRect& rect, QRgb color)
{
    const QRect clipped = rect.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        // QRect::right() is the last column inside the rectangle, so the end pointer needs the +
        // 1.
        std::fill(row + clipped.left(), row + clipped.right() + 1, color);
    }
}

QImage numberedPicture(const VideoSpec& spec, int index)
{
    const QSize size(spec.width, spec.height);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(qRgb(128, 128, 128));
    // Index 3 has check value 10, so bits is 3 + 40960 and cells 0, 1, 13 and 15 turn white.
    // Indexes wrap at 4096: frame 4097 reads back as 1, and its check still matches because 4096 *
    // 7 is a multiple of 16.
    const int bits = (index & ((1 << kIndexBits) - 1)) | (checkBits(index) << kIndexBits);
    for (int cell = 0; cell < kGridColumns * kGridRows; ++cell) {
        fill(image, cellRect(size, cell), (bits >> cell) & 1 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    }
    fill(image, colourPatchRect(size), spec.patchColor.rgb());
    fill(image, transparentRect(size), qRgba(0, 0, 0, 0));
    fill(image, halfTransparentRect(size), qRgba(255, 255, 255, 128));
    return image;
}

// Cheap deterministic noise for word widths.
uint32_t hash(uint32_t value)
{
    value ^= value >> 16;
    value *= 0x7feb352dU;
    value ^= value >> 15;
    value *= 0x846ca68bU;
    value ^= value >> 16;
    return value;
}

// Draws bars that stand for words. Their widths depend on the line number, word number and seed,
// not on the position, so a line keeps its look while it scrolls. lineHeight must be above zero.
void drawTextLines(QImage& image, const QRect& area, int lineHeight, int firstLine, int scrollPixels, QRgb ink,
                   int seed)
{
    const int wordHeight = std::max(2, lineHeight * 55 / 100);
    // The scroll splits into whole lines and a remainder. With a line height of 20 and a scroll of
    // 50, drawing starts 10 px above the area with line firstLine + 2.
    for (int y = area.top() - scrollPixels % lineHeight, line = firstLine + scrollPixels / lineHeight;
         y < area.bottom(); y += lineHeight, ++line) {
        int x = area.left() + lineHeight / 2;
        // Leaves the right edge ragged: a line ends up to a third of the area's width early.
        const int lineEnd = area.right() - static_cast<int>(hash(line * 31 + seed) % (area.width() / 3 + 1));
        for (int word = 0; x < lineEnd; ++word) {
            const int width = lineHeight / 2 + static_cast<int>(hash(line * 977 + word * 13 + seed) % (lineHeight * 3));
            // The last word is cut at the line's end, and the intersection keeps half-scrolled
            // lines from spilling over the area's top and bottom.
            fill(
                image,
                QRect(x, y + (lineHeight - wordHeight) / 2, std::min(width, lineEnd - x), wordHeight).intersected(area),
                ink);
            x += width + lineHeight / 3;
        }
    }
}

// Depends on the spec's size and the index alone, with no state from earlier frames, so a frame
// can be rebuilt on its own for comparison.
QImage screenLikePicture(const VideoSpec& spec, int index)
{
    const int width = spec.width;
    const int height = spec.height;
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        // Shade runs from 60 at the top to just under 140 at the bottom, which keeps the colour
        // components below within 0 to 255.
        const int shade = 60 + 80 * y / std::max(1, height);
        std::fill_n(reinterpret_cast<QRgb*>(image.scanLine(y)), width, qRgb(30, shade / 2 + 20, shade + 40));
    }
    const int unit = std::max(1, height / 54); // 20 px at 1080p
    // A document window that scrolls two units every frame.
    const QRect window(width / 12, height / 14, width * 7 / 12, height * 4 / 5);
    fill(image, window, qRgb(250, 250, 250));
    fill(image, QRect(window.left(), window.top(), window.width(), unit * 2), qRgb(225, 225, 228));
    fill(image, QRect(window.left() + unit, window.top() + unit / 2, unit, unit), qRgb(240, 90, 80));
    // The top inset of three units keeps the text clear of the title bar, which is two units high.
    const QRect page = window.adjusted(unit, unit * 3, -unit, -unit);
    // The scroll grows by a quarter of a unit per frame. At 1080p that is 5 px, so frame 4 is
    // shifted by exactly one line of 20 px.
    drawTextLines(image, page, unit, 0, index * unit / 4, qRgb(40, 40, 48), 1);
    // A terminal that gains a line every eight frames.
    const QRect terminal(width * 2 / 3 + width / 24, height / 6, width / 4, height / 2);
    fill(image, terminal, qRgb(24, 26, 32));
    const int lines = terminal.height() / unit - 1;
    const int typed = index / 8;
    // The first line number stays at 0 until typed exceeds lines. At 1080p lines is 26, so the
    // text starts to move at frame 216, where typed is 27, and then jumps one whole line per eight
    // frames.
    drawTextLines(image, terminal.adjusted(unit / 2, unit / 2, -unit / 2, -unit / 2), unit, std::max(0, typed - lines),
                  0, qRgb(120, 220, 130), 2);
    // The pointer.
    const double phase = index * 0.05;
    // The sine terms keep the pointer's corner between 10% and 90% of the picture. The different
    // speeds on the two axes make it wander instead of following a straight line.
    const int pointerX = static_cast<int>(width * (0.5 + 0.4 * std::sin(phase * 1.3)));
    const int pointerY = static_cast<int>(height * (0.5 + 0.4 * std::sin(phase * 0.7 + 1.0)));
    fill(image, QRect(pointerX, pointerY, unit, unit + unit / 2), qRgb(0, 0, 0));
    // One pixel smaller on each side than the black shape beneath it, which leaves a black
    // outline.
    fill(image, QRect(pointerX + 1, pointerY + 1, unit - 2, unit + unit / 2 - 2), qRgb(255, 255, 255));
    return image;
}

// Picks the RGB to YUV matrix used for the conversion. It has to agree with the matrix that
// tagColors() writes, or a player that honours the tags would show shifted colours.
int swscaleMatrixFor(const VideoSpec& spec)
{
    switch (spec.colors) {
    case ColorTagging::bt709Limited:
    case ColorTagging::bt709Full:
        return SWS_CS_ITU709;
    case ColorTagging::bt601Limited:
        return SWS_CS_SMPTE170M;
    case ColorTagging::untagged:
        // Without tags the matrix follows the picture size: 1280x720 gets BT.709, 720x576 gets
        // BT.601.
        return spec.width >= 1280 || spec.height > 576 ? SWS_CS_ITU709 : SWS_CS_SMPTE170M;
    }
    return SWS_CS_ITU709;
}

// Starts from limited-range BT.709 and lets each case change what differs. MPEG range means
// limited and JPEG range means full.
void tagColors(const VideoSpec& spec, AVColorPrimaries& primaries, AVColorTransferCharacteristic& transfer,
               AVColorSpace& matrix, AVColorRange& range)
{
    primaries = AVCOL_PRI_BT709;
    transfer = AVCOL_TRC_BT709;
    matrix = AVCOL_SPC_BT709;
    range = AVCOL_RANGE_MPEG;
    switch (spec.colors) {
    case ColorTagging::bt709Limited:
        break;
    case ColorTagging::bt709Full:
        range = AVCOL_RANGE_JPEG;
        break;
    case ColorTagging::bt601Limited:
        primaries = AVCOL_PRI_SMPTE170M;
        transfer = AVCOL_TRC_SMPTE170M;
        matrix = AVCOL_SPC_SMPTE170M;
        break;
    case ColorTagging::untagged:
        primaries = AVCOL_PRI_UNSPECIFIED;
        transfer = AVCOL_TRC_UNSPECIFIED;
        matrix = AVCOL_SPC_UNSPECIFIED;
        range = AVCOL_RANGE_UNSPECIFIED;
        break;
    }
}

Error failure(const QString& path, const QString& step, int averror)
{
    return ffmpegError(Error::Code::encoding, QStringLiteral("Test movie %1: %2 failed.").arg(path, step), averror);
}

// State of one stream. nextPts is the timestamp of the next frame to encode and endPts lies one
// past the last; finished turns true once the encoder is told to flush.
struct Output {
    AVStream* stream = nullptr;
    CodecContextPtr encoder;
    int64_t nextPts = 0; // in the encoder's time base
    int64_t endPts = 0;
    bool finished = false;
};

// Writes one movie per object: the timestamps and finished flags are used up by write(). The spec
// is copied, so the caller's may go away.
class MovieWriter {
public:
    MovieWriter(QString path, const MovieSpec& spec) : path_(std::move(path)), spec_(spec) {}

    Result<void> write()
    {
        AVFormatContext* raw = nullptr;
        // The "file:" prefix names the protocol outright, so a colon in the path is not taken for
        // one by FFmpeg.
        const QByteArray fileName = "file:" + QFile::encodeName(QFileInfo(path_).absoluteFilePath());
        // With neither format nor format name given, FFmpeg picks the container from the file
        // name's extension.
        int result = avformat_alloc_output_context2(&raw, nullptr, nullptr, fileName.constData());
        if (result < 0) {
            return failure(path_, QStringLiteral("choosing the container"), result);
        }
        output_.reset(raw);
        // Streams must exist before the header is written, since the header describes them.
        if (spec_.video) {
            Result<void> added = addVideo(*spec_.video);
            if (!added) {
                return added;
            }
        }
        if (spec_.audio) {
            Result<void> added = addAudio(*spec_.audio);
            if (!added) {
                return added;
            }
        }
        if (!(output_->oformat->flags & AVFMT_NOFILE)) {
            result = avio_open(&output_->pb, fileName.constData(), AVIO_FLAG_WRITE);
            if (result < 0) {
                return failure(path_, QStringLiteral("opening the file"), result);
            }
        }
        result = avformat_write_header(output_.get(), nullptr);
        if (result < 0) {
            return failure(path_, QStringLiteral("writing the header"), result);
        }
        // Takes one step per turn on the stream that is behind in time. At 30 fps, video frame 1
        // is due at 33.3 ms and audio sample 1024 at 21.3 ms for 48 kHz, so audio goes first;
        // video wins ties. The finished checks come before the comparison because a stream that
        // was not requested has no encoder to dereference.
        while (!video_.finished || !audio_.finished) {
            const bool videoNext =
                !video_.finished && (audio_.finished || av_compare_ts(video_.nextPts, video_.encoder->time_base,
                                                                      audio_.nextPts, audio_.encoder->time_base) <= 0);
            Result<void> step = videoNext ? writeVideoFrame() : writeAudioFrame();
            if (!step) {
                return step;
            }
        }
        // Valid only after the header, and it comes after both encoders are flushed so that their
        // last packets are in the file.
        result = av_write_trailer(output_.get());
        if (result < 0) {
            return failure(path_, QStringLiteral("writing the trailer"), result);
        }
        return {};
    }

private:
    Result<void> openEncoder(Output& output, const AVCodec* codec, AVDictionary** options)
    {
        // Containers such as MP4 and MOV keep codec headers in the file header instead of in the
        // packets. The flag has to be set before the encoder opens, as that is when the extradata
        // is made.
        if (output_->oformat->flags & AVFMT_GLOBALHEADER) {
            output.encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        const int result = avcodec_open2(output.encoder.get(), codec, options);
        // avcodec_open2() leaves the options it did not recognise in the dictionary, so it is
        // freed whether opening worked or not. A misspelled option therefore raises no error here.
        av_dict_free(options);
        if (result < 0) {
            return failure(path_, QStringLiteral("opening the %1 encoder").arg(QString::fromUtf8(codec->name)), result);
        }
        output.stream = avformat_new_stream(output_.get(), nullptr);
        if (output.stream == nullptr) {
            return failure(path_, QStringLiteral("adding a stream"), AVERROR(ENOMEM));
        }
        // A request only: the muxer may choose another time base when it writes the header, which
        // is why sendFrame() rescales packets.
        output.stream->time_base = output.encoder->time_base;
        const int copied = avcodec_parameters_from_context(output.stream->codecpar, output.encoder.get());
        if (copied < 0) {
            return failure(path_, QStringLiteral("copying the codec parameters"), copied);
        }
        return {};
    }

    Result<void> addVideo(const VideoSpec& video)
    {
        const char* name = video.codec == VideoCodec::h264         ? "libx264"
                           : video.codec == VideoCodec::prores4444 ? "prores_ks"
                           : video.codec == VideoCodec::png        ? "png"
                                                                   : "qtrle";
        const AVCodec* codec = avcodec_find_encoder_by_name(name);
        if (codec == nullptr) {
            return failure(path_, QStringLiteral("finding the %1 encoder").arg(QLatin1String(name)),
                           AVERROR_ENCODER_NOT_FOUND);
        }
        video_.encoder.reset(avcodec_alloc_context3(codec));
        AVCodecContext& encoder = *video_.encoder;
        encoder.width = video.width;
        encoder.height = video.height;
        // One tick lasts one frame, so timestamps are plain frame counts. For 30000/1001 fps the
        // time base is 1001/30000.
        encoder.time_base = AVRational{video.frameRateDenominator, video.frameRateNumerator};
        encoder.framerate = AVRational{video.frameRateNumerator, video.frameRateDenominator};
        encoder.sample_aspect_ratio = AVRational{1, 1};
        // The other two codecs store RGB, so no YUV matrix or range applies to them.
        if (video.codec == VideoCodec::h264 || video.codec == VideoCodec::prores4444) {
            tagColors(video, encoder.color_primaries, encoder.color_trc, encoder.colorspace, encoder.color_range);
        }
        AVDictionary* options = nullptr;
        switch (video.codec) {
        case VideoCodec::h264:
            encoder.pix_fmt = AV_PIX_FMT_YUV420P;
            encoder.gop_size = video.gopSize;
            encoder.max_b_frames = video.bFrames;
            av_dict_set(&options, "preset", "veryfast", 0);
            av_dict_set(&options, "crf", "18", 0);
            // Stops x264 from adding keyframes at scene changes, so their spacing comes from
            // gopSize.
            av_dict_set(&options, "x264-params", "scenecut=0", 0);
            break;
        case VideoCodec::prores4444:
            encoder.pix_fmt = AV_PIX_FMT_YUVA444P10LE;
            av_dict_set(&options, "profile", "4444", 0);
            av_dict_set(&options, "alpha_bits", "16", 0);
            break;
        case VideoCodec::png:
            encoder.pix_fmt = AV_PIX_FMT_RGBA;
            break;
        case VideoCodec::qtrle:
            encoder.pix_fmt = AV_PIX_FMT_ARGB;
            break;
        }
        Result<void> opened = openEncoder(video_, codec, &options);
        if (!opened) {
            return opened;
        }
        // The display matrix is stream side data and must be attached before the header is
        // written.
        if (video.rotationDegrees != 0) {
            auto* matrix = reinterpret_cast<int32_t*>(
                av_stream_new_side_data(video_.stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
            if (matrix == nullptr) {
                return failure(path_, QStringLiteral("adding the display matrix"), AVERROR(ENOMEM));
            }
            // In FFmpeg 5.1 the setter takes a clockwise angle; av_display_rotation_get() gives it back
            // counter-clockwise.
            av_display_rotation_set(matrix, video.rotationDegrees);
        }
        // A start of 1.5 s at 30 fps gives 45; with 100 frames, endPts is 145.
        video_.nextPts = std::llround(spec_.startSeconds * av_q2d(encoder.framerate));
        video_.endPts = video_.nextPts + video.frameCount;
        video_.finished = false;

        // Format_ARGB32 lies in memory as B, G, R, A on little-endian machines, hence BGRA. Both
        // sizes are equal, so swscale changes just the pixel format.
        scaler_.reset(sws_getContext(video.width, video.height, AV_PIX_FMT_BGRA, video.width, video.height,
                                     encoder.pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr));
        if (!scaler_) {
            return failure(path_, QStringLiteral("preparing the colour conversion"), AVERROR(EINVAL));
        }
        if (encoder.pix_fmt != AV_PIX_FMT_RGBA && encoder.pix_fmt != AV_PIX_FMT_ARGB) {
            const int dstRange = encoder.color_range == AVCOL_RANGE_JPEG ? 1 : 0;
            // The source is full-range RGB. Untagged video is written in limited range, because
            // its unspecified range gives a dstRange of 0. The last three values mean no
            // brightness change and a contrast and saturation of 1.0 in 16.16 fixed point.
            sws_setColorspaceDetails(scaler_.get(), sws_getCoefficients(SWS_CS_DEFAULT), 1,
                                     sws_getCoefficients(swscaleMatrixFor(video)), dstRange, 0, 1 << 16, 1 << 16);
        }
        return {};
    }

    Result<void> addAudio(const AudioSpec& audio)
    {
        const AVCodec* codec =
            avcodec_find_encoder(audio.codec == AudioCodec::aac ? AV_CODEC_ID_AAC : AV_CODEC_ID_PCM_S16LE);
        if (codec == nullptr) {
            return failure(path_, QStringLiteral("finding the audio encoder"), AVERROR_ENCODER_NOT_FOUND);
        }
        audio_.encoder.reset(avcodec_alloc_context3(codec));
        AVCodecContext& encoder = *audio_.encoder;
        // FFmpeg's AAC encoder takes planar float and the PCM encoder interleaved 16-bit integers;
        // writeAudioFrame() fills its buffers to match.
        encoder.sample_fmt = audio.codec == AudioCodec::aac ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
        encoder.sample_rate = audio.sampleRate;
        av_channel_layout_default(&encoder.ch_layout, audio.channels);
        encoder.time_base = AVRational{1, audio.sampleRate};
        encoder.bit_rate = 128000;
        AVDictionary* options = nullptr;
        Result<void> opened = openEncoder(audio_, codec, &options);
        if (!opened) {
            return opened;
        }
        // Audio timestamps count samples. At 48 kHz, with a start of 0, a delay of 0.5 s and a
        // hole of 0.25 s at 1 s, audioStart_ is 24000 and the hole runs from 72000 up to 84000.
        audioStart_ = std::llround((spec_.startSeconds + audio.delaySeconds) * audio.sampleRate);
        audio_.nextPts = audioStart_;
        audio_.endPts = audio_.nextPts + std::llround(audio.durationSeconds * audio.sampleRate);
        holeStart_ = audioStart_ + std::llround(audio.holeAtSeconds * audio.sampleRate);
        holeEnd_ = holeStart_ + std::llround(audio.holeSeconds * audio.sampleRate);
        audio_.finished = false;
        return {};
    }

    // Sends one frame, or null to flush, and then takes out the packets that are ready. Emptying
    // the encoder on each call leaves it able to accept the next frame.
    Result<void> sendFrame(Output& output, const AVFrame* frame)
    {
        int result = avcodec_send_frame(output.encoder.get(), frame);
        if (result < 0) {
            return failure(path_, QStringLiteral("encoding"), result);
        }
        PacketPtr packet(av_packet_alloc());
        while (true) {
            result = avcodec_receive_packet(output.encoder.get(), packet.get());
            // EAGAIN means the encoder wants more input; EOF means a flush is complete. Both are
            // normal ends.
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
                return {};
            }
            if (result < 0) {
                return failure(path_, QStringLiteral("encoding"), result);
            }
            // Must come before the rescaling, since 1 means one frame only in the encoder's time
            // base.
            if (packet->duration == 0 && &output == &video_) {
                packet->duration = 1; // libx264 leaves it out; MOV then loses the last frame's length
            }
            av_packet_rescale_ts(packet.get(), output.encoder->time_base, output.stream->time_base);
            packet->stream_index = output.stream->index;
            // This call takes over the packet's data and leaves the packet blank, so the loop can
            // use it again.
            result = av_interleaved_write_frame(output_.get(), packet.get());
            if (result < 0) {
                return failure(path_, QStringLiteral("writing a packet"), result);
            }
        }
    }

    Result<void> writeVideoFrame()
    {
        if (video_.nextPts >= video_.endPts) {
            video_.finished = true;
            return sendFrame(video_, nullptr);
        }
        const VideoSpec& video = *spec_.video;
        // endPts minus frameCount is the first timestamp, so pictures count from 0 whatever the
        // start time: with a range of 45 to 145, timestamp 47 shows picture 2.
        const int index = static_cast<int>(video_.nextPts - (video_.endPts - video.frameCount));
        const QImage picture = testFramePicture(video, index);
        FramePtr frame(av_frame_alloc());
        // av_frame_get_buffer() sizes its planes from the format and dimensions, so these are set
        // first.
        frame->format = video_.encoder->pix_fmt;
        frame->width = video.width;
        frame->height = video.height;
        int result = av_frame_get_buffer(frame.get(), 0);
        if (result < 0) {
            return failure(path_, QStringLiteral("allocating a frame"), result);
        }
        const uint8_t* source[4] = {picture.constBits(), nullptr, nullptr, nullptr};
        const int sourceStride[4] = {static_cast<int>(picture.bytesPerLine()), 0, 0, 0};
        sws_scale(scaler_.get(), source, sourceStride, 0, video.height, frame->data, frame->linesize);
        // prores_ks takes the colour tags from the frame, not the context.
        frame->color_primaries = video_.encoder->color_primaries;
        frame->color_trc = video_.encoder->color_trc;
        frame->colorspace = video_.encoder->colorspace;
        frame->color_range = video_.encoder->color_range;
        frame->pts = video_.nextPts++;
        return sendFrame(video_, frame.get());
    }

    Result<void> writeAudioFrame()
    {
        if (audio_.nextPts >= audio_.endPts) {
            audio_.finished = true;
            return sendFrame(audio_, nullptr);
        }
        const AudioSpec& audio = *spec_.audio;
        // The hole is left out, not filled with silence: the timestamp jumps to its end and no
        // frame is sent on this turn.
        if (audio_.nextPts >= holeStart_ && audio_.nextPts < holeEnd_) {
            audio_.nextPts = holeEnd_;
            return {};
        }
        // PCM encoders report a frame size of 0, so a 50th of a second is used: 960 samples at 48
        // kHz.
        const int frameSize = audio_.encoder->frame_size > 0 ? audio_.encoder->frame_size : audio.sampleRate / 50;
        int64_t end = std::min<int64_t>(audio_.nextPts + frameSize, audio_.endPts);
        // Ends the frame where the hole begins, so that samples from inside the hole are not
        // encoded.
        if (audio_.nextPts < holeStart_) {
            end = std::min(end, holeStart_);
        }
        const int count = static_cast<int>(end - audio_.nextPts);
        FramePtr frame(av_frame_alloc());
        frame->format = audio_.encoder->sample_fmt;
        frame->sample_rate = audio.sampleRate;
        frame->nb_samples = count;
        av_channel_layout_copy(&frame->ch_layout, &audio_.encoder->ch_layout);
        const int result = av_frame_get_buffer(frame.get(), 0);
        if (result < 0) {
            return failure(path_, QStringLiteral("allocating an audio frame"), result);
        }
        // Counted from the audio's start with the hole included, so the pattern resumes after the
        // hole as if it had kept running.
        const int64_t first = audio_.nextPts - audioStart_;
        for (int i = 0; i < count; ++i) {
            for (int channel = 0; channel < audio.channels; ++channel) {
                const float value = audioSample(audio, first + i, channel);
                if (audio.codec == AudioCodec::aac) {
                    reinterpret_cast<float*>(frame->data[channel])[i] = value;
                } else {
                    // A value of 1.0 would scale to 32768, one more than 16 bits can hold, hence
                    // the clamp.
                    const long scaled = std::clamp(std::lround(value * 32768.0f), -32768L, 32767L);
                    // Channels alternate within one plane: in stereo, sample 5 of channel 1 is at
                    // position 11.
                    reinterpret_cast<int16_t*>(frame->data[0])[i * audio.channels + channel] =
                        static_cast<int16_t>(scaled);
                }
            }
        }
        frame->pts = audio_.nextPts;
        audio_.nextPts += count;
        return sendFrame(audio_, frame.get());
    }

    QString path_;
    MovieSpec spec_;
    OutputFormatPtr output_;
    // Both streams start out finished, so one that is not requested does not keep the loop in
    // write() running. addVideo() and addAudio() clear the flag.
    Output video_{.finished = true};
    Output audio_{.finished = true};
    SwsPtr scaler_;
    int64_t audioStart_ = 0;
    int64_t holeStart_ = 0;
    int64_t holeEnd_ = 0;
};

} // namespace

std::string describe(const Error& error)
{
    return error.message.toStdString() + " (" + error.detail.toStdString() + ")";
}

Result<void> writeTestMovie(const QString& path, const MovieSpec& spec)
{
    MovieWriter writer(path, spec);
    return writer.write();
}

// The writer draws its frames with this too, so the result is the source picture of that frame
// before encoding.
QImage testFramePicture(const VideoSpec& spec, int index)
{
    return spec.content == FrameContent::numbered ? numberedPicture(spec, index) : screenLikePicture(spec, index);
}

// Returns the index, or -1 when the picture is null, too small, has a grey cell or fails the
// check. Cells are placed from the picture's own size, so a scaled copy can be read as well.
int readFrameNumber(const QImage& image)
{
    if (image.isNull()) {
        return -1;
    }
    const QImage picture = image.convertToFormat(QImage::Format_ARGB32);
    int bits = 0;
    for (int cell = 0; cell < kGridColumns * kGridRows; ++cell) {
        const QRect rect = cellRect(picture.size(), cell);
        // Samples the middle half of the cell in both directions, away from edges blurred by
        // compression or scaling. A cell 480 px wide is read over its central 240 px.
        const QRect inner = rect.adjusted(rect.width() / 4, rect.height() / 4, -rect.width() / 4, -rect.height() / 4);
        int64_t sum = 0;
        int64_t count = 0;
        for (int y = inner.top(); y <= inner.bottom(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
            for (int x = inner.left(); x <= inner.right(); ++x) {
                sum += qRed(row[x]) + qGreen(row[x]) + qBlue(row[x]);
                count += 3;
            }
        }
        // Reached when a cell has no pixels, as in a picture less than 4 px wide.
        if (count == 0) {
            return -1;
        }
        const int64_t mean = sum / count;
        // Means up to 80 count as black and from 176 as white, which leaves room for coding
        // errors.
        if (mean > 80 && mean < 176) {
            return -1; // neither black nor white: not a numbered cell
        }
        if (mean >= 176) {
            bits |= 1 << cell;
        }
    }
    const int index = bits & ((1 << kIndexBits) - 1);
    return (bits >> kIndexBits) == checkBits(index) ? index : -1;
}

// The strip below the grid is split at a half and three quarters of the width. The patches compute
// shared edges with the same expressions, so they meet exactly: a width of 1001 splits into 500,
// 250 and 251.
QRect colourPatchRect(QSize size)
{
    return QRect(0, gridHeight(size), size.width() / 2, size.height() - gridHeight(size));
}

QRect transparentRect(QSize size)
{
    return QRect(size.width() / 2, gridHeight(size), size.width() * 3 / 4 - size.width() / 2,
                 size.height() - gridHeight(size));
}

QRect halfTransparentRect(QSize size)
{
    return QRect(size.width() * 3 / 4, gridHeight(size), size.width() - size.width() * 3 / 4,
                 size.height() - gridHeight(size));
}

// Steps by one 16-bit level per sample, from -0.5 to just under 0.5, and repeats after 32768
// samples. The writer scales by 32768 too, so in PCM channel 0 holds exactly n % 32768 - 16384,
// which tells a sample's position within the ramp.
float rampValue(int64_t n)
{
    return static_cast<float>((n % 32768) - 16384) / 32768.0f;
}

// n counts from the audio's start, without startSeconds or the delay.
float audioSample(const AudioSpec& spec, int64_t n, int channel)
{
    float value = 0;
    switch (spec.pattern) {
    case AudioPattern::sine:
        value = 0.5f * static_cast<float>(
                           std::sin(2 * std::numbers::pi * spec.frequency * static_cast<double>(n) / spec.sampleRate));
        break;
    case AudioPattern::clicks:
        // A click is a single sample. With an offset of 100 and an interval of 48000, clicks fall
        // on 100, 48100 and so on. The interval must not be zero.
        value = n >= spec.clickOffset && (n - spec.clickOffset) % spec.clickInterval == 0 ? 0.9f : 0.0f;
        break;
    case AudioPattern::ramp:
        value = rampValue(n);
        break;
    }
    // Makes channels distinguishable: channel 1 is half as loud as channel 0, channel 2 a third.
    return value / static_cast<float>(channel + 1);
}

// Follows the same rule as the clicks pattern, in samples from the audio's start. A hole is not
// considered, so positions inside one are listed too. clickInterval must be positive for the loop
// to end.
std::vector<int64_t> clickPositions(const AudioSpec& spec)
{
    std::vector<int64_t> positions;
    const int64_t length = std::llround(spec.durationSeconds * spec.sampleRate);
    for (int64_t n = spec.clickOffset; n < length; n += spec.clickInterval) {
        positions.push_back(n);
    }
    return positions;
}

} // namespace vorlen::fixtures
