#include "Core/Document/Project.h"
#include "Render/Audio/AudioEnhancer.h"
#include "Render/Audio/AudioTrackTap.h"
#include "Render/Audio/ClipTrackEnvelope.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace vorlen {
namespace {

constexpr double kEnhancerRate = 48000;
constexpr std::size_t kBlock = 1024; // frames per process() call, a typical mixer buffer

// Ten seconds of speech-like mono input: a buzz gated on and off, with quiet noise between the bursts.
std::vector<float> voiceLikeInput()
{
    std::vector<float> samples(static_cast<std::size_t>(10 * kEnhancerRate));
    std::uint32_t state = 1;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(i) / kEnhancerRate;
        state = state * 1664525u + 1013904223u;
        const float hiss = 0.002f * (static_cast<float>(state >> 8) / 8388608.0f - 1.0f);
        const bool speaking = std::fmod(t, 0.45) < 0.3;
        samples[i] = hiss + (speaking ? 0.2f * static_cast<float>(std::sin(2 * std::numbers::pi * 180 * t)) : 0.0f);
    }
    return samples;
}

// Pushes `input` through `stage` in blocks; the counter is the real-time multiple (seconds of audio per second).
template <class Process>
void runBlocks(benchmark::State& state, const std::vector<float>& input, int channels, Process process)
{
    std::vector<float> buffer(input.size());
    for (auto _ : state) {
        state.PauseTiming();
        buffer = input;
        state.ResumeTiming();
        const std::size_t frames = buffer.size() / static_cast<std::size_t>(channels);
        for (std::size_t first = 0; first < frames; first += kBlock) {
            const std::size_t count = std::min(kBlock, frames - first);
            const AudioBufferView view{buffer.data() + first * static_cast<std::size_t>(channels), channels,
                                       count * static_cast<std::size_t>(channels)};
            process(view, count, static_cast<double>(first) / kEnhancerRate);
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    const double seconds = static_cast<double>(input.size()) / channels / kEnhancerRate;
    state.counters["realtime"] =
        benchmark::Counter(seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void enhanceVoice(benchmark::State& state, AudioEnhancement mode)
{
    AudioEnhancer enhancer(mode);
    runBlocks(state, voiceLikeInput(), 1, [&](const AudioBufferView& view, std::size_t frames, double) {
        enhancer.process({&view, 1}, frames);
    });
}

BENCHMARK_CAPTURE(enhanceVoice, noiseReduction, AudioEnhancement::noiseReduction)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(enhanceVoice, studio, AudioEnhancement::studio)->Unit(benchmark::kMillisecond);

// A minute of digital silence after speech: the filter states and levels decay towards the subnormal range.
void enhanceLongSilence(benchmark::State& state)
{
    AudioEnhancer enhancer(AudioEnhancement::studio);
    std::vector<float> warmUp = voiceLikeInput();
    const AudioBufferView warmView{warmUp.data(), 1, warmUp.size()};
    enhancer.process({&warmView, 1}, warmUp.size());
    std::vector<float> silence(static_cast<std::size_t>(60 * kEnhancerRate), 0.0f);
    const AudioBufferView silentView{silence.data(), 1, silence.size()};
    enhancer.process({&silentView, 1}, silence.size());
    runBlocks(state, std::vector<float>(static_cast<std::size_t>(10 * kEnhancerRate), 0.0f), 1,
              [&](const AudioBufferView& view, std::size_t frames, double) {
                  enhancer.process({&view, 1}, frames);
              });
}

BENCHMARK(enhanceLongSilence)->Unit(benchmark::kMillisecond);

// The microphone track's whole stage on interleaved stereo: studio enhancer, then a clip envelope of 200 clips
// with fades and cuts.
void tapMicrophoneTrack(benchmark::State& state)
{
    Project project(QStringLiteral("Bench"));
    for (int i = 0; i < 200; ++i) {
        Clip clip(i * 3.0, i * 3.0 + 0.05 + (i % 2) * 0.02, RecordingSource{});
        clip.fadeIn = i % 3 == 0 ? 0.01 : 0;
        project.clips.push_back(clip);
    }
    AudioTrackTap tap(clipTrackEnvelope(project, 0.8, std::nullopt, [](const Clip&) { return true; }),
                      AudioEnhancement::studio);
    tap.prepare(kEnhancerRate, 2, kBlock);
    const std::vector<float> mono = voiceLikeInput();
    std::vector<float> stereo(mono.size() * 2);
    for (std::size_t i = 0; i < mono.size(); ++i) {
        stereo[2 * i] = mono[i];
        stereo[2 * i + 1] = mono[i];
    }
    runBlocks(state, stereo, 2, [&](const AudioBufferView& view, std::size_t frames, double t0) {
        tap.process({&view, 1}, frames, t0);
    });
}

BENCHMARK(tapMicrophoneTrack)->Unit(benchmark::kMillisecond);

// A track at unity gain throughout: the gain pass only checks and leaves the audio alone.
void tapUnityTrack(benchmark::State& state)
{
    GainEnvelope envelope;
    envelope.points = {{0, 1}, {3600, 1}};
    AudioTrackTap tap(envelope, std::nullopt);
    tap.prepare(kEnhancerRate, 2, kBlock);
    runBlocks(state, std::vector<float>(static_cast<std::size_t>(20 * kEnhancerRate), 0.25f), 2,
              [&](const AudioBufferView& view, std::size_t frames, double t0) {
                  tap.process({&view, 1}, frames, t0);
              });
}

BENCHMARK(tapUnityTrack)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vorlen
