#include "Platform/Capture/PulseClickPlayer.h"

#include "Platform/Capture/PulseConnection.h"
#include "Platform/Process/HostClock.h"

#include <pulse/sample.h>
#include <pulse/stream.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <mutex>
#include <optional>

namespace vorlen {

namespace {

constexpr double kClickBlockSeconds = 0.005;
constexpr std::size_t kClickAnchorHistory = 64;
// This many readings in a row that agree with each other and lie this far on one side of the median: the stream's
// play position moved (it ran dry and the sink played silence in between), and the median starts afresh from them.
constexpr std::size_t kClickStepReadings = 6;
constexpr double kClickStepSeconds = 0.001;
// How many frames after a sound's start the readings tell when it played.
constexpr std::int64_t kClickPlayedFrames = 4800;
// About two minutes of readings.
constexpr std::size_t kClickReadingsKept = 24000;
constexpr double kClickOpenTimeoutSeconds = 5.0;

struct QueuedSound {
    std::int64_t startFrame = -1; // -1 until its first sample is written
    double hostTime = 0;
    std::vector<float> samples;
};

// A written sound: the time it was aimed at and where it went.
struct WrittenSound {
    double hostTime = 0;
    std::int64_t startFrame = 0;
};

// One timing reading: the stream's read position (frames) and the host time of frame 0 by it.
struct ClickReading {
    std::int64_t readFrame = 0;
    double origin = 0;
};

double clickMedian(std::vector<double> values)
{
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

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
    std::vector<WrittenSound> written;
    std::vector<ClickReading> readings;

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
        const double readHost = pulseReportHostTime(info->timestamp) + sinkSeconds;
        impl->latency.store(double(info->write_index - info->read_index) / frameBytes / kSampleRate + sinkSeconds);
        const std::int64_t readFrame = std::int64_t(double(info->read_index) / frameBytes);
        const double origin = readHost - double(readFrame) / kSampleRate;
        impl->anchors.push_back(origin);
        if (impl->anchors.size() > kClickAnchorHistory) {
            impl->anchors.pop_front();
        }
        impl->anchor.store(impl->followedAnchor());
        const std::scoped_lock lock(impl->soundsMutex);
        impl->readings.push_back(ClickReading{readFrame, origin});
        if (impl->readings.size() > kClickReadingsKept) {
            impl->readings.erase(impl->readings.begin(),
                                 impl->readings.begin() + std::ptrdiff_t(kClickReadingsKept / 2));
        }
    }

    // The median of the recent readings, started afresh when the latest ones all moved away from it together.
    double followedAnchor()
    {
        const double median = clickMedian(std::vector<double>(anchors.begin(), anchors.end()));
        if (anchors.size() < kClickStepReadings * 2) {
            return median;
        }
        const std::vector<double> latest(anchors.end() - std::ptrdiff_t(kClickStepReadings), anchors.end());
        const auto [lowest, highest] = std::minmax_element(latest.begin(), latest.end());
        const bool moved = *highest - *lowest < kClickStepSeconds &&
                           (*lowest > median + kClickStepSeconds || *highest < median - kClickStepSeconds);
        if (!moved) {
            return median;
        }
        anchors.assign(latest.begin(), latest.end());
        return clickMedian(latest);
    }

    // When a written sound played by the readings taken while the stream read it, less the time it was aimed at.
    std::optional<double> playedOffBy(const WrittenSound& sound) const
    {
        std::vector<double> origins;
        for (const ClickReading& reading : readings) {
            if (reading.readFrame >= sound.startFrame && reading.readFrame < sound.startFrame + kClickPlayedFrames) {
                origins.push_back(reading.origin);
            }
        }
        if (origins.empty()) {
            return std::nullopt;
        }
        return clickMedian(std::move(origins)) + double(sound.startFrame) / kSampleRate - sound.hostTime;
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
            // Aimed as its first block is written, by the play position known then.
            if (sound.startFrame < 0) {
                if (std::isnan(origin)) {
                    continue;
                }
                const std::int64_t aimed =
                    std::max(first, static_cast<std::int64_t>(std::llround((sound.hostTime - origin) * kSampleRate)));
                if (aimed >= end) {
                    continue;
                }
                sound.startFrame = aimed;
                written.push_back(WrittenSound{sound.hostTime, aimed});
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
                                                                  const QString& streamName, double queuedSeconds)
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
        name.c_str(), sampleSpec, std::max(queuedSeconds, 2 * kClickBlockSeconds), kClickBlockSeconds,
        pa_stream_flags_t(0),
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

std::vector<PulseClickPlayer::PlayedSound> PulseClickPlayer::playedSounds() const
{
    const std::scoped_lock lock(impl_->soundsMutex);
    std::vector<PlayedSound> played;
    played.reserve(impl_->written.size());
    for (const WrittenSound& sound : impl_->written) {
        played.push_back(PlayedSound{sound.hostTime, impl_->playedOffBy(sound)});
    }
    return played;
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
