#pragma once

#include "Platform/Media/MovieWriter.h"

#include <QString>

#include <cstdint>

namespace vorlen {

// The file choices of the audio-only export (AudioSink), which writes the finished mix of a project:
// every audio track through its gain, ducking and voice-enhancement stages, summed, 48 kHz stereo.
// Stateless and pure; any thread.
class AudioExport {
public:
    AudioExport() = delete;

    // The audio-only export builds its composition at this size and rate; no frame is ever drawn.
    static constexpr double kCompositionSide = 16;
    static constexpr double kCompositionFrameRate = 30;

    // A WAV file of 16-bit PCM when the destination's extension is "wav" in any letter case; an M4A file of AAC at
    // `audioBitrate` bits per second for any other extension or none. 48 kHz stereo either way.
    static MovieWriterSettings writerSettings(const QString& destination, std::int64_t audioBitrate);

    // The progress of an export that has written up to `writtenSeconds` of a range `rangeSeconds` long: their
    // ratio, a range of 0.01 s or less counting as 0.01 s, never below 0 nor above `cap`.
    static double progressFraction(double writtenSeconds, double rangeSeconds, double cap);
};

} // namespace vorlen
