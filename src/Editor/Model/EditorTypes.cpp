/*
 * Translates inspector tabs and preview qualities to and from their texts, and works out the size
 * of a preview render. The texts sit in two tables indexed by the enum's number, so table order
 * and enum order have to change together. The reverse lookups compare exactly, including case, and
 * give none for unknown text.
 */
#include "Editor/Model/EditorTypes.h"

#include <algorithm>
#include <cmath>

namespace vorlen {

namespace {

struct InspectorTabText {
    InspectorTab tab;
    const char* raw;
    const char* title;
    const char* symbol;
};

// Rows stand in the order of InspectorTab's enumerators. A row out of place would give a tab the
// texts of another, and a new tab needs a row and a larger array size.
constexpr std::array<InspectorTabText, 10> kInspectorTabTexts{{
    {InspectorTab::background, "background", "Background", "square.on.square.squareshape.controlhandles"},
    {InspectorTab::screen, "screen", "Screen", "rectangle.inset.filled"},
    {InspectorTab::cursor, "cursor", "Cursor", "cursorarrow"},
    {InspectorTab::zoom, "zoom", "Zoom", "plus.viewfinder"},
    {InspectorTab::camera, "camera", "Camera", "person.crop.square"},
    {InspectorTab::captions, "captions", "Captions", "captions.bubble"},
    {InspectorTab::audio, "audio", "Audio", "speaker.wave.2.fill"},
    {InspectorTab::keystrokes, "keystrokes", "Keystrokes", "keyboard"},
    {InspectorTab::markers, "markers", "Markers", "bookmark.fill"},
    {InspectorTab::shield, "shield", "Secret Shield", "eye.slash.fill"},
}};

const InspectorTabText& inspectorTabText(InspectorTab tab)
{
    return kInspectorTabTexts[static_cast<std::size_t>(tab)];
}

// In the order of PreviewQuality's enumerators.
constexpr std::array<const char*, 4> kPreviewQualityTexts{"Auto", "Full", "Half", "Quarter"};

// Drops the fraction first and then an odd last pixel: 607.5 becomes 607, then 606.
int evenPreviewSide(double side)
{
    const auto whole = static_cast<long long>(side);
    return static_cast<int>(whole - whole % 2);
}

} // namespace

QString rawValue(InspectorTab tab)
{
    return QString::fromLatin1(inspectorTabText(tab).raw);
}

std::optional<InspectorTab> inspectorTab(const QString& raw)
{
    for (const InspectorTabText& text : kInspectorTabTexts) {
        if (raw == QLatin1String(text.raw)) {
            return text.tab;
        }
    }
    return std::nullopt;
}

QString title(InspectorTab tab)
{
    return QString::fromLatin1(inspectorTabText(tab).title);
}

QString symbolName(InspectorTab tab)
{
    return QString::fromLatin1(inspectorTabText(tab).symbol);
}

QString rawValue(PreviewQuality quality)
{
    return QString::fromLatin1(kPreviewQualityTexts[static_cast<std::size_t>(quality)]);
}

std::optional<PreviewQuality> previewQuality(const QString& raw)
{
    // Compares through rawValue, so both directions share one table.
    for (const PreviewQuality quality : kAllPreviewQualities) {
        if (raw == rawValue(quality)) {
            return quality;
        }
    }
    return std::nullopt;
}

QSizeF previewRenderSize(QSizeF canvas, PreviewQuality quality)
{
    const double width = canvas.width();
    const double height = canvas.height();
    // NaN would pass both comparisons with zero, hence the finite tests. This also keeps the
    // division by longSide below valid.
    if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0) {
        return {2, 2};
    }
    const double longSide = std::max(width, height);
    double target = longSide;
    switch (quality) {
    case PreviewQuality::automatic:
        // Automatic only shrinks: 3840 × 2160 becomes 1920 × 1080, while 1280 × 720 keeps its
        // size.
        target = std::min(longSide, kAutoPreviewLongSide);
        break;
    case PreviewQuality::full:
        break;
    case PreviewQuality::half:
        target = longSide * 0.5;
        break;
    case PreviewQuality::quarter:
        target = longSide * 0.25;
        break;
    }
    // One factor for both sides keeps the proportions up to rounding: a quarter of 1366 × 768 is
    // 341.5 × 192, which gives 340 × 192. Half of 4000 × 3 is 2000 × 1.5, whose short side rounds
    // down to 0 and is raised to 2.
    const double factor = target / longSide;
    // A sliver of a canvas still needs a size the composition accepts.
    return {static_cast<double>(std::max(2, evenPreviewSide(width * factor))),
            static_cast<double>(std::max(2, evenPreviewSide(height * factor)))};
}

} // namespace vorlen
