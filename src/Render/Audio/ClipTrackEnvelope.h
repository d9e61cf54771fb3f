#pragma once

#include "Core/Document/Clip.h"
#include "Core/Document/PlacedClip.h"
#include "Render/Audio/GainEnvelope.h"

#include <functional>
#include <optional>
#include <vector>

namespace vorlen {

struct Project;

// The gain rules of the project's recorded and imported audio tracks, from the clip list.
// Thread: pure functions over values; any thread.

// Whether a clip's audio plays on the track being built.
using ClipPredicate = std::function<bool(const Clip&)>;

// The gain envelope over [0, project.duration()] of one track: under the clip playing at each time,
// trackVolume × its volume × its fade-in and fade-out ramps (each at most half the clip), with 10 ms micro-fades
// at hard cuts and a 20 ms crossfade between the volumes at continuous cuts (isHardCut()); 0 under clips that
// `includeSource` rejects, muted clips and freeze clips, and outside every clip. Multiplied by the duck factor when
// `duck` is given, then clamped to [0, 4] (a NaN gain counts as 0).
GainEnvelope clipTrackEnvelope(const Project& project, double trackVolume, const std::optional<DuckShape>& duck,
                               const ClipPredicate& includeSource);

// Whether neighbouring clips `a` (earlier) and `b` are joined by a hard cut rather than continuing seamlessly:
// different sources, a jump of more than 2 ms in source time, different speeds, a freeze on either side, or one
// muted and the other not.
bool isHardCut(const Clip& a, const Clip& b);

// Speech found in the recording (ranges of recording seconds, from the microphone waveform's speech ranges)
// mapped onto the timeline through the recording clips that are not frozen, in the order speech range × clip;
// neither sorted nor merged. A clip speed of 0.01 or less converts as 0.01, as for clip lengths.
std::vector<TimeRange> speechTimelineRanges(const Project& project, const std::vector<TimeRange>& recordingSpeech);

} // namespace vorlen
