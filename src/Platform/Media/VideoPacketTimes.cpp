/*
 * Walks a file's packets without decoding them and records time, size and key flag for those of
 * its first video track. The three lists grow together, so one index describes one packet in each.
 */
#include "Platform/Media/VideoPacketTimes.h"

#include "Platform/Media/FFmpegInput.h"
#include "Platform/Media/FFmpegPtr.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace vorlen {

namespace {

// The first character sits in the lowest byte: 0x31637661 gives "avc1".
QString packetTimesFourCC(std::uint32_t tag)
{
    if (tag == 0) {
        return {};
    }
    QString text;
    for (int shift = 0; shift < 32; shift += 8) {
        const auto byte = static_cast<unsigned char>((tag >> shift) & 0xff);
        // A byte outside ASCII turns the whole tag into its decimal number.
        if (byte >= 0x80) {
            return QString::number(tag);
        }
        text.append(QLatin1Char(static_cast<char>(byte)));
    }
    return text;
}

} // namespace

Result<VideoPacketTimes> readVideoPacketTimes(const QString& path)
{
    Result<InputFormatPtr> input = openMediaInput(path);
    if (!input) {
        return input.error();
    }
    AVFormatContext& context = **input;
    const std::vector<int> streams = mediaStreams(context, AVMEDIA_TYPE_VIDEO);
    if (streams.empty()) {
        return noTrackError(path, "video");
    }
    const AVStream& stream = *context.streams[streams.front()];
    // Lets the demuxer skip the packets of the other streams.
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        context.streams[i]->discard = static_cast<int>(i) == stream.index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    VideoPacketTimes times;
    times.codecTag = packetTimesFourCC(stream.codecpar->codec_tag);
    // An unknown duration is a negative value in FFmpeg and becomes 0 here.
    times.durationSeconds = context.duration > 0 ? double(context.duration) / AV_TIME_BASE : 0;
    const int64_t start = fileStartTimestamp(context, stream);
    const double timeBase = av_q2d(stream.time_base);
    PacketPtr packet(av_packet_alloc());
    while (av_read_frame(&context, packet.get()) >= 0) {
        // A packet without a presentation time is left out of all three lists, which keeps them
        // aligned.
        if (packet->stream_index == stream.index && packet->pts != AV_NOPTS_VALUE) {
            times.presentationSeconds.push_back(double(packet->pts - start) * timeBase);
            times.packetBytes.push_back(packet->size);
            times.isKeyFrame.push_back((packet->flags & AV_PKT_FLAG_KEY) != 0);
        }
        av_packet_unref(packet.get());
    }
    return times;
}

} // namespace vorlen
