#pragma once

#include "Base/Coding.h"

#include <QString>

#include <array>
#include <optional>
#include <utility>
#include <vector>

// What fills the canvas behind the recording.
// Thread: plain values; use on any thread.
namespace vorlen {

enum class BackgroundKind { wallpaper, gradient, color, image, none };

template <> struct RawValues<BackgroundKind> {
    static constexpr std::array<std::pair<BackgroundKind, const char*>, 5> table{{
        {BackgroundKind::wallpaper, "wallpaper"},
        {BackgroundKind::gradient, "gradient"},
        {BackgroundKind::color, "color"},
        {BackgroundKind::image, "image"},
        {BackgroundKind::none, "none"},
    }};
};

struct BackgroundSettings {
    // At this angle a built-in gradient shows as designed; another angle turns it by the difference.
    static constexpr double defaultGradientAngle = 135;

    BackgroundKind kind = BackgroundKind::gradient;
    QString wallpaperID = QStringLiteral("sonoma");
    // A built-in gradient's id; "custom" selects customGradient.
    QString gradientID = QStringLiteral("bigsur");
    std::vector<QString> customGradient{QStringLiteral("#FF5F6D"), QStringLiteral("#FFC371")};
    double gradientAngle = defaultGradientAngle; // degrees
    QString colorHex = QStringLiteral("#1C1C1E");
    std::optional<QString> imagePath;
    double padding = 0.06; // fraction of the canvas's shorter side
    double blur = 0;       // points at 1080

    bool operator==(const BackgroundSettings&) const = default;

    JSONValue toJSON() const;
    // Strict: every key but "imagePath" required.
    static BackgroundSettings fromJSON(const DecodeNode& node);
};

} // namespace vorlen
