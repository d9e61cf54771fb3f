#include "Platform/Media/MovieWriter.h"
#include "Render/Composition/AudioMixer.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace vorlen {
namespace {

constexpr std::int64_t kRate = 48000;
constexpr std::int64_t kPull = 1024; // frames per pull, a typical device buffer

// Ten seconds of a stereo tone at `frequency`, 16-bit WAV.
QString writeTone(const QString& folder, const QString& name, double frequency, double seconds)
{
    const QString path = QDir(folder).filePath(name);
    MovieWriterSettings settings;
    settings.container = MovieWriterSettings::Container::wav;
    settings.videoCodec = MovieWriterSettings::VideoCodec::none;
    settings.audioCodec = MovieWriterSettings::AudioCodec::pcm16;
    const auto frames = static_cast<std::int64_t>(seconds * kRate);
    std::vector<float> samples(static_cast<std::size_t>(frames * 2));
    for (std::int64_t i = 0; i < frames; ++i) {
        const auto value = static_cast<float>(0.2 * std::sin(2 * std::numbers::pi * frequency * i / kRate));
        samples[static_cast<std::size_t>(2 * i)] = value;
        samples[static_cast<std::size_t>(2 * i + 1)] = value;
    }
    MovieWriter writer;
    if (!writer.open(path, settings) || !writer.appendAudio(samples.data(), frames) || !writer.finish()) {
        return {};
    }
    return path;
}

// A ramp of `points` steps over [0, seconds], as a many-clip track envelope would have.
GainEnvelope steppedEnvelope(double seconds, int points)
{
    GainEnvelope envelope;
    for (int i = 0; i <= points; ++i) {
        envelope.points.push_back({seconds * i / points, i % 2 == 0 ? 1.0f : 0.5f});
    }
    return envelope;
}

// Ten seconds of a recording-like mix pulled in device-sized pieces: system audio and microphone cut into 50
// clips each (a seek at every cut), the microphone through the studio enhancer, and a 2 s music bed looped under
// it. The counter is the real-time multiple.
void mixRecording(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString system = writeTone(folder.path(), QStringLiteral("system.wav"), 330, 20);
    const QString microphone = writeTone(folder.path(), QStringLiteral("mic.wav"), 180, 20);
    const QString music = writeTone(folder.path(), QStringLiteral("music.wav"), 440, 2);
    if (system.isEmpty() || microphone.isEmpty() || music.isEmpty()) {
        state.SkipWithError("could not write the input files");
        return;
    }
    const std::int64_t length = 10 * kRate;
    Composition composition;
    composition.duration = length;
    AudioTrack systemTrack{kSystemTrackID, {}, AudioMixInput{steppedEnvelope(10, 200), std::nullopt}};
    AudioTrack microphoneTrack{
        kMicrophoneTrackID, {}, AudioMixInput{steppedEnvelope(10, 200), AudioEnhancement::studio}};
    AudioTrack musicTrack{kExtraTrackBaseID, {}, AudioMixInput{steppedEnvelope(10, 20), std::nullopt}};
    const std::int64_t clip = length / 50;
    for (std::int64_t i = 0; i < 50; ++i) {
        // Every clip skips 0.1 s of source, so each cut is a jump.
        const std::int64_t source = i * (clip + kRate / 10);
        systemTrack.segments.push_back({system, source, clip, i * clip, 1});
        microphoneTrack.segments.push_back({microphone, source, clip, i * clip, 1});
    }
    for (std::int64_t at = 0; at < length; at += 2 * kRate) {
        musicTrack.segments.push_back({music, 0, 2 * kRate, at, 1});
    }
    composition.audioTracks = {systemTrack, microphoneTrack, musicTrack};
    std::vector<float> out(static_cast<std::size_t>(kPull * 2));
    for (auto _ : state) {
        AudioMixer mixer(composition);
        for (std::int64_t at = 0; at < length; at += kPull) {
            mixer.mix(at, std::min(kPull, length - at), out.data());
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.counters["realtime"] =
        benchmark::Counter(10.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(mixRecording)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vorlen
