#pragma once

#include "Export/ExportOptions.h"
#include "Platform/Media/MovieWriter.h"
#include "Render/Composition/Composition.h"

#include <QSize>

#include <cstdint>
#include <optional>

namespace vorlen {

// The encoder settings of the movie export (Exporter::exportVideo) and the frame grid it reads.
// Stateless and pure; any thread.
class VideoExport {
public:
    VideoExport() = delete;

    // Finished frames waiting between the renderer and the encoder's feed. Together with the writer's own queue
    // this bounds the frames in memory, whatever the length of the export.
    static constexpr int kFramesInFlight = 2;
    // Frames are drawn on this many threads at most, beside the thread that fetches their source pictures in
    // order, the encoder's feed and the encoder itself.
    static constexpr int kMaxDrawingThreads = 3;
    // The audio stream is mixed at most this far ahead of the video frames fed so far, so the two stay
    // interleaved in the file.
    static constexpr MediaTicks kAudioLead = kCompositionTimescale / 2;

    // The drawing threads of an export: a third of the cores, at least 1, at most kMaxDrawingThreads.
    static int drawingThreadCount();

    // MP4 for H.264 and HEVC without movContainer, QuickTime otherwise.
    static MovieWriterSettings::Container container(const ExportOptions& options);

    // The writer settings for a movie of `size` pixels (whole and even) at `frameRate` whole frames per second,
    // with an audio track when `hasAudio`:
    //   - video codec by format; transfer function by colour (primaries and matrix always BT.709);
    //   - H.264 and HEVC: options.constantQuality when set, else the tier's constant quality, else (draft) an
    //     average bit rate of whole part of bpp × options.frameRate × width × height (bpp × 0.8 for HEVC); a set
    //     videoBitrate replaces either; a key frame at least every whole part of 2 × options.frameRate frames
    //     (at least 1); frame reordering except for draft; encoder preset slow for studio, veryfast for draft,
    //     medium otherwise;
    //   - audio: 16-bit PCM beside ProRes, otherwise AAC at options.audioBitrate; 48 kHz stereo.
    static MovieWriterSettings writerSettings(const ExportOptions& options, QSize size, int frameRate,
                                              bool hasAudio);

    // Whether any audio track of `composition` has a segment; without one the movie gets no audio track.
    static bool hasAudio(const Composition& composition);

    // The first source file the composition builder left out because it could not be read (an extra audio
    // track's file), as the export's failure naming the file (resolved in `bundle` where it can be); none when
    // every file could be read. Movie and audio exports fail with it rather than write a file without that sound.
    static std::optional<Error> unreadableSource(const RenderWarnings& compositionWarnings, const QString& bundle);

    // Frames covering `durationTicks` at `frameRate`: ceil(duration × rate ÷ 48000), 0 for no duration. Frame k
    // of an export shows the range's start plus Composition::frameTime(k).
    static std::int64_t frameCount(MediaTicks durationTicks, int frameRate);
};

} // namespace vorlen
