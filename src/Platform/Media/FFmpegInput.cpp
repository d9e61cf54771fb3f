#include "Platform/Media/FFmpegInput.h"
#include "Platform/Media/FFmpegPtr.h"

#include "Platform/Media/FFmpegError.h"

#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorlen {
namespace {

Error openError(const QString& path, Error::Code code, const QString& reason, const QString& detail)
{
    return Error::make(code, QStringLiteral("The file %1 could not be opened: %2").arg(quotedFileName(path), reason),
                       detail);
}

// Demuxer names as FFmpeg matches them against a format whitelist (the MOV demuxer also reads MP4 and M4A).
const char* formatWhitelist(MediaFormats formats)
{
    switch (formats) {
    case MediaFormats::recordings:
        return "mov,mp4,matroska,webm";
    case MediaFormats::imports:
        return "mov,mp4,matroska,webm,avi,mpegts,mp3,aac,wav,flac,ogg,aiff,caf";
    case MediaFormats::any:
        break;
    }
    return nullptr;
}

double rateValue(AVRational rate)
{
    return rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
}

QString tagName(const char* name, bool unspecified)
{
    return unspecified || name == nullptr ? QString() : QString::fromUtf8(name);
}

double streamDurationSeconds(const AVFormatContext& input, const AVStream& stream)
{
    if (stream.duration != AV_NOPTS_VALUE && stream.duration > 0) {
        return static_cast<double>(stream.duration) * av_q2d(stream.time_base);
    }
    return input.duration != AV_NOPTS_VALUE && input.duration > 0 ? static_cast<double>(input.duration) / AV_TIME_BASE
                                                                  : 0.0;
}

} // namespace

VideoTrackInfo videoTrackInfo(const AVFormatContext& input, int index)
{
    const AVStream& stream = *input.streams[index];
    const AVCodecParameters& parameters = *stream.codecpar;
    VideoTrackInfo track;
    track.streamIndex = index;
    track.codedWidth = parameters.width;
    track.codedHeight = parameters.height;
    track.rotationDegrees = displayRotationDegrees(stream);

    const AVRational aspect =
        stream.sample_aspect_ratio.num > 0 ? stream.sample_aspect_ratio : parameters.sample_aspect_ratio;
    const double pixelAspect = aspect.num > 0 && aspect.den > 0 ? av_q2d(aspect) : 1.0;
    const double storedWidth = parameters.width * pixelAspect;
    const bool quarterTurn = track.rotationDegrees == 90 || track.rotationDegrees == 270;
    track.naturalWidth = quarterTurn ? parameters.height : storedWidth;
    track.naturalHeight = quarterTurn ? storedWidth : parameters.height;

    track.averageFrameRate = rateValue(stream.avg_frame_rate);
    // Above 1000 the base rate is a time base artefact of variable-rate files, not a frame rate.
    const double baseRate = rateValue(stream.r_frame_rate);
    track.nominalFrameRate = baseRate > 0 && baseRate <= 1000 ? baseRate
                             : track.averageFrameRate > 0     ? track.averageFrameRate
                                                              : 30.0;
    track.durationSeconds = streamDurationSeconds(input, stream);
    track.timeBaseNumerator = stream.time_base.num;
    track.timeBaseDenominator = stream.time_base.den;
    track.codecName = QString::fromUtf8(avcodec_get_name(parameters.codec_id));

    const auto format = static_cast<AVPixelFormat>(parameters.format);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    track.pixelFormat = descriptor != nullptr ? QString::fromUtf8(descriptor->name) : QString();
    track.hasAlpha = descriptor != nullptr && (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA);

    track.colorPrimaries = tagName(av_color_primaries_name(parameters.color_primaries),
                                   parameters.color_primaries == AVCOL_PRI_UNSPECIFIED);
    track.colorTransfer =
        tagName(av_color_transfer_name(parameters.color_trc), parameters.color_trc == AVCOL_TRC_UNSPECIFIED);
    track.colorMatrix =
        tagName(av_color_space_name(parameters.color_space), parameters.color_space == AVCOL_SPC_UNSPECIFIED);
    track.colorRange =
        tagName(av_color_range_name(parameters.color_range), parameters.color_range == AVCOL_RANGE_UNSPECIFIED);
    return track;
}

AudioTrackInfo audioTrackInfo(const AVFormatContext& input, int index)
{
    const AVStream& stream = *input.streams[index];
    AudioTrackInfo track;
    track.streamIndex = index;
    track.sampleRate = stream.codecpar->sample_rate;
    track.channels = stream.codecpar->ch_layout.nb_channels;
    track.codecName = QString::fromUtf8(avcodec_get_name(stream.codecpar->codec_id));
    track.durationSeconds = streamDurationSeconds(input, stream);
    return track;
}

QString quotedFileName(const QString& path)
{
    return QStringLiteral("“%1”").arg(QFileInfo(path).fileName());
}

Result<InputFormatPtr> openMediaInput(const QString& path, MediaFormats formats)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        return openError(path, Error::Code::notFound, QStringLiteral("it does not exist."), path);
    }
    if (info.isDir()) {
        return openError(path, Error::Code::io, QStringLiteral("it is a folder."), path);
    }
    // A pipe or device would block the reading thread, possibly for ever.
    if (!info.isFile()) {
        return openError(path, Error::Code::io, QStringLiteral("it is not a regular file."), path);
    }
    if (!info.isReadable()) {
        return openError(path, Error::Code::io, QStringLiteral("you do not have permission to read it."), path);
    }

    // The "file:" prefix keeps a name such as "concat:a|b" or "http:x" a file name; the whitelist keeps
    // playlists and references inside the file from reaching anything but local files.
    const QByteArray url = "file:" + QFile::encodeName(info.absoluteFilePath());
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const char* const whitelist = formatWhitelist(formats);
    if (whitelist != nullptr) {
        av_dict_set(&options, "format_whitelist", whitelist, 0);
    }
    AVFormatContext* raw = nullptr;
    int result = avformat_open_input(&raw, url.constData(), nullptr, &options);
    // avformat_open_input leaves the options it did not use in the dictionary.
    DictionaryPtr unusedOptions(options);
    if (result < 0) {
        if (result == AVERROR(EACCES)) {
            return openError(path, Error::Code::io, QStringLiteral("you do not have permission to read it."),
                             ffmpegErrorText(result));
        }
        // FFmpeg 5.1 refuses a probed format that is not on the whitelist with EINVAL.
        if (whitelist != nullptr && result == AVERROR(EINVAL)) {
            return openError(path, Error::Code::unsupported,
                             formats == MediaFormats::recordings
                                 ? QStringLiteral("it is not a MOV, MP4, Matroska or WebM movie.")
                                 : QStringLiteral("it is not a movie or sound file of a kind that can be added."),
                             ffmpegErrorText(result));
        }
        return openError(path, Error::Code::media, QStringLiteral("it is not a movie or audio file that can be read."),
                         ffmpegErrorText(result));
    }
    InputFormatPtr input(raw);
    result = avformat_find_stream_info(input.get(), nullptr);
    if (result < 0) {
        return openError(path, Error::Code::media, QStringLiteral("it is not a movie or audio file that can be read."),
                         ffmpegErrorText(result));
    }
    return input;
}

std::vector<int> mediaStreams(const AVFormatContext& input, AVMediaType type)
{
    std::vector<int> streams;
    for (unsigned i = 0; i < input.nb_streams; ++i) {
        const AVStream& stream = *input.streams[i];
        if (stream.codecpar->codec_type != type) {
            continue;
        }
        if (type == AVMEDIA_TYPE_VIDEO && (stream.disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            continue;
        }
        streams.push_back(static_cast<int>(i));
    }
    return streams;
}

Error noTrackError(const QString& path, const char* kind)
{
    return Error::make(Error::Code::media,
                       QStringLiteral("The file %1 has no %2 track.").arg(quotedFileName(path), QLatin1String(kind)),
                       path);
}

Error readError(const QString& path, int averror)
{
    return ffmpegError(
        Error::Code::decoding,
        QStringLiteral("The file %1 could not be read: it is damaged or incomplete.").arg(quotedFileName(path)),
        averror);
}

int straightThroughThreads(int width, int height)
{
    return std::int64_t(width) * height <= std::int64_t(1920) * 1200 ? 1 : 3;
}

Result<CodecContextPtr> openDecoder(const AVStream& stream, const QString& path, int threadCount)
{
    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    if (codec == nullptr) {
        return Error::make(
            Error::Code::unsupported,
            QStringLiteral("The file %1 could not be opened: its %2 format is not supported.")
                .arg(quotedFileName(path), QString::fromUtf8(avcodec_get_name(stream.codecpar->codec_id))),
            path);
    }
    CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context) {
        return ffmpegError(Error::Code::media, QStringLiteral("Out of memory."), AVERROR(ENOMEM));
    }
    int result = avcodec_parameters_to_context(context.get(), stream.codecpar);
    if (result >= 0) {
        context->pkt_timebase = stream.time_base;
        context->thread_count =
            threadCount < 0 ? straightThroughThreads(stream.codecpar->width, stream.codecpar->height) : threadCount;
        context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        result = avcodec_open2(context.get(), codec, nullptr);
    }
    if (result < 0) {
        return ffmpegError(Error::Code::media,
                           QStringLiteral("The file %1 could not be opened: its %2 track cannot be decoded.")
                               .arg(quotedFileName(path), stream.codecpar->codec_type == AVMEDIA_TYPE_AUDIO
                                                              ? QStringLiteral("audio")
                                                              : QStringLiteral("video")),
                           result);
    }
    return context;
}

bool isFullRangeFormat(AVPixelFormat format)
{
    switch (format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P:
        return true;
    default:
        return false;
    }
}

int displayRotationDegrees(const AVStream& stream)
{
    const auto* matrix =
        reinterpret_cast<const int32_t*>(av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
    if (matrix == nullptr) {
        return 0;
    }
    // FFmpeg gives the counter-clockwise angle; mirrored matrices are read as their rotation alone.
    const double counterClockwise = av_display_rotation_get(matrix);
    if (!std::isfinite(counterClockwise)) {
        return 0;
    }
    const long quarterTurns = std::lround(-counterClockwise / 90.0);
    return static_cast<int>(((quarterTurns % 4) + 4) % 4) * 90;
}

int64_t fileStartTimestamp(const AVFormatContext& input, const AVStream& stream)
{
    int64_t start = std::numeric_limits<int64_t>::max();
    for (unsigned i = 0; i < input.nb_streams; ++i) {
        const AVStream& other = *input.streams[i];
        const AVMediaType type = other.codecpar->codec_type;
        const bool counts = type == AVMEDIA_TYPE_AUDIO ||
                            (type == AVMEDIA_TYPE_VIDEO && !(other.disposition & AV_DISPOSITION_ATTACHED_PIC));
        if (!counts || other.start_time == AV_NOPTS_VALUE) {
            continue;
        }
        start = std::min(start, &other == &stream ? other.start_time
                                                  : av_rescale_q(other.start_time, other.time_base, stream.time_base));
    }
    return start == std::numeric_limits<int64_t>::max() ? 0 : start;
}

Result<OpenedStream> openStream(const QString& path, AVMediaType type, int trackIndex, int threadCount,
                                MediaFormats formats)
{
    Result<InputFormatPtr> input = openMediaInput(path, formats);
    if (!input) {
        return input.error();
    }
    const std::vector<int> streams = mediaStreams(**input, type);
    if (trackIndex < 0 || trackIndex >= static_cast<int>(streams.size())) {
        return noTrackError(path, type == AVMEDIA_TYPE_VIDEO ? "video" : "audio");
    }
    OpenedStream opened;
    opened.input = std::move(*input);
    const int kept = streams[static_cast<size_t>(trackIndex)];
    opened.stream = opened.input->streams[kept];
    for (unsigned i = 0; i < opened.input->nb_streams; ++i) {
        if (static_cast<int>(i) != kept) {
            opened.input->streams[i]->discard = AVDISCARD_ALL;
        }
    }
    Result<CodecContextPtr> decoder = openDecoder(*opened.stream, path, threadCount);
    if (!decoder) {
        return decoder.error();
    }
    opened.decoder = std::move(*decoder);
    opened.startTimestamp = fileStartTimestamp(*opened.input, *opened.stream);
    return opened;
}

int decodeNextFrame(const StreamDecoding& decoding, AVFrame& frame)
{
    while (true) {
        int result = avcodec_receive_frame(&decoding.decoder, &frame);
        if (result >= 0) {
            return 1;
        }
        if (result == AVERROR_EOF || (result == AVERROR(EAGAIN) && decoding.drainSent)) {
            return 0;
        }
        if (result != AVERROR(EAGAIN)) {
            return result;
        }
        AVPacket& packet = decoding.packet;
        result = av_read_frame(&decoding.input, &packet);
        if (result == AVERROR_EOF) {
            avcodec_send_packet(&decoding.decoder, nullptr);
            decoding.drainSent = true;
            continue;
        }
        if (result < 0) {
            return result;
        }
        if (packet.stream_index != decoding.stream.index) {
            av_packet_unref(&packet);
            continue;
        }
        if (decoding.lastPacketDts && packet.dts != AV_NOPTS_VALUE) {
            *decoding.lastPacketDts = packet.dts;
        }
        result = avcodec_send_packet(&decoding.decoder, &packet);
        av_packet_unref(&packet);
        if (result < 0 && result != AVERROR_INVALIDDATA) {
            return result;
        }
    }
}

int seekStream(const StreamDecoding& decoding, int64_t timestamp, bool toStart)
{
    const AVStream& stream = decoding.stream;
    int result = 0;
    if (toStart) {
        const int64_t first = stream.start_time != AV_NOPTS_VALUE ? stream.start_time : 0;
        result =
            avformat_seek_file(&decoding.input, stream.index, std::numeric_limits<int64_t>::min(), first, first, 0);
    } else {
        result = av_seek_frame(&decoding.input, stream.index, timestamp, AVSEEK_FLAG_BACKWARD);
    }
    avcodec_flush_buffers(&decoding.decoder);
    decoding.drainSent = false;
    return result;
}

} // namespace vorlen
