#include "Platform/Media/CutMediaRepair.h"

#include "Platform/Media/FFmpegError.h"
#include "Platform/Media/FFmpegInput.h"
#include "Platform/Media/FFmpegPtr.h"
#include "Platform/Media/TemporaryOutput.h"
#include "Platform/Process/FileDescriptor.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <optional>
#include <vector>

#include <fcntl.h>

namespace vorlen {

namespace {

// Packets up to the first incomplete one, in file order.
struct PacketScan {
    std::int64_t completePackets = 0;
    std::int64_t videoPackets = 0;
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

// The latest start, in seconds, of a packet the file's index names and the file holds whole.
double lastWholeIndexSeconds(AVFormatContext& input)
{
    const std::int64_t fileSize = avio_size(input.pb);
    double latest = 0;
    for (unsigned index = 0; index < input.nb_streams; ++index) {
        AVStream* stream = input.streams[index];
        const int entries = avformat_index_get_entries_count(stream);
        for (int entry = 0; entry < entries; ++entry) {
            const AVIndexEntry* packet = avformat_index_get_entry(stream, entry);
            if (packet != nullptr && (fileSize < 0 || packet->pos + packet->size <= fileSize)) {
                latest = std::max(latest, double(packet->timestamp) * av_q2d(stream->time_base));
            }
        }
    }
    return latest;
}

// Where the sound and video end by the file's index. FFmpeg 5.1 gives the packets of fragmented sound no duration,
// so a whole file plays to here, past the start of its last packet.
double indexEndSeconds(const AVFormatContext& input)
{
    double end = 0;
    for (unsigned index = 0; index < input.nb_streams; ++index) {
        const AVStream& stream = *input.streams[index];
        const AVMediaType type = stream.codecpar->codec_type;
        if ((type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) || stream.duration == AV_NOPTS_VALUE) {
            continue;
        }
        const std::int64_t start = stream.start_time != AV_NOPTS_VALUE ? stream.start_time : 0;
        end = std::max(end, double(start + stream.duration) * av_q2d(stream.time_base));
    }
    return end;
}

// The packets of `input` from where it stands.
Result<PacketScan> scanPackets(const QString& path, InputFormatPtr& input)
{
    PacketPtr packet(av_packet_alloc());
    if (!packet) {
        return ffmpegError(Error::Code::io, QStringLiteral("Out of memory while reading %1.").arg(quotedFileName(path)),
                           AVERROR(ENOMEM));
    }
    PacketScan scan;
    for (;;) {
        const int status = av_read_frame(input.get(), packet.get());
        if (status == AVERROR_EOF) {
            // FFmpeg 5.1 ends the reading without an error when the file ends at a packet's first byte (a cut
            // between two packets, or after a fragment's index): the index still names the packets that are lost.
            scan.isCut = indexRunsPastEnd(*input);
            if (!scan.isCut) {
                scan.endSeconds = std::max(scan.endSeconds, indexEndSeconds(*input));
            }
            break;
        }
        // The index promises a packet that is not in the file ("partial file"): everything from here was lost.
        if (status < 0 || !isComplete(*packet)) {
            scan.isCut = true;
            av_packet_unref(packet.get());
            break;
        }
        ++scan.completePackets;
        if (input->streams[packet->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            ++scan.videoPackets;
        }
        scan.endSeconds = std::max(scan.endSeconds, packetEndSeconds(*input, *packet));
        av_packet_unref(packet.get());
    }
    return scan;
}

Result<PacketScan> scanPackets(const QString& path)
{
    Result<InputFormatPtr> input = openMediaInput(path, MediaFormats::recordings);
    if (!input) {
        return input.error();
    }
    return scanPackets(path, *input);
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

// Where the top-level box that `path` ends inside starts, when that box comes after the movie's header and holds no
// media data: a fragment's index cut while it was written, over which FFmpeg 5.1 does not open the file at all
// ("error reading header"). Nothing when the file ends after a whole box or inside media data.
std::optional<std::int64_t> cutIndexStart(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const std::int64_t fileSize = file.size();
    bool hasMovieHeader = false;
    std::int64_t start = 0;
    while (start < fileSize) {
        if (!file.seek(start)) {
            return std::nullopt;
        }
        const QByteArray header = file.read(16);
        if (header.size() < 8) {
            return hasMovieHeader ? std::optional<std::int64_t>(start) : std::nullopt;
        }
        const QByteArray type = header.mid(4, 4);
        std::int64_t headerSize = 8;
        std::uint64_t size = qFromBigEndian<quint32>(header.constData());
        if (size == 1) {
            if (header.size() < 16) {
                return hasMovieHeader ? std::optional<std::int64_t>(start) : std::nullopt;
            }
            headerSize = 16;
            size = qFromBigEndian<quint64>(header.constData() + 8);
        }
        // Size 0 runs to the end of the file; a smaller one than its header is not a box this reads.
        if (size == 0 || size < std::uint64_t(headerSize)) {
            return std::nullopt;
        }
        if (size > std::uint64_t(fileSize - start)) {
            return hasMovieHeader && type != "mdat" ? std::optional<std::int64_t>(start) : std::nullopt;
        }
        hasMovieHeader = hasMovieHeader || type == "moov";
        start += std::int64_t(size);
    }
    return std::nullopt;
}

// Writes the first `length` bytes of `path` to `output`'s temporary file.
Result<void> copyBytes(const QString& path, const TemporaryOutput& output, std::int64_t length)
{
    const FileDescriptor source(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (!source.isValid()) {
        return readError(path, AVERROR(errno));
    }
    const FileDescriptor target(::open(QFile::encodeName(output.path()).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (!target.isValid()) {
        return rewriteFailed(path, AVERROR(errno));
    }
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (std::int64_t left = length; left > 0;) {
        const qsizetype count = source.readSome(chunk.data(), qsizetype(std::min<std::int64_t>(left, chunk.size())));
        if (count <= 0) {
            return readError(path, count < 0 ? AVERROR(errno) : AVERROR_EOF);
        }
        if (!target.writeAll(chunk.constData(), count)) {
            return rewriteFailed(path, AVERROR(errno));
        }
        left -= count;
    }
    return {};
}

// The fragments before a cut index are whole: the file is their bytes. `unreadable` is what opening the cut file
// failed with, for when they hold nothing to read either.
Result<CutMediaReport> keepWholeFragments(const QString& path, std::int64_t length, const Error& unreadable)
{
    Result<TemporaryOutput> output = TemporaryOutput::create(path);
    if (!output) {
        return output.error();
    }
    if (Result<void> copied = copyBytes(path, *output, length); !copied) {
        output->discard();
        return copied.error();
    }
    const Result<PacketScan> scan = scanPackets(output->path());
    if (!scan || scan->isCut) {
        output->discard();
        return unreadable;
    }
    if (scan->completePackets == 0) {
        output->discard();
        return CutMediaReport{true, 0, 0, 0};
    }
    if (Result<void> placed = output->commit(); !placed) {
        return placed.error();
    }
    return CutMediaReport{true, scan->completePackets, scan->videoPackets, scan->endSeconds};
}

} // namespace

Result<CutMediaReport> repairCutMedia(const QString& path)
{
    const Result<PacketScan> scan = scanPackets(path);
    if (!scan) {
        if (scan.error().code == Error::Code::media) {
            if (const std::optional<std::int64_t> indexStart = cutIndexStart(path)) {
                return keepWholeFragments(path, *indexStart, scan.error());
            }
        }
        return scan.error();
    }
    if (!scan->isCut) {
        return CutMediaReport{false, scan->completePackets, scan->videoPackets, scan->endSeconds};
    }
    if (scan->completePackets == 0) {
        return CutMediaReport{true, 0, 0, 0};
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
    return CutMediaReport{true, scan->completePackets, scan->videoPackets, scan->endSeconds};
}

Result<std::optional<double>> cutMediaPlayableSeconds(const QString& path)
{
    Result<InputFormatPtr> input = openMediaInput(path, MediaFormats::recordings);
    if (!input) {
        return input.error();
    }
    if (!indexRunsPastEnd(**input)) {
        return std::optional<double>();
    }
    // A file is cut at its end: reading on from two seconds before the last packet the file holds whole finds
    // where it ends, without reading an hour's take through.
    constexpr double kTailSeconds = 2;
    const double whole = lastWholeIndexSeconds(**input);
    if (whole > kTailSeconds) {
        const auto from = static_cast<std::int64_t>((whole - kTailSeconds) * AV_TIME_BASE);
        if (av_seek_frame(input->get(), -1, from, AVSEEK_FLAG_BACKWARD) < 0) {
            // Read from the start instead.
            Result<InputFormatPtr> again = openMediaInput(path, MediaFormats::recordings);
            if (!again) {
                return again.error();
            }
            *input = std::move(*again);
        }
    }
    const Result<PacketScan> scan = scanPackets(path, *input);
    if (!scan) {
        return scan.error();
    }
    return std::optional<double>(scan->endSeconds);
}

} // namespace vorlen
