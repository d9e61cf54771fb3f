#pragma once

// Reads back what the media writers wrote, straight through libavformat/libavcodec, so the tests check the
// files themselves and not our own readers.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <csignal>
#include <cstdint>
#include <optional>
#include <sys/resource.h>

namespace vorlen::writtenmedia {

struct WrittenStream {
    QString codec;       // FFmpeg's codec name: "h264", "hevc", "prores", "aac", "alac", "pcm_s16le", "gif"
    QString tag;         // four characters, e.g. "avc1", "hvc1", "apch"; empty when the container has none
    QString profile;     // e.g. "High", "Main", "HQ", "4444"
    QString pixelFormat; // as the decoder delivers it, e.g. "yuv420p"
    QString primaries;   // "bt709", "unknown", ...
    QString transfer;    // "bt709", "iec61966-2-1", ...
    QString matrix;      // "bt709", ...
    QString range;       // "tv", "pc", "unknown"
    int width = 0;
    int height = 0;
    int reorderDelay = 0; // frames of B-frame reordering (0: none)
    double durationSeconds = 0;
    std::int64_t decodedFrames = 0; // video frames, or audio samples per channel
    QList<std::int64_t> keyFrameIndices;
    int sampleRate = 0;
    int channels = 0;
    QList<QImage> images;        // decoded video frames as Format_ARGB32 (straight alpha), when asked for
    QList<std::int16_t> samples; // the first decoded interleaved samples of a 16-bit PCM stream
};

struct WrittenMedia {
    QString formatName;
    double durationSeconds = 0;
    std::optional<WrittenStream> video;
    std::optional<WrittenStream> audio;
};

inline QString fourCC(std::uint32_t tag)
{
    if (tag == 0) {
        return {};
    }
    QString text;
    for (int i = 0; i < 4; ++i) {
        text += QChar(char((tag >> (8 * i)) & 0xff));
    }
    return text;
}

inline QString nameOr(const char* name)
{
    return name != nullptr ? QString::fromLatin1(name) : QStringLiteral("?");
}

// A decoded frame as straight-alpha ARGB, converted with the matrix and range the frame is tagged with.
inline QImage toImage(const AVFrame* frame)
{
    QImage image(frame->width, frame->height, QImage::Format_ARGB32);
    SwsContext* context = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                         frame->height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    if (context == nullptr) {
        return {};
    }
    const int space = frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
    const int* matrix = sws_getCoefficients(space);
    sws_setColorspaceDetails(context, matrix, frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0, matrix, 1, 0, 1 << 16,
                             1 << 16);
    uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    sws_scale(context, frame->data, frame->linesize, 0, frame->height, planes, strides);
    sws_freeContext(context);
    return image;
}

// Everything about the file at `path`; std::nullopt when libavformat cannot open it. Keeps decoded video frames
// as images when `keepImages` is set.
inline std::optional<WrittenMedia> readWrittenMedia(const QString& path, bool keepImages = false)
{
    AVFormatContext* format = nullptr;
    const QByteArray url = "file:" + QFile::encodeName(path);
    if (avformat_open_input(&format, url.constData(), nullptr, nullptr) < 0) {
        return std::nullopt;
    }
    if (avformat_find_stream_info(format, nullptr) < 0) {
        avformat_close_input(&format);
        return std::nullopt;
    }
    WrittenMedia media;
    media.formatName = QString::fromLatin1(format->iformat->name);
    media.durationSeconds = format->duration == AV_NOPTS_VALUE ? 0 : format->duration / double(AV_TIME_BASE);

    struct Decoding {
        AVStream* stream = nullptr;
        AVCodecContext* context = nullptr;
        WrittenStream* result = nullptr;
        std::int64_t packets = 0;
    };
    QList<Decoding> decodings;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        AVStream* stream = format->streams[i];
        const AVCodecParameters* parameters = stream->codecpar;
        const bool isVideo = parameters->codec_type == AVMEDIA_TYPE_VIDEO;
        if (!isVideo && parameters->codec_type != AVMEDIA_TYPE_AUDIO) {
            continue;
        }
        std::optional<WrittenStream>& slot = isVideo ? media.video : media.audio;
        if (slot) {
            continue;
        }
        slot.emplace();
        WrittenStream& written = *slot;
        written.codec = nameOr(avcodec_get_name(parameters->codec_id));
        written.tag = fourCC(parameters->codec_tag);
        written.profile = nameOr(avcodec_profile_name(parameters->codec_id, parameters->profile));
        written.primaries = nameOr(av_color_primaries_name(parameters->color_primaries));
        written.transfer = nameOr(av_color_transfer_name(parameters->color_trc));
        written.matrix = nameOr(av_color_space_name(parameters->color_space));
        written.range = nameOr(av_color_range_name(parameters->color_range));
        written.width = parameters->width;
        written.height = parameters->height;
        written.reorderDelay = parameters->video_delay;
        written.sampleRate = parameters->sample_rate;
        written.channels = parameters->ch_layout.nb_channels;
        written.durationSeconds = stream->duration == AV_NOPTS_VALUE ? 0 : stream->duration * av_q2d(stream->time_base);

        const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
        AVCodecContext* context = decoder != nullptr ? avcodec_alloc_context3(decoder) : nullptr;
        if (context == nullptr || avcodec_parameters_to_context(context, parameters) < 0 ||
            avcodec_open2(context, decoder, nullptr) < 0) {
            avcodec_free_context(&context);
            continue;
        }
        decodings.append(Decoding{stream, context, &written});
    }

    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const auto receive = [&](Decoding& decoding) {
        while (avcodec_receive_frame(decoding.context, frame) >= 0) {
            WrittenStream& written = *decoding.result;
            if (decoding.stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
                if (written.decodedFrames == 0) {
                    written.pixelFormat = nameOr(av_get_pix_fmt_name(AVPixelFormat(frame->format)));
                }
                ++written.decodedFrames;
                if (keepImages) {
                    written.images.append(toImage(frame));
                }
            } else {
                if (frame->format == AV_SAMPLE_FMT_S16 && written.samples.size() < 96000) {
                    const auto* values = reinterpret_cast<const std::int16_t*>(frame->data[0]);
                    for (int i = 0; i < frame->nb_samples * frame->ch_layout.nb_channels; ++i) {
                        written.samples.append(values[i]);
                    }
                }
                written.decodedFrames += frame->nb_samples;
            }
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        for (Decoding& decoding : decodings) {
            if (decoding.stream->index == packet->stream_index) {
                if (decoding.stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && (packet->flags & AV_PKT_FLAG_KEY)) {
                    decoding.result->keyFrameIndices.append(decoding.packets);
                }
                ++decoding.packets;
                if (avcodec_send_packet(decoding.context, packet) >= 0) {
                    receive(decoding);
                }
            }
        }
        av_packet_unref(packet);
    }
    for (Decoding& decoding : decodings) {
        avcodec_send_packet(decoding.context, nullptr);
        receive(decoding);
        avcodec_free_context(&decoding.context);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avformat_close_input(&format);
    return media;
}

// Names in `folder` other than "." and "..", hidden ones included (temporary files start with a dot).
inline QStringList folderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Makes writes past `bytes` fail with EFBIG in the whole process, as a full disk would, until destroyed.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &previous_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

} // namespace vorlen::writtenmedia
