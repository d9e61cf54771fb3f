/*
 * Plays a composition's mix in runs, each with its own worker and ring buffer. The worker mixes or
 * stretches blocks ahead into the ring, and the sound server's thread copies them out through
 * pull(), which puts silence where nothing is ready. Two frame counters, both counted from the
 * run's start, are how the two threads meet. Starting first ends the run before, and stopping
 * joins its worker. When no stream could be opened, a host clock stands in, so heardSeconds()
 * still advances.
 */
#include "Editor/Player/PreviewAudio.h"

#include "Platform/Capture/PulsePlaybackStream.h"
#include "Platform/Media/RealTimeStretcher.h"
#include "Platform/Process/HostClock.h"
#include "Render/Composition/AudioMixer.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

namespace vorlen {

namespace {

constexpr std::int64_t kAudioRingFrames = 16384; // about a third of a second at 48 kHz
constexpr std::int64_t kAudioBlockFrames = 1024;
constexpr double kAudioWaitSeconds = 0.005;

void logSilentPlaybackOnce(const QString& reason)
{
    // One flag for the whole process: exchange() hands back the old value, so only the first
    // caller logs, even if several players fail to connect.
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true)) {
        qWarning().noquote() << "Vorlen: the preview plays without sound:" << reason;
    }
}

} // namespace

// State shared by one run's worker and the sound server's thread. The worker is a joinable
// std::thread, so end() must run before the last reference goes, or its destructor would terminate
// the process.
struct PreviewAudio::Run {
    std::shared_ptr<const Composition> composition;
    MediaTicks from = 0;
    double rate = 1;
    PitchAlgorithm algorithm = PitchAlgorithm::varispeed;
    // Points at the owner's flag, so a change reaches a worker already running. The owner must
    // outlive the worker.
    const std::atomic<bool>* muted = nullptr;

    std::vector<float> ring = std::vector<float>(std::size_t(kAudioRingFrames) * 2, 0.0f);
    // Both counters are absolute frame numbers in the run and don't wrap; only the ring slot is
    // taken modulo. The worker alone writes produced, the sound server's thread alone writes
    // consumed.
    std::atomic<std::int64_t> produced{0};
    std::atomic<std::int64_t> consumed{0};
    std::atomic<bool> stopping{false};
    std::mutex wakeMutex;
    std::condition_variable wake;
    std::thread worker;

    // The sound server's thread: frames [runFrame, runFrame + frameCount) of the run.
    void take(float* interleaved, std::int64_t frameCount, std::int64_t runFrame)
    {
        // With produced at 5120, runFrame 4608 and frameCount 1024, 512 frames are copied and the
        // other 512 are silence. A worker that has fallen behind gives a negative difference,
        // clamped to 0.
        const std::int64_t ready =
            std::clamp<std::int64_t>(produced.load(std::memory_order_acquire) - runFrame, 0, frameCount);
        for (std::int64_t i = 0; i < ready; ++i) {
            const std::size_t slot = std::size_t((runFrame + i) % kAudioRingFrames) * 2;
            interleaved[2 * i] = ring[slot];
            interleaved[2 * i + 1] = ring[slot + 1];
        }
        std::fill(interleaved + 2 * ready, interleaved + 2 * frameCount, 0.0f);
        // Stored only after the copy, since it lets the worker overwrite these slots. It counts
        // the silent frames too, which is how the worker learns what it missed.
        consumed.store(runFrame + frameCount, std::memory_order_release);
        wake.notify_one();
    }

    void produce()
    {
        AudioMixer mixer(*composition, kAudioBlockFrames * 4);
        const bool keepsPitch = std::abs(rate - 1) > 1e-9 && algorithm != PitchAlgorithm::varispeed;
        const auto engine = algorithm == PitchAlgorithm::spectral ? RealTimeStretcher::Engine::finer
                                                                  : RealTimeStretcher::Engine::faster;
        std::optional<RealTimeStretcher> stretcher;
        std::int64_t discard = 0;
        const auto resetStretcher = [&] {
            // Starts with an empty stretcher, so input buffered for an earlier position isn't
            // heard after a skip.
            if (keepsPitch) {
                stretcher.emplace(rate, engine);
                discard = stretcher->startDelay();
            }
        };
        resetStretcher();
        std::vector<float> block(std::size_t(kAudioBlockFrames) * 2);
        std::vector<float> input(std::size_t(kAudioBlockFrames) * 16 + 8);
        std::int64_t out = 0;
        double inputTick = double(from);
        while (!stopping.load()) {
            const std::int64_t heard = consumed.load(std::memory_order_acquire);
            if (heard > out) {
                // The server played silence for what was not ready in time: skip it.
                out = heard;
                // From tick 48000 at rate 2, skipping to output frame 4096 resumes at tick 56192.
                inputTick = double(from) + double(out) * rate;
                resetStretcher();
                produced.store(out, std::memory_order_release);
            }
            // Writes only when a whole block fits without touching unheard frames: with nothing
            // heard, the block at 15360 still fits, while the one at 16384 waits until 1024 frames
            // are consumed.
            if (out + kAudioBlockFrames - heard > kAudioRingFrames) {
                std::unique_lock lock(wakeMutex);
                // The notifier doesn't take wakeMutex, so a wake-up can slip past just before the
                // wait; the timeout bounds that delay.
                wake.wait_for(lock, std::chrono::duration<double>(kAudioWaitSeconds));
                continue;
            }
            if (muted->load()) {
                std::fill(block.begin(), block.end(), 0.0f);
                inputTick += double(kAudioBlockFrames) * rate;
            } else if (stretcher) {
                std::int64_t got = 0;
                // Checks stopping here too, so end() needn't wait for a full block.
                while (got < kAudioBlockFrames && !stopping.load()) {
                    if (stretcher->available() == 0) {
                        const std::int64_t need =
                            std::min<std::int64_t>(stretcher->samplesRequired(), std::int64_t(input.size() / 2));
                        mixer.mix(MediaTicks(std::llround(inputTick)), need, input.data());
                        stretcher->process(input.data(), need);
                        // Advances by the input fed, not multiplied by rate, because the stretcher
                        // itself does the change of speed.
                        inputTick += double(need);
                        continue;
                    }
                    if (discard > 0) {
                        // Drops the stretcher's start delay, using block as scratch space; got is
                        // still 0 here, so real output overwrites it.
                        discard -= stretcher->retrieve(block.data(), std::min(discard, kAudioBlockFrames));
                        continue;
                    }
                    got += stretcher->retrieve(block.data() + 2 * got, kAudioBlockFrames - got);
                }
            } else if (std::abs(rate - 1) <= 1e-9) {
                mixer.mix(MediaTicks(std::llround(inputTick)), kAudioBlockFrames, block.data());
                inputTick += double(kAudioBlockFrames);
            } else {
                // Varispeed: read rate × the block and resample it linearly, so the pitch follows the speed.
                const double base = std::floor(inputTick);
                // The two extra frames cover the fractional start and the right-hand neighbour: at
                // rate 1.5 the span is 1538, and the highest index read is 1536.
                const auto span = std::int64_t(std::ceil(double(kAudioBlockFrames) * rate)) + 2;
                if (std::int64_t(input.size()) < span * 2) {
                    input.resize(std::size_t(span) * 2);
                }
                mixer.mix(MediaTicks(base), span, input.data());
                for (std::int64_t i = 0; i < kAudioBlockFrames; ++i) {
                    // With inputTick 100.5 and rate 1.5, output frame 2 falls at 3.5, halfway
                    // between input frames 3 and 4.
                    const double at = inputTick - base + double(i) * rate;
                    const auto left = std::int64_t(at);
                    const auto weight = float(at - double(left));
                    for (int channel = 0; channel < 2; ++channel) {
                        const float a = input[std::size_t(2 * left + channel)];
                        const float b = input[std::size_t(2 * (left + 1) + channel)];
                        block[std::size_t(2 * i + channel)] = a + (b - a) * weight;
                    }
                }
                inputTick += double(kAudioBlockFrames) * rate;
            }
            for (std::int64_t i = 0; i < kAudioBlockFrames; ++i) {
                const std::size_t slot = std::size_t((out + i) % kAudioRingFrames) * 2;
                ring[slot] = block[std::size_t(2 * i)];
                ring[slot + 1] = block[std::size_t(2 * i + 1)];
            }
            out += kAudioBlockFrames;
            // Published after the samples are written; the release pairs with the acquire in
            // take(), so it never reads a slot before it is filled.
            produced.store(out, std::memory_order_release);
        }
    }

    void end()
    {
        stopping.store(true);
        wake.notify_one();
        if (worker.joinable()) {
            worker.join();
        }
    }
};

PreviewAudio::PreviewAudio(const QString& server)
{
    auto opened = PulsePlaybackStream::open([this](float* interleaved, std::int64_t frameCount,
                                                   std::int64_t runFrame) { pull(interleaved, frameCount, runFrame); },
                                            server);
    if (opened) {
        stream_ = std::move(*opened);
    } else {
        logSilentPlaybackOnce(opened.error().message + QLatin1Char(' ') + opened.error().detail);
    }
}

PreviewAudio::~PreviewAudio()
{
    stop();
    // Destroyed here rather than with the members: its callback uses run_, runMutex_ and volume_,
    // which are declared later and would be gone first.
    stream_.reset();
}

bool PreviewAudio::hasSoundServer() const
{
    return stream_ != nullptr;
}

void PreviewAudio::start(std::shared_ptr<const Composition> composition, MediaTicks from, double rate,
                         PitchAlgorithm algorithm)
{
    stop();
    if (!stream_) {
        silentHeld_.store(0);
        // Set before the running flag, so a reader that sees the flag measures from this run's
        // start.
        silentStart_.store(hostTimeNow());
        silentRunning_.store(true);
        return;
    }
    auto run = std::make_shared<Run>();
    run->composition = std::move(composition);
    run->from = from;
    run->rate = rate;
    run->algorithm = algorithm;
    run->muted = &muted_;
    run->worker = std::thread([raw = run.get()] { raw->produce(); });
    {
        const std::scoped_lock lock(runMutex_);
        // Published before the stream starts, so the first pull finds the run.
        run_ = run;
    }
    stream_->start();
}

void PreviewAudio::stop()
{
    if (!stream_) {
        // The exchange makes a second stop() add nothing to the held seconds.
        if (silentRunning_.exchange(false)) {
            silentHeld_.store(silentHeld_.load() + hostTimeNow() - silentStart_.load());
        }
        return;
    }
    std::shared_ptr<Run> ended;
    {
        const std::scoped_lock lock(runMutex_);
        // Taken out under the lock, but joined outside it, so pull() isn't blocked meanwhile and
        // simply gives silence.
        ended = std::move(run_);
    }
    if (ended) {
        stream_->stop();
        ended->end();
    }
}

void PreviewAudio::setMuted(bool muted)
{
    muted_.store(muted);
}

void PreviewAudio::setVolume(float volume)
{
    volume_.store(volume);
}

double PreviewAudio::heardSeconds() const
{
    if (!stream_) {
        const double held = silentHeld_.load();
        return silentRunning_.load() ? held + hostTimeNow() - silentStart_.load() : held;
    }
    return double(stream_->playedFrames()) / PulsePlaybackStream::kSampleRate;
}

void PreviewAudio::pull(float* interleaved, std::int64_t frameCount, std::int64_t runFrame)
{
    std::shared_ptr<Run> run;
    {
        const std::scoped_lock lock(runMutex_);
        // The copied pointer keeps the run's ring alive through take(), even if stop() lets go of
        // it meanwhile.
        run = run_;
    }
    if (run) {
        run->take(interleaved, frameCount, runFrame);
    } else {
        std::fill(interleaved, interleaved + 2 * frameCount, 0.0f);
    }
    // Scaled as the server takes it, not as the worker mixes ahead, so a change is heard within the server's
    // latency rather than after the ring.
    if (const float volume = volume_.load(); volume != 1.0f) {
        std::transform(interleaved, interleaved + 2 * frameCount, interleaved,
                       [volume](float sample) { return sample * volume; });
    }
}

} // namespace vorlen
