#pragma once

#include "Base/Result.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace vorlen {

// What repairCutMedia() found and did.
struct CutMediaReport {
    // The file ended inside its last packets (a full disk, a crash mid-write) and was rewritten without them.
    bool wasCut = false;
    // Complete packets in the file as it is now, every stream together, and of them the video ones: the frames of
    // a movie.
    std::int64_t keptPackets = 0;
    std::int64_t keptVideoPackets = 0;
    // Where the last complete packet ends, in seconds from the start: the length that plays.
    double keptSeconds = 0;

    bool operator==(const CutMediaReport&) const = default;
};

// Makes a recorded movie or audio file (MOV, MP4, M4A) that was cut off while it was written play up to its last
// complete packet. Every packet of `path` is read; when one runs past the end of the file, or the file's index names
// packets whose data never reached it, the file is rewritten with the complete packets before the first such one
// (same streams, same timing, no re-encoding) under a temporary name beside it, which then replaces it in one step.
// A fragmented file that ends inside a fragment's index, which FFmpeg cannot open, becomes the whole fragments
// before that index, the same way. The original stays as it was until the new file is complete, and on any failure.
// A whole file is left untouched, and so is one cut before its first complete packet (reported cut, with no packet
// kept: it holds nothing to play).
// Fails when the file cannot be read as a movie or audio file (the message names it), or when the new file cannot
// be written (Error::Code::io; a full disk says so).
// Slow: reads the whole file, and for a cut one writes it again.
// Thread: any; one call per file at a time.
[[nodiscard]] Result<CutMediaReport> repairCutMedia(const QString& path);

// How far a recorded movie or audio file plays once repairCutMedia() has made it whole: nothing when its index
// names no packet past the end of the file (it plays as far as its index says), else where its last complete packet
// ends. Reads only the index of a whole file, and of a cut one its packets from the keyframe before the last two
// seconds it holds whole; writes nothing.
// Fails when the file cannot be read as a movie or audio file (the message names it).
[[nodiscard]] Result<std::optional<double>> cutMediaPlayableSeconds(const QString& path);

} // namespace vorlen
