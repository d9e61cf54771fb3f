#pragma once

#include "Core/Document/Project.h"

#include <utility>
#include <vector>

namespace vorlen {

// A clip of the recording showing source seconds [sourceStart, sourceEnd] at `speed`.
inline Clip recordingClip(double sourceStart, double sourceEnd, double speed = 1.0)
{
    Clip clip(sourceStart, sourceEnd, RecordingSource{});
    clip.speed = speed;
    return clip;
}

// A freeze clip holding the recording frame at `sourceStart` (one frame at 30 fps) for `seconds` of timeline.
inline Clip freezeClip(double sourceStart, double seconds)
{
    Clip clip(sourceStart, sourceStart + 1.0 / 30.0, RecordingSource{});
    clip.freezeDuration = seconds;
    return clip;
}

// A project whose timeline holds `clips` in order, with `overlays` over it.
inline Project projectWith(std::vector<Clip> clips, std::vector<Overlay> overlays = {})
{
    Project project(QStringLiteral("Fixture"));
    project.clips = std::move(clips);
    project.overlays = std::move(overlays);
    return project;
}

} // namespace vorlen
