#pragma once

#include "Core/Input/KeyCombo.h"

#include <cstdint>

namespace vorlen {

// Short names for KeyCombo's modifier bits, for tables of combinations.
inline constexpr std::uint64_t kShift = KeyCombo::shift;
inline constexpr std::uint64_t kControl = KeyCombo::control;
inline constexpr std::uint64_t kOption = KeyCombo::option;
inline constexpr std::uint64_t kCommand = KeyCombo::command;

} // namespace vorlen
