#include "Platform/Capture/PulseAudioCapture.h"

#include "Platform/Capture/ArrivalStamper.h"
#include "Platform/Capture/AudioLevel.h"
#include "Platform/Capture/MonitorPlayDelay.h"
#include "Platform/Capture/PulseConnection.h"
#include "Platform/Process/HostClock.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <span>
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
// The source's own latency is trusted below this (the same bound as the device latency reads elsewhere).
constexpr double kMaxSourceLatencySeconds = 0.25;
constexpr pa_usec_t kSilenceIntervalMicroseconds = 20000;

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
    // The stream's read position and its host time. The stream's interpolated latency is no help here: for its
    // first second it can be off by more than half a second while the server settles the latency we asked for
    // (PulseAudio 16.1, null sinks and their monitors).
    std::optional<ArrivalStamper> stamper;
    double silenceStartHost = 0;
    std::int64_t silenceFrames = 0;
    LevelThrottle throttle;
    std::vector<float> silence;
    MonitorPlayDelay playDelay;
    bool isTimingPending = false;

    std::atomic<double> latency{0};
    std::atomic<double> sourceLatency{0};

    void measureLatency()
    {
        pa_usec_t microseconds = 0;
        int negative = 0;
        if (pa_stream_get_latency(stream, &microseconds, &negative) == 0) {
            latency.store(double(microseconds) / PA_USEC_PER_SEC * (negative != 0 ? -1 : 1));
        }
        if (device.isMonitor) {
            askPlayTime();
            sourceLatency.store(-playDelay.seconds());
            return;
        }
        if (const pa_timing_info* info = pa_stream_get_timing_info(stream); info != nullptr) {
            const double seconds = double(info->source_usec) / PA_USEC_PER_SEC;
            sourceLatency.store(seconds > 0 && seconds < kMaxSourceLatencySeconds ? seconds : 0);
        }
    }

    // One timing report at a time, asked for with each buffer: the library's own updates come up to 1.5 s apart.
    void askPlayTime()
    {
        if (isTimingPending) {
            return;
        }
        if (pa_operation* update = pa_stream_update_timing_info(stream, &Impl::timed, this); update != nullptr) {
            isTimingPending = true;
            pa_operation_unref(update);
        }
    }

    static void timed(pa_stream* stream, int success, void* userdata)
    {
        auto* impl = static_cast<Impl*>(userdata);
        impl->isTimingPending = false;
        const pa_timing_info* info = success != 0 ? pa_stream_get_timing_info(stream) : nullptr;
        const double origin = impl->stamper ? impl->stamper->originHostTime() : NAN;
        if (info == nullptr || info->write_index_corrupt != 0 || std::isnan(origin)) {
            return;
        }
        const double frameBytes = double(impl->channels) * sizeof(float);
        const MonitorTimingReport report{
            pulseReportHostTime(info->timestamp), std::int64_t(double(info->write_index) / frameBytes),
            double(info->source_usec) / PA_USEC_PER_SEC, double(info->sink_usec) / PA_USEC_PER_SEC};
        impl->playDelay.add(report.playOriginHost(kSampleRate), origin, report.reportHost);
        impl->sourceLatency.store(-impl->playDelay.seconds());
    }

    // Meters see every buffer as it arrives, ahead of the stamps.
    void meter(std::span<const float> samples, double now)
    {
        if (callbacks.onArrival) {
            callbacks.onArrival(samples);
        }
        if (callbacks.onLevel && throttle.isDue(now)) {
            callbacks.onLevel(AudioLevel::meterLevel(AudioLevel::rms(samples)));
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
                const std::span<const float> samples(static_cast<const float*>(data),
                                                     std::size_t(frames) * std::size_t(channels));
                stamper->arrive(now, samples, callbacks.onSample);
                measureLatency();
                meter(samples, now);
            } else {
                stamper->skip(frames);
            }
            pa_stream_drop(stream);
        }
    }

    void lose()
    {
        if (isLost || !isReady) {
            return;
        }
        isLost = true;
        // What was held back goes out before the warning, so the silence follows it.
        stamper->flush(callbacks.onSample);
        if (callbacks.onWarning) {
            callbacks.onWarning(device.isMonitor
                                    ? QStringLiteral("The sound of “%1” can no longer be recorded; the recording "
                                                     "goes on with silence.")
                                          .arg(device.description)
                                    : QStringLiteral("The microphone “%1” was disconnected; the recording goes on "
                                                     "with silence.")
                                          .arg(device.description));
        }
        const double position = stamper->positionHostTime();
        silenceStartHost = std::isnan(position) ? hostTimeNow() : position;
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
        if (callbacks.onSample) {
            CaptureAudioBuffer buffer;
            buffer.hostTime = silenceStartHost + double(silenceFrames) / kSampleRate;
            buffer.sampleRate = kSampleRate;
            buffer.channels = channels;
            buffer.samples = std::make_shared<const std::vector<float>>(silence);
            callbacks.onSample(buffer);
        }
        silenceFrames += due;
        meter(silence, now);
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
        // The server ends such a stream when the one it follows ends or moves: the take goes on with silence.
        if (device.stream && pa_stream_set_monitor_stream(stream, *device.stream) < 0) {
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
                owner->stamper->forgetOrigin();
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
                // A take shorter than the hold still gets its sound.
                if (stamper) {
                    stamper->flush(callbacks.onSample);
                }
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
        stamper.reset();
        playDelay.reset();
        isTimingPending = false;
        sourceLatency.store(0);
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
    impl.stamper.emplace(kSampleRate, impl.channels);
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
