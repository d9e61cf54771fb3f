#pragma once

#include "Platform/Speech/SpeechEngine.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vorlen::speech_fixtures {

// A recogniser that hears tone bursts: every run of 10 ms frames louder than 1/100 of full scale is one word,
// named "w<peak ÷ 1000>" (a burst at 0.3 of full scale is "w9"). A burst peaking at exactly `failingPeak` makes
// the chunk fail. Counts the chunks it was given, their lengths and the most engines alive at once; each chunk
// takes at least `chunkDelay`, so that workers overlap.
class ScriptedSpeechEngines final : public SpeechEngines {
public:
    QStringList installedLocales() const override { return {QStringLiteral("en-US")}; }
    std::int64_t engineMemoryBytes(const QString&) const override { return engineBytes; }

    Result<std::unique_ptr<SpeechEngine>> create(const QString& locale) const override
    {
        if (locale != QStringLiteral("en-US")) {
            return Error::make(Error::Code::notFound, QStringLiteral("no model"));
        }
        return std::unique_ptr<SpeechEngine>(std::make_unique<Engine>(*this));
    }

    std::int16_t failingPeak = -1;
    std::int64_t engineBytes = 0;
    std::chrono::milliseconds chunkDelay{0};
    mutable std::atomic<int> chunks{0};
    // The length in samples of every chunk heard, in the order the engines took them.
    mutable std::mutex lengthsLock;
    mutable std::vector<std::size_t> lengths;
    mutable std::atomic<int> alive{0};
    mutable std::atomic<int> mostAlive{0};

private:
    class Engine final : public SpeechEngine {
    public:
        explicit Engine(const ScriptedSpeechEngines& owner) : owner_(owner)
        {
            const int now = ++owner_.alive;
            int most = owner_.mostAlive.load();
            while (now > most && !owner_.mostAlive.compare_exchange_weak(most, now)) {
            }
        }
        Engine(const Engine&) = delete;
        Engine& operator=(const Engine&) = delete;
        ~Engine() override { --owner_.alive; }

        Result<std::vector<RecognizedWord>> recognize(std::span<const std::int16_t> pcm) override
        {
            ++owner_.chunks;
            {
                const std::scoped_lock hold(owner_.lengthsLock);
                owner_.lengths.push_back(pcm.size());
            }
            std::this_thread::sleep_for(owner_.chunkDelay);
            constexpr std::size_t frame = kSampleRate / 100;
            std::vector<RecognizedWord> words;
            std::optional<std::size_t> begin;
            int peak = 0;
            const auto close = [&](std::size_t end) {
                words.push_back({double(*begin) / kSampleRate, double(end - *begin) / kSampleRate,
                                 QStringLiteral("w%1").arg(peak / 1000)});
                begin.reset();
            };
            for (std::size_t at = 0; at < pcm.size(); at += frame) {
                int loudest = 0;
                for (std::size_t i = at; i < std::min(pcm.size(), at + frame); ++i) {
                    loudest = std::max(loudest, std::abs(int(pcm[i])));
                }
                if (loudest > 327) {
                    if (!begin) {
                        begin = at;
                        peak = 0;
                    }
                    peak = std::max(peak, loudest);
                    if (peak == owner_.failingPeak) {
                        return Error::make(Error::Code::generic, QStringLiteral("The recogniser broke down."));
                    }
                } else if (begin) {
                    close(at);
                }
            }
            if (begin) {
                close(pcm.size());
            }
            return words;
        }

    private:
        const ScriptedSpeechEngines& owner_;
    };
};

// Writes a burst of a 300 Hz tone peaking at `peak` over [start, end) seconds of 16 kHz samples.
inline void addBurst(std::vector<std::int16_t>& pcm, double start, double end, std::int16_t peak)
{
    const auto first = static_cast<std::size_t>(start * SpeechEngine::kSampleRate);
    const auto last = std::min(pcm.size(), static_cast<std::size_t>(end * SpeechEngine::kSampleRate));
    for (std::size_t i = first; i < last; ++i) {
        // A square-ish wave so every 10 ms frame reaches the peak exactly.
        pcm[i] = (i / 26) % 2 == 0 ? peak : static_cast<std::int16_t>(-peak);
    }
}

} // namespace vorlen::speech_fixtures
