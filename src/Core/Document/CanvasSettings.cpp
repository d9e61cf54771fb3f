/*
 * Turns a recording's size and the chosen preset into the pixel size of the output canvas, and
 * supplies the presets' names and ratios. size() first replaces unusable input, then takes one of
 * three paths: automatic follows the recording, custom uses the stored sides, and the remaining
 * presets combine a fixed ratio with a standard long side. Evenness is applied last on the
 * automatic and ratio paths, since scaling or dividing can produce odd or fractional sides.
 */
#include "Core/Document/CanvasSettings.h"

#include <algorithm>
#include <cmath>

namespace vorlen {

namespace {

struct PresetText {
    AspectPreset preset;
    const char* title;
    const char* shortTitle;
};

constexpr std::array<PresetText, 9> kPresetTexts{{
    {AspectPreset::automatic, "Auto", "Auto"},
    {AspectPreset::youtube, "YouTube / Desktop", "Wide"},
    {AspectPreset::square, "LinkedIn / Feed", "Square"},
    {AspectPreset::slides, "Slides / Legacy", "Classic"},
    {AspectPreset::reels, "Reels / Shorts", "Vertical"},
    {AspectPreset::tablet, "Pinterest / Tablet", "Tall"},
    {AspectPreset::portrait, "Instagram Portrait", "Portrait"},
    {AspectPreset::ultrawide, "Ultrawide", "Ultrawide"},
    {AspectPreset::custom, "Custom Size", "Custom"},
}};

// A preset without a row in the table would silently get the first row's texts, so a new preset
// needs a row there.
const PresetText& textOf(AspectPreset preset)
{
    for (const PresetText& row : kPresetTexts) {
        if (row.preset == preset) {
            return row;
        }
    }
    return kPresetTexts.front();
}

// Beyond 2^53 doubles are no longer whole-number exact, and llround would overflow past 2^63.
constexpr double kLargestExactWhole = 9007199254740992.0;

double evenSide(double side)
{
    // This test must come before the clamp, which lets NaN through to llround, where the result
    // would be unspecified.
    if (std::isnan(side)) {
        return 0;
    }
    std::int64_t whole = std::llround(std::clamp(side, -kLargestExactWhole, kLargestExactWhole));
    // The remainder takes the sign of the number, so subtracting it always moves toward zero: 7
    // loses 1, and -7 loses -1 to become -6.
    whole -= whole % 2;
    return static_cast<double>(whole);
}

// The smallest canvas side that is still even and not zero.
constexpr double kMinEvenSide = 2;

QSizeF automaticSize(double width, double height)
{
    // Taken before either side changes, so both are scaled by the same factor: 10000 x 5000 is
    // multiplied by 0.8192 and becomes 8192 x 4096.
    const double longSide = std::max(width, height);
    const double maxSide = static_cast<double>(CanvasSettings::kMaxSide);
    if (longSide > maxSide) {
        width *= maxSide / longSide;
        height *= maxSide / longSide;
    }
    const QSizeF made = CanvasSettings::even(QSizeF(width, height));
    // A very thin recording can lose a side to rounding: 3000 x 1 becomes 3000 x 0 in even() and
    // is raised to 3000 x 2 here.
    return QSizeF(std::max(made.width(), kMinEvenSide), std::max(made.height(), kMinEvenSide));
}

double standardLongSide(double width, double height)
{
    // A source up to about 2 % above a standard side still gets that side.
    const double measure = std::max(width, height) * 0.98;
    // The sides must stay in ascending order, as the first that is large enough wins. A long side
    // of 1944 measures 1905.12 and gets 1920, while 1960 measures 1920.8 and gets 2560.
    for (const double side : {1280.0, 1920.0, 2560.0}) {
        if (measure <= side) {
            return side;
        }
    }
    return 3840;
}

double customSide(std::int64_t side)
{
    return static_cast<double>(std::clamp(side, CanvasSettings::kMinCustomSide, CanvasSettings::kMaxSide));
}

} // namespace

QString title(AspectPreset preset)
{
    return QString::fromUtf8(textOf(preset).title);
}

QString shortTitle(AspectPreset preset)
{
    return QString::fromUtf8(textOf(preset).shortTitle);
}

std::optional<double> ratio(AspectPreset preset)
{
    switch (preset) {
    case AspectPreset::youtube:
        return 16.0 / 9.0;
    case AspectPreset::square:
        return 1.0;
    case AspectPreset::slides:
        return 4.0 / 3.0;
    case AspectPreset::reels:
        return 0.5625;
    case AspectPreset::tablet:
        return 0.75;
    case AspectPreset::portrait:
        return 0.8;
    case AspectPreset::ultrawide:
        return 21.0 / 9.0;
    case AspectPreset::automatic:
    case AspectPreset::custom:
        break;
    }
    return std::nullopt;
}

QSizeF CanvasSettings::size(const QSizeF& recordingSize) const
{
    double width = recordingSize.width();
    double height = recordingSize.height();
    // One unusable side replaces both, so the aspect stays a real recording's.
    if (!(width > 0 && height > 0 && std::isfinite(width) && std::isfinite(height))) {
        width = 1920;
        height = 1080;
    }
    if (preset == AspectPreset::automatic) {
        return automaticSize(width, height);
    }
    if (preset == AspectPreset::custom) {
        return QSizeF(customSide(customWidth), customSide(customHeight));
    }
    // ratio() is empty only for automatic and custom, which have already returned, so the fallback
    // merely covers a preset added without a ratio.
    const double r = ratio(preset).value_or(16.0 / 9.0);
    const double longSide = standardLongSide(width, height);
    // The long side goes to the width for landscape and square ratios and to the height for
    // portrait ones. From a 1920 x 1080 recording, ultrawide gives 1920 x 822.86, evened to 1920 x
    // 822, and reels gives 1080 x 1920.
    return r >= 1 ? even(QSizeF(longSide, longSide / r)) : even(QSizeF(r * longSide, longSide));
}

QSizeF CanvasSettings::even(const QSizeF& size)
{
    return QSizeF(evenSide(size.width()), evenSide(size.height()));
}

JSONValue CanvasSettings::toJSON() const
{
    EncodeObject object;
    object.set("preset", preset)
        .set("customWidth", customWidth)
        .set("customHeight", customHeight)
        .set("fitting", fitting)
        .set("position", position)
        .set("letterbox", letterbox);
    return std::move(object).done();
}

CanvasSettings CanvasSettings::fromJSON(const DecodeNode& node)
{
    CanvasSettings settings;
    settings.preset = node.get<AspectPreset>("preset");
    // The custom sides are not clamped on loading; size() applies the limits each time it is
    // called.
    settings.customWidth = node.get<std::int64_t>("customWidth");
    settings.customHeight = node.get<std::int64_t>("customHeight");
    settings.fitting = node.get<CanvasFitting>("fitting");
    settings.position = node.get<GridPosition>("position");
    settings.letterbox = node.get<bool>("letterbox");
    return settings;
}

} // namespace vorlen
