#pragma once

#include <QByteArray>

#include <optional>

namespace vorlen {

// How speed-changed audio keeps its pitch. The speed renderer (SpeedAudio) picks Rubber Band's finer engine for
// spectral and its faster engine for the others. Chosen once where an export starts (from VORLEN_PITCH_ALGO) and
// carried down as a value, so nothing below the programs' entry points reads the environment.
enum class PitchAlgorithm { varispeed, timeDomain, spectral };

// The algorithm a VORLEN_PITCH_ALGO value names: exactly "timeDomain" or "spectral" (case and spaces count);
// anything else, or no value, gives varispeed.
PitchAlgorithm pitchAlgorithmNamed(const std::optional<QByteArray>& value);

} // namespace vorlen
