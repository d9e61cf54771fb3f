#include "Platform/Media/CutMediaRepair.h"

#include "Platform/Media/FFmpegError.h"
#include "Platform/Media/FFmpegInput.h"
#include "Platform/Media/FFmpegPtr.h"
#include "Platform/Media/TemporaryOutput.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace vorlen {

namespace {

// Packets up to the first incomplete one, in file order.
struct PacketScan {
    std::int64_t completePackets = 0;
    bool isCut = false;
    double endSeconds = 0;
};

bool isComplete(const AVPacket& packet)
{
    // FFmpeg 5.1 marks a packet whose data the file ended inside as corrupt and keeps the bytes it could read.
    return packet.size > 0 && (packet.flags & AV_PKT_FLAG_CORRUPT) == 0;
}

double packetEndSeconds(const AVFormatContext& input, const AVPacket& packet)
{
    const AVStream& stream = *input.streams[packet.stream_index];
    const std::int64_t start = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
    if (start == AV_NOPTS_VALUE) {
        return 0;
    }
    return double(start + std::max<std::int64_t>(packet.duration, 0)) * av_q2d(stream.time_base);
}

// Whether the file's index names a packet whose data does not fit in the file as it is.
bool indexRunsPastEnd(AVFormatContext& input)
{
    const std::int64_t fileSize = avio_size(input.pb);
    if (fileSize < 0) {
        return false;
    }
    for (unsigned index = 0; index < input.nb_streams; ++index) {
        AVStream* stream = input.streams[index];
        const int entries = avformat_index_get_entries_count(stream);
        for (int entry = 0; entry < entries; ++entry) {
            const AVIndexEntry* packet = avformat_index_get_entry(stream, entry);
            if (packet != nullptr && packet->pos + packet->size > fileSize) {
                return true;
            }
        }
    }
    return false;
}

Result<PacketScan> scanPackets(const QString& path)
{
    Result<InputFormatPtr> input = openMediaInput(path, MediaFormats::recordings);
    if (!input) {
        return input.error();
    }
    PacketPtr packet(av_packet_alloc());
    if (!packet) {
        return ffmpegError(Error::Code::io, QStringLiteral("Out of memory while reading %1.").arg(quotedFileName(path)),
                           AVERROR(ENOMEM));
    }
    PacketScan scan;
    for (;;) {
        const int status = av_read_frame(input->get(), packet.get());
        if (status == AVERROR_EOF) {
            // FFmpeg 5.1 ends the reading without an error when the file ends at a packet's first byte (a cut
            // between two packets, or after a fragment's index): the index still names the packets that are lost.
            scan.isCut = indexRunsPastEnd(**input);
            break;
        }
        // The index promises a packet that is not in the file ("partial file"): everything from here was lost.
        if (status < 0 || !isComplete(*packet)) {
            scan.isCut = true;
            av_packet_unref(packet.get());
            break;
        }
        ++scan.completePackets;
        scan.endSeconds = std::max(scan.endSeconds, packetEndSeconds(**input, *packet));
        av_packet_unref(packet.get());
    }
    return scan;
}

const char* muxerFor(const QString& path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == QLatin1String("m4a")) {
        return "ipod";
    }
    if (extension == QLatin1String("mp4")) {
        return "mp4";
    }
    return "mov";
}

Error rewriteFailed(const QString& path, int averror)
{
    const bool isFull = averror == AVERROR(ENOSPC) || averror == AVERROR(EFBIG) || averror == AVERROR(EDQUOT);
    return cannotWrite(path, isFull ? QStringLiteral("the disk is full") : QStringLiteral("its repaired copy failed"),
                       Error::Code::io, averror);
}

// Writes the first `packetCount` packets of `path` to `output`'s temporary file.
Result<void> copyPackets(const QString& path, const TemporaryOutput& output, std::int64_t packetCount)
{
    Result<InputFormatPtr> input = openMediaInput(path, MediaFormats::recordings);
    if (!input) {
        return input.error();
    }
    const QByteArray url = "file:" + QFile::encodeName(output.path());
    AVFormatContext* raw = nullptr;
    if (const int status = avformat_alloc_output_context2(&raw, nullptr, muxerFor(path), url.constData()); status < 0) {
        return rewriteFailed(path, status);
    }
    OutputFormatPtr format(raw);
    AVFormatContext& in = **input;
    std::vector<int> streamMap(in.nb_streams, -1);
    for (unsigned index = 0; index < in.nb_streams; ++index) {
        const AVStream& source = *in.streams[index];
        const AVMediaType type = source.codecpar->codec_type;
        if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) {
            continue;
        }
        AVStream* stream = avformat_new_stream(format.get(), nullptr);
        if (stream == nullptr) {
            return rewriteFailed(path, AVERROR(ENOMEM));
        }
        if (const int status = avcodec_parameters_copy(stream->codecpar, source.codecpar); status < 0) {
            return rewriteFailed(path, status);
        }
        // The muxer picks the tag its container uses for the codec.
        stream->codecpar->codec_tag = 0;
        stream->time_base = source.time_base;
        stream->avg_frame_rate = source.avg_frame_rate;
        stream->r_frame_rate = source.r_frame_rate;
        stream->disposition = source.disposition;
        streamMap[index] = stream->index;
    }
    if (const int status = avio_open(&format->pb, url.constData(), AVIO_FLAG_WRITE); status < 0) {
        return rewriteFailed(path, status);
    }
    if (const int status = avformat_write_header(format.get(), nullptr); status < 0) {
        return rewriteFailed(path, status);
    }
    PacketPtr packet(av_packet_alloc());
    if (!packet) {
        return rewriteFailed(path, AVERROR(ENOMEM));
    }
    for (std::int64_t copied = 0; copied < packetCount; ++copied) {
        const int read = av_read_frame(&in, packet.get());
        if (read < 0) {
            // The file changed between the two readings.
            return readError(path, read);
        }
        const int target = streamMap[std::size_t(packet->stream_index)];
        if (target < 0) {
            av_packet_unref(packet.get());
            continue;
        }
        av_packet_rescale_ts(packet.get(), in.streams[packet->stream_index]->time_base,
                             format->streams[target]->time_base);
        packet->stream_index = target;
        packet->pos = -1;
        if (const int status = av_interleaved_write_frame(format.get(), packet.get()); status < 0) {
            return rewriteFailed(path, status);
        }
    }
    if (const int status = av_write_trailer(format.get()); status < 0) {
        return rewriteFailed(path, status);
    }
    if (const int status = avio_closep(&format->pb); status < 0) {
        return rewriteFailed(path, status);
    }
    return {};
}

} // namespace

Result<CutMediaReport> repairCutMedia(const QString& path)
{
    const Result<PacketScan> scan = scanPackets(path);
    if (!scan) {
        return scan.error();
    }
    if (!scan->isCut) {
        return CutMediaReport{false, scan->completePackets, scan->endSeconds};
    }
    if (scan->completePackets == 0) {
        return CutMediaReport{true, 0, 0};
    }
    Result<TemporaryOutput> output = TemporaryOutput::create(path);
    if (!output) {
        return output.error();
    }
    if (Result<void> copied = copyPackets(path, *output, scan->completePackets); !copied) {
        output->discard();
        return copied.error();
    }
    if (Result<void> placed = output->commit(); !placed) {
        return placed.error();
    }
    return CutMediaReport{true, scan->completePackets, scan->endSeconds};
}

} // namespace vorlen
