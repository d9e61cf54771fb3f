/*
 * Encodes one piece of planar audio as AAC on several threads and muxes the packets into one M4A
 * file. writeAAC checks its input, has stretches() cut the piece into adjoining ranges, and gives
 * each range a StretchEncoder on the thread pool. Each encoder is fed a little more than its range
 * and keeps just the packets that belong to it; their timestamps count samples of the whole piece,
 * so the lists join end to end without shifting. Once all ranges have succeeded, writePackets
 * muxes the lists in order on the calling thread, so the encoded audio is held in memory until
 * then.
 */
#include "Platform/Media/SegmentedAudioWriter.h"

#include "Platform/Media/EncoderProfile.h"
#include "Platform/Media/FFmpegError.h"
#include "Platform/Media/FFmpegPtr.h"
#include "Platform/Media/MovieWriter.h"
#include "Platform/Media/TemporaryOutput.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <vector>

namespace vorlen {
namespace {

// Joins and roll lengths are whole multiples of this, which keeps the packets of neighbouring
// stretches on one grid.
constexpr std::int64_t kFrameSize = 1024;          // AAC-LC samples per frame
constexpr std::int64_t kPreRoll = 4 * kFrameSize;  // coded before a stretch so its first kept frame has history
constexpr std::int64_t kPostRoll = 4 * kFrameSize; // coded past a stretch so its last kept frame has look-ahead
// 480,000 samples. The piece's length divided by this caps the number of stretches, so the up to
// 8192 samples of roll that a stretch codes in addition stay a small share of the work.
constexpr std::int64_t kShortestStretch = 10 * SegmentedAudioWriter::kSampleRate;
constexpr int kMaxChannels = 8;

// The samples [from, to) of the piece, as one stretch's encoder sees them.
struct Stretch {
    std::int64_t keptFrom = 0; // first sample whose frame this stretch keeps
    std::int64_t keptTo = 0;   // end of the kept samples (the piece's end for the last stretch)
    bool isLast = false;
};

// Codes one stretch with an encoder context of its own, so several can run at once. Call open()
// first and encode() once after it succeeds: encode() ends by flushing the encoder, which then
// takes no more frames. planes_ only views the caller's samples, so they must stay alive and
// unchanged until encode() returns.
class StretchEncoder {
public:
    StretchEncoder(const QString& path, std::span<const std::span<const float>> planes, std::int64_t bitRate)
        : path_(path), planes_(planes), channels_(int(planes.size())), bitRate_(bitRate)
    {
    }

    Result<void> open()
    {
        // Filled in only to choose the encoder profile; the context below gets the channel count
        // and bit rate separately.
        MovieWriterSettings settings;
        settings.container = MovieWriterSettings::Container::m4a;
        settings.videoCodec = MovieWriterSettings::VideoCodec::none;
        settings.audioCodec = MovieWriterSettings::AudioCodec::aac;
        settings.audioChannels = channels_;
        settings.audioBitrate = bitRate_;
        const AudioEncoderProfile profile = fastAudioEncoderProfile(settings);
        const AVCodec* codec = avcodec_find_encoder_by_name(profile.encoderName.constData());
        if (codec == nullptr) {
            return cannotWrite(path_, QStringLiteral("no AAC encoder is installed"), Error::Code::unsupported,
                               AVERROR_ENCODER_NOT_FOUND);
        }
        context_.reset(avcodec_alloc_context3(codec));
        if (!context_) {
            return cannotWrite(path_, QStringLiteral("out of memory"), Error::Code::io, AVERROR(ENOMEM));
        }
        context_->sample_rate = SegmentedAudioWriter::kSampleRate;
        context_->sample_fmt = AV_SAMPLE_FMT_FLTP;
        av_channel_layout_default(&context_->ch_layout, channels_);
        context_->time_base = AVRational{1, SegmentedAudioWriter::kSampleRate};
        context_->bit_rate = bitRate_;
        context_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER; // M4A keeps the decoder set-up in the header
        // These are the encoder's private options, hence priv_data, and they must be set before
        // avcodec_open2 starts it.
        for (const auto& [key, value] : profile.options) {
            if (const int status = av_opt_set(context_->priv_data, key.constData(), value.constData(), 0); status < 0) {
                return cannotWrite(path_, QStringLiteral("the AAC encoder refused its settings"),
                                   Error::Code::unsupported, status);
            }
        }
        if (const int status = avcodec_open2(context_.get(), codec, nullptr); status < 0) {
            return cannotWrite(path_, QStringLiteral("the AAC encoder did not start"), Error::Code::encoding, status);
        }
        // The encoder sets its frame size in avcodec_open2, so this cannot be checked earlier.
        // With another size, packets would not line up at the joins.
        if (context_->frame_size != kFrameSize) {
            return cannotWrite(path_, QStringLiteral("the AAC encoder uses frames of an unexpected size"),
                               Error::Code::unsupported, AVERROR(EINVAL));
        }
        return {};
    }

    const AVCodecContext* context() const { return context_.get(); }

    // Codes the stretch with its pre- and post-roll and keeps the packets of its own frames, in order.
    Result<std::vector<PacketPtr>> encode(const Stretch& stretch)
    {
        const auto frames = std::int64_t(planes_.front().size());
        // keptFrom and the pre-roll are both multiples of 1024, so feeding starts on the frame
        // grid too. A stretch kept from 479,232 is fed from 475,136; the first stretch has nothing
        // before it and starts at 0.
        const std::int64_t feedFrom = std::max<std::int64_t>(0, stretch.keptFrom - kPreRoll);
        const std::int64_t feedTo = stretch.isLast ? frames : std::min(frames, stretch.keptTo + kPostRoll);
        // A packet's timestamp is its frame's first input sample less the encoder's priming (one frame).
        const std::int64_t firstKept = stretch.keptFrom == 0 ? std::numeric_limits<std::int64_t>::min()
                                                             : stretch.keptFrom - context_->initial_padding;
        // The bounds are half-open, so a packet at a join goes to one side only. With a priming of
        // 1024, a join at 479,232 puts the packet stamped 478,208 into the later stretch. The
        // first and last stretches are open-ended outwards: the first keeps the priming packet
        // with its negative timestamp, the last keeps whatever the flush brings out.
        const std::int64_t endKept =
            stretch.isLast ? std::numeric_limits<std::int64_t>::max() : stretch.keptTo - context_->initial_padding;
        std::vector<PacketPtr> kept;
        // Takes out every packet the encoder has ready. It runs after each frame and again after
        // the flush, because one frame sent does not mean one packet received.
        const auto collect = [&]() -> Result<void> {
            for (;;) {
                PacketPtr packet(av_packet_alloc());
                if (!packet) {
                    return cannotWrite(path_, QStringLiteral("out of memory"), Error::Code::io, AVERROR(ENOMEM));
                }
                const int received = avcodec_receive_packet(context_.get(), packet.get());
                // Both are normal ends: EAGAIN means the encoder wants another frame, EOF that the
                // flush is complete.
                if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
                    return {};
                }
                if (received < 0) {
                    return cannotWrite(path_, QStringLiteral("encoding the audio failed"), Error::Code::encoding,
                                       received);
                }
                // Packets of the pre- and post-roll fail this test and are freed here; the
                // neighbouring stretch keeps its own version of them.
                if (packet->pts >= firstKept && packet->pts < endKept) {
                    kept.push_back(std::move(packet));
                }
            }
        };
        // Only the last block can be shorter than 1024 samples, and only where feeding reaches the
        // end of the piece. FFmpeg accepts a short frame just as the final one. An empty piece
        // skips the loop and goes straight to the flush.
        for (std::int64_t start = feedFrom; start < feedTo; start += kFrameSize) {
            const auto count = int(std::min(kFrameSize, feedTo - start));
            FramePtr frame(av_frame_alloc());
            if (!frame) {
                return cannotWrite(path_, QStringLiteral("out of memory"), Error::Code::io, AVERROR(ENOMEM));
            }
            // av_frame_get_buffer sizes the planes from the sample count, format and channel
            // layout, so all three must be set before it.
            frame->nb_samples = count;
            frame->format = AV_SAMPLE_FMT_FLTP;
            frame->sample_rate = SegmentedAudioWriter::kSampleRate;
            if (av_channel_layout_copy(&frame->ch_layout, &context_->ch_layout) < 0 ||
                av_frame_get_buffer(frame.get(), 0) < 0) {
                return cannotWrite(path_, QStringLiteral("out of memory"), Error::Code::io, AVERROR(ENOMEM));
            }
            for (int channel = 0; channel < channels_; ++channel) {
                auto* plane = reinterpret_cast<float*>(frame->extended_data[channel]);
                const float* source = planes_[std::size_t(channel)].data() + start;
                for (int i = 0; i < count; ++i) {
                    const float sample = source[i];
                    // A NaN or infinity would spread through the transform to the rest of its
                    // frame, so it becomes silence.
                    plane[i] = std::isfinite(sample) ? sample : 0.0f;
                }
            }
            // Counted from the start of the piece, not of the stretch; the test in collect and the
            // joining of the packet lists both depend on it.
            frame->pts = start;
            if (const int status = avcodec_send_frame(context_.get(), frame.get()); status < 0) {
                return cannotWrite(path_, QStringLiteral("encoding the audio failed"), Error::Code::encoding, status);
            }
            if (const auto collected = collect(); !collected) {
                return collected.error();
            }
        }
        // A null frame starts the flush: the encoder gives out the frames it still holds for
        // look-ahead.
        if (const int status = avcodec_send_frame(context_.get(), nullptr); status < 0) {
            return cannotWrite(path_, QStringLiteral("encoding the audio failed"), Error::Code::encoding, status);
        }
        if (const auto collected = collect(); !collected) {
            return collected.error();
        }
        return kept;
    }

private:
    QString path_;
    std::span<const std::span<const float>> planes_;
    int channels_;
    std::int64_t bitRate_;
    CodecContextPtr context_;
};

// Cuts [0, frames) into adjoining ranges without gaps or overlaps. A 30 s piece (1,440,000
// samples) with at least three stretches allowed gives three, joined at 479,232 and 959,488: the
// even cuts at 480,000 and 960,000 rounded down to multiples of 1024.
std::vector<Stretch> stretches(std::int64_t frames, int stretchCount)
{
    const int most = stretchCount > 0 ? stretchCount : std::max(1, QThread::idealThreadCount());
    // The lower bound of 1 covers pieces under 10 s and empty ones, so the result has at least one
    // stretch.
    const auto count = int(std::clamp<std::int64_t>(frames / kShortestStretch, 1, most));
    std::vector<Stretch> result(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Joins fall on the frame grid of a single encoder.
        result[std::size_t(i)].keptFrom = i == 0 ? 0 : frames * i / count / kFrameSize * kFrameSize;
    }
    // A second pass, because each end is the next stretch's start, which must be known first.
    for (int i = 0; i < count; ++i) {
        result[std::size_t(i)].isLast = i + 1 == count;
        result[std::size_t(i)].keptTo = i + 1 == count ? frames : result[std::size_t(i) + 1].keptFrom;
    }
    return result;
}

// Muxes the stretches' packets, in order, as a single audio track. `encoder` describes that track
// for all of them, which holds because every stretch was opened with the same settings. Uses up
// `packets`: their timestamps are rescaled in place and the lists emptied.
Result<void> writePackets(const QString& path, const AVCodecContext& encoder,
                          std::vector<std::vector<PacketPtr>>& packets)
{
    auto output = TemporaryOutput::create(path);
    if (!output) {
        return output.error();
    }
    // Errors name this path, the one the caller knows, rather than the temporary one.
    const QString destination = output->destinationPath();
    // The explicit protocol keeps FFmpeg from reading a colon in the path as the end of a protocol
    // name.
    const QByteArray url = "file:" + QFile::encodeName(output->path());
    AVFormatContext* raw = nullptr;
    // "ipod" is FFmpeg's name for its M4A muxer; naming it means the file's extension is not used
    // to pick a format.
    if (const int status = avformat_alloc_output_context2(&raw, nullptr, "ipod", url.constData()); status < 0) {
        return cannotWrite(destination, QStringLiteral("the M4A writer did not start"), Error::Code::unsupported,
                           status);
    }
    OutputFormatPtr format(raw);
    if (const int status = avio_open(&format->pb, url.constData(), AVIO_FLAG_WRITE); status < 0) {
        return cannotWrite(destination, QStringLiteral("it could not be opened"), Error::Code::io, status);
    }
    AVStream* stream = avformat_new_stream(format.get(), nullptr);
    if (stream == nullptr) {
        return cannotWrite(destination, QStringLiteral("out of memory"), Error::Code::io, AVERROR(ENOMEM));
    }
    if (const int copied = avcodec_parameters_from_context(stream->codecpar, &encoder); copied < 0) {
        return cannotWrite(destination, QStringLiteral("the audio track could not be set up"), Error::Code::io, copied);
    }
    // Only a proposal: avformat_write_header may choose another time base, which is why each
    // packet is rescaled from the encoder's to the stream's.
    stream->time_base = encoder.time_base;
    Dictionary options;
    // Moves the index to the front of the file when the trailer is written, so playback can begin
    // before all of it is loaded.
    av_dict_set(&options.entries, "movflags", "+faststart", 0);
    if (const int status = avformat_write_header(format.get(), &options.entries); status < 0) {
        return cannotWrite(destination, QStringLiteral("its header could not be written"), Error::Code::io, status);
    }
    for (auto& stretch : packets) {
        for (PacketPtr& packet : stretch) {
            packet->stream_index = stream->index;
            av_packet_rescale_ts(packet.get(), encoder.time_base, stream->time_base);
            // With one track and packets already in order, no interleaving is needed. The call
            // leaves the packet with its owner here.
            if (const int written = av_write_frame(format.get(), packet.get()); written < 0) {
                return cannotWrite(destination, QStringLiteral("writing to the disk failed"), Error::Code::io, written);
            }
        }
        // Frees a stretch's packets as soon as they are written.
        stretch.clear();
    }
    if (const int status = av_write_trailer(format.get()); status < 0) {
        return cannotWrite(destination, QStringLiteral("writing to the disk failed"), Error::Code::io, status);
    }
    // Closing writes out what is still buffered and can fail, so it comes before commit(): a file
    // cut short must not reach the destination.
    if (const int status = avio_closep(&format->pb); status < 0) {
        return cannotWrite(destination, QStringLiteral("writing to the disk failed"), Error::Code::io, status);
    }
    return output->commit();
}

} // namespace

Result<void> SegmentedAudioWriter::writeAAC(const QString& path, std::span<const std::span<const float>> channels,
                                            std::int64_t bitRate, int stretchCount)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const auto refuse = [&](const QString& reason) {
        return Error::make(Error::Code::invalidArgument,
                           QStringLiteral("The file %1 cannot be written: %2.").arg(absolute, reason));
    };
    if (channels.empty() || channels.size() > std::size_t(kMaxChannels)) {
        return refuse(QStringLiteral("%1 audio channels are not supported").arg(channels.size()));
    }
    if (bitRate <= 0) {
        return refuse(QStringLiteral("an audio bit rate of %1 is not valid").arg(bitRate));
    }
    const std::size_t frames = channels.front().size();
    if (std::any_of(channels.begin(), channels.end(), [&](const auto& plane) { return plane.size() != frames; })) {
        return refuse(QStringLiteral("its audio channels differ in length"));
    }
    const std::vector<Stretch> parts = stretches(std::int64_t(frames), stretchCount);
    // Optional, because a StretchEncoder has no default constructor; each is built in its slot by
    // the task that uses it. The vector outlives the tasks since the first encoder's context is
    // needed for the muxing.
    std::vector<std::optional<StretchEncoder>> encoders(parts.size());
    std::vector<std::vector<PacketPtr>> packets(parts.size());
    std::vector<std::optional<Error>> failures(parts.size());
    std::vector<std::size_t> indices(parts.size());
    std::iota(indices.begin(), indices.end(), std::size_t(0));
    // Each task writes only to the slots of its own index, and the vectors already have their full
    // size, so no lock is needed. blockingMap returns when all tasks are done, which keeps the
    // captured references and the caller's samples valid.
    QtConcurrent::blockingMap(indices, [&](std::size_t index) {
        StretchEncoder& encoder = encoders[index].emplace(absolute, channels, bitRate);
        if (const auto opened = encoder.open(); !opened) {
            failures[index] = opened.error();
            return;
        }
        auto encoded = encoder.encode(parts[index]);
        if (!encoded) {
            failures[index] = encoded.error();
            return;
        }
        packets[index] = std::move(encoded).value();
    });
    // Reports the failure of the earliest stretch in the piece, not the first in time. No output
    // has been created at this point.
    for (const std::optional<Error>& failure : failures) {
        if (failure) {
            return *failure;
        }
    }
    return writePackets(path, *encoders.front()->context(), packets);
}

} // namespace vorlen
