#pragma once

#include "Base/Coding.h"
#include "Core/Document/BackgroundSettings.h"
#include "Core/Document/CanvasSettings.h"
#include "Core/Document/ScreenStyle.h"

#include <QImage>
#include <QSize>

#include <optional>

namespace vorlen {

// Gives a still screenshot the look of a recording in the editor (background, padding, rounded corners, shadow,
// border, aspect) by rendering it as the single frame of a throw-away project.
namespace ScreenshotBeautifier {

// The look of a beautified screenshot; stored under "screenshot.style" as the project's own encodings.
struct Style {
    BackgroundSettings background = defaultBackground();
    ScreenStyle screen = defaultScreen();
    AspectPreset aspect = AspectPreset::automatic;

    bool operator==(const Style&) const = default;

    JSONValue toJSON() const;
    // Strict: "background", "screen" and "aspect" are all required.
    static Style fromJSON(const DecodeNode& node);

private:
    static BackgroundSettings defaultBackground();
    static ScreenStyle defaultScreen();
};

// The stored style, or Style() when none is stored or it cannot be decoded (the bad value is left in place).
Style savedStyle();
// Stores the style as the default for new screenshots and newly opened editor windows.
[[nodiscard]] Result<void> setSavedStyle(const Style& style);

// The pixel size render() gives a `source`-sized screenshot: the screenshot grown by its padding for the automatic
// aspect (made even), else the aspect's canvas for the screenshot's size.
QSize outputSize(QSize source, const Style& style);

// The styled screenshot at outputSize(), or nothing for an empty image. Blocks; any thread, several at once.
std::optional<QImage> render(const QImage& screenshot, const Style& style);

} // namespace ScreenshotBeautifier

} // namespace vorlen
