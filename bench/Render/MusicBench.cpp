#include "Render/Music/MusicGenerator.h"
#include "Render/Music/SoundEffect.h"

#include <benchmark/benchmark.h>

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
