#include "Services/Captions/CaptionService.h"

#include "Services/Captions/SpokenFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <optional>

namespace vorlen {
namespace {

const QStringList& narration()
{
    static const QStringList sentences{
        QStringLiteral("Open the settings and choose a new color for the background."),
        QStringLiteral("Click the record button to start a new screen recording."),
        QStringLiteral("The export takes a few minutes for a long video."),
        QStringLiteral("Drag the edge of the clip to trim the start of the recording."),
        QStringLiteral("You can add a zoom to show the details of the menu."),
        QStringLiteral("When you are done, save the project and share the link with your team."),
    };
    return sentences;
}

// The narration spoken once (with short pauses), then repeated up to `seconds`.
struct LongSpeech {
    std::vector<std::int16_t> pcm;
    QStringList words;
};

std::optional<LongSpeech> longSpeech(double seconds)
{
    LongSpeech once;
    for (const QString& sentence : narration()) {
        const std::optional<speech_fixtures::Spoken> spoken = speech_fixtures::speak(sentence);
        if (!spoken) {
            return std::nullopt;
        }
        once.pcm.insert(once.pcm.end(), spoken->pcm.begin(), spoken->pcm.end());
        once.pcm.insert(once.pcm.end(), SpeechEngine::kSampleRate * 3 / 10, 0);
        once.words << speech_fixtures::plainWords(sentence);
    }
    LongSpeech all;
    while (double(all.pcm.size()) < seconds * SpeechEngine::kSampleRate) {
        all.pcm.insert(all.pcm.end(), once.pcm.begin(), once.pcm.end());
        all.words << once.words;
    }
    return all;
}

// A WAV file of `seconds` of speech transcribed from disk (decode, resampling, recognition, grouping) on
// `workers` threads (0: one per core). Counters: the real-time factor of wall time and the word error rate.
void transcribeFile(benchmark::State& state, double seconds, int workers)
{
    const std::optional<LongSpeech> speech = longSpeech(seconds);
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
