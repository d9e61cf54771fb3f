#pragma once

#include "Core/Document/RecordingInfo.h"
#include "Platform/Media/MediaProbe.h"

#include <QString>

#include <optional>

namespace vorlen {

// The recording description of a movie imported into a new bundle as `screenFile` (ProjectBundle::importMovie),
// from what probeMedia measured of it: the screen file also as system audio when the movie has an audio track; no
// microphone, camera or events file; the first video track's displayed size, truncated to whole pixels, as pixel
// size, and untruncated as capture rectangle at (0, 0), at scale 1 (1920 × 1080 without a video track or when its
// size is not a positive number); the movie's duration; the track's nominal frame rate, else its average rate,
// else 30; source kind "import" and `targetName`.
// Thread: any; touches no file.
RecordingInfo importedRecordingInfo(const MediaInfo& movie, const QString& screenFile, const QString& targetName);

// The system audio of a project made from `movie`, copied into its bundle as `screenFile`: the screen file itself
// when the movie has an audio track, so its sound plays, exports and can be transcribed; otherwise none.
// Thread: any; touches no file.
std::optional<QString> movieSystemAudioFile(const MediaInfo& movie, const QString& screenFile);

} // namespace vorlen
