#pragma once

// Small movies and sound files made on the spot for the self-test analyses.

#include "Platform/Media/MovieWriter.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <functional>
#include <set>
#include <vector>

namespace vorlen::test {

// A 160 x 120 H.264 movie of `frameCount` frames at `fps`, black but for the frames in `brightFrames` (white).
inline bool writeFlashMovie(const QString& path, double fps, int frameCount, const std::set<int>& brightFrames)
{
    MovieWriterSettings settings;
    settings.container = MovieWriterSettings::Container::mp4;
    settings.videoCodec = MovieWriterSettings::VideoCodec::h264;
    settings.width = 160;
    settings.height = 120;
    settings.frameRate = fps;
    settings.allowsHardwareEncoder = false;
    settings.preset = MovieWriterSettings::Preset::ultrafast;
    MovieWriter writer;
    if (!writer.open(path, settings)) {
        return false;
    }
    QImage black(160, 120, QImage::Format_ARGB32_Premultiplied);
    black.fill(Qt::black);
    QImage white(160, 120, QImage::Format_ARGB32_Premultiplied);
    white.fill(Qt::white);
    for (int i = 0; i < frameCount; ++i) {
        if (!writer.appendVideo(brightFrames.count(i) != 0 ? white : black)) {
            return false;
        }
    }
    return bool(writer.finish());
}

// A 48 kHz mono 16-bit WAV file of `samples`.
inline bool writeMonoWav(const QString& path, const std::vector<float>& samples)
{
    MovieWriterSettings settings;
    settings.container = MovieWriterSettings::Container::wav;
    settings.videoCodec = MovieWriterSettings::VideoCodec::none;
    settings.audioCodec = MovieWriterSettings::AudioCodec::pcm16;
    settings.audioChannels = 1;
    MovieWriter writer;
    if (!writer.open(path, settings) || !writer.appendAudio(samples.data(), std::int64_t(samples.size()))) {
        return false;
    }
    return bool(writer.finish());
}

// The sync probe's click: 192 samples (4 ms at 48 kHz) of a 1,500 Hz square wave of ±amplitude.
inline void addClick(std::vector<float>& samples, std::size_t at, float amplitude = 0.6f)
{
    for (std::size_t i = 0; i < 192 && at + i < samples.size(); ++i) {
        samples[at + i] += (i % 32) < 16 ? amplitude : -amplitude;
    }
}

} // namespace vorlen::test
