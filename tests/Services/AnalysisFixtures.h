#pragma once

// Small inputs for the analysis tests: WAV files of given samples, tiny movies whose frames are flat greys, and
// envelopes pieced together from runs of one value.

#include "Platform/Media/MovieWriter.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace vorlen::testing_support {

// 16-bit WAV at 48 kHz of interleaved samples (values that are multiples of 1/32768 survive exactly).
inline void writeWav(const QString& path, const std::vector<float>& interleaved, int channels = 1)
{
    MovieWriterSettings settings;
    settings.container = MovieWriterSettings::Container::wav;
    settings.videoCodec = MovieWriterSettings::VideoCodec::none;
    settings.audioCodec = MovieWriterSettings::AudioCodec::pcm16;
    settings.audioChannels = channels;
    MovieWriter writer;
    ASSERT_TRUE(writer.open(path, settings).has_value());
    ASSERT_TRUE(
        writer.appendAudio(interleaved.data(), static_cast<std::int64_t>(interleaved.size()) / channels).has_value());
    const Result<void> finished = writer.finish();
    ASSERT_TRUE(finished.has_value()) << finished.error().message.toStdString();
}

// Mono samples of `seconds` at 48 kHz, silent but for the given (sample index, value) pulses.
inline std::vector<float> pulses(double seconds, const std::vector<std::pair<std::int64_t, float>>& at)
{
    std::vector<float> samples(static_cast<size_t>(seconds * 48000), 0.0f);
    for (const auto& [index, value] : at) {
        samples[static_cast<size_t>(index)] = value;
    }
    return samples;
}

// An H.264 movie of `frameCount` frames at `frameRate` whose frame i is the flat grey greyLevel(i).
inline int greyLevel(int frameIndex)
{
    return 20 + 10 * frameIndex;
}

inline void writeGreyMovie(const QString& path, int width, int height, int frameCount, double frameRate)
{
    MovieWriterSettings settings;
    settings.container = MovieWriterSettings::Container::mp4;
    settings.width = width;
    settings.height = height;
    settings.frameRate = frameRate;
    settings.preset = MovieWriterSettings::Preset::ultrafast;
    settings.crf = 10;
    MovieWriter writer;
    ASSERT_TRUE(writer.open(path, settings).has_value());
    for (int i = 0; i < frameCount; ++i) {
        QImage frame(width, height, QImage::Format_ARGB32_Premultiplied);
        frame.fill(QColor(greyLevel(i), greyLevel(i), greyLevel(i)));
        ASSERT_TRUE(writer.appendVideo(frame).has_value());
    }
    const Result<void> finished = writer.finish();
    ASSERT_TRUE(finished.has_value()) << finished.error().message.toStdString();
}

// A run of `count` envelope values equal to `value`.
struct Run {
    int count = 0;
    float value = 0;
};

inline std::vector<float> envelope(const std::vector<Run>& runs)
{
    std::vector<float> values;
    for (const Run& run : runs) {
        values.insert(values.end(), static_cast<size_t>(run.count), run.value);
    }
    return values;
}

} // namespace vorlen::testing_support
