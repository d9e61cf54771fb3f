#include "Platform/Capture/PulseClickPlayer.h"

#include "Platform/Capture/PulseConnection.h"
#include "Platform/Process/HostClock.h"

#include <pulse/sample.h>
#include <pulse/stream.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>
#include <deque>
#include <mutex>

namespace vorlen {

namespace {

double hostTimeOfWallClock(const timeval& wallClock)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const double wallNow = double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    return hostTimeNow() - (wallNow - (double(wallClock.tv_sec) + double(wallClock.tv_usec) * 1e-6));
}

constexpr double kClickBlockSeconds = 0.005;
constexpr double kClickTargetSeconds = 0.03;
constexpr std::size_t kClickAnchorHistory = 64;
constexpr double kClickOpenTimeoutSeconds = 5.0;

struct QueuedSound {
    std::int64_t startFrame = 0; // absent until placed: -1
    double hostTime = 0;
    std::vector<float> samples;
};

} // namespace

struct PulseClickPlayer::Impl {
    std::unique_ptr<PulseConnection> connection;
    pa_stream* stream = nullptr;
    int channels = 1;
    std::int64_t framesWritten = 0;
    bool isTimingPending = false;
    std::deque<double> anchors; // host time of frame 0, per timing reading
    std::atomic<double> anchor{NAN};
    std::atomic<double> latency{0};

    std::mutex soundsMutex;
    // Guarded by soundsMutex:
    std::vector<QueuedSound> sounds;

    void write(std::size_t writable)
    {
        const auto block = std::size_t(kSampleRate * kClickBlockSeconds);
        const std::size_t blockBytes = block * std::size_t(channels) * sizeof(float);
        if (!isTimingPending && writable >= blockBytes) {
            if (pa_operation* update = pa_stream_update_timing_info(stream, &Impl::timed, this); update != nullptr) {
                isTimingPending = true;
                pa_operation_unref(update);
            }
        }
        while (writable >= blockBytes) {
            std::vector<float> samples(block * std::size_t(channels), 0.0f);
            mixSounds(samples);
            if (pa_stream_write(stream, samples.data(), samples.size() * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE) <
                0) {
                return;
            }
            framesWritten += std::int64_t(block);
            writable -= blockBytes;
        }
    }

    // The server's own reading, not the library's interpolation of it: between two readings (up to 1.5 s apart)
    // the interpolated clock runs off by several milliseconds a second (PulseAudio 16.1).
    static void timed(pa_stream* stream, int success, void* userdata)
    {
        auto* impl = static_cast<Impl*>(userdata);
        impl->isTimingPending = false;
        const pa_timing_info* info = success != 0 ? pa_stream_get_timing_info(stream) : nullptr;
        if (info == nullptr || info->read_index_corrupt != 0 || info->write_index_corrupt != 0) {
            return;
        }
        const double frameBytes = double(impl->channels) * sizeof(float);
        const double sinkSeconds = double(info->sink_usec) / PA_USEC_PER_SEC;
        // The frame at the read index is the next the sink takes; it plays once the sink's buffer ahead of it has.
        const double readHost = hostTimeOfWallClock(info->timestamp) + sinkSeconds;
        impl->latency.store(double(info->write_index - info->read_index) / frameBytes / kSampleRate + sinkSeconds);
        impl->anchors.push_back(readHost - double(info->read_index) / frameBytes / kSampleRate);
        if (impl->anchors.size() > kClickAnchorHistory) {
            impl->anchors.pop_front();
        }
        std::vector<double> sorted(impl->anchors.begin(), impl->anchors.end());
        std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2), sorted.end());
        impl->anchor.store(sorted[sorted.size() / 2]);
    }

    void mixSounds(std::vector<float>& block)
    {
        const double origin = anchor.load();
        const std::scoped_lock lock(soundsMutex);
        const std::int64_t first = framesWritten;
        const auto width = std::int64_t(channels);
        const std::int64_t end = first + std::int64_t(block.size()) / width;
        const auto frameCount = [width](const QueuedSound& sound) {
            return std::int64_t(sound.samples.size()) / width;
        };
        for (QueuedSound& sound : sounds) {
            if (sound.startFrame < 0) {
                if (std::isnan(origin)) {
                    continue;
                }
                sound.startFrame =
                    std::max(first, static_cast<std::int64_t>(std::llround((sound.hostTime - origin) * kSampleRate)));
            }
            for (std::int64_t frame = std::max(first, sound.startFrame);
                 frame < end && frame - sound.startFrame < frameCount(sound); ++frame) {
                for (std::int64_t channel = 0; channel < width; ++channel) {
                    block[std::size_t((frame - first) * width + channel)] +=
                        sound.samples[std::size_t((frame - sound.startFrame) * width + channel)];
                }
            }
        }
        std::erase_if(sounds, [&](const QueuedSound& sound) {
            return sound.startFrame >= 0 && sound.startFrame + frameCount(sound) <= end;
        });
    }
};

PulseClickPlayer::PulseClickPlayer() : impl_(std::make_unique<Impl>()) {}

Result<std::unique_ptr<PulseClickPlayer>> PulseClickPlayer::start(const QString& server, int channelCount,
                                                                  const QString& streamName)
{
    if (channelCount < 1 || channelCount > 2) {
        return Error::make(Error::Code::invalidArgument, QStringLiteral("Sounds play in one or two channels."));
    }
    const std::string name = streamName.toStdString();
    Result<std::unique_ptr<PulseConnection>> connection = PulseConnection::connect(server, name.c_str());
    if (!connection) {
        return connection.error();
    }
    std::unique_ptr<PulseClickPlayer> player(new PulseClickPlayer());
    Impl& impl = *player->impl_;
    impl.connection = std::move(*connection);
    impl.channels = channelCount;
    const QString failed = QStringLiteral("Sounds cannot be played through the sound server.");
    PulseLock lock(*impl.connection);
    const pa_sample_spec sampleSpec{PA_SAMPLE_FLOAT32LE, kSampleRate, std::uint8_t(channelCount)};
    Result<pa_stream*> stream = impl.connection->openPlaybackLocked(
        name.c_str(), sampleSpec, kClickTargetSeconds, kClickBlockSeconds, pa_stream_flags_t(0),
        [](pa_stream* stream, std::size_t bytes, void* userdata) {
            // The server may ask for samples before the opening returns the stream.
            auto* opened = static_cast<Impl*>(userdata);
            opened->stream = stream;
            opened->write(bytes);
        },
        &impl, failed, kClickOpenTimeoutSeconds);
    if (!stream) {
        impl.stream = nullptr;
        return stream.error();
    }
    impl.stream = *stream;
    return player;
}

PulseClickPlayer::~PulseClickPlayer()
{
    if (impl_->connection && impl_->stream != nullptr) {
        PulseLock lock(*impl_->connection);
        pa_stream_set_write_callback(impl_->stream, nullptr, nullptr);
        pa_stream_set_state_callback(impl_->stream, nullptr, nullptr);
        pa_stream_disconnect(impl_->stream);
        pa_stream_unref(impl_->stream);
    }
    impl_->connection.reset();
}

void PulseClickPlayer::play(double hostTime, std::vector<float> samples)
{
    const std::scoped_lock lock(impl_->soundsMutex);
    impl_->sounds.push_back(QueuedSound{-1, hostTime, std::move(samples)});
}

bool PulseClickPlayer::waitUntilTimed(double timeoutSeconds)
{
    const double deadline = hostTimeNow() + timeoutSeconds;
    // A dozen estimates settle the median past the first timing updates.
    while (hostTimeNow() < deadline) {
        {
            PulseLock lock(*impl_->connection);
            if (impl_->anchors.size() >= 12) {
                return true;
            }
        }
        sleepUntilHostTime(hostTimeNow() + 0.005);
    }
    return false;
}

bool PulseClickPlayer::hasQueuedSounds() const
{
    const std::scoped_lock lock(impl_->soundsMutex);
    return !impl_->sounds.empty();
}

int PulseClickPlayer::channelCount() const
{
    return impl_->channels;
}

double PulseClickPlayer::latencySeconds() const
{
    return impl_->latency.load();
}

} // namespace vorlen
