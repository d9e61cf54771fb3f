#pragma once

#include <cstdint>

namespace vorlen {

// The only source of randomness of generated sound: SplitMix64, so a seed always gives the same sequence. Every
// draw (next, uniform, noise, choice) advances the generator by exactly one step.
// Thread: one thread at a time; each render owns its own.
struct SeededRNG {
    static constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ULL;

    std::uint64_t state = 0;

    explicit SeededRNG(std::uint64_t seed) : state(seed + kGolden) {}

    std::uint64_t next()
    {
        state += kGolden;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    // Uniform in [-1, 1).
    double noise() { return 2 * uniform() - 1; }
    // One of `count` items (count > 0).
    std::uint64_t choice(std::uint64_t count) { return next() % count; }

    bool operator==(const SeededRNG&) const = default;
};

} // namespace vorlen
