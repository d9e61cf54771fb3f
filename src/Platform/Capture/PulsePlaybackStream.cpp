#include "Platform/Capture/PulsePlaybackStream.h"

#include "Platform/Capture/PulseConnection.h"
#include "Platform/Process/HostClock.h"

#include <pulse/sample.h>
#include <pulse/stream.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

namespace vorlen {

namespace {

// Short enough that a pause or seek is heard at once, long enough for a loaded machine.
constexpr double kPlaybackTargetSeconds = 0.06;
constexpr double kPlaybackRequestSeconds = 0.01;
constexpr double kPlaybackOpenTimeoutSeconds = 5.0;

} // namespace

struct PulsePlaybackStream::Impl {
    std::unique_ptr<PulseConnection> connection;
    pa_stream* stream = nullptr;
    Pull pull;
    std::vector<float> buffer;
    std::atomic<std::int64_t> pulled{0};
    std::atomic<double> latency{0};
    std::atomic<bool> isPulling{false};

    std::mutex anchorMutex;
    // Guarded by anchorMutex: frames heard at host time anchorHost (none until measured), and whether they move on.
    double anchorHeard = 0;
    double anchorHost = NAN;
    bool isRunning = false;

    void write(std::size_t bytes)
    {
        const std::int64_t frames = std::int64_t(bytes / (sizeof(float) * kChannelCount));
        // A stopped stream asks for samples to fill its buffer: none are pulled until the next run.
        if (frames <= 0 || !isPulling.load()) {
            return;
        }
        buffer.resize(std::size_t(frames) * kChannelCount);
        const std::int64_t first = pulled.load();
        pull(buffer.data(), frames, first);
        if (pa_stream_write(stream, buffer.data(), buffer.size() * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE) < 0) {
            return;
        }
        pulled.store(first + frames);
        measure();
    }

    // With the loop locked.
    void measure()
    {
        pa_usec_t microseconds = 0;
        int negative = 0;
        if (pa_stream_get_latency(stream, &microseconds, &negative) != 0) {
            return;
        }
        const double seconds = double(microseconds) / PA_USEC_PER_SEC * (negative != 0 ? -1 : 1);
        latency.store(seconds);
        const double heard = std::clamp(double(pulled.load()) - seconds * kSampleRate, 0.0, double(pulled.load()));
        const std::scoped_lock lock(anchorMutex);
        if (!isRunning) {
            return;
        }
        // Never backwards within a run: a stale timing update after a write may say less than already shown.
        const double now = hostTimeNow();
        const double shown = std::isnan(anchorHost) ? 0 : anchorHeard + (now - anchorHost) * kSampleRate;
        anchorHeard = std::isnan(anchorHost) ? heard : std::max(heard, std::min(shown, heard + kSampleRate * 0.005));
        anchorHost = now;
    }
};

PulsePlaybackStream::PulsePlaybackStream() : impl_(std::make_unique<Impl>()) {}

Result<std::unique_ptr<PulsePlaybackStream>> PulsePlaybackStream::open(Pull pull, const QString& server)
{
    Result<std::unique_ptr<PulseConnection>> connection = PulseConnection::connect(server, "Vorlen preview");
    if (!connection) {
        return connection.error();
    }
    std::unique_ptr<PulsePlaybackStream> playback(new PulsePlaybackStream());
    Impl& impl = *playback->impl_;
    impl.connection = std::move(*connection);
    impl.pull = std::move(pull);
    const QString failed = QStringLiteral("The sound server could not be reached.");
    PulseLock lock(*impl.connection);
    const pa_sample_spec sampleSpec{PA_SAMPLE_FLOAT32LE, kSampleRate, kChannelCount};
    Result<pa_stream*> stream = impl.connection->openPlaybackLocked(
        "Vorlen preview", sampleSpec, kPlaybackTargetSeconds, kPlaybackRequestSeconds, PA_STREAM_START_CORKED,
        [](pa_stream* stream, std::size_t bytes, void* userdata) {
            // The server may ask for samples before the opening returns the stream.
            auto* opened = static_cast<Impl*>(userdata);
            opened->stream = stream;
            opened->write(bytes);
        },
        &impl, failed, kPlaybackOpenTimeoutSeconds);
    if (!stream) {
        impl.stream = nullptr;
        return stream.error();
    }
    impl.stream = *stream;
    pa_stream_set_latency_update_callback(
        impl.stream, [](pa_stream*, void* userdata) { static_cast<Impl*>(userdata)->measure(); }, &impl);
    return playback;
}

PulsePlaybackStream::~PulsePlaybackStream()
{
    if (impl_->connection && impl_->stream != nullptr) {
        PulseLock lock(*impl_->connection);
        pa_stream_set_write_callback(impl_->stream, nullptr, nullptr);
        pa_stream_set_latency_update_callback(impl_->stream, nullptr, nullptr);
        pa_stream_set_state_callback(impl_->stream, nullptr, nullptr);
        pa_stream_disconnect(impl_->stream);
        pa_stream_unref(impl_->stream);
    }
    impl_->connection.reset();
}

void PulsePlaybackStream::start()
{
    Impl& impl = *impl_;
    PulseLock lock(*impl.connection);
    {
        const std::scoped_lock anchorLock(impl.anchorMutex);
        impl.anchorHeard = 0;
        impl.anchorHost = NAN;
        impl.isRunning = true;
    }
    impl.pulled.store(0);
    impl.isPulling.store(true);
    PulseOperationPtr(pa_stream_flush(impl.stream, nullptr, nullptr));
    PulseOperationPtr(pa_stream_cork(impl.stream, 0, nullptr, nullptr));
    // The server asks only when the room it offers grows: what it offered while stopped is filled now.
    if (const std::size_t writable = pa_stream_writable_size(impl.stream); writable != std::size_t(-1)) {
        impl.write(writable);
    }
}

void PulsePlaybackStream::stop()
{
    Impl& impl = *impl_;
    const std::int64_t heard = playedFrames();
    PulseLock lock(*impl.connection);
    {
        const std::scoped_lock anchorLock(impl.anchorMutex);
        impl.anchorHeard = double(heard);
        impl.anchorHost = hostTimeNow();
        impl.isRunning = false;
    }
    impl.isPulling.store(false);
    PulseOperationPtr(pa_stream_cork(impl.stream, 1, nullptr, nullptr));
}

std::int64_t PulsePlaybackStream::playedFrames() const
{
    const std::scoped_lock lock(impl_->anchorMutex);
    if (std::isnan(impl_->anchorHost)) {
        return 0;
    }
    double heard = impl_->anchorHeard;
    if (impl_->isRunning) {
        heard += (hostTimeNow() - impl_->anchorHost) * kSampleRate;
    }
    return std::min(std::int64_t(heard), impl_->pulled.load());
}

double PulsePlaybackStream::latencySeconds() const
{
    return impl_->latency.load();
}

std::int64_t PulsePlaybackStream::pulledFramesForTesting() const
{
    return impl_->pulled.load();
}

} // namespace vorlen
