#include "Editor/Model/EditorEdits.h"

#include <QRegularExpression>

#include "Core/Bundle/RecordedEvents.h"

#include <algorithm>

namespace vorlen {

namespace {

constexpr double kDeadAirInsetSeconds = 0.2;
constexpr double kShortestDeadAirCutSeconds = 0.5;
constexpr double kDeadAirClipMatchSeconds = 0.05;
const QString kRippleClickColor = QStringLiteral("#FFFFFF");
const QString kHighlightClickColor = QStringLiteral("#FFD60A");

void regenerateAutoZooms(Project& project, const RecordingEvents& events, const AutoZoomPreferences& preferences)
{
    project.generateAutoZooms(events, project.autoZoom.intensity, preferences);
}

} // namespace

void EditorEdits::resetBackground(Project& project)
{
    project.background = BackgroundSettings();
    project.motion = MotionSettings();
}

void EditorEdits::resetScreen(Project& project)
{
    ScreenStyle fresh;
    fresh.crop = project.screen.crop;
    project.screen = fresh;
}

void EditorEdits::resetCursor(Project& project)
{
    project.cursor = CursorSettings();
}

void EditorEdits::resetAutoZoom(Project& project)
{
    AutoZoomSettings fresh;
    fresh.enabled = project.autoZoom.enabled;
    project.autoZoom = fresh;
    for (ZoomSegment& zoom : project.zooms) {
        if (zoom.isAuto) {
            zoom.scale = fresh.intensity;
        }
    }
}

void EditorEdits::resetCamera(Project& project)
{
    CameraSettings fresh;
    fresh.show = project.camera.show;
    project.camera = fresh;
}

void EditorEdits::setCustomGradientColor(Project& project, int index, const QString& hex)
{
    if (index < 0) {
        return;
    }
    std::vector<QString>& colors = project.background.customGradient;
    while (colors.size() <= static_cast<std::size_t>(index)) {
        colors.push_back(QStringLiteral("#000000"));
    }
    colors[static_cast<std::size_t>(index)] = hex;
    project.background.kind = BackgroundKind::gradient;
    project.background.gradientID = QStringLiteral("custom");
}

void EditorEdits::selectBackgroundKind(Project& project, BackgroundKind kind,
                                       const std::vector<QString>& knownWallpapers)
{
    project.background.kind = kind;
    if (kind != BackgroundKind::wallpaper || knownWallpapers.empty() ||
        std::find(knownWallpapers.begin(), knownWallpapers.end(), project.background.wallpaperID) !=
            knownWallpapers.end()) {
        return;
    }
    project.background.wallpaperID = knownWallpapers.front();
}

void EditorEdits::chooseClickEffect(Project& project, ClickEffect effect)
{
    const QString color = project.cursor.clickColorHex.toUpper();
    if (effect == ClickEffect::ripple && color == kHighlightClickColor) {
        project.cursor.clickColorHex = kRippleClickColor;
    } else if (effect == ClickEffect::highlight && color == kRippleClickColor) {
        project.cursor.clickColorHex = kHighlightClickColor;
    }
    project.cursor.clickEffect = effect;
}

void EditorEdits::setAutoZoomEnabled(Project& project, bool enabled, const RecordingEvents& events,
                                     const AutoZoomPreferences& preferences)
{
    project.autoZoom.enabled = enabled;
    if (enabled) {
        regenerateAutoZooms(project, events, preferences);
    } else {
        std::erase_if(project.zooms, [](const ZoomSegment& zoom) { return zoom.isAuto; });
    }
}

void EditorEdits::setKeepZoomedIn(Project& project, bool keep, const RecordingEvents& events,
                                  const AutoZoomPreferences& preferences)
{
    project.autoZoom.keepZoomedIn = keep;
    if (project.autoZoom.enabled) {
        regenerateAutoZooms(project, events, preferences);
    }
}

void EditorEdits::setAutoZoomIntensity(Project& project, double intensity)
{
    project.autoZoom.intensity = intensity;
    for (ZoomSegment& zoom : project.zooms) {
        if (zoom.isAuto) {
            zoom.scale = intensity;
        }
    }
}

std::optional<std::int64_t> EditorEdits::readCanvasSide(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*([0-9]+)\\s*(?:px)?\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    bool fits = false;
    const qlonglong value = match.captured(1).toLongLong(&fits);
    if (!fits) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(value);
}

bool EditorEdits::setCustomCanvasSize(Project& project, const QString& widthText, const QString& heightText)
{
    const std::optional<std::int64_t> width = readCanvasSide(widthText);
    const std::optional<std::int64_t> height = readCanvasSide(heightText);
    if (!width || !height) {
        return false;
    }
    const auto side = [](std::int64_t value) {
        return std::clamp<std::int64_t>(value, CanvasSettings::kMinCustomSide, CanvasSettings::kMaxSide);
    };
    project.canvas.preset = AspectPreset::custom;
    project.canvas.customWidth = side(*width);
    project.canvas.customHeight = side(*height);
    return true;
}

void EditorEdits::addMarkerTag(Project& project, const QString& tag)
{
    if (!tag.isEmpty()) {
        project.markerTags.push_back(tag);
    }
}

void EditorEdits::removeDeadAir(Project& project, const std::vector<TimeRange>& deadAir)
{
    for (auto range = deadAir.rbegin(); range != deadAir.rend(); ++range) {
        const std::vector<TimeRange> shown = project.timelineRanges(
            range->lower + kDeadAirInsetSeconds, range->upper - kDeadAirInsetSeconds, RecordingSource{});
        for (auto stretch = shown.rbegin(); stretch != shown.rend(); ++stretch) {
            if (stretch->upper - stretch->lower <= kShortestDeadAirCutSeconds) {
                continue;
            }
            project.split(stretch->upper);
            project.split(stretch->lower);
            for (const PlacedClip& placed : project.placedClips()) {
                if (std::abs(placed.start - stretch->lower) <= kDeadAirClipMatchSeconds) {
                    project.deleteClips({placed.clip.id}, true);
                    break;
                }
            }
        }
    }
}

} // namespace vorlen
