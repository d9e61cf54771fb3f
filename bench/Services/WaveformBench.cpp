#include "Platform/Media/MovieWriter.h"
#include "Services/PeakEnvelope.h"
#include "Services/Waveform.h"
#include "Services/WaveformCache.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <vector>

namespace vorlen {
namespace {

constexpr int kSampleRate = 48000;
constexpr int kHourSeconds = 3600;

// One second of stereo speech-like noise: bursts of varying loudness, deterministic.
std::vector<float> stereoSecond(std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> samples(2 * kSampleRate);
    for (int frame = 0; frame < kSampleRate; ++frame) {
        const float loudness = 0.4f * (0.5f + 0.5f * std::sin(2.0f * 3.14159265f * 2.2f * frame / kSampleRate));
        samples[2 * frame] = loudness * noise(random);
        samples[2 * frame + 1] = loudness * noise(random);
    }
    return samples;
}

// The envelope arithmetic over an hour of stereo 48 kHz samples, fed a second at a time as decoding would.
void BM_EnvelopeHourStereo(benchmark::State& state)
{
    const std::vector<float> second = stereoSecond(1);
    for (auto _ : state) {
        PeakEnvelopeBuilder builder(kSampleRate / Waveform::rate);
        for (int s = 0; s < kHourSeconds; ++s) {
            builder.append(second.data(), kSampleRate, 2);
        }
        benchmark::DoNotOptimize(builder.values().data());
        if (builder.values().size() != static_cast<size_t>(kHourSeconds * Waveform::rate)) {
            state.SkipWithError("wrong envelope length");
        }
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t{kHourSeconds} * kSampleRate);
}
BENCHMARK(BM_EnvelopeHourStereo)->Unit(benchmark::kMillisecond)->UseRealTime();

// Decoding and measuring a real file: 60 s of mono AAC at 96 kbit/s, as a recording's microphone file is stored.
void BM_MeasureAacMinute(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("mic.m4a"));
    MovieWriterSettings settings;
    settings.container = MovieWriterSettings::Container::m4a;
    settings.videoCodec = MovieWriterSettings::VideoCodec::none;
    settings.audioCodec = MovieWriterSettings::AudioCodec::aac;
    settings.audioChannels = 1;
    settings.audioBitrate = 96000;
    MovieWriter writer;
    if (!writer.open(path, settings)) {
        state.SkipWithError("cannot open the writer");
        return;
    }
    std::vector<float> mono(kSampleRate);
    for (int s = 0; s < 60; ++s) {
        const std::vector<float> second = stereoSecond(static_cast<std::uint32_t>(s));
        for (int frame = 0; frame < kSampleRate; ++frame) {
            mono[frame] = second[2 * frame];
        }
        if (!writer.appendAudio(mono.data(), kSampleRate)) {
            state.SkipWithError("cannot write audio");
            return;
        }
    }
    if (!writer.finish()) {
        state.SkipWithError("cannot finish the file");
        return;
    }
    for (auto _ : state) {
        const std::vector<float> envelope = measurePeakEnvelope(path);
        if (envelope.size() < 5990) {
            state.SkipWithError("short envelope");
        }
        benchmark::DoNotOptimize(envelope.data());
    }
    state.counters["realTime"] =
        benchmark::Counter(60.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MeasureAacMinute)->Unit(benchmark::kMillisecond)->UseRealTime();

WaveformCacheContents hourContents()
{
    const std::vector<float> second = stereoSecond(2);
    PeakEnvelopeBuilder builder(kSampleRate / Waveform::rate);
    for (int s = 0; s < kHourSeconds; ++s) {
        builder.append(second.data(), kSampleRate, 2);
    }
    std::vector<float> envelope = builder.takeValues();
    return WaveformCacheContents{{envelope, AudioFileStamp{QStringLiteral("mic.m4a"), 1, 2, 3}},
                                 {envelope, AudioFileStamp{QStringLiteral("system.m4a"), 4, 5, 6}}};
}

// Opening a project a second time: reading an hour's cache (2 × 360 000 values).
void BM_CacheReadHour(benchmark::State& state)
{
    QTemporaryDir folder;
    if (!writeWaveformCache(folder.path(), hourContents())) {
        state.SkipWithError("cannot write the cache");
        return;
    }
    for (auto _ : state) {
        const std::optional<WaveformCacheContents> contents = readWaveformCache(folder.path());
        if (!contents) {
            state.SkipWithError("cache did not read back");
        }
        benchmark::DoNotOptimize(contents);
    }
}
BENCHMARK(BM_CacheReadHour)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CacheWriteHour(benchmark::State& state)
{
    QTemporaryDir folder;
    const WaveformCacheContents contents = hourContents();
    for (auto _ : state) {
        if (!writeWaveformCache(folder.path(), contents)) {
            state.SkipWithError("cannot write the cache");
        }
    }
}
BENCHMARK(BM_CacheWriteHour)->Unit(benchmark::kMillisecond)->UseRealTime();

// The editor's and the composition builder's questions of an hour-long waveform.
void BM_SilenceAndSpeechHour(benchmark::State& state)
{
    WaveformCacheContents contents = hourContents();
    const Waveform waveform(std::move(contents.mic.envelope), std::move(contents.system.envelope));
    for (auto _ : state) {
        benchmark::DoNotOptimize(waveform.silentRanges(1.2));
        benchmark::DoNotOptimize(waveform.speechRanges());
    }
}
BENCHMARK(BM_SilenceAndSpeechHour)->Unit(benchmark::kMillisecond)->UseRealTime();

// A file of `seconds` of speech-like noise as a recording stores it: AAC at 48 kHz, mono at 96 kbit/s for the
// microphone, stereo at 256 kbit/s for system audio. Empty on failure.
QString writeRecordingAudio(const QString& path, int channelCount, int seconds)
{
    MovieWriterSettings settings;
    settings.container = MovieWriterSettings::Container::m4a;
    settings.videoCodec = MovieWriterSettings::VideoCodec::none;
    settings.audioCodec = MovieWriterSettings::AudioCodec::aac;
    settings.audioChannels = channelCount;
    settings.audioBitrate = channelCount == 1 ? 96000 : 256000;
    MovieWriter writer;
    if (!writer.open(path, settings))
        return {};
    std::vector<float> mono(kSampleRate);
    for (int s = 0; s < seconds; ++s) {
        std::vector<float> second = stereoSecond(static_cast<std::uint32_t>(s));
        // Every fifth second is near silence, so the silence and speech scans find ranges to report.
        if (s % 5 == 4) {
            for (float& sample : second)
                sample *= 0.005f;
        }
        const float* samples = second.data();
        if (channelCount == 1) {
            for (int frame = 0; frame < kSampleRate; ++frame)
                mono[frame] = second[2 * frame];
            samples = mono.data();
        }
        if (!writer.appendAudio(samples, kSampleRate))
            return {};
    }
    if (!writer.finish())
        return {};
    return path;
}

// Opening a ten-minute recording for the first time, end to end: Waveform::load measures the files (no cache yet)
// and writes the cache, then the editor's silence and speech questions. Argument: 0 microphone only, 1 microphone
// and system audio.
void BM_RecordingTenMinutes(benchmark::State& state)
{
    constexpr int kSeconds = 600;
    // Made once for every run of this benchmark.
    static QTemporaryDir folder;
    static const QString mic = writeRecordingAudio(folder.filePath(QStringLiteral("mic.m4a")), 1, kSeconds);
    static const QString system = writeRecordingAudio(folder.filePath(QStringLiteral("system.m4a")), 2, kSeconds);
    if (mic.isEmpty() || system.isEmpty()) {
        state.SkipWithError("cannot write the recording's audio");
        return;
    }
    const std::optional<QString> systemPath =
        state.range(0) == 1 ? std::optional<QString>(system) : std::optional<QString>();
    static int run = 0;
    for (auto _ : state) {
        // A new cache folder each time, so every run measures.
        const QString cacheDir = folder.filePath(QStringLiteral("cache-%1").arg(++run));
        const std::optional<Waveform> waveform = Waveform::load(mic, systemPath, cacheDir);
        if (!waveform || waveform->mic.size() < static_cast<size_t>(kSeconds * Waveform::rate - 10)) {
            state.SkipWithError("short waveform");
            break;
        }
        const std::vector<TimeRange> silent = waveform->silentRanges(1.2);
        const std::vector<TimeRange> speech = waveform->speechRanges();
        if (speech.empty()) {
            state.SkipWithError("no speech found");
        }
        benchmark::DoNotOptimize(silent.data());
        benchmark::DoNotOptimize(speech.data());
    }
    state.counters["realTime"] =
        benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RecordingTenMinutes)->ArgName("system")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace vorlen
