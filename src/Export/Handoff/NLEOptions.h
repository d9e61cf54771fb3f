#pragma once

#include "Export/ExportOptions.h"

#include <QString>

#include <optional>
#include <vector>

namespace vorlen {

struct Project;

// The timeline formats of a hand-off, in writing order.
enum class NLEFormat { fcpxml, otio, xmeml };

// "fcpxml", "otio", "xmeml".
QString rawValue(NLEFormat format);
// The exact raw value; anything else is none.
std::optional<NLEFormat> nleFormat(const QString& rawValue);
// "FCPXML 1.11", "OpenTimelineIO", "Premiere XML".
QString title(NLEFormat format);
// The editors each format is meant for, for the readme.
QString apps(NLEFormat format);
// The file name of the timeline: base + ".fcpxml", ".otio" or " (Premiere).xml".
QString timelineFileName(NLEFormat format, const QString& baseName);

// The settings of one hand-off.
// Thread: a plain value.
struct NLEOptions {
    std::vector<NLEFormat> formats{NLEFormat::fcpxml, NLEFormat::otio, NLEFormat::xmeml}; // each at most once
    ExportResolution resolution = ExportResolution::canvas;
    double frameRate = 30;
    bool useInOut = false;
    bool cursorLayer = true;
    bool cameraLayer = true;

    bool has(NLEFormat format) const;
    // The predicted size in bytes of a hand-off folder of `project`, from the settings alone (no file is read):
    // the screen, the cursor and camera layers when they will be written, and one 48 kHz stereo 24-bit stem per
    // recorded audio file, each over the whole recording. 0 without a recording. `durationSeconds` does not enter
    // it: the media always span the whole recording, whatever part of it the edit plays.
    double estimatedBytes(const Project& project, double durationSeconds) const;
    // The sequence rate when none is asked for: 60 for recordings at 50 fps or more, else 30 (also without a
    // recording); 59.94 and 29.97 (as 60000/1001 and 30000/1001) when the recording runs at that NTSC rate, so
    // its frames fall on the sequence's frame grid.
    static double defaultFrameRate(const Project& project);
    bool operator==(const NLEOptions&) const = default;
};

} // namespace vorlen
