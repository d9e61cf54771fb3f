#pragma once

#include "Export/ExportOptions.h"

#include <QString>

#include <optional>
#include <vector>

namespace vorlen {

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
    bool operator==(const NLEOptions&) const = default;
};

} // namespace vorlen
