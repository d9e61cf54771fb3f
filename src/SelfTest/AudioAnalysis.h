#pragma once

#include "SelfTest/SelfTestReport.h"

#include <QString>

#include <optional>
#include <vector>

namespace vorlen::CaptureSelfTest {

// Measures a recorded system-audio file: format, length, level, and for each test tone launched at `toneLaunches`
// (seconds on the file's time axis, in launch order) the moment it shows up: the first 5 ms window louder than a
// tenth of the tone's loudest window, searched from 50 ms before its launch to 50 ms before the next one. Delays
// are reported only when every tone was found. Absent when the file has no readable audio track.
// Thread: any; reads the whole file into memory (11.5 MB a minute).
std::optional<AudioReport> analyzeAudio(const QString& audioPath, const std::vector<double>& toneLaunches);

// The tone and level part over 48 kHz mono samples whose first one plays at `startOffset`.
AudioReport analyzeAudioSamples(const std::vector<float>& samples, double startOffset,
                                const std::vector<double>& toneLaunches);

} // namespace vorlen::CaptureSelfTest
