/*
 * Decodes one audio track and hands it out as interleaved float samples at a chosen rate and
 * channel count. read() copies from the buffer `pending` and, whenever that is empty, calls
 * fill(), which does one small step: emit owed silence, decode a frame, place it on the timeline,
 * or resample it. Positions are counted in output frames, with frame 0 at the stream's start
 * timestamp, so late starts and holes in the timestamps become silence instead of shifting later
 * audio. seekTo() resets this state, looks for a point before the target and leaves the excess
 * samples for resample() to drop.
 */
#include "Platform/Media/AudioReader.h"

#include "Platform/Media/FFmpegError.h"
#include "Platform/Media/FFmpegInput.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace vorlen {
namespace {

// Decoding starts this long before a seek target so that codecs with overlapping frames (AAC, MP3, Opus) have
// settled by the first sample handed out.
constexpr double kSeekPrerollSeconds = 0.25;
// After a seek that lands past the wanted time, the next try starts this much earlier, then at the start.
constexpr double kSeekRetrySeconds = 3.0;
// A hole in the timestamps longer than this is filled with silence; shorter ones are rounding.
constexpr double kGapSeconds = 0.010;
// Counted in output frames, so a chunk lasts one second only when the reader's output rate is
// kSampleRate; at half that rate it lasts two.
constexpr int64_t kReadAllChunkFrames = AudioReader::kSampleRate;

// The properties of decoded audio that a resampler is set up for. prepareResampler() compares them
// frame by frame, because a track may change format midway. A field added here takes part in that
// comparison through the defaulted operator.
struct ResamplerInput {
    int format = AV_SAMPLE_FMT_NONE;
    int sampleRate = 0;
    int channels = 0;
    uint64_t channelMask = 0;

    bool operator==(const ResamplerInput&) const = default;
};

ResamplerInput resamplerInputOf(const AVFrame& frame)
{
    // The mask member of the layout's union holds a channel mask only for the native order. Other
    // orders are recorded as 0 and are then told apart by channel count alone.
    const uint64_t mask = frame.ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? frame.ch_layout.u.mask : 0;
    return ResamplerInput{frame.format, frame.sample_rate, frame.ch_layout.nb_channels, mask};
}

Error outOfMemory()
{
    return ffmpegError(Error::Code::media, QStringLiteral("Out of memory."), AVERROR(ENOMEM));
}

} // namespace

// Everything behind one reader. At most one decoded frame is held at a time, and `position` moves
// only when samples are copied out in read() or when seekTo() sets it, not when audio is decoded
// ahead.
struct AudioReader::State {
    QString path;
    AudioTrackInfo track;
    int channels = 2;
    int sampleRate = AudioReader::kSampleRate; // of the output
    InputFormatPtr input;
    AVStream* stream = nullptr;
    CodecContextPtr decoder;
    PacketPtr packet{av_packet_alloc()};
    FramePtr frame{av_frame_alloc()};
    // `frame` holds decoded samples not resampled yet; `framePlaced` once its place on the timeline was taken.
    bool holdsFrame = false;
    bool framePlaced = false;
    bool drainSent = false;
    // The decoder has no more frames. Resampled samples may still be waiting in `pending`;
    // seekTo() clears the flag.
    bool ended = false;
    // In units of the stream's time base: the timestamp that becomes output frame 0.
    int64_t startTimestamp = 0;

    SwrPtr resampler;
    ResamplerInput resamplerInput;

    // Output frames not read yet; the first unread one is frame `position`.
    std::vector<float> pending;
    size_t pendingOffset = 0; // in floats
    int64_t position = 0;
    // Until the first decoded frame after opening or seeking places the samples on the timeline.
    bool aligned = false;
    // Output frames still to drop before `position`, and where the next decoded frame is expected to start.
    int64_t dropFrames = 0;
    // Kept fractional so that rounding does not add up over many frames: 1024 samples at 44,100 Hz
    // advance a 48,000 Hz output by about 1114.56 frames.
    double expectedFrame = 0;
    // Silence still owed: output frames before the first samples, input frames for a hole in the timestamps.
    int64_t leadingSilenceFrames = 0;
    // Counted at the decoded audio's rate, unlike leadingSilenceFrames, because this silence
    // passes through the resampler.
    int64_t gapInputFrames = 0;

    size_t pendingFrames() const { return (pending.size() - pendingOffset) / static_cast<size_t>(channels); }

    // Where a decoded frame starts, in output frames; negative if it lies before the start
    // timestamp. With a time base of 1/44100 and a 48,000 Hz output, a timestamp 22,050 past the
    // start gives 24,000. A frame without a timestamp is taken to follow the previous one or, when
    // nothing is placed yet, to start exactly at `position`.
    double framePosition(const AVFrame& decoded) const
    {
        const int64_t pts =
            decoded.best_effort_timestamp != AV_NOPTS_VALUE ? decoded.best_effort_timestamp : decoded.pts;
        if (pts == AV_NOPTS_VALUE) {
            return aligned ? expectedFrame : static_cast<double>(position);
        }
        return static_cast<double>(pts - startTimestamp) * av_q2d(stream->time_base) * sampleRate;
    }

    StreamDecoding decoding() { return StreamDecoding{*input, *stream, *decoder, *packet, drainSent}; }

    // Replaces the contents of `frame`: true for a new frame, false at the end of the track, an
    // error for a negative result. The old samples are released first, so a held frame must be
    // resampled or given up before this is called.
    Result<bool> decodeFrame()
    {
        av_frame_unref(frame.get());
        const int result = decodeNextFrame(decoding(), *frame);
        if (result < 0) {
            return readError(path, result);
        }
        return result > 0;
    }

    // Makes `resampler` fit the given frame, keeping the present one while the input format is
    // unchanged, since a new one would lose the filter history that joins successive frames
    // smoothly.
    Result<void> prepareResampler(const AVFrame& decoded)
    {
        const ResamplerInput wanted = resamplerInputOf(decoded);
        if (resampler && wanted == resamplerInput) {
            return {};
        }
        AVChannelLayout inputLayout{};
        // An unspecified order tells only how many channels there are. The default layout for that
        // count gives them speaker positions, which the mixing to the output channels needs.
        if (decoded.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
            av_channel_layout_default(&inputLayout, decoded.ch_layout.nb_channels);
        } else if (av_channel_layout_copy(&inputLayout, &decoded.ch_layout) < 0) {
            return outOfMemory();
        }
        AVChannelLayout outputLayout{};
        av_channel_layout_default(&outputLayout, channels);
        SwrContext* raw = nullptr;
        int result = swr_alloc_set_opts2(&raw, &outputLayout, AV_SAMPLE_FMT_FLT, sampleRate, &inputLayout,
                                         static_cast<AVSampleFormat>(decoded.format), decoded.sample_rate, 0, nullptr);
        // Owned from here on, so the error return below frees the context too.
        SwrPtr context(raw);
        if (result >= 0 && inputLayout.nb_channels == 1 && channels == 2) {
            // swresample would lower a mono source by 3 dB on each side; a mono recording plays at full level.
            const double matrix[2] = {1.0, 1.0};
            // One coefficient per output channel, with a stride of one input: left and right each
            // get the mono sample times 1.0. swresample accepts a custom matrix only before
            // swr_init().
            result = swr_set_matrix(context.get(), matrix, 1);
        } else if (result >= 0) {
            // Float output is not clipped, so swresample leaves its mixing sums above 1 (stereo to mono would be
            // 0.707 × (L + R)); scaled down, stereo mixes to (L + R) / 2.
            result = av_opt_set_double(context.get(), "rematrix_maxval", 1.0, 0);
        }
        if (result >= 0) {
            result = swr_init(context.get());
        }
        // The context has its own copies of both layouts, so these are released whether or not the
        // setup succeeded.
        av_channel_layout_uninit(&inputLayout);
        av_channel_layout_uninit(&outputLayout);
        if (result < 0) {
            return ffmpegError(Error::Code::unsupported,
                               QStringLiteral("The file %1 could not be read: its audio format is not supported.")
                                   .arg(quotedFileName(path)),
                               result);
        }
        // Both members change together, because the comparison at the top relies on resamplerInput
        // describing the current context.
        resampler = std::move(context);
        resamplerInput = wanted;
        return {};
    }

    // Resamples `inputFrames` of `input` onto `pending`; no input gives what the resampler still holds.
    Result<void> resample(const uint8_t** input, int inputFrames)
    {
        // An upper bound that includes samples the resampler has buffered. `pending` grows to it
        // first and is cut back to the real count after the conversion.
        const int capacity = swr_get_out_samples(resampler.get(), inputFrames);
        if (capacity < 0) {
            return readError(path, capacity);
        }
        const size_t oldSize = pending.size();
        pending.resize(oldSize + static_cast<size_t>(capacity) * static_cast<size_t>(channels));
        // The output format is packed, so a single plane pointer serves for one or two channels.
        uint8_t* output = reinterpret_cast<uint8_t*>(pending.data() + oldSize);
        const int produced = swr_convert(resampler.get(), &output, capacity, input, inputFrames);
        if (produced < 0) {
            pending.resize(oldSize);
            return readError(path, produced);
        }
        size_t kept = static_cast<size_t>(produced);
        // Samples before the wanted position go first, possibly over several calls. With 1500
        // frames to drop and blocks of 1024, the first block vanishes and leaves 476; the second
        // loses 476 and keeps 552.
        const size_t dropped = std::min<size_t>(kept, static_cast<size_t>(dropFrames));
        if (dropped > 0) {
            float* start = pending.data() + oldSize;
            std::memmove(start, start + dropped * static_cast<size_t>(channels),
                         (kept - dropped) * static_cast<size_t>(channels) * sizeof(float));
            kept -= dropped;
            dropFrames -= static_cast<int64_t>(dropped);
        }
        pending.resize(oldSize + kept * static_cast<size_t>(channels));
        return {};
    }

    // Silence fed through the resampler, so that what it holds of the audio before a hole comes out first.
    Result<void> resampleSilence(int inputFrames)
    {
        // This only queues the silence as input; the resample() call below collects the output it
        // makes available.
        const int injected = swr_inject_silence(resampler.get(), inputFrames);
        if (injected < 0) {
            return readError(path, injected);
        }
        // A non-null input with no frames asks for output without flushing.
        const uint8_t* noPlanes[AV_NUM_DATA_POINTERS] = {};
        return resample(noPlanes, 0);
    }

    // Places the first decoded frame after opening or seeking: silence before it, or samples to drop.
    void align(double firstFrame)
    {
        aligned = true;
        expectedFrame = firstFrame;
        // At most one of the two counts is above zero. At position 0, a first frame at 480 gives
        // 480 frames of silence; after a seek to 48,000, a frame at 36,000 gives 12,000 frames to
        // drop.
        const int64_t first = std::llround(firstFrame);
        leadingSilenceFrames = std::max<int64_t>(first - position, 0);
        dropFrames = std::max<int64_t>(position - first, 0);
    }

    // Adds output to `pending`, at most about a second at a time; false once the track has ended.
    Result<bool> fill()
    {
        // Each call does one step, and true means "call again", not that samples were added:
        // placing a frame or skipping an empty one also returns true. The order matters, as owed
        // silence must come out before the held frame that follows it.
        if (ended) {
            return false;
        }
        // Written straight to `pending`, since nothing has gone through the resampler yet at this
        // point.
        if (leadingSilenceFrames > 0) {
            const int64_t count = std::min<int64_t>(leadingSilenceFrames, sampleRate);
            pending.resize(pending.size() + static_cast<size_t>(count) * static_cast<size_t>(channels), 0.0f);
            leadingSilenceFrames -= count;
            return true;
        }
        if (gapInputFrames > 0) {
            // At most one second of input per call. The rate is set by then, because
            // prepareResampler() runs before a gap is measured.
            const int count = static_cast<int>(std::min<int64_t>(gapInputFrames, resamplerInput.sampleRate));
            gapInputFrames -= count;
            Result<void> silence = resampleSilence(count);
            return silence ? Result<bool>(true) : Result<bool>(silence.error());
        }
        if (!holdsFrame) {
            Result<bool> decoded = decodeFrame();
            if (!decoded) {
                return decoded.error();
            }
            if (!*decoded) {
                ended = true;
                // The null input flushes the samples the resampler's filter still holds. If there
                // are any, this call returns true and the next one false. A track without a single
                // usable frame has no resampler to flush.
                if (resampler) {
                    Result<void> tail = resample(nullptr, 0);
                    if (!tail) {
                        return tail.error();
                    }
                }
                return pendingFrames() > 0;
            }
            holdsFrame = true;
            framePlaced = false;
        }
        const AVFrame& decoded = *frame;
        // Nothing to play, and a rate of 0 would become a divisor below. The frame is given up and
        // the caller asks for the next.
        if (decoded.nb_samples <= 0 || decoded.sample_rate <= 0) {
            holdsFrame = false;
            return true;
        }
        // A frame is placed once. The early returns below leave it held, so that later calls first
        // emit the silence and then come back to convert it.
        if (!framePlaced) {
            framePlaced = true;
            Result<void> prepared = prepareResampler(decoded);
            if (!prepared) {
                return prepared.error();
            }
            const double firstFrame = framePosition(decoded);
            if (!aligned) {
                align(firstFrame);
                return true;
            }
            // At 48,000 Hz the limit is 480 frames. A hole of 4800 output frames before 44,100 Hz
            // audio becomes 4410 input frames of silence. Smaller differences leave expectedFrame
            // alone, so a slow drift adds up until it passes the limit; a frame that starts early
            // is simply appended.
            if (firstFrame - expectedFrame > kGapSeconds * sampleRate) {
                gapInputFrames = std::llround((firstFrame - expectedFrame) * decoded.sample_rate / sampleRate);
                expectedFrame = firstFrame;
                return true;
            }
        }
        holdsFrame = false;
        // extended_data has a pointer for each plane, even for planar audio with more channels
        // than the frame's fixed data array holds.
        Result<void> converted = resample(const_cast<const uint8_t**>(decoded.extended_data), decoded.nb_samples);
        if (!converted) {
            return converted.error();
        }
        // Advanced by the frame's nominal length rather than by the samples produced, because the
        // resampler holds some back.
        expectedFrame += static_cast<double>(decoded.nb_samples) * sampleRate / decoded.sample_rate;
        return true;
    }

    // Converts seconds from the track's start to a stream timestamp: with a time base of 1/44100,
    // 2 s is 88,200 past startTimestamp. Negative seconds are allowed and give a time before it.
    int seekInput(double seconds, bool toStart)
    {
        const int64_t timestamp = toStart ? 0
                                          : startTimestamp + std::llround(seconds * stream->time_base.den /
                                                                          static_cast<double>(stream->time_base.num));
        return seekStream(decoding(), timestamp, toStart);
    }

    // Moves to output frame `target` by dropping all buffered audio and decoding one frame to see
    // where the input landed. That frame stays held for fill(), which places it. `position` is set
    // first, as framePosition() falls back on it and align() measures from it.
    Result<void> seekTo(int64_t target)
    {
        position = target;
        pending.clear();
        pendingOffset = 0;
        resampler.reset();
        aligned = false;
        dropFrames = 0;
        leadingSilenceFrames = 0;
        gapInputFrames = 0;
        ended = false;
        holdsFrame = false;
        framePlaced = false;
        const double targetSeconds = static_cast<double>(target) / sampleRate;
        // For a target of 10 s the tries are at 9.75 s, at 7 s and at the start.
        const double attempts[] = {targetSeconds - kSeekPrerollSeconds, targetSeconds - kSeekRetrySeconds, 0};
        for (int attempt = 0; attempt < 3; ++attempt) {
            const bool fromStart = attempt == 2;
            const int sought = seekInput(attempts[attempt], fromStart);
            if (sought < 0 && fromStart) {
                return readError(path, sought);
            }
            // A failed try is not reported while an earlier starting point is left; only a failure
            // at the start is an error.
            if (sought < 0) {
                continue;
            }
            Result<bool> decoded = decodeFrame();
            if (!decoded) {
                return decoded.error();
            }
            if (!*decoded) {
                return {}; // past the end of the track
            }
            // Accepting a late frame would make align() put silence where the track has sound.
            // Half a frame is allowed for rounding. The track's own first frame is accepted even
            // if late, because nothing earlier exists to find.
            const bool landedLate = framePosition(*frame) > static_cast<double>(target) + 0.5;
            const bool isFirst =
                stream->start_time != AV_NOPTS_VALUE && frame->best_effort_timestamp <= stream->start_time;
            if (landedLate && !isFirst && !fromStart) {
                continue;
            }
            holdsFrame = true;
            framePlaced = false;
            return {};
        }
        return {};
    }

    // Copies until `frameCount` frames are written or the track ends, so a smaller count,
    // including 0, means the end. `interleaved` needs room for frameCount × channels floats.
    Result<int64_t> read(float* interleaved, int64_t frameCount)
    {
        int64_t written = 0;
        while (written < frameCount) {
            if (pendingFrames() == 0) {
                // Everything buffered has been read, so the vector starts over and does not grow
                // with the length of the track.
                pending.clear();
                pendingOffset = 0;
                Result<bool> more = fill();
                if (!more) {
                    return more.error();
                }
                if (!*more && pendingFrames() == 0) {
                    break;
                }
                continue;
            }
            const int64_t count = std::min<int64_t>(frameCount - written, static_cast<int64_t>(pendingFrames()));
            const size_t values = static_cast<size_t>(count) * static_cast<size_t>(channels);
            std::memcpy(interleaved + static_cast<size_t>(written) * static_cast<size_t>(channels),
                        pending.data() + pendingOffset, values * sizeof(float));
            // pendingOffset counts floats, the other two count frames: 100 stereo frames move it
            // by 200.
            pendingOffset += values;
            written += count;
            position += count;
        }
        return written;
    }
};

AudioReader::AudioReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
AudioReader::AudioReader(AudioReader&& other) noexcept = default;
AudioReader& AudioReader::operator=(AudioReader&& other) noexcept = default;
// These members are defaulted here, where State is a complete type, as destroying it requires. A
// moved-from reader has no state, so it may only be assigned to or destroyed.
AudioReader::~AudioReader() = default;

Result<AudioReader> AudioReader::open(const QString& path, int channelCount, int trackIndex, int sampleRate)
{
    if (channelCount != 1 && channelCount != 2) {
        return Error::make(Error::Code::invalidArgument,
                           QStringLiteral("Audio can be read as 1 or 2 channels, not %1.").arg(channelCount));
    }
    if (sampleRate < 8000 || sampleRate > 384000) {
        return Error::make(Error::Code::invalidArgument,
                           QStringLiteral("Audio can be read at 8,000 to 384,000 Hz, not %1.").arg(sampleRate));
    }
    Result<OpenedStream> opened = openStream(path, AVMEDIA_TYPE_AUDIO, trackIndex, 1);
    if (!opened) {
        return opened.error();
    }
    auto state = std::make_unique<State>();
    // The packet and frame are allocated by State's member initialisers, which cannot report
    // failure; a null pointer shows it here.
    if (!state->packet || !state->frame) {
        return outOfMemory();
    }
    state->path = path;
    state->channels = channelCount;
    state->sampleRate = sampleRate;
    // Read before the next line moves the input out of `opened`. The stream belongs to that input,
    // so State keeps both together.
    state->track = audioTrackInfo(*opened->input, opened->stream->index);
    state->input = std::move(opened->input);
    state->stream = opened->stream;
    state->decoder = std::move(opened->decoder);
    state->startTimestamp = opened->startTimestamp;
    return AudioReader(std::move(state));
}

const AudioTrackInfo& AudioReader::track() const
{
    return state_->track;
}

int AudioReader::channelCount() const
{
    return state_->channels;
}

int AudioReader::sampleRate() const
{
    return state_->sampleRate;
}

int64_t AudioReader::position() const
{
    return state_->position;
}

Result<int64_t> AudioReader::read(float* interleaved, int64_t frameCount)
{
    // A negative count reads nothing.
    return state_->read(interleaved, std::max<int64_t>(frameCount, 0));
}

Result<std::vector<float>> AudioReader::read(int64_t frameCount)
{
    // Allocated for the full request, then cut to what was read, so the size of the result shows
    // where the track ended.
    std::vector<float> samples(static_cast<size_t>(std::max<int64_t>(frameCount, 0)) *
                               static_cast<size_t>(state_->channels));
    Result<int64_t> count = state_->read(samples.data(), std::max<int64_t>(frameCount, 0));
    if (!count) {
        return count.error();
    }
    samples.resize(static_cast<size_t>(*count) * static_cast<size_t>(state_->channels));
    return samples;
}

Result<void> AudioReader::seek(double seconds)
{
    // Must come before the clamp, which would let NaN through. The upper bound of 1e9 s keeps the
    // frame number within 64 bits: at 384,000 Hz it is 3.84e14.
    if (!std::isfinite(seconds)) {
        return Error::make(Error::Code::invalidArgument, QStringLiteral("The time to seek to is not a number."));
    }
    return state_->seekTo(std::llround(std::clamp(seconds, 0.0, 1e9) * state_->sampleRate));
}

// Reads from the current position to the end. The length is checked twice: up front against the
// stated duration, then against the frames really read, since a stated duration can be inexact.
Result<std::vector<float>> AudioReader::readAll(double maxSeconds)
{
    State& state = *state_;
    const Error tooLong =
        Error::make(Error::Code::invalidArgument,
                    QStringLiteral("The audio of the file %1 is too long to read at once (more than %2 s).")
                        .arg(quotedFileName(state.path))
                        .arg(maxSeconds));
    const double remainingSeconds =
        state.track.durationSeconds - static_cast<double>(state.position) / state.sampleRate;
    // One second of slack, so that a slightly overstated duration does not refuse audio that fits;
    // the loop applies the exact limit.
    if (remainingSeconds > maxSeconds + 1.0) {
        return tooLong;
    }
    const int64_t maxFrames = std::llround(std::max(maxSeconds, 0.0) * state.sampleRate);
    const int64_t startPosition = state.position;
    std::vector<float> samples;
    // Only a reservation to avoid repeated copying; the extra frame makes up for the fraction cut
    // off by the cast.
    samples.reserve(static_cast<size_t>(std::max(remainingSeconds, 0.0) * state.sampleRate + 1) *
                    static_cast<size_t>(state.channels));
    while (true) {
        const size_t oldSize = samples.size();
        samples.resize(oldSize + static_cast<size_t>(kReadAllChunkFrames) * static_cast<size_t>(state.channels));
        Result<int64_t> count = state.read(samples.data() + oldSize, kReadAllChunkFrames);
        if (!count) {
            return count.error();
        }
        samples.resize(oldSize + static_cast<size_t>(*count) * static_cast<size_t>(state.channels));
        // Tested before the end of the track is, so a short last chunk that crosses the limit is
        // refused too. With a limit of 60 s at 48,000 Hz, frame 2,880,001 is one too many. Seeking
        // back lets the caller go on reading from where it was.
        if (state.position - startPosition > maxFrames) {
            Result<void> restored = state.seekTo(startPosition);
            if (!restored) {
                return restored.error();
            }
            return tooLong;
        }
        // A chunk that is not full means the track has ended. If the audio ends exactly on a chunk
        // boundary, one more read returns 0 and stops the loop.
        if (*count < kReadAllChunkFrames) {
            return samples;
        }
    }
}

} // namespace vorlen
