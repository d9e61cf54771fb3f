#pragma once

#include <cstdint>
#include <vector>

namespace vorlen {

// `frameCount` frames of interleaved samples with `sourceChannels` channels as `channels` (1 or 2): the mean of
// all channels for mono; for stereo the first two, a mono source on both sides. Returns `interleaved` itself when
// the counts match, else `scratch`'s data, which it fills.
// Thread: pure; any.
const float* mixChannels(const float* interleaved, std::int64_t frameCount, int sourceChannels, int channels,
                         std::vector<float>& scratch);

} // namespace vorlen
