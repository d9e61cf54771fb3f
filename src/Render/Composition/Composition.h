#pragma once

#include "Core/Document/AudioSettings.h"
#include "Render/Audio/GainEnvelope.h"
#include "Render/RenderWarnings.h"

#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vorlen {

class RenderContext;

// Times of a composition are whole ticks of 1/48000 s (one audio sample at 48 kHz), so cuts land on exact
// positions and sums of clip lengths do not drift.
using MediaTicks = std::int64_t;
inline constexpr int kCompositionTimescale = 48000;

// `seconds` to the nearest tick, halves away from zero; NaN gives 0, ±∞ and huge values the extreme tick counts
// that still convert back to finite seconds.
MediaTicks ticksFromSeconds(double seconds);
inline double secondsFromTicks(MediaTicks ticks)
{
    return double(ticks) / kCompositionTimescale;
}

// Fixed track numbers of a composition.
inline constexpr int kScreenTrackID = 1;     // video: the screen recording and the picture of every media clip
inline constexpr int kCameraTrackID = 2;     // video: the camera recording
inline constexpr int kSystemTrackID = 3;     // audio: system audio of recording clips
inline constexpr int kMicrophoneTrackID = 4; // audio: microphone of recording clips
inline constexpr int kMediaAudioTrackID = 5; // audio: audio of media clips
inline constexpr int kExtraTrackBaseID = 10; // audio: extra track i of AudioSettings::extraTracks is 10 + i

// A span of a source file's video laid on the timeline. The source span [sourceStart, sourceStart +
// sourceDuration) plays stretched or squeezed over [timelineStart, timelineStart + timelineDuration).
// Thread: a plain value.
struct VideoSegment {
    QString file; // resolved absolute path
    MediaTicks sourceStart = 0;
    MediaTicks sourceDuration = 0; // > 0
    MediaTicks timelineStart = 0;
    MediaTicks timelineDuration = 0; // > 0
    // Position in Project::clips of the clip that laid it.
    std::int64_t clipIndex = -1;

    MediaTicks timelineEnd() const { return timelineStart + timelineDuration; }
    // The source second shown at timeline tick `t` (not clamped to the segment).
    double sourceSeconds(MediaTicks t) const;

    bool operator==(const VideoSegment&) const = default;
};

struct VideoTrack {
    int trackID = kScreenTrackID;
    // Ascending timelineStart, not overlapping; gaps between them show nothing.
    std::vector<VideoSegment> segments;

    // The segment with timelineStart ≤ t < timelineEnd(), or null in a gap.
    const VideoSegment* segmentAt(MediaTicks t) const;

    bool operator==(const VideoTrack&) const = default;
};

// A span of an audio file laid on the timeline, played at the file's own rate (a speed change is rendered into a
// new file beforehand): file frames [sourceStart, sourceStart + duration) at 48 kHz play over
// [timelineStart, timelineStart + duration).
// Thread: a plain value.
struct AudioSegment {
    QString file; // resolved absolute path: the source, or its speed-changed copy in the bundle's cache
    MediaTicks sourceStart = 0;
    MediaTicks duration = 0; // > 0
    MediaTicks timelineStart = 0;
    // The clip speed `file` was rendered at; 1 when `file` is the source itself.
    double speed = 1;
    // The length of `file`'s audio when the build measured it; 0 when not measured (the reader's own measure
    // counts then). Audio that ends well before min(sourceStart + duration, fileDuration) was cut off since.
    MediaTicks fileDuration = 0;

    MediaTicks timelineEnd() const { return timelineStart + duration; }

    bool operator==(const AudioSegment&) const = default;
};

// How the mix processes one audio track: the voice enhancer when given, then the gain envelope (AudioTrackTap).
struct AudioMixInput {
    GainEnvelope envelope;
    std::optional<AudioEnhancement> enhancement;

    bool operator==(const AudioMixInput&) const = default;
};

struct AudioTrack {
    int trackID = kSystemTrackID;
    // Ascending timelineStart.
    std::vector<AudioSegment> segments;
    // None: the track is part of the composition but not of the mix, and plays as laid, at gain 1.
    std::optional<AudioMixInput> mix;

    bool operator==(const AudioTrack&) const = default;
};

// Where a clip of the project lies on the composition's timeline. Clips too short to be laid (0.0005 s or less)
// have none.
struct ClipSpan {
    std::int64_t clipIndex = 0; // position in Project::clips
    MediaTicks timelineStart = 0;
    MediaTicks timelineDuration = 0;

    MediaTicks timelineEnd() const { return timelineStart + timelineDuration; }

    bool operator==(const ClipSpan&) const = default;
};

// The one instruction of a composition: every frame in [start, start + duration) goes through the frame
// renderer with the screen picture of track screenTrackID and the camera picture of cameraTrackID.
struct VideoInstruction {
    MediaTicks start = 0;
    MediaTicks duration = 0;
    int screenTrackID = kScreenTrackID;
    std::optional<int> cameraTrackID;
    // The screen track, then the camera track when there is one.
    std::vector<int> requiredSourceTrackIDs{kScreenTrackID};

    bool operator==(const VideoInstruction&) const = default;
};

// A project's timeline cut from its source files: the video tracks the compositor draws from, the audio tracks
// the mixer sums, the frame timing and output size, and the render context every frame is drawn with. Made by
// CompositionBuilder::build; the editor's player and the exporter pull frames (VideoCompositor) and audio from
// the same value.
// Thread: immutable once built; share freely (the render context is locked inside).
struct Composition {
    // Track 1 always, then track 2 when the camera file has a video track.
    std::vector<VideoTrack> videoTracks;
    // In mix order: 3, 4, 5 (those that exist), then 10 + i ascending.
    std::vector<AudioTrack> audioTracks;
    // The laid clips in timeline order.
    std::vector<ClipSpan> clipSpans;
    // The sum of the laid clips' lengths.
    MediaTicks duration = 0;
    // Whole, even width and height.
    QSize renderSize;
    // Whole frames per second, at least 1; frame n is shown from frameTime(n).
    int frameRate = 30;
    VideoInstruction instruction;
    // Shared with the creator and every compositor; never null in a built composition.
    std::shared_ptr<RenderContext> context;
    // What the build left out because an input was missing (a media item, a music file).
    RenderWarnings warnings;

    double durationSeconds() const { return secondsFromTicks(duration); }
    // The frames covering [0, duration): ceil(duration × frameRate / 48000).
    std::int64_t frameCount() const;
    // The tick at which frame `frameIndex` starts: round(frameIndex × 48000 / frameRate).
    MediaTicks frameTime(std::int64_t frameIndex) const;

    const VideoTrack* videoTrack(int trackID) const;
    const AudioTrack* audioTrack(int trackID) const;
    // The laid clip with timelineStart ≤ t < timelineEnd(), or null outside every clip.
    const ClipSpan* clipSpanAt(MediaTicks t) const;

    bool operator==(const Composition&) const = default;
};

} // namespace vorlen
