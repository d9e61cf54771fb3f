#pragma once

#include "Base/Coding.h"

#include <QString>

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

namespace vorlen {

// The built-in sound effects users drop onto the timeline, each synthesised from a formula and its own seeded
// generator: mono, 48 kHz, peak-normalised to 0.8, the same samples on every call and every machine.
// Thread: pure; any thread.
enum class SoundEffect { whoosh, swoosh, pop, click, ding, success, typing, notification, impact, riser };

template <> struct RawValues<SoundEffect> {
    static constexpr std::array<std::pair<SoundEffect, const char*>, 10> table{{
        {SoundEffect::whoosh, "whoosh"},
        {SoundEffect::swoosh, "swoosh"},
        {SoundEffect::pop, "pop"},
        {SoundEffect::click, "click"},
        {SoundEffect::ding, "ding"},
        {SoundEffect::success, "success"},
        {SoundEffect::typing, "typing"},
        {SoundEffect::notification, "notification"},
        {SoundEffect::impact, "impact"},
        {SoundEffect::riser, "riser"},
    }};
};

// Every effect, in catalogue order.
inline constexpr std::array<SoundEffect, 10> kSoundEffects{
    SoundEffect::whoosh,  SoundEffect::swoosh, SoundEffect::pop,          SoundEffect::click,  SoundEffect::ding,
    SoundEffect::success, SoundEffect::typing, SoundEffect::notification, SoundEffect::impact, SoundEffect::riser,
};

// The display title ("Whoosh", "Swoosh up", ...).
QString title(SoundEffect effect);
// The name of the symbol shown beside the title ("wind", "bell", ...).
QString symbol(SoundEffect effect);
// Synthesises the effect: mono 32-bit samples at 48 kHz whose largest magnitude is 0.8. Takes a few milliseconds.
std::vector<float> samples(SoundEffect effect);
// Number of samples samples() gives, from the catalogue (no synthesis).
std::size_t sampleCount(SoundEffect effect);
// The effect's length in seconds.
double duration(SoundEffect effect);

} // namespace vorlen
