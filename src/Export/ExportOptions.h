#pragma once

#include "Base/Coding.h"
#include "Platform/Media/MovieWriter.h"
#include "Render/Audio/PitchAlgorithm.h"
#include "Render/WatermarkStyle.h"

#include <QSizeF>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

namespace vorlen {

// The vocabulary of one export. Each enumeration has a string raw value that is at once its display title and its
// identifier; `rawValue(e)` gives it and `fromRawValue<E>(text)` reads it back (exact, case-sensitive, no
// trimming; anything else gives nothing). The kExport… arrays list every case in display order.

// What the export writes.
enum class ExportKind { video, audio, subtitles, gif };
// Container and video codec of a movie.
enum class ExportFormat { mp4H264, mp4HEVC, movProRes, movProRes4444 };
// Encoder quality tier of a movie.
enum class ExportQuality { studio, best, social, web, webLow, draft };
// Colour tagging of a movie. The only one of the five stored in JSON (inside saved export profiles), as its raw
// value; an unknown raw value fails to decode.
enum class ExportColor { rec709, srgb };
// Output size tier of a movie: the length the shorter side of the canvas is scaled to, or the canvas as it is.
enum class ExportResolution { canvas, p720, p1080, p1440, p2160 };

template <> struct RawValues<ExportKind> {
    static constexpr std::array<std::pair<ExportKind, const char*>, 4> table{{
        {ExportKind::video, "Video"},
        {ExportKind::audio, "Audio only"},
        {ExportKind::subtitles, "Subtitles only"},
        {ExportKind::gif, "GIF"},
    }};
};
template <> struct RawValues<ExportFormat> {
    static constexpr std::array<std::pair<ExportFormat, const char*>, 4> table{{
        {ExportFormat::mp4H264, "MP4 (H.264)"},
        {ExportFormat::mp4HEVC, "MP4 (HEVC)"},
        {ExportFormat::movProRes, "MOV (ProRes 422)"},
        {ExportFormat::movProRes4444, "MOV (ProRes 4444)"},
    }};
};
template <> struct RawValues<ExportQuality> {
    static constexpr std::array<std::pair<ExportQuality, const char*>, 6> table{{
        {ExportQuality::studio, "Studio"},
        {ExportQuality::best, "Best"},
        {ExportQuality::social, "Social Media"},
        {ExportQuality::web, "Web"},
        {ExportQuality::webLow, "Web (Low)"},
        {ExportQuality::draft, "Draft (fastest)"},
    }};
};
template <> struct RawValues<ExportColor> {
    static constexpr std::array<std::pair<ExportColor, const char*>, 2> table{{
        {ExportColor::rec709, "Rec. 709"},
        {ExportColor::srgb, "sRGB"},
    }};
};
template <> struct RawValues<ExportResolution> {
    static constexpr std::array<std::pair<ExportResolution, const char*>, 5> table{{
        {ExportResolution::canvas, "Match Canvas"},
        {ExportResolution::p720, "720p"},
        {ExportResolution::p1080, "1080p"},
        {ExportResolution::p1440, "1440p"},
        {ExportResolution::p2160, "4K"},
    }};
};

inline constexpr std::array kExportKinds{ExportKind::video, ExportKind::audio, ExportKind::subtitles, ExportKind::gif};
inline constexpr std::array kExportFormats{ExportFormat::mp4H264, ExportFormat::mp4HEVC, ExportFormat::movProRes,
                                           ExportFormat::movProRes4444};
inline constexpr std::array kExportQualities{ExportQuality::studio, ExportQuality::best,   ExportQuality::social,
                                             ExportQuality::web,    ExportQuality::webLow, ExportQuality::draft};
inline constexpr std::array kExportColors{ExportColor::rec709, ExportColor::srgb};
inline constexpr std::array kExportResolutions{ExportResolution::canvas, ExportResolution::p720,
                                               ExportResolution::p1080, ExportResolution::p1440,
                                               ExportResolution::p2160};

// ---- format table
// "H.264", "HEVC", "ProRes 422", "ProRes 4444".
QString shortName(ExportFormat format);
// The writer's video codec: h264, hevc, proRes422, proRes4444.
MovieWriterSettings::VideoCodec codec(ExportFormat format);
// "mp4" for the two MP4 formats, "mov" for the ProRes ones (ignores ExportOptions::movContainer; see
// ExportOptions::fileExtension()).
QString fileExtension(ExportFormat format);

// ---- quality table
// One sentence for the export sheet.
QString detail(ExportQuality quality);
// The encoder's constant-quality value, 0 to 1 (higher is better): studio 0.9, best 0.82, social 0.72, web 0.62,
// webLow 0.52; nothing for draft, which encodes at a fixed bit rate of bpp × pixels per second.
std::optional<double> constantQuality(ExportQuality quality);
// Encoded bits per pixel per frame, for estimates and the draft tier's bit rate: 0.13, 0.085, 0.055, 0.035, 0.022,
// draft 0.035.
double bpp(ExportQuality quality);

// ---- colour table
// One sentence for the export sheet.
QString detail(ExportColor color);
// The writer's transfer function: bt709 for rec709, sRGB for srgb (primaries and matrix are BT.709 for both).
MovieWriterSettings::Transfer transferFunction(ExportColor color);

// ---- resolution table
// The length in pixels the shorter side is scaled to (720, 1080, 1440, 2160); nothing for canvas.
std::optional<int> targetShortSide(ExportResolution resolution);
// The scaled size of a canvas (pixels). canvas: the canvas unchanged, possibly odd or fractional. Otherwise
// s = target ÷ the shorter side, and each side is side × s truncated toward zero, then made even toward zero,
// in that order (so a side may land at target − 2 where the product falls a hair short). A canvas with a side
// that is not positive and finite gives an empty size (0 × 0).
QSizeF size(ExportResolution resolution, const QSizeF& canvas);

// What one single-file export produces and how. Built by the export sheet, the export verb, the agent's export
// tool and the self-test (often from a profile through preset()); read by the exporters and the size estimates.
// Thread: a plain value.
struct ExportOptions {
    ExportKind kind = ExportKind::video;
    ExportFormat format = ExportFormat::mp4HEVC;
    ExportQuality quality = ExportQuality::best;
    ExportResolution resolution = ExportResolution::canvas;
    double frameRate = 30;                          // movie frames per second
    bool useInOut = false;                          // only the span between the project's in and out points
    double gifWidth = 960;                          // largest GIF frame width, pixels
    double gifFPS = 15;                             // GIF frames per second
    QString subtitleFormat = QStringLiteral("srt"); // "srt", "vtt" or "txt"
    std::int64_t audioBitrate = 256000;             // AAC, bits per second
    std::optional<double> constantQuality;          // 0 to 1; overrides the quality tier's value
    std::optional<std::int64_t> videoBitrate;       // average bits per second; overrides the quality tier
    ExportColor color = ExportColor::srgb;
    std::optional<bool> watermark;    // forces the watermark on or off; nothing follows brandWatermark
    std::optional<bool> burnCaptions; // forces captions in the picture on or off; nothing keeps the project's
    bool movContainer = false;        // H.264 or HEVC in a MOV file instead of MP4
    // Taken from the preferences once, by whoever starts the export (ExportPreferences::apply): the exporter and
    // its drawing threads never read the preferences, so a change made while an export runs leaves it as it began.
    bool endingScreen = false;     // movies end on the ending card
    bool brandWatermark = false;   // the watermark when `watermark` is none
    WatermarkStyle watermarkStyle; // where a shown watermark sits
    // Taken from the environment (VORLEN_PITCH_ALGO) by whoever starts the export, like the preferences above.
    PitchAlgorithm pitchAlgorithm = PitchAlgorithm::varispeed;

    // The defaults, with the profile of that name (case-insensitive: built-in, course, then the user's saved
    // profiles) applied when there is one. A name no profile has, "custom" included unless the user saved one,
    // gives the defaults. Reads the preferences.
    static ExportOptions preset(const QString& name);

    // The pixel size of the movie for a canvas: size(resolution, canvas), scaled down when its longer side is above
    // the codec's cap (4096 for H.264, 8192 for the others) so the longer side becomes the cap (or cap − 2; same
    // truncate-then-even rule as size()). Always whole pixels, and made even toward zero where the encoder needs
    // it: both sides for H.264 and HEVC, the width for ProRes 422; ProRes 4444 keeps odd sizes. Empty for a
    // canvas size() rejects.
    QSizeF outputSize(const QSizeF& canvas) const;
    // True when the codec cap shrank the size (not when only evening changed it).
    bool isClamped(const QSizeF& canvas) const;
    // The quick size estimate in bytes for `duration` seconds of output, by kind: subtitles 4000; audio
    // d × audioBitrate ÷ 8; GIF d × gifFPS × b × frame width × frame height (width min(canvas width, gifWidth),
    // height to scale; b = 0.1 × √(15 ÷ gifFPS) × (960 ÷ frame width)^0.3 bytes a pixel); video (video bits + d ×
    // audioBitrate) ÷ 8 with video bits d × bpp × outputSize pixels × frameRate for H.264, 0.8 × that for HEVC, 2.4
    // and 3.6 bits per pixel for ProRes 422 and 4444, or d × videoBitrate when set (H.264 and HEVC only).
    double estimatedBytes(const QSizeF& canvas, double duration) const;
    // The extension of a movie export: "mov" for ProRes, else "mov" with movContainer and "mp4" without. Does not
    // look at kind: audio, GIF and subtitle extensions are chosen by their callers.
    QString fileExtension() const;

    bool operator==(const ExportOptions&) const = default;
};

} // namespace vorlen
