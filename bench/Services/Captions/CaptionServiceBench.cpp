#include "Services/Captions/CaptionService.h"

#include "Services/Captions/SpokenFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <optional>

namespace vorlen {
namespace {

// A WAV file of `seconds` of speech transcribed from disk (decode, resampling, recognition, grouping) on
// `workers` threads (0: one per core). Counters: the real-time factor of wall time and the word error rate.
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
    for (auto _ : state) {
        const auto lines =
            CaptionService::transcribe(path, QStringLiteral("en-US"), 6, {}, nullptr, systemSpeechEngines(), workers);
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
