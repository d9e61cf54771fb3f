#pragma once

#include "Platform/Image/ImageView.h"

#include <cstdint>

namespace vorlen {

// The three planes of a 4:2:0 picture: Y at full size, Cb and Cr at half size rounded up. Not owned.
struct Yuv420Planes {
    std::uint8_t* y = nullptr;
    std::uint8_t* cb = nullptr;
    std::uint8_t* cr = nullptr;
    int yStride = 0;
    int cbStride = 0;
    int crStride = 0;
};

// BGRA bytes (the alpha byte ignored, as the movie encoders' colour converter does) to limited-range BT.709
// 4:2:0: Y per pixel, Cb and Cr from the average of each 2 × 2 block (an odd last row or column repeats its
// pixels). Within 1 of the exact rounded values. Row bands run on the image threads. Never fails.
void convertToYuv420(ConstImageView source, const Yuv420Planes& destination);

} // namespace vorlen
