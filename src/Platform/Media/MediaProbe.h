#pragma once

#include "Base/Result.h"

#include <QString>

#include <vector>

namespace vorlen {

// One video track of a media file. Cover pictures of audio files are not video tracks.
struct VideoTrackInfo {
    int streamIndex = -1; // the container's stream number
    // The stored picture size in pixels.
    int codedWidth = 0;
    int codedHeight = 0;
    // The size the picture is shown at: the stored size stretched by the pixel aspect ratio, then turned by the
    // rotation (a quarter turn swaps width and height).
    double naturalWidth = 0;
    double naturalHeight = 0;
    // Clockwise turn of the stored picture for display, from the track's display matrix: 0, 90, 180 or 270.
    int rotationDegrees = 0;
    // Frames per second: the stream's base rate, else its average rate, else 30.
    double nominalFrameRate = 30;
    // Frames counted over the track's length; 0 when unknown.
    double averageFrameRate = 0;
    double durationSeconds = 0;
    // The stream's clock: its timestamps count ticks of timeBaseNumerator / timeBaseDenominator seconds.
    int timeBaseNumerator = 0;
    int timeBaseDenominator = 0;
    QString codecName;   // FFmpeg's short codec name: "h264", "hevc", "prores", "png", "qtrle"
    QString pixelFormat; // FFmpeg's pixel format name: "yuv420p", "yuva444p12le", "rgba"
    // Colour tags in FFmpeg's wording ("bt709", "smpte170m", "bt2020nc", "iec61966-2-1"; range "tv" or "pc");
    // empty when the file leaves them unspecified.
    QString colorPrimaries;
    QString colorTransfer;
    QString colorMatrix;
    QString colorRange;
    bool hasAlpha = false;

    bool operator==(const VideoTrackInfo&) const = default;
};

struct AudioTrackInfo {
    int streamIndex = -1;
    int sampleRate = 0; // Hz
    int channels = 0;
    QString codecName; // "aac", "pcm_s16le", "mp3", "opus"
    double durationSeconds = 0;

    bool operator==(const AudioTrackInfo&) const = default;
};

struct MediaInfo {
    double durationSeconds = 0;
    std::vector<VideoTrackInfo> videoTracks; // in container order
    std::vector<AudioTrackInfo> audioTracks; // in container order

    bool operator==(const MediaInfo&) const = default;
};

// The container formats a file may be opened as. A file from outside (a project someone sent) can claim to be
// anything; `recordings` keeps its probing away from the demuxers of formats we never write or import.
enum class MediaFormats {
    any,
    recordings, // MOV, MP4 (and M4A), Matroska, WebM
    // What a person adds to a project as a movie or a sound: the above, AVI, MPEG-TS, MP3, AAC, WAV, FLAC, Ogg,
    // AIFF and CAF. Keeps a text file from passing as a movie of its characters.
    imports,
};

// Measures a movie or audio file. Blocks while it reads the file's headers and a few packets.
// Fails when the file is missing, unreadable or not a media file; the message names the file
// ("The file “x.mov” could not be opened: …"), also when it is not in one of `formats`. A file without video or
// audio tracks is not a failure.
// Thread: any.
[[nodiscard]] Result<MediaInfo> probeMedia(const QString& path, MediaFormats formats = MediaFormats::any);

} // namespace vorlen
