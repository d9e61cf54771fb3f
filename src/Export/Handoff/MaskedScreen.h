#pragma once

#include "Base/Result.h"

#include <QString>

#include <functional>

namespace vorlen {

struct Project;

// The label of the masking stage's progress reports.
QString maskingProgressLabel();

// Re-encodes the screen recording `source` into an HEVC QuickTime movie at `destination` with every live mask of
// `project` (pending or accepted) painted over each frame at that frame's recording time, by the painter the
// preview and the exporter use. Picture only: the recording's sound travels as stems. The movie keeps the
// recording's displayed pixel size (odd sizes grow by a black row or column, as HEVC needs even ones) and every
// frame keeps its presentation time on the source track's own clock; the track ends where the recording does
// (or where its last frame does, when later). Colours are tagged BT.709.
//
// `isCancelled` is asked before every frame; `progress` gets 0.01 + 0.15 × (frame time ÷ recording length),
// capped at 0.16, with maskingProgressLabel(), whenever the value moves by a thousandth or more.
// The movie is written under a temporary name and renamed into place: a failed or cancelled run leaves an earlier
// file at `destination` whole.
// Fails with ExportError::failed("The recording has no video"), the reader's error (it names the file), the
// writer's error, or ExportError::cancelled(). Blocks for about the length of the recording or less.
// Thread: any; one call per thread; callbacks on the calling thread.
[[nodiscard]] Result<void> writeMaskedScreen(const QString& source, const QString& destination, const Project& project,
                                             const std::function<bool()>& isCancelled,
                                             const std::function<void(double, const QString&)>& progress);

} // namespace vorlen
