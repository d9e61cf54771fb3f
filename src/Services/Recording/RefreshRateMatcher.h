#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// Choosing a display mode, for the length of a take, whose refresh rate is a whole multiple of the recording frame
// rate, so every recorded frame shows a whole number of screen refreshes. This half decides; switching the mode
// and putting it back belong to the display layer.
// Thread: pure functions; any thread.
namespace vorlen::RefreshRateMatcher {

// One display mode.
struct Mode {
    std::int32_t id = 0;
    // Points.
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t pixelWidth = 0;
    std::int64_t pixelHeight = 0;
    // Hz; 0 when the display reports none (counted as 60).
    double refresh = 0;

    bool operator==(const Mode&) const = default;
};

// What a match would do: the display's mode (absent when it has none) and the mode it would switch to (absent
// when nothing would change).
struct Plan {
    std::optional<Mode> current;
    std::optional<Mode> target;

    bool operator==(const Plan&) const = default;
};

// The refresh as compared: 60 for 0 or less.
double effectiveRefresh(double refresh);
// True when the effective refresh divided by `fps` is at least 0.9997 and within 0.0003 of a whole number; false
// for an fps below 1. 59.94 Hz is no multiple of 30 or 60.
bool isWholeMultiple(double refresh, std::int64_t fps);

// Absent when the current mode already fits `fps`, when fps is below 1, or when no other mode of the same point and
// pixel size fits; otherwise the fitting mode whose refresh is closest to the current one, the higher one on a
// tie, the earliest in `available` on a full tie.
std::optional<Mode> choose(const Mode& current, const std::vector<Mode>& available, std::int64_t fps);

// choose() for the display's modes, without switching anything.
Plan plan(const std::optional<Mode>& current, const std::vector<Mode>& available, std::int64_t fps);

} // namespace vorlen::RefreshRateMatcher
