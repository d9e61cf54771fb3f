#pragma once

#include <cstddef>

namespace vorlen {

// One buffer of 32-bit float samples handed to an audio processing stage, borrowed for the call: `channelCount`
// channels interleaved frame by frame. Planar audio is a list of one-channel buffers, interleaved audio a single
// buffer of several channels. A stage touches at most the whole frames that `sampleCapacity` holds.
struct AudioBufferView {
    float* data = nullptr;
    int channelCount = 1;
    std::size_t sampleCapacity = 0; // floats available at `data`
};

} // namespace vorlen
