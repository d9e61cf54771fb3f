#pragma once

#include "Export/ExportOptions.h"
#include "Platform/Media/MovieWriter.h"
#include "Render/Composition/Composition.h"

#include <QSize>

#include <cstdint>

namespace vorlen {

// The encoder settings of the movie export (MovieSink) and the frame grid it reads.
// Stateless and pure; any thread.
class VideoExport {
public:
    VideoExport() = delete;

    // MP4 for H.264 and HEVC without movContainer, QuickTime otherwise.
    static MovieWriterSettings::Container container(const ExportOptions& options);

    // The writer settings for a movie of `size` pixels (whole and even) at `frameRate` whole frames per second,
    // with an audio track when `hasAudio`:
    //   - video codec by format; transfer function by colour (primaries and matrix always BT.709);
    //   - H.264 and HEVC: options.constantQuality when set, else the tier's constant quality, else (draft) an
    //     average bit rate of whole part of bpp × options.frameRate × width × height (bpp × 0.8 for HEVC); a set
    //     videoBitrate replaces either; a key frame at least every whole part of 2 × options.frameRate frames
    //     (at least 1); frame reordering except for draft; encoder preset slow for studio, veryfast for draft,
    //     fast otherwise;
    //   - audio: 16-bit PCM beside ProRes, otherwise AAC at options.audioBitrate; 48 kHz stereo.
    static MovieWriterSettings writerSettings(const ExportOptions& options, QSize size, int frameRate, bool hasAudio);

    // Whether any audio track of `composition` has a segment; without one the movie gets no audio track.
    static bool hasAudio(const Composition& composition);

    // Frames covering `durationTicks` at `frameRate`: ceil(duration × rate ÷ 48000), 0 for no duration. Frame k
    // of an export shows the range's start plus Composition::frameTime(k).
    static std::int64_t frameCount(MediaTicks durationTicks, int frameRate);
};

} // namespace vorlen
