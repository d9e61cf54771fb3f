#pragma once

#include <cmath>
#include <cstddef>

// Sample counts of the generated sound, shared by the music and effect generators.
namespace vorlen::music {

// Longest single voice or effect: an hour.
inline constexpr double kMaxVoiceSamples = 48000.0 * 3600;

// `value` truncated toward zero, as a count: 0 for negative and NaN values, at most kMaxVoiceSamples.
inline std::size_t truncatedCount(double value)
{
    if (!(value > 0)) {
        return 0;
    }
    return static_cast<std::size_t>(std::trunc(std::fmin(value, kMaxVoiceSamples)));
}

// Samples of a voice lasting `seconds` at 48 kHz, truncated.
inline std::size_t sampleCount(double seconds)
{
    return truncatedCount(seconds * 48000);
}

} // namespace vorlen::music
