#pragma once

#include "Base/Coding.h"
#include "Base/JSONValue.h"

#include <cstdint>

namespace vorlen {

// How much repair a take needed: counters of the screen writer and of each audio source's clock repair.
// Thread: plain value.
struct CaptureFileWriterStats {
    struct Audio {
        std::int64_t buffers = 0;      // pieces appended to the track
        std::int64_t snapped = 0;      // pieces moved onto the track end (more than 1 µs, at most 20 ms away)
        std::int64_t gaps = 0;         // pieces more than 20 ms after the track end, silence before them
        std::int64_t overlapDrops = 0; // pieces dropped as overlapping what the track holds
        double maxJitterMs = 0;        // largest distance of a snapped piece
        double silenceMs = 0;          // silence inserted (not the tail padding at the end)
        std::int64_t trimmed = 0;      // pieces cut out of a larger buffer or shortened after a resume
        std::int64_t clockJumps = 0;   // source timestamps corrected for a small jump
        double maxClockJumpMs = 0;     // largest such jump

        JSONValue toJSON() const;
        // Every key is required.
        static Audio fromJSON(const DecodeNode& node);
        bool operator==(const Audio&) const = default;
    };

    std::int64_t sourceFrames = 0;     // live frames written
    std::int64_t duplicatedFrames = 0; // empty slots written with the last image
    std::int64_t encoderBusyDrops = 0; // live frames dropped because the encoder was busy
    // Slots that repeat the picture before them while the screen changed: as many repeated slots as pictures were
    // shown on screen near them that no frame holds (each picture holding more changes than its own), and all of a
    // gap of up to 0.1 s in a screen that had a new picture in nearly every slot before it. A still screen, or one
    // changing less often than the slots come (a 30 fps video in a 60 fps take), repeats slots with none counted.
    std::int64_t changedRepeats = 0;
    Audio system;
    Audio microphone;

    JSONValue toJSON() const;
    // Every key is required, in `system` and `microphone` too.
    static CaptureFileWriterStats fromJSON(const DecodeNode& node);
    bool operator==(const CaptureFileWriterStats&) const = default;
};

} // namespace vorlen
