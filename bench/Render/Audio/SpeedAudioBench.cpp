#include "Platform/Media/AudioReader.h"
#include "Platform/Media/MovieWriter.h"
#include "Render/Audio/SpeedAudio.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace vorlen {
namespace {

constexpr int kSampleRate = 48000;
constexpr int kSourceSeconds = 600;
constexpr double kSpeed = 1.5;

// One second of a voice-like signal: a gliding fundamental with falling harmonics, syllable-rate loudness and a
// little breath noise, so the stretcher sees pitched stretches, onsets and pauses as in a recording.
std::vector<float> voiceSecond(int second, int channelCount, std::mt19937& random)
{
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> samples(static_cast<size_t>(kSampleRate * channelCount));
    double phase = 0;
    for (int frame = 0; frame < kSampleRate; ++frame) {
        const double t = second + frame / static_cast<double>(kSampleRate);
        const double pitch = 140 + 40 * std::sin(2 * std::numbers::pi * 0.7 * t);
        phase += 2 * std::numbers::pi * pitch / kSampleRate;
        double voice = 0;
        for (int harmonic = 1; harmonic <= 8; ++harmonic)
            voice += std::sin(harmonic * phase) / harmonic;
        const double syllable = std::max(0.0, std::sin(2 * std::numbers::pi * 3.1 * t));
        const double pause = (second % 7 == 6) ? 0.02 : 1.0;
        const auto value = static_cast<float>(pause * (0.25 * syllable * voice + 0.01 * noise(random)));
        for (int channel = 0; channel < channelCount; ++channel)
            samples[static_cast<size_t>(frame * channelCount + channel)] = channel == 0 ? value : 0.8f * value;
    }
    return samples;
}

// The ten-minute sources, made once per run: mono AAC at 96 kbit/s as a microphone file is stored, and stereo AAC
// at 256 kbit/s as system audio is.
struct Sources {
    QTemporaryDir folder;
    QString mono;
    QString stereo;
    bool ok = false;
};

QString writeSource(const QString& path, int channelCount, std::int64_t bitrate)
{
    MovieWriterSettings settings;
    settings.container = MovieWriterSettings::Container::m4a;
    settings.videoCodec = MovieWriterSettings::VideoCodec::none;
    settings.audioCodec = MovieWriterSettings::AudioCodec::aac;
    settings.audioChannels = channelCount;
    settings.audioBitrate = bitrate;
    MovieWriter writer;
    if (!writer.open(path, settings))
        return {};
    std::mt19937 random(7);
    for (int s = 0; s < kSourceSeconds; ++s) {
        const std::vector<float> second = voiceSecond(s, channelCount, random);
        if (!writer.appendAudio(second.data(), kSampleRate))
            return {};
    }
    if (!writer.finish())
        return {};
    return path;
}

const Sources& sources()
{
    static const std::unique_ptr<Sources> made = [] {
        auto made = std::make_unique<Sources>();
        made->mono = writeSource(made->folder.filePath(QStringLiteral("mic.m4a")), 1, 96000);
        made->stereo = writeSource(made->folder.filePath(QStringLiteral("system.m4a")), 2, 256000);
        made->ok = made->folder.isValid() && !made->mono.isEmpty() && !made->stereo.isEmpty();
        return made;
    }();
    return *made;
}

const QString& source(int channelCount)
{
    return channelCount == 1 ? sources().mono : sources().stereo;
}

// The whole render of ten minutes at speed 1.5 into a new WAV file: decoding, the stretcher, the float file.
// Argument 0: the engine (0 the default, faster one; 1 the finer one, PitchAlgorithm::spectral); argument 1:
// channels.
void BM_SpeedTenMinutes(benchmark::State& state)
{
    if (!sources().ok) {
        state.SkipWithError("cannot make the source files");
        return;
    }
    const bool spectral = state.range(0) == 1;
    const int channelCount = static_cast<int>(state.range(1));
    const PitchAlgorithm algorithm = spectral ? PitchAlgorithm::spectral : PitchAlgorithm::varispeed;
    const QString output = sources().folder.filePath(QStringLiteral("out.wav"));
    for (auto _ : state) {
        const Result<void> rendered =
            SpeedAudio::renderSync(source(channelCount), 0, kSourceSeconds, kSpeed, output, algorithm);
        if (!rendered)
            state.SkipWithError(rendered.error().message.toStdString().c_str());
    }
    QDir().remove(output);
    state.SetLabel(spectral ? "spectral" : "default");
    state.counters["realtime"] =
        benchmark::Counter(kSourceSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SpeedTenMinutes)
    ->ArgsProduct({{0, 1}, {1, 2}})
    ->ArgNames({"spectral", "channels"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// Decoding alone, in the render's chunk size: the part of the figure above that is not the stretcher's.
void BM_DecodeTenMinutes(benchmark::State& state)
{
    if (!sources().ok) {
        state.SkipWithError("cannot make the source files");
        return;
    }
    const int channelCount = static_cast<int>(state.range(0));
    std::vector<float> chunk(static_cast<size_t>(4096 * channelCount));
    for (auto _ : state) {
        auto reader = AudioReader::open(source(channelCount), channelCount);
        if (!reader) {
            state.SkipWithError("cannot open the source");
            break;
        }
        std::int64_t frames = 0;
        while (true) {
            const Result<std::int64_t> got = reader->read(chunk.data(), 4096);
            if (!got || *got == 0)
                break;
            frames += *got;
        }
        if (frames < std::int64_t{kSourceSeconds} * kSampleRate)
            state.SkipWithError("short source");
    }
    state.counters["realtime"] =
        benchmark::Counter(kSourceSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeTenMinutes)->ArgName("channels")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace vorlen
