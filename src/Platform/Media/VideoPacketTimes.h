#pragma once

#include "Base/Result.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace vorlen {

// The stored samples of one video track, read without decoding.
struct VideoPacketTimes {
    // One presentation time per stored frame, in seconds from the start of the file (the earliest first
    // timestamp of its audio and video tracks), in the order the file stores them (decode order).
    std::vector<double> presentationSeconds;
    // Beside each time: the packet's size in bytes, and whether it holds a key frame.
    std::vector<std::int64_t> packetBytes;
    std::vector<bool> isKeyFrame;
    // The container's four-character sample entry ("avc1", "hvc1", "apcn"); empty when the file names none.
    QString codecTag;
    // The container's duration, seconds.
    double durationSeconds = 0;
};

// Reads the timestamps of the first video track of `path`. Fails, naming the file, when it is missing, not a media
// file or has no video track; a file cut off mid-way yields the frames before the cut. Blocks while it reads the
// whole file (packets only, so a long take costs seconds, not minutes).
// Thread: any.
[[nodiscard]] Result<VideoPacketTimes> readVideoPacketTimes(const QString& path);

} // namespace vorlen
