#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <span>

namespace vorlen {

// A fingerprint of samples: FNV-1a over their bit patterns, so any change of any sample changes it.
inline std::uint64_t sampleChecksum(std::span<const float> samples)
{
    std::uint64_t h = 0xCBF29CE484222325ULL;
    for (const float sample : samples) {
        const auto bits = std::bit_cast<std::uint32_t>(sample);
        for (int shift = 0; shift < 32; shift += 8) {
            h = (h ^ ((bits >> shift) & 0xFFu)) * 0x100000001B3ULL;
        }
    }
    return h;
}

// The largest magnitude of the samples, or NaN when one of them is not finite.
inline float peakOf(std::span<const float> samples)
{
    float peak = 0;
    for (const float sample : samples) {
        if (!std::isfinite(sample)) {
            return NAN;
        }
        peak = std::fmax(peak, std::fabs(sample));
    }
    return peak;
}

} // namespace vorlen
