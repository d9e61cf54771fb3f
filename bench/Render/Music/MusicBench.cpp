#include "Render/Music/MusicGenerator.h"
#include "Render/Music/SoundEffect.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

namespace vorlen {
namespace {

// One catalogue track, rendered from scratch (voice cache, effects, fold, normalisation). The counter is the
// real-time multiple: seconds of music per second of rendering.
void renderTrack(benchmark::State& state, MusicGenre genre, std::size_t index)
{
    const MusicTrack track = tracks(genre).at(index);
    for (auto _ : state) {
        Result<MusicGenerator::Mix> mix = MusicGenerator::render(track);
        benchmark::DoNotOptimize(mix);
    }
    state.counters["realtime"] =
        benchmark::Counter(track.duration() * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(renderTrack, lofiLateNightNotes, MusicGenre::lofi, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderTrack, ambientGlassGarden, MusicGenre::ambient, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderTrack, electronicNightDrive, MusicGenre::electronic, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderTrack, pianoLetters, MusicGenre::piano, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderTrack, jazzBlueCorner, MusicGenre::jazz, 0)->Unit(benchmark::kMillisecond);

// A 2.5-minute track of each genre: catalogue track number `track` (its seed and arrangement) lengthened or
// shortened to the fewest whole bars that last at least 150 s at the genre's tempo.
void renderTwoAndAHalfMinutes(benchmark::State& state)
{
    const auto genre = kMusicGenres.at(static_cast<std::size_t>(state.range(0)));
    MusicTrack track = tracks(genre).at(static_cast<std::size_t>(state.range(1)));
    track.bars = static_cast<std::int64_t>(std::ceil(150.0 * bpm(genre) / 240.0));
    for (auto _ : state) {
        Result<MusicGenerator::Mix> mix = MusicGenerator::render(track);
        if (!mix)
            state.SkipWithError("the render failed");
        benchmark::DoNotOptimize(mix);
    }
    const QString label =
        QStringLiteral("%1, %2 bars, %3 s").arg(rawValue(genre)).arg(track.bars).arg(track.duration(), 0, 'f', 1);
    state.SetLabel(label.toStdString());
    state.counters["realtime"] =
        benchmark::Counter(track.duration() * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(renderTwoAndAHalfMinutes)
    ->ArgsProduct({benchmark::CreateDenseRange(0, static_cast<int>(kMusicGenres.size()) - 1, 1), {0, 1, 2}})
    ->ArgNames({"genre", "track"})
    ->Unit(benchmark::kMillisecond);

// Every sound effect once.
void synthesiseEffects(benchmark::State& state)
{
    for (auto _ : state) {
        for (const SoundEffect effect : kSoundEffects) {
            std::vector<float> samples = vorlen::samples(effect);
            benchmark::DoNotOptimize(samples);
        }
    }
}

BENCHMARK(synthesiseEffects)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vorlen
