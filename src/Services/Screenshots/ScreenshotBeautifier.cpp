#include "Services/Screenshots/ScreenshotBeautifier.h"

#include "Core/Bundle/RecordedEvents.h"
#include "Core/Document/Project.h"
#include "Core/Settings/Prefs.h"
#include "Render/FrameRenderer.h"
#include "Render/RenderContext.h"

#include <algorithm>
#include <cmath>

namespace vorlen::ScreenshotBeautifier {

namespace {

const Prefs::Key<JSONValue> kStyleKey{QStringLiteral("screenshot.style"), JSONValue()};

} // namespace

BackgroundSettings Style::defaultBackground()
{
    BackgroundSettings background;
    background.padding = 0.08;
    return background;
}

ScreenStyle Style::defaultScreen()
{
    ScreenStyle screen;
    screen.radius = 14;
    screen.shadow = ShadowLevel::strong;
    return screen;
}

JSONValue Style::toJSON() const
{
    EncodeObject object;
    object.set("background", background).set("screen", screen).set("aspect", aspect);
    return std::move(object).done();
}

Style Style::fromJSON(const DecodeNode& node)
{
    Style style;
    style.background = node.get<BackgroundSettings>("background");
    style.screen = node.get<ScreenStyle>("screen");
    style.aspect = node.get<AspectPreset>("aspect");
    return style;
}

Style savedStyle()
{
    const JSONValue stored = Prefs::value(kStyleKey);
    if (stored.isNull())
        return Style();
    Result<Style> decoded = decodeDocument<Style>(stored);
    return decoded ? std::move(decoded).value() : Style();
}

Result<void> setSavedStyle(const Style& style)
{
    Result<JSONValue> encoded = encodeDocument(style);
    if (!encoded)
        return Prefs::remove(kStyleKey.key);
    return Prefs::set(kStyleKey, std::move(encoded).value());
}

QSize outputSize(QSize source, const Style& style)
{
    const QSizeF size(std::max(1, source.width()), std::max(1, source.height()));
    if (style.aspect != AspectPreset::automatic) {
        CanvasSettings canvas;
        canvas.preset = style.aspect;
        return canvas.size(size).toSize();
    }
    const double q = style.background.padding;
    QSizeF grown = CanvasSettings::even(QSizeF((1 + 2 * q) * size.width(), (1 + 2 * q) * size.height()));
    grown = grown.expandedTo(QSizeF(2, 2));
    const double limit = double(CanvasSettings::kMaxSide);
    if (grown.width() > limit || grown.height() > limit)
        grown = CanvasSettings::even(grown.scaled(limit, limit, Qt::KeepAspectRatio));
    return grown.toSize();
}

std::optional<QImage> render(const QImage& screenshot, const Style& style)
{
    if (screenshot.isNull() || screenshot.width() < 1 || screenshot.height() < 1)
        return std::nullopt;
    const int w = screenshot.width();
    const int h = screenshot.height();

    Project project(QStringLiteral("shot"));
    RecordingInfo recording(w, h, QRectF(0, 0, w, h), 1.0);
    recording.systemAudioFile.reset();
    recording.microphoneFile.reset();
    recording.cameraFile.reset();
    recording.scale = 2;
    recording.frameRate = 60;
    recording.sourceKind = QStringLiteral("display");
    recording.targetName = QStringLiteral("Display");
    project.recording = recording;
    project.background = style.background;
    project.screen = style.screen;
    project.canvas.preset = style.aspect;
    project.cursor.show = false;
    project.camera.show = false;
    project.keystrokes.show = false;
    project.captions.show = false;

    const QSize size = outputSize(screenshot.size(), style);
    if (style.aspect == AspectPreset::automatic) {
        // The renderer insets by padding × the canvas's short side; this makes the inset q × the shot's short side,
        // so the screenshot keeps its own pixels.
        project.canvas.preset = AspectPreset::custom;
        project.canvas.customWidth = size.width();
        project.canvas.customHeight = size.height();
        project.background.padding =
            style.background.padding * std::min(w, h) / double(std::min(size.width(), size.height()));
    }

    const std::shared_ptr<RenderContext> context =
        RenderContext::make(std::move(project), RecordingEvents{}, std::nullopt, true, false, std::nullopt);
    const RenderState state = context->state();
    QImage frame = context->renderer().render(state, &screenshot, nullptr, 0, size);
    if (frame.isNull())
        return std::nullopt;
    return frame.convertToFormat(QImage::Format_RGBA8888);
}

} // namespace vorlen::ScreenshotBeautifier
