#include "Services/Captions/CaptionService.h"

#include "Services/Captions/SpokenFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <sys/resource.h>
#include <time.h>

namespace vorlen {
namespace {

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// User and system time of the whole process so far, threads that have ended included.
double processSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The system's engines, with the processor time each engine's thread spends loading it and recognising its chunks
// written down: what each worker costs whatever else the machine runs, which wall times on a shared machine hide.
class TimedEngines final : public SpeechEngines {
public:
    QStringList installedLocales() const override { return systemSpeechEngines().installedLocales(); }
    std::int64_t engineMemoryBytes(const QString& locale) const override
    {
        return systemSpeechEngines().engineMemoryBytes(locale);
    }
    Result<std::unique_ptr<SpeechEngine>> create(const QString& locale) const override
    {
        const double start = threadSeconds();
        Result<std::unique_ptr<SpeechEngine>> made = systemSpeechEngines().create(locale);
        if (!made) {
            return made.error();
        }
        const std::scoped_lock hold(lock_);
        workers_.push_back(threadSeconds() - start);
        return std::unique_ptr<SpeechEngine>(
            std::make_unique<Timed>(std::move(made.value()), *this, workers_.size() - 1));
    }

    // Seconds of processor time of each worker: its engine's loading and its chunks.
    std::vector<double> workers() const
    {
        const std::scoped_lock hold(lock_);
        return workers_;
    }

private:
    class Timed final : public SpeechEngine {
    public:
        Timed(std::unique_ptr<SpeechEngine> inner, const TimedEngines& owner, std::size_t index)
            : inner_(std::move(inner)), owner_(owner), index_(index)
        {
        }
        Result<std::vector<RecognizedWord>> recognize(std::span<const std::int16_t> pcm) override
        {
            const double start = threadSeconds();
            Result<std::vector<RecognizedWord>> words = inner_->recognize(pcm);
            const std::scoped_lock hold(owner_.lock_);
            owner_.workers_[index_] += threadSeconds() - start;
            return words;
        }

    private:
        std::unique_ptr<SpeechEngine> inner_;
        const TimedEngines& owner_;
        std::size_t index_;
    };

    mutable std::mutex lock_;
    mutable std::vector<double> workers_;
};

// A WAV file of `seconds` of speech transcribed from disk (decode, resampling, recognition, grouping) on
// `workers` threads (0: one per core). Counters: the real-time factor of wall time, the word error rate, the
// processor seconds of the busiest and the least busy worker (`busiest_cpu_s`, `idlest_cpu_s`; on a quiet machine
// the wall time is about the busiest worker's, and their difference is time the others wait at the end), and the
// process's user and system seconds over the call (`cpu_s`, what BM_TranscribeVerb's engine process reports).
void transcribeFile(benchmark::State& state, double seconds, int workers)
{
    const std::optional<speech_fixtures::LongSpeech> speech = speech_fixtures::longSpeech(seconds);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("speech.wav"));
    if (!speech || !speech_fixtures::writeWav(path, speech->pcm)) {
        state.SkipWithError("flite is not installed");
        return;
    }
    double wer = 0;
    double cpu = 0;
    std::vector<double> busy;
    for (auto _ : state) {
        const TimedEngines engines;
        const double before = processSeconds();
        const auto lines = CaptionService::transcribe(path, QStringLiteral("en-US"), 6, {}, nullptr, engines, workers);
        cpu = processSeconds() - before;
        busy = engines.workers();
        if (!lines) {
            state.SkipWithError(lines.error().message.toUtf8().constData());
            return;
        }
        QStringList heard;
        for (const CaptionSegment& line : lines.value()) {
            for (const CaptionWord& word : line.words) {
                heard << word.text;
            }
        }
        wer = speech_fixtures::wordErrorRate(speech->words, heard);
    }
    state.counters["audio_s"] = double(speech->pcm.size()) / SpeechEngine::kSampleRate;
    state.counters["wer"] = wer;
    state.counters["cpu_s"] = cpu;
    if (!busy.empty()) {
        state.counters["workers"] = double(busy.size());
        state.counters["busiest_cpu_s"] = *std::max_element(busy.begin(), busy.end());
        state.counters["idlest_cpu_s"] = *std::min_element(busy.begin(), busy.end());
    }
}

void BM_TranscribeTenMinutes(benchmark::State& state)
{
    transcribeFile(state, 600, 0);
}
BENCHMARK(BM_TranscribeTenMinutes)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_TranscribeOneMinuteOneCore(benchmark::State& state)
{
    transcribeFile(state, 60, 1);
}
BENCHMARK(BM_TranscribeOneMinuteOneCore)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
} // namespace vorlen
