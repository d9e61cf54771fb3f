/*
 * Clamps both before and after scaling, so the final cast stays within 16 bits.
 */
#include "Render/Audio/SampleConversion.h"

#include <algorithm>
#include <cmath>

namespace vorlen {

std::int16_t sampleToInt16(float sample)
{
    // std::clamp would pass NaN on, and casting it to an integer is undefined.
    if (std::isnan(sample)) {
        return 0;
    }
    const float scaled = std::round(std::clamp(sample, -1.0f, 1.0f) * 32768.0f);
    // A sample of +1 scales to 32768, one too many, and is stored as 32767.
    return static_cast<std::int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
}

std::size_t interleaveToInt16(std::span<const float> left, std::span<const float> right, std::span<std::int16_t> into)
{
    const std::size_t frames = std::min({left.size(), right.size(), into.size() / 2});
    for (std::size_t i = 0; i < frames; ++i) {
        into[2 * i] = sampleToInt16(left[i]);
        into[2 * i + 1] = sampleToInt16(right[i]);
    }
    return frames;
}

} // namespace vorlen
