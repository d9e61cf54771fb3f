/*
 * Finds when test tones become audible in recorded audio and how far that is from their launches.
 * analyzeAudio() reads a file and its format, and leaves the signal work to analyzeAudioSamples(),
 * which reduces the samples to one energy value per window and searches the windows between
 * consecutive launches. Onsets are collected in launch order and turned into delays and drift at
 * the end.
 */
#include "SelfTest/AudioAnalysis.h"

#include "Platform/Media/AudioReader.h"
#include "Platform/Media/MediaProbe.h"

#include <algorithm>
#include <cmath>

namespace vorlen::CaptureSelfTest {

namespace {

constexpr int kAnalysisRate = 48000;
constexpr int kEnergyWindow = 240;
constexpr double kSearchLead = 0.05;
constexpr double kLeastToneEnergy = 0.003;
constexpr double kOnsetShare = 0.1;
constexpr double kOnsetFloor = 0.002;

} // namespace

AudioReport analyzeAudioSamples(const std::vector<float>& samples, double startOffset,
                                const std::vector<double>& toneLaunches)
{
    AudioReport report;
    double sumOfSquares = 0;
    float peak = 0;
    for (const float sample : samples) {
        sumOfSquares += double(sample * sample);
        peak = std::max(peak, std::abs(sample));
    }
    const auto n = std::int64_t(samples.size());
    report.rms = n == 0 ? 0.0 : roundTo(std::sqrt(sumOfSquares / double(n)), 5);
    report.peak = double(std::round(peak * 10000.0f) / 10000.0f);
    report.startOffset = roundTo(startOffset, 3);

    // Integer division leaves out a last partial window; fewer than 240 samples give no windows
    // and so no onsets.
    const std::int64_t windows = n / kEnergyWindow;
    std::vector<double> energy(std::size_t(windows), 0.0);
    for (std::int64_t w = 0; w < windows; ++w) {
        double sum = 0;
        for (std::int64_t i = 0; i < kEnergyWindow; ++i) {
            const float sample = samples[std::size_t(w * kEnergyWindow + i)];
            sum += double(sample * sample);
        }
        energy[std::size_t(w)] = std::sqrt(sum / kEnergyWindow);
    }
    const auto windowIndex = [&](double t) {
        // With startOffset 0, a launch at 1.002 s is searched from 0.952 s, window 190. Rounding
        // down keeps times before the first sample negative, which the test on next relies on;
        // truncation would turn some of them into 0.
        return static_cast<std::int64_t>(std::floor(((t - kSearchLead) - startOffset) * kAnalysisRate / kEnergyWindow));
    };
    std::vector<double> onsets;
    for (std::size_t k = 0; k < toneLaunches.size(); ++k) {
        const std::int64_t start = std::clamp<std::int64_t>(windowIndex(toneLaunches[k]), 0, windows);
        std::int64_t end = windows;
        if (k + 1 < toneLaunches.size()) {
            const std::int64_t next = windowIndex(toneLaunches[k + 1]);
            if (next < 0) {
                continue;
            }
            end = std::min(next, windows);
        }
        // Also true for a launch past the end, whose start is clamped to windows. On an empty
        // range max_element would return an iterator that must not be dereferenced.
        if (start >= end) {
            continue;
        }
        const double loudest = *std::max_element(energy.begin() + start, energy.begin() + end);
        if (loudest <= kLeastToneEnergy) {
            continue;
        }
        for (std::int64_t j = start; j < end; ++j) {
            // The fixed floor decides while the loudest window is below 0.02; above that the tenth
            // does. A loudest window of 0.5 puts the onset at the first window over 0.05.
            if (energy[std::size_t(j)] > kOnsetShare * loudest && energy[std::size_t(j)] > kOnsetFloor) {
                onsets.push_back(startOffset + double(kEnergyWindow * j) / kAnalysisRate);
                break;
            }
        }
    }
    if (!onsets.empty()) {
        report.toneOnset = roundTo(onsets.front(), 3);
    }
    if (!toneLaunches.empty()) {
        report.toneLaunch = roundTo(toneLaunches.front(), 3);
    }
    // Onsets carry no record of their launch, so pairing by index is right only if none was
    // skipped.
    if (onsets.size() == toneLaunches.size() && !onsets.empty()) {
        for (std::size_t k = 0; k < onsets.size(); ++k) {
            report.toneDelaysMs.push_back(std::round((onsets[k] - toneLaunches[k]) * 1000.0));
        }
        report.toneDelayMs = report.toneDelaysMs.front();
        if (report.toneDelaysMs.size() >= 2) {
            report.driftMs = report.toneDelaysMs.back() - report.toneDelaysMs.front();
        }
    }
    return report;
}

std::optional<AudioReport> analyzeAudio(const QString& audioPath, const std::vector<double>& toneLaunches)
{
    Result<MediaInfo> info = probeMedia(audioPath);
    if (!info || info->audioTracks.empty()) {
        return std::nullopt;
    }
    Result<AudioReader> reader = AudioReader::open(audioPath, 1);
    if (!reader) {
        return std::nullopt;
    }
    Result<std::vector<float>> samples = reader->readAll(24 * 3600);
    if (!samples) {
        return std::nullopt;
    }
    // The reader counts from the file's start and puts silence before audio that starts late, so the first sample
    // of what it hands out plays at 0.
    AudioReport report = analyzeAudioSamples(*samples, 0.0, toneLaunches);
    const AudioTrackInfo& track = info->audioTracks.front();
    report.duration = roundTo(info->durationSeconds, 3);
    // Describes the file's own track, not the 48 kHz mono samples analysed; 48000 and 2 are used
    // when the track states no value.
    report.sampleRate = track.sampleRate > 0 ? double(track.sampleRate) : 48000.0;
    report.channels = track.channels > 0 ? track.channels : 2;
    return report;
}

} // namespace vorlen::CaptureSelfTest
