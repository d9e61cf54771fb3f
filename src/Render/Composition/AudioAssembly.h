#pragma once

#include "Base/Result.h"
#include "Core/Document/PlacedClip.h"
#include "Render/Audio/GainEnvelope.h"
#include "Render/Audio/PitchAlgorithm.h"
#include "Render/Composition/Composition.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vorlen {

struct Project;

// The audio half of a composition build: how a clip's audio span enters its track (directly, or rendered at a
// changed speed with the pitch kept), the duck shape that lowers system audio and the extra tracks under speech,
// the extra audio tracks laid over the timeline (looping, short fades, dips at the loop seams, a closing fade),
// and the mix input of every audio track: its gain envelope and, on the microphone, the voice enhancer.
// Thread: stateless; any thread. The operations that read files (insertAudio, addExtraTracks, assemble) block.
class AudioAssembly {
public:
    AudioAssembly() = delete;

    // A clip whose speed differs from 1 by less than this plays its source directly.
    static constexpr double kSpeedTolerance = 0.0001;
    // The duck shape falls over this long before speech and rises over at least kLeastDuckRelease after it.
    static constexpr double kDuckAttack = 0.12;
    static constexpr double kLeastDuckRelease = 0.02;
    // An extra track's audio must last longer than this to be mixed.
    static constexpr double kExtraMinSourceSeconds = 0.05;
    // Extra tracks: the margin before the timeline end, the fade-in and fade-out, half the dip at a loop seam.
    static constexpr double kExtraFadeSeconds = 0.01;
    // A seam closer than this to the end of an extra track is its end, not a joint, and gets no dip.
    static constexpr double kSeamToleranceSeconds = 0.001;
    // Timelines longer than kClosingFadeAfter get a closing fade of kClosingFadeSeconds on the extra tracks.
    static constexpr double kClosingFadeAfter = 1.5;
    static constexpr double kClosingFadeSeconds = 1.0;
    // The track volume of the media clips' audio: only the clips' own volumes apply there.
    static constexpr double kMediaTrackVolume = 1.0;

    // The speech of a microphone file, as closed ranges of recording seconds (Waveform::speechRanges of the
    // waveform loaded for `microphonePath` with `cacheDir`), or none when no waveform can be had. The waveform
    // lives in a layer above this one, so the caller supplies the reading. May block.
    using SpeechLoader =
        std::function<std::optional<std::vector<TimeRange>>(const QString& microphonePath, const QString& cacheDir)>;

    // Lays the source span [from, to] seconds of the audio file `file` onto `into` at tick `at`, as played at the
    // clip's `speed`. Within kSpeedTolerance of 1 the source span itself is laid, (to − from) long; otherwise the
    // span is rendered at that speed with `pitchAlgorithm` into `cacheDir` (SpeedAudio) and the rendered file laid
    // from its start,
    // lasting the shorter of (to − from) / speed and the rendered audio. Clips are laid in timeline order: a
    // segment already on the track that reaches past `at` is cut there, so the track never plays two spans at
    // once. Nothing is laid for an empty span, or when the rendered file holds no audio. `fileSeconds`, the
    // length of `file`'s audio as the build measured it (0: not measured), becomes the laid segment's
    // fileDuration; a rendered file's own length is measured here.
    // Fails with SpeedAudio's error (a missing or unreadable source, no source audio in the span) or the reader's
    // error for the rendered file. Blocks for the whole render when it is not cached yet.
    [[nodiscard]] static Result<void> insertAudio(const QString& file, double from, double to, double speed,
                                                  PitchAlgorithm pitchAlgorithm, AudioTrack& into, MediaTicks at,
                                                  const QString& cacheDir, double fileSeconds = 0);

    // The duck shape of a build, none when the project's audio settings have ducking off. The speech ranges are
    // `storedSpeech` (the render context's); when those are empty and the recording has a microphone file,
    // `loadSpeech` is asked for the microphone's speech (the file resolved in `bundle`, the bundle's cache
    // folder), which is then mapped onto the timeline (speechTimelineRanges). A shape without ranges still counts:
    // its factor is 1 everywhere. `loadSpeech` may be empty, and is never called with ducking off.
    static std::optional<DuckShape> duckShape(const Project& project, const QString& bundle,
                                              const std::vector<TimeRange>& storedSpeech,
                                              const SpeechLoader& loadSpeech);

    // Where the copies of an extra track's audio lie on a timeline of `totalSeconds`.
    struct ExtraTrackLayout {
        struct Copy {
            double at = 0;     // timeline second where the copy starts
            double length = 0; // seconds of the file, from its start
            bool operator==(const Copy&) const = default;
        };

        double start = 0;          // the entry's start, or 0 for a negative or NaN start
        double stop = 0;           // where the last copy ends, at most the timeline end
        double totalSeconds = 0;   // the timeline end
        std::vector<Copy> copies;  // back to back from `start`
        std::vector<double> seams; // the end of each copy

        bool operator==(const ExtraTrackLayout&) const = default;
    };

    // Copies of a file of `sourceSeconds` from `start` on: one, or with `loop` as many as fill the timeline, the
    // last cut at its end. None when start is not below the end − kExtraFadeSeconds, or the source is empty.
    static ExtraTrackLayout layoutExtraTrack(double start, double sourceSeconds, bool loop, double totalSeconds);

    // The gain of an extra track at timeline second `t`, just after it (`after` true) or just before it: 0 outside
    // the laid copies, else `volume` with a kExtraFadeSeconds fade-in and fade-out, a dip to silence
    // ±kExtraFadeSeconds around each joint between copies, the closing fade on timelines longer than
    // kClosingFadeAfter and the duck factor; never below 0, NaN counting as 0.
    static float extraTrackGain(const ExtraTrackLayout& layout, double volume, const std::optional<DuckShape>& duck,
                                double t, bool after);

    // extraTrackGain as an envelope over the timeline, with its bends at the fades, seams and duck ramps.
    static GainEnvelope extraTrackEnvelope(const ExtraTrackLayout& layout, double volume,
                                           const std::optional<DuckShape>& duck);

    // Appends track 10 + i for each entry i of the project's extra tracks that can be laid over the
    // composition's duration, with its mix input (the extra-track envelope, no enhancer). An entry whose media
    // item is not in the project, whose file is missing, unreadable or leads out of `bundle`, or that holds no
    // audio is left out (the first two are named in the composition's warnings); its number stays taken. A file
    // with kExtraMinSourceSeconds of audio or less gets an empty track without mix input. Blocks while it reads
    // the files' headers.
    static void addExtraTracks(Composition& composition, const Project& project, const QString& bundle,
                               const std::optional<DuckShape>& duck);

    // Sets the mix inputs of the system (3), microphone (4) and media-audio (5) tracks of the composition, those
    // present: the clip-track envelopes of the recording clips at the system volume (0 when muted) with `duck`,
    // of the recording clips at the microphone volume (0 when muted) with the enhancer when it is on, and of the
    // media clips at kMediaTrackVolume. The microphone and the media clips are never ducked.
    static void setTrackMixes(Composition& composition, const Project& project, const std::optional<DuckShape>& duck);

    // Everything after the clip stage, in order: the duck shape, the extra tracks and the mix inputs of tracks 3,
    // 4 and 5. `composition` holds the laid clips and its duration; afterwards its audio tracks are in mix order.
    // Never fails: what cannot be had is left out and named in the composition's warnings. Blocks (see above).
    static void assemble(Composition& composition, const Project& project, const QString& bundle,
                         const std::vector<TimeRange>& storedSpeech, const SpeechLoader& loadSpeech = {});
};

} // namespace vorlen
