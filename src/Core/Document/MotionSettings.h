#pragma once

#include "Base/Coding.h"

#include <array>
#include <cstdint>
#include <utility>

// Motion blur while the zoom camera moves. Stored as a JSON integer.
// Thread: plain values; use on any thread.
namespace vorlen {

// fast blurs a half-size copy, balanced does one full-size pass, best two.
enum class RenderQuality { fast = 0, balanced = 1, best = 2 };

template <> struct RawValues<RenderQuality> {
    static constexpr std::array<std::pair<RenderQuality, std::int64_t>, 3> table{{
        {RenderQuality::fast, 0},
        {RenderQuality::balanced, 1},
        {RenderQuality::best, 2},
    }};
};

struct MotionSettings {
    bool motionBlur = true;
    double amount = 0.8;
    RenderQuality quality = RenderQuality::balanced;

    bool operator==(const MotionSettings&) const = default;

    JSONValue toJSON() const;
    // Strict: every key required; "quality" must be 0..2.
    static MotionSettings fromJSON(const DecodeNode& node);
};

} // namespace vorlen
