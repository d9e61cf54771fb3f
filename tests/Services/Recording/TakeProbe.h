#pragma once

// Reads back a take's files straight through libavformat: packet times of the first stream, decoded audio
// samples, and the brightness of each decoded video frame (and each frame itself to a caller that asks).

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace vorlen::takeprobe {

struct ProbedStream {
    std::vector<double> packetTimes;     // presentation times in seconds, in file order
    std::vector<double> packetDurations; // seconds
    std::vector<double> frameBrightness; // video: mean of the first plane (0–255) per decoded frame
    std::vector<float> samples;          // audio: first channel, decoded, up to a minute
    std::int64_t sampleCount = 0;        // audio: decoded samples per channel
    int sampleRate = 0;
    int channels = 0;
    int width = 0;
    int height = 0;
    double duration = 0; // the stream's own length in seconds: where its last sample ends

    double end() const { return duration; }
    double lastPacketTime() const { return packetTimes.empty() ? 0 : packetTimes.back(); }
};

inline float sampleAt(const AVFrame* frame, int index)
{
    switch (frame->format) {
    case AV_SAMPLE_FMT_S16P:
        return reinterpret_cast<const std::int16_t*>(frame->extended_data[0])[index] / 32768.0f;
    case AV_SAMPLE_FMT_S16:
        return reinterpret_cast<const std::int16_t*>(frame->data[0])[index * frame->ch_layout.nb_channels] / 32768.0f;
    case AV_SAMPLE_FMT_S32P:
        return float(reinterpret_cast<const std::int32_t*>(frame->extended_data[0])[index] / 2147483648.0);
    case AV_SAMPLE_FMT_FLTP:
        return reinterpret_cast<const float*>(frame->extended_data[0])[index];
    default:
        return 0;
    }
}

// The first stream of the file at `path`, decoded to the end (a cut-off tail is read as far as it goes), each
// decoded video frame also handed to `eachVideoFrame` where given; std::nullopt when the file cannot be opened.
inline std::optional<ProbedStream> probeStream(const QString& path,
                                               const std::function<void(const AVFrame& frame)>& eachVideoFrame = {})
{
    AVFormatContext* format = nullptr;
    const QByteArray url = "file:" + QFile::encodeName(path);
    if (avformat_open_input(&format, url.constData(), nullptr, nullptr) < 0) {
        return std::nullopt;
    }
    if (avformat_find_stream_info(format, nullptr) < 0 || format->nb_streams == 0) {
        avformat_close_input(&format);
        return std::nullopt;
    }
    AVStream* stream = format->streams[0];
    const AVCodecParameters* parameters = stream->codecpar;
    ProbedStream probed;
    probed.sampleRate = parameters->sample_rate;
    probed.channels = parameters->ch_layout.nb_channels;
    probed.width = parameters->width;
    probed.height = parameters->height;
    probed.duration = stream->duration == AV_NOPTS_VALUE ? 0 : stream->duration * av_q2d(stream->time_base);
    const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
    AVCodecContext* context = decoder != nullptr ? avcodec_alloc_context3(decoder) : nullptr;
    if (context == nullptr || avcodec_parameters_to_context(context, parameters) < 0 ||
        avcodec_open2(context, decoder, nullptr) < 0) {
        avcodec_free_context(&context);
        avformat_close_input(&format);
        return std::nullopt;
    }
    const bool isVideo = parameters->codec_type == AVMEDIA_TYPE_VIDEO;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const auto receive = [&] {
        while (avcodec_receive_frame(context, frame) >= 0) {
            if (isVideo) {
                double sum = 0;
                for (int y = 0; y < frame->height; ++y) {
                    for (int x = 0; x < frame->width; ++x) {
                        sum += frame->data[0][y * frame->linesize[0] + x];
                    }
                }
                probed.frameBrightness.push_back(sum / (double(frame->width) * frame->height));
                if (eachVideoFrame) {
                    eachVideoFrame(*frame);
                }
            } else {
                for (int i = 0; i < frame->nb_samples && probed.samples.size() < 60 * 48000u; ++i) {
                    probed.samples.push_back(sampleAt(frame, i));
                }
                probed.sampleCount += frame->nb_samples;
            }
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == 0) {
            probed.packetTimes.push_back(packet->pts * av_q2d(stream->time_base));
            probed.packetDurations.push_back(packet->duration * av_q2d(stream->time_base));
            if (avcodec_send_packet(context, packet) >= 0) {
                receive();
            }
        }
        av_packet_unref(packet);
    }
    avcodec_send_packet(context, nullptr);
    receive();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&format);
    return probed;
}

} // namespace vorlen::takeprobe
