#pragma once

// Tiny 48 kHz 16-bit WAV files for the composition audio tests. The 16-bit coding moves values by up to one step,
// so exact comparisons hold mixed samples to the file as the reader returns it.

#include "Platform/Media/MovieWriter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace vorlen::audiofixtures {

// Writes `frames` frames of `channels` channels, sample(frame, channel) each, to `folder`/`name` and returns the
// path.
inline QString writeWav(const QString& folder, const QString& name, std::int64_t frames, int channels,
                        const std::function<float(std::int64_t frame, int channel)>& sample)
{
    const QString path = QDir(folder).filePath(name);
    MovieWriterSettings settings;
    settings.container = MovieWriterSettings::Container::wav;
    settings.videoCodec = MovieWriterSettings::VideoCodec::none;
    settings.audioCodec = MovieWriterSettings::AudioCodec::pcm16;
    settings.audioChannels = channels;
    std::vector<float> samples(static_cast<std::size_t>(frames * channels));
    for (std::int64_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            samples[static_cast<std::size_t>(i * channels + c)] = sample(i, c);
        }
    }
    MovieWriter writer;
    EXPECT_TRUE(writer.open(path, settings));
    EXPECT_TRUE(writer.appendAudio(samples.data(), frames));
    EXPECT_TRUE(writer.finish());
    return path;
}

// Stereo, every sample `value`.
inline QString writeConstantWav(const QString& folder, const QString& name, double seconds, float value)
{
    const auto frames = static_cast<std::int64_t>(seconds * 48000 + 0.5);
    return writeWav(folder, name, frames, 2, [value](std::int64_t, int) { return value; });
}

// Mono; sample n is numberedSample(n), a value no other position within 32768 samples has.
inline float numberedSample(std::int64_t n)
{
    return static_cast<float>((n % 32768) - 16384) / 32768.0f;
}

inline QString writeNumberedWav(const QString& folder, const QString& name, std::int64_t frames)
{
    return writeWav(folder, name, frames, 1, [](std::int64_t n, int) { return numberedSample(n); });
}

} // namespace vorlen::audiofixtures
