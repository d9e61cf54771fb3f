#include "Platform/Capture/PulseAudioCapture.h"

#include "Platform/Capture/AudioLevel.h"
#include "Platform/Capture/MonitorPlayDelay.h"
#include "Platform/Capture/PulseConnection.h"
#include "Platform/Process/HostClock.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include <pulse/operation.h>
#include <pulse/rtclock.h>
#include <pulse/stream.h>
#include <pulse/timeval.h>

namespace vorlen {

namespace {

constexpr int kSampleRate = 48000;
constexpr pa_usec_t kFragmentMicroseconds = 10000;
constexpr double kOpenTimeoutSeconds = 5;
// How fast the stamps may move later than the earliest arrivals allow, seconds per second: a device clock up to
// 500 ppm slower than the host's is followed; a faster one is followed at once by the arrivals themselves.
constexpr double kCreepPerSecond = 0.0005;
// The source's own latency is trusted below this (the same bound as the device latency reads elsewhere).
constexpr double kMaxSourceLatencySeconds = 0.25;
constexpr pa_usec_t kSilenceIntervalMicroseconds = 20000;
// The longest a monitor's first buffers wait for its play delay.
constexpr std::int64_t kMaxHeldFrames = kSampleRate / 4;

} // namespace

struct PulseAudioCapture::Impl {
    QString server;
    AudioDevice device;
    int channels = 1;

    std::unique_ptr<PulseConnection> connection;
    // Below: guarded by the loop's lock once connection exists.
    pa_stream* stream = nullptr;
    pa_time_event* silenceTimer = nullptr;
    AudioCaptureCallbacks callbacks;
    bool isReady = false;
    bool isLost = false;
    // Host time of stream position 0 (the first sample read), as late as the arrivals allow; NaN until the first
    // buffer and after an overflow.
    double originHost = NAN;
    double lastArrival = 0;
    std::int64_t framesRead = 0; // the stream's read position, holes included
    double silenceStartHost = 0;
    std::int64_t silenceFrames = 0;
    LevelThrottle throttle;
    std::vector<float> silence;
    MonitorPlayDelay playDelay;
    struct HeldBuffer {
        std::int64_t position = 0; // stream position of the first sample
        std::vector<float> samples;
    };
    std::vector<HeldBuffer> held;
    std::int64_t heldFrames = 0;

    std::atomic<double> latency{0};
    std::atomic<double> sourceLatency{0};

    // A sample cannot have been captured after the buffer holding it arrived, so the earliest arrival less the
    // samples before it bounds where position 0 lies. The stream's interpolated latency is no help here: for its
    // first second it can be off by more than half a second while the server settles the latency we asked for
    // (PulseAudio 16.1, null sinks and their monitors).
    double stamp(double now, std::int64_t frames)
    {
        const double candidate = now - double(framesRead + frames) / kSampleRate;
        if (std::isnan(originHost)) {
            originHost = candidate;
        } else {
            originHost = std::min(originHost + (now - lastArrival) * kCreepPerSecond, candidate);
        }
        lastArrival = now;
        return originHost + double(framesRead) / kSampleRate;
    }

    void measureLatency(double now)
    {
        pa_usec_t microseconds = 0;
        int negative = 0;
        if (pa_stream_get_latency(stream, &microseconds, &negative) == 0) {
            latency.store(double(microseconds) / PA_USEC_PER_SEC * (negative != 0 ? -1 : 1));
        }
        if (device.isMonitor) {
            // The record clock: the stream position the monitored sink plays now (0 while it knows none).
            pa_usec_t playing = 0;
            if (!std::isnan(originHost) && pa_stream_get_time(stream, &playing) == 0 && playing > 0) {
                playDelay.add(now - double(playing) / PA_USEC_PER_SEC, originHost);
            }
            sourceLatency.store(-playDelay.seconds());
            return;
        }
        if (const pa_timing_info* info = pa_stream_get_timing_info(stream); info != nullptr) {
            const double seconds = double(info->source_usec) / PA_USEC_PER_SEC;
            sourceLatency.store(seconds > 0 && seconds < kMaxSourceLatencySeconds ? seconds : 0);
        }
    }

    void deliver(const float* samples, std::int64_t frames, double hostTime, double now)
    {
        const std::size_t count = std::size_t(frames) * std::size_t(channels);
        if (callbacks.onSample) {
            CaptureAudioBuffer buffer;
            buffer.hostTime = hostTime;
            buffer.sampleRate = kSampleRate;
            buffer.channels = channels;
            buffer.samples = std::make_shared<const std::vector<float>>(samples, samples + count);
            callbacks.onSample(buffer);
        }
        if (callbacks.onLevel && throttle.isDue(now)) {
            callbacks.onLevel(AudioLevel::meterLevel(AudioLevel::rms(std::span<const float>(samples, count))));
        }
    }

    void read()
    {
        while (pa_stream_readable_size(stream) > 0) {
            const void* data = nullptr;
            std::size_t bytes = 0;
            if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) {
                return;
            }
            const auto frames = std::int64_t(bytes / (sizeof(float) * std::size_t(channels)));
            if (data != nullptr) {
                const double now = hostTimeNow();
                const double hostTime = stamp(now, frames);
                measureLatency(now);
                const auto* samples = static_cast<const float*>(data);
                if (isLearningPlayDelay(frames)) {
                    held.push_back(HeldBuffer{framesRead, std::vector<float>(samples, samples + frames * channels)});
                    heldFrames += frames;
                } else {
                    releaseHeld(now);
                    deliver(samples, frames, hostTime, now);
                }
            }
            framesRead += frames;
            pa_stream_drop(stream);
        }
    }

    // A monitor's first buffers wait until its play delay is known: the writer takes a later step in the stamps
    // for a clock jump and would keep the sound where the first buffers put it.
    bool isLearningPlayDelay(std::int64_t frames) const
    {
        return device.isMonitor && !playDelay.isSettled() && heldFrames + frames <= kMaxHeldFrames;
    }

    void releaseHeld(double now)
    {
        for (const HeldBuffer& buffer : held) {
            const auto frames = std::int64_t(buffer.samples.size()) / channels;
            deliver(buffer.samples.data(), frames, originHost + double(buffer.position) / kSampleRate, now);
        }
        held.clear();
    }

    void lose()
    {
        if (isLost || !isReady) {
            return;
        }
        if (!std::isnan(originHost)) {
            releaseHeld(hostTimeNow());
        }
        isLost = true;
        if (callbacks.onWarning) {
            callbacks.onWarning(device.isMonitor
                                    ? QStringLiteral("The sound of “%1” can no longer be recorded; the recording "
                                                     "goes on with silence.")
                                          .arg(device.description)
                                    : QStringLiteral("The microphone “%1” was disconnected; the recording goes on "
                                                     "with silence.")
                                          .arg(device.description));
        }
        silenceStartHost = std::isnan(originHost) ? hostTimeNow() : originHost + double(framesRead) / kSampleRate;
        silenceFrames = 0;
        silenceTimer = pa_context_rttime_new(
            connection->context(), pa_rtclock_now() + kSilenceIntervalMicroseconds,
            [](pa_mainloop_api*, pa_time_event* event, const timeval*, void* userdata) {
                auto* owner = static_cast<Impl*>(userdata);
                owner->fillSilence();
                pa_context_rttime_restart(owner->connection->context(), event,
                                          pa_rtclock_now() + kSilenceIntervalMicroseconds);
            },
            this);
    }

    void fillSilence()
    {
        const double now = hostTimeNow();
        const auto due = std::int64_t(std::llround((now - silenceStartHost) * kSampleRate)) - silenceFrames;
        if (due <= 0) {
            return;
        }
        silence.assign(std::size_t(due) * std::size_t(channels), 0.0f);
        const double hostTime = silenceStartHost + double(silenceFrames) / kSampleRate;
        silenceFrames += due;
        deliver(silence.data(), due, hostTime, now);
    }

    Result<void> open(const QString& failed)
    {
        PulseLock lock(*connection);
        const pa_sample_spec sampleSpec{PA_SAMPLE_FLOAT32LE, kSampleRate, std::uint8_t(channels)};
        stream = pa_stream_new(connection->context(), device.isMonitor ? "Vorlen system audio" : "Vorlen microphone",
                               &sampleSpec, nullptr);
        if (stream == nullptr) {
            return Error::make(Error::Code::notFound, failed, connection->lastError());
        }
        pa_stream_set_state_callback(
            stream,
            [](pa_stream* stream, void* userdata) {
                auto* owner = static_cast<Impl*>(userdata);
                if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
                    owner->lose();
                }
                owner->connection->signal();
            },
            this);
        pa_stream_set_read_callback(
            stream, [](pa_stream*, std::size_t, void* userdata) { static_cast<Impl*>(userdata)->read(); }, this);
        // Samples the server dropped while we were late: the arrivals no longer bound the stamps.
        pa_stream_set_overflow_callback(
            stream,
            [](pa_stream*, void* userdata) {
                auto* owner = static_cast<Impl*>(userdata);
                owner->originHost = NAN;
                owner->playDelay.reset();
            },
            this);
        pa_buffer_attr attributes{};
        attributes.maxlength = std::uint32_t(-1);
        attributes.tlength = std::uint32_t(-1);
        attributes.prebuf = std::uint32_t(-1);
        attributes.minreq = std::uint32_t(-1);
        attributes.fragsize = std::uint32_t(pa_usec_to_bytes(kFragmentMicroseconds, &sampleSpec));
        // Never moved to another device when ours goes away: the take records silence instead.
        const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                             PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_DONT_MOVE);
        const QByteArray source = device.id.toUtf8();
        pa_stream* opened = stream;
        const auto settled = [opened] {
            const pa_stream_state_t state = pa_stream_get_state(opened);
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        };
        if (pa_stream_connect_record(stream, source.constData(), &attributes, flags) < 0 ||
            !connection->waitLocked(settled, kOpenTimeoutSeconds) || pa_stream_get_state(stream) != PA_STREAM_READY) {
            return Error::make(Error::Code::notFound, failed, connection->lastError());
        }
        isReady = true;
        return {};
    }

    void close()
    {
        if (!connection) {
            return;
        }
        {
            PulseLock lock(*connection);
            if (silenceTimer != nullptr) {
                pa_threaded_mainloop_get_api(connection->mainloop())->time_free(silenceTimer);
                silenceTimer = nullptr;
            }
            if (stream != nullptr) {
                pa_stream_set_state_callback(stream, nullptr, nullptr);
                pa_stream_set_read_callback(stream, nullptr, nullptr);
                pa_stream_set_overflow_callback(stream, nullptr, nullptr);
                pa_stream_disconnect(stream);
                pa_stream_unref(stream);
                stream = nullptr;
            }
        }
        connection.reset();
        callbacks = {};
        isReady = false;
        isLost = false;
        originHost = NAN;
        framesRead = 0;
        playDelay.reset();
        sourceLatency.store(0);
        held.clear();
        heldFrames = 0;
    }
};

PulseAudioCapture::PulseAudioCapture(QString server, AudioDevice device, int channels) : impl_(std::make_unique<Impl>())
{
    impl_->server = std::move(server);
    impl_->device = std::move(device);
    impl_->channels = channels > 1 ? 2 : 1;
}

PulseAudioCapture::~PulseAudioCapture()
{
    stop();
}

Result<void> PulseAudioCapture::start(AudioCaptureCallbacks callbacks)
{
    Impl& impl = *impl_;
    if (impl.connection) {
        return Error::make(Error::Code::invalidArgument, QStringLiteral("The audio capture is already running."));
    }
    const QString failed =
        impl.device.isMonitor ? QStringLiteral("The sound of “%1” could not be recorded.").arg(impl.device.description)
                              : QStringLiteral("The microphone “%1” could not be opened.").arg(impl.device.description);
    auto connection = PulseConnection::connect(impl.server, "Vorlen capture");
    if (!connection) {
        return Error::make(Error::Code::notFound, failed, connection.error().detail);
    }
    impl.connection = std::move(*connection);
    impl.callbacks = std::move(callbacks);
    if (auto opened = impl.open(failed); !opened) {
        impl.close();
        return opened;
    }
    return {};
}

void PulseAudioCapture::stop()
{
    impl_->close();
}

QString PulseAudioCapture::description() const
{
    return impl_->device.description;
}

QString PulseAudioCapture::deviceID() const
{
    return impl_->device.id;
}

int PulseAudioCapture::channels() const
{
    return impl_->channels;
}

double PulseAudioCapture::latencySeconds() const
{
    return impl_->latency.load();
}

double PulseAudioCapture::unstampedLatencySeconds() const
{
    return impl_->sourceLatency.load();
}

} // namespace vorlen
