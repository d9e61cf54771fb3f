#pragma once

#include <array>
#include <string_view>

namespace vorlen {

// The identifiers of the built-in gradient presets, in library order; stored in projects as
// BackgroundSettings::gradientID. The first is the fallback preset. The renderer's gradient library holds the
// colours and is checked against this list when it is compiled.
inline constexpr std::array<std::string_view, 18> kGradientIDs{
    "bigsur", "monterey", "ventura",  "sonoma", "sequoia",  "ocean", "sunset", "aurora", "midnight",
    "peach",  "lime",     "graphite", "violet", "flamingo", "mint",  "dusk",   "royal",  "candy",
};

} // namespace vorlen
