/*
 * Maps each hand-off format to its texts and file name, and derives a default sequence rate and a
 * size estimate from the project. nleFormat() parses by comparing with rawValue(), so the two
 * directions cannot drift apart. Nothing here keeps state or opens a file: the rate and the
 * estimate come from figures stored in the project.
 */
#include "Export/Handoff/NLEOptions.h"

#include "Core/Document/Project.h"
#include "Export/Handoff/NLETime.h"

#include <algorithm>

namespace vorlen {

QString rawValue(NLEFormat format)
{
    switch (format) {
    case NLEFormat::fcpxml:
        return QStringLiteral("fcpxml");
    case NLEFormat::otio:
        return QStringLiteral("otio");
    case NLEFormat::xmeml:
        return QStringLiteral("xmeml");
    }
    // Reached only by a value outside the enumerators. Without a default label, compilers that
    // check enum switches can point out a format added without a case.
    return {};
}

std::optional<NLEFormat> nleFormat(const QString& text)
{
    // A format left out of this list is not parsed, even when rawValue() knows it.
    for (const NLEFormat format : {NLEFormat::fcpxml, NLEFormat::otio, NLEFormat::xmeml}) {
        if (rawValue(format) == text) {
            return format;
        }
    }
    return std::nullopt;
}

QString title(NLEFormat format)
{
    switch (format) {
    case NLEFormat::fcpxml:
        return QStringLiteral("FCPXML 1.11");
    case NLEFormat::otio:
        return QStringLiteral("OpenTimelineIO");
    case NLEFormat::xmeml:
        return QStringLiteral("Premiere XML");
    }
    return {};
}

QString apps(NLEFormat format)
{
    switch (format) {
    case NLEFormat::fcpxml:
        return QStringLiteral("Final Cut Pro, DaVinci Resolve");
    case NLEFormat::otio:
        return QStringLiteral("Premiere Pro 25+, DaVinci Resolve 18.5+");
    case NLEFormat::xmeml:
        return QStringLiteral("Premiere Pro, DaVinci Resolve (FCP 7 XML)");
    }
    return {};
}

QString timelineFileName(NLEFormat format, const QString& baseName)
{
    switch (format) {
    case NLEFormat::fcpxml:
        return baseName + QStringLiteral(".fcpxml");
    case NLEFormat::otio:
        return baseName + QStringLiteral(".otio");
    case NLEFormat::xmeml:
        return baseName + QStringLiteral(" (Premiere).xml");
    }
    return baseName;
}

bool NLEOptions::has(NLEFormat format) const
{
    return std::find(formats.begin(), formats.end(), format) != formats.end();
}

double NLEOptions::defaultFrameRate(const Project& project)
{
    const double recorded = project.recording ? project.recording->frameRate : 0;
    const double base = recorded >= 50 ? 60 : 30;
    const NLERate rate = NLERate::fromFramesPerSecond(recorded);
    // An NTSC rate counts only when its timebase equals the base chosen above: 59.94 gives
    // 60000/1001, while an NTSC rate near 24 falls back to a plain 30.
    if (rate.isNTSC() && rate.timebase() == std::int64_t(base)) {
        return rate.value();
    }
    return base;
}

double NLEOptions::estimatedBytes(const Project& project, double) const
{
    if (!project.recording) {
        return 0;
    }
    // Bits per pixel of the screen and cursor layers; bits per second of the camera layer and of one stem.
    constexpr double kScreenBitsPerPixel = 0.04;
    constexpr double kCursorBitsPerPixel = 0.15;
    constexpr double kCameraBitsPerSecond = 34992000.0 * 4;
    constexpr double kStemBitsPerSecond = 2304000.0;
    const RecordingInfo& recording = *project.recording;
    const double d = recording.duration;
    const double pixels = d * (recording.frameRate * double(recording.pixelWidth * recording.pixelHeight));
    // For example, 10 s of 1920x1080 at 60 fps are 1,244,160,000 pixels, so 49,766,400 bits or
    // 6,220,800 bytes for the screen alone.
    double bits = kScreenBitsPerPixel * pixels;
    if (cursorLayer && project.cursor.show) {
        bits += kCursorBitsPerPixel * pixels;
    }
    if (cameraLayer && project.camera.show && recording.cameraFile) {
        bits += d * kCameraBitsPerSecond;
    }
    // Each file that is present counts as one stem: a minute of one stem adds 17,280,000 bytes.
    const int stems = int(recording.systemAudioFile.has_value()) + int(recording.microphoneFile.has_value());
    bits += d * kStemBitsPerSecond * stems;
    return bits * 0.125;
}

} // namespace vorlen
