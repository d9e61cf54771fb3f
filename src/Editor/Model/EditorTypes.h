#pragma once

#include <QSet>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>
#include <variant>

namespace vorlen {

// The inspector's tabs, in rail order. The raw value is also the identifier.
enum class InspectorTab { background, screen, cursor, zoom, camera, captions, audio, keystrokes, markers, shield };

inline constexpr std::array<InspectorTab, 10> kAllInspectorTabs{
    InspectorTab::background, InspectorTab::screen,   InspectorTab::cursor, InspectorTab::zoom,
    InspectorTab::camera,     InspectorTab::captions, InspectorTab::audio,  InspectorTab::keystrokes,
    InspectorTab::markers,    InspectorTab::shield};

QString rawValue(InspectorTab tab);
// No tab for any text but a raw value ("Secret Shield" is a title, not a raw value).
std::optional<InspectorTab> inspectorTab(const QString& rawValue);
QString title(InspectorTab tab);
// Name of the tab's glyph in our symbol set.
QString symbolName(InspectorTab tab);

// What is selected in the editor: one item, a set of clips, or nothing.
struct ClipsSelection {
    QSet<QUuid> ids;
    bool operator==(const ClipsSelection&) const = default;
};
struct ZoomSelection {
    QUuid id;
    bool operator==(const ZoomSelection&) const = default;
};
struct MarkerSelection {
    QUuid id;
    bool operator==(const MarkerSelection&) const = default;
};
struct OverlaySelection {
    QUuid id;
    bool operator==(const OverlaySelection&) const = default;
};
struct CaptionSelection {
    QUuid id;
    bool operator==(const CaptionSelection&) const = default;
};
struct SceneSelection {
    QUuid id;
    bool operator==(const SceneSelection&) const = default;
};
using EditorSelection = std::variant<std::monostate, ClipsSelection, ZoomSelection, MarkerSelection, OverlaySelection,
                                     CaptionSelection, SceneSelection>;

// What a drag on a timed block of the timeline does: moves the block, or moves its start or its end.
enum class LaneDrag { move = 0, resizeStart = 1, resizeEnd = 2 };

// A block's start and end in timeline seconds.
struct TimeSpan {
    double start = 0;
    double end = 0;
    bool operator==(const TimeSpan&) const = default;
};

// The timeline's pointer tools.
enum class TimelineTool { select, blade };

// Resolution of the preview render; the raw value is also the label the preview shows.
enum class PreviewQuality { automatic, full, half, quarter };

inline constexpr std::array<PreviewQuality, 4> kAllPreviewQualities{PreviewQuality::automatic, PreviewQuality::full,
                                                                    PreviewQuality::half, PreviewQuality::quarter};

// "Auto", "Full", "Half", "Quarter".
QString rawValue(PreviewQuality quality);
std::optional<PreviewQuality> previewQuality(const QString& rawValue);

// Longest side of an automatic preview render, in pixels.
inline constexpr double kAutoPreviewLongSide = 1920;

// The size a preview renders `canvas` at: both sides scaled by the quality's long side over the canvas's long side,
// each truncated and then lowered to an even number. A canvas with a side that is not finite or not above zero
// gives 2 × 2, the smallest size a composition accepts.
QSizeF previewRenderSize(QSizeF canvas, PreviewQuality quality);

} // namespace vorlen
