/*
 * Renders the hand-off's still pictures and records each written file as an asset in NLEMedia.
 * writeStills paints the background first, because cornersLayer copies pixels from it, then draws
 * one shadow and one corners picture per layout group and shares them among the group's layouts.
 * writeFreezeStills takes the screen, cursor and camera pictures of each freeze segment at that
 * segment's source time. It reads the screen, video, cursor and camera entries and the cursor
 * margin from the same NLEMedia, so these must be filled in before it runs. Both stages save
 * through writePNG and stop at the first file that cannot be written.
 */
#include "Export/Handoff/HandoffStills.h"

#include "Export/Exporter.h"
#include "Export/Handoff/CameraFeed.h"
#include "Platform/Process/AtomicFile.h"
#include "Render/BaseLayer.h"
#include "Render/CameraBubble.h"
#include "Render/CursorLayer.h"
#include "Render/FrameRenderer.h"
#include "Render/HexColor.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vorlen::HandoffStills {

namespace {

// Pixels per design unit, taken from the shorter side so that landscape and portrait agree: 3840 ×
// 2160 gives 2, 1080 × 1920 gives 1.
double stillUnit(const NLEPlan& plan)
{
    return std::min(plan.size.width(), plan.size.height()) / 1080.0;
}

QSize sequencePixels(const NLEPlan& plan)
{
    return QSize(int(plan.size.width()), int(plan.size.height()));
}

QImage transparentPicture(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A QImage made from a size has uninitialised pixels, so it must be cleared before anything is
    // drawn over it.
    image.fill(Qt::transparent);
    return image;
}

QPainterPath roundedPath(const QRectF& rect, double radius)
{
    QPainterPath path;
    // cornersLayer tests the same 0.5 limit, so a radius that counts as square there also gets a
    // plain rectangle here.
    if (radius > 0.5) {
        path.addRoundedRect(rect, radius, radius);
    } else {
        path.addRect(rect);
    }
    return path;
}

QBrush borderBrush(const QString& hex, const QRectF& rect)
{
    // One colour gives a solid brush, two separated by a comma give a gradient from the top left
    // to the bottom right corner, and further ones are ignored. Empty parts are skipped, so a text
    // without any colour ends as white.
    const QStringList colours = hex.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (colours.size() >= 2) {
        QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
        gradient.setColorAt(0, HexColor::color(colours[0]));
        gradient.setColorAt(1, HexColor::color(colours[1]));
        return QBrush(gradient);
    }
    return QBrush(colours.isEmpty() ? QColor(Qt::white) : HexColor::color(colours[0]));
}

QString freezeBase(std::int64_t index)
{
    // Indices count from 0 and names from 1: index 0 gives "freeze-01". Two digits are a minimum,
    // so index 99 gives "freeze-100". The text starts both the file name and the asset id, which
    // keeps segments apart.
    return QStringLiteral("freeze-%1").arg(index + 1, 2, 10, QLatin1Char('0'));
}

QString freezeName(std::int64_t index, const QString& layer)
{
    return QStringLiteral("Freeze %1 \u2013 %2").arg(index + 1).arg(layer);
}

// The screen picture a freeze segment holds: the Media folder's copy of what its clip plays.
std::optional<QString> freezeSource(const NLESegment& segment, const NLEMedia& media)
{
    // A recording segment reads the screen copy and never falls through to the lookup below, even
    // when that copy is absent.
    if (segment.isRecording()) {
        return media.screen ? std::optional<QString>(media.screen->path) : std::nullopt;
    }
    if (const auto id = mediaID(segment.clip.source)) {
        const auto found = media.mediaVideo.find(*id);
        // Media of another kind than video yields no source, so the caller writes no screen still
        // for it.
        if (found != media.mediaVideo.end() && found->second.kind == NLEAsset::Kind::video) {
            return found->second.path;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<QImage> shadowLayer(const NLEPlan& plan, FrameRenderer& renderer, CameraScene::Layout scene)
{
    const ScreenStyle& style = plan.project.screen;
    // The mockup alone is enough to need a layer, since its frame is drawn even with the shadow
    // switched off.
    if (style.shadow == ShadowLevel::none && !style.deviceMockup) {
        return std::nullopt;
    }
    const QRectF rect = plan.screenRect(scene);
    const double unit = stillUnit(plan);
    const double radius = BaseLayer::cornerRadius(style, rect, unit);
    QImage layer = transparentPicture(sequencePixels(plan));
    if (const std::optional<QImage> shadow = renderer.baseLayer().screenShadow(
            rect, radius, style.shadow, style.shadowOpacity, unit, plan.size.height())) {
        // The shadow image carries its position in offset(). The inner scope ends this painter
        // before drawDeviceFrame receives the layer, because a QImage can have one active painter
        // at a time. The frame comes second and so lies over the shadow.
        QPainter painter(&layer);
        painter.drawImage(shadow->offset(), *shadow);
    }
    if (style.deviceMockup) {
        renderer.baseLayer().drawDeviceFrame(layer, rect, radius, unit);
    }
    return layer;
}

std::optional<QImage> cornersLayer(const NLEPlan& plan, CameraScene::Layout scene, const QImage& background)
{
    const ScreenStyle& style = plan.project.screen;
    const QRectF rect = plan.screenRect(scene);
    const double unit = stillUnit(plan);
    const double radius = BaseLayer::cornerRadius(style, rect, unit);
    // Nothing would be painted in this case, so no file is made and the layouts get no corners
    // entry.
    if (radius <= 0.5 && style.borderWidth <= 0) {
        return std::nullopt;
    }
    QImage layer = transparentPicture(sequencePixels(plan));
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath outline = roundedPath(rect, radius);
    if (radius > 0.5) {
        QPainterPath square;
        square.addRect(rect);
        // The clip is the square rectangle minus its rounded outline, which leaves the four corner
        // pieces. The background is drawn at the origin, so its pixels land exactly where they sit
        // in the full picture.
        painter.setClipPath(square.subtracted(outline));
        painter.drawImage(QPointF(0, 0), background);
        // The border ring lies inside the outline, which the corner clip excludes; left on, the
        // clip would cut the ring away.
        painter.setClipping(false);
    }
    if (style.borderWidth > 0) {
        const double width = style.borderWidth * unit;
        const QRectF inner = rect.adjusted(width, width, -width, -width);
        // The inner radius shrinks with the border to keep the ring evenly thick: radius 20 and
        // width 4 leave 16, and it stops at 0. When the border takes up half a side or more, the
        // inner rectangle is no longer valid and the whole outline is filled.
        const QPainterPath ring =
            inner.isValid() ? outline.subtracted(roundedPath(inner, std::max(radius - width, 0.0))) : outline;
        painter.fillPath(ring, borderBrush(style.borderHex, rect));
    }
    return layer;
}

Result<NLEAsset> writePNG(const QImage& image, QSize size, const QString& path, const QString& id, const QString& name)
{
    const auto failed = [&](const QString& detail) {
        return ExportError::failed(QStringLiteral("Could not write %1").arg(QFileInfo(path).fileName()), detail);
    };
    // copy() fills what lies beyond the image with transparent pixels.
    QImage picture = image.copy(0, 0, size.width(), size.height()).convertToFormat(QImage::Format_ARGB32);
    // A null image or an empty size ends here, before anything touches the disk.
    if (picture.isNull() || picture.size() != size) {
        return failed(QStringLiteral("the picture could not be made"));
    }
    // This tags the picture as sRGB without converting its pixel values.
    picture.setColorSpace(QColorSpace::SRgb);
    // Encoding goes to memory first, so a failure in the PNG writer leaves the file at the path
    // untouched.
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(picture)) {
        return failed(writer.errorString());
    }
    if (Result<void> written = AtomicFile::write(path, encoded); !written) {
        return failed(written.error().message);
    }
    NLEAsset asset;
    asset.id = id;
    asset.name = name;
    asset.path = path;
    asset.kind = NLEAsset::Kind::still;
    asset.size = QSizeF(size);
    asset.hasAlpha = id != QLatin1String("background");
    asset.colorSpace = QStringLiteral("1-13-1");
    return asset;
}

Result<void> writeStills(const NLEBuildContext& context, NLEMedia& media)
{
    const NLEPlan& plan = context.plan;
    context.progress(0.08, QStringLiteral("Rendering the background"));
    const QSize size = sequencePixels(plan);
    QImage background = context.renderer.baseLayer().background(plan.project.background, size);
    // A missing background becomes a transparent picture, which gives both the file and the
    // corners stills something to use.
    if (background.isNull()) {
        background = transparentPicture(size);
    }
    const QDir folder(context.folder);
    Result<NLEAsset> written = writePNG(background, size, folder.filePath(QStringLiteral("background.png")),
                                        QStringLiteral("background"), QStringLiteral("Background"));
    if (!written) {
        return written.error();
    }
    media.background = *written;

    std::set<CameraScene::Layout> used;
    for (const NLESegment& segment : plan.segments) {
        // Every segment counts here, freezes and clips that do not play the recording included,
        // because their scenes look up the same stills.
        used.insert(segment.scene);
    }
    for (const auto& [representative, members] : HandoffLayout::stillGroups(used)) {
        const bool isSide = representative == CameraScene::Layout::sideBySide;
        // The suffix keeps the second group's files and ids from replacing the first's:
        // "screen-shadow.png" beside "screen-shadow-side.png".
        const QString suffix = isSide ? QStringLiteral("-side") : QString();
        const QString label = isSide ? QStringLiteral(" (side by side)") : QString();
        std::optional<NLEAsset> shadow;
        if (const std::optional<QImage> image = shadowLayer(plan, context.renderer, representative)) {
            Result<NLEAsset> asset = writePNG(
                *image, size, folder.filePath(QStringLiteral("screen-shadow") + suffix + QStringLiteral(".png")),
                QStringLiteral("shadow") + suffix, QStringLiteral("Screen Shadow") + label);
            if (!asset) {
                return asset.error();
            }
            shadow = *asset;
        }
        std::optional<NLEAsset> corners;
        if (const std::optional<QImage> image = cornersLayer(plan, representative, background)) {
            Result<NLEAsset> asset = writePNG(
                *image, size, folder.filePath(QStringLiteral("screen-corners") + suffix + QStringLiteral(".png")),
                QStringLiteral("corners") + suffix, QStringLiteral("Screen Corners") + label);
            if (!asset) {
                return asset.error();
            }
            corners = *asset;
        }
        // Each layout gets its own entry for the shared file, so a lookup by a segment's scene
        // needs no knowledge of groups. A still that was not needed leaves no entry.
        for (const CameraScene::Layout layout : members) {
            if (shadow) {
                media.shadow[layout] = *shadow;
            }
            if (corners) {
                media.corners[layout] = *corners;
            }
        }
    }
    return {};
}

Result<void> writeFreezeStills(const NLEBuildContext& context, const std::optional<CameraLayerSource>& camera,
                               NLEMedia& media)
{
    const NLEPlan& plan = context.plan;
    const RenderState& state = plan.state;
    context.progress(0.96, QStringLiteral("Rendering freeze frames"));
    const QDir folder(context.folder);
    const double margin = media.cursorMargin;
    // The margin is added on both sides before rounding: a 1920 × 1080 source with margin 10.5
    // gives 1941 × 1101, rounded up to 1942 × 1102.
    const QSize cursorSize(int(HandoffLayout::even(state.sourceSize.width() + 2 * margin)),
                           int(HandoffLayout::even(state.sourceSize.height() + 2 * margin)));
    CanvasLayout cursorLayout;
    cursorLayout.canvas = QSizeF(cursorSize);
    // The whole source is laid out at its own size, shifted by the margin, so a cursor near the
    // edge still has room to be drawn.
    cursorLayout.screenRect = QRectF(QPointF(margin, margin), state.sourceSize);
    cursorLayout.sourceCrop = QRectF(QPointF(0, 0), state.sourceSize);
    cursorLayout.unit = state.layout.unit;
    for (const NLESegment& segment : plan.segments) {
        if (!segment.isFreeze) {
            continue;
        }
        if (context.isCancelled()) {
            // PNG files of earlier segments stay in the folder when the build is cancelled here.
            return ExportError::cancelled();
        }
        std::map<QString, NLEAsset> stills;
        const QString base = freezeBase(segment.index);
        // All three layers use this one time, so that they show the same moment.
        const double time = segment.sourceStart.seconds();
        // Writes one layer's still: "screen" goes to freeze-NN-screen.png, named "Freeze N – Screen".
        const auto store = [&](const QString& layer, const QImage& picture, QSize size) -> Result<void> {
            QString title = layer;
            // Needs a layer name that is not empty; the calls below pass "screen", "cursor" and
            // "camera".
            title[0] = title[0].toUpper();
            Result<NLEAsset> asset =
                writePNG(picture, size, folder.filePath(base + QLatin1Char('-') + layer + QStringLiteral(".png")),
                         base + QLatin1Char('-') + layer, freezeName(segment.index, title));
            if (!asset) {
                return asset.error();
            }
            stills[layer] = *asset;
            return {};
        };
        if (const std::optional<QString> source = freezeSource(segment, media)) {
            if (const Result<QImage> picture = grabFrame(*source, time)) {
                // The screen still keeps the size of the grabbed frame, whereas cursor and camera
                // stills have layer sizes computed here.
                if (Result<void> stored = store(QStringLiteral("screen"), *picture, picture->size()); !stored) {
                    return stored;
                }
            }
        }
        if (segment.isRecording() && media.cursor && !segment.clip.hideCursor) {
            QImage picture = transparentPicture(cursorSize);
            CursorLayer::drawCursor(picture, state, cursorLayout, time, 1, !segment.clip.disableSmoothCursor);
            if (Result<void> stored = store(QStringLiteral("cursor"), picture, cursorSize); !stored) {
                return stored;
            }
        }
        // Both are needed: media.camera says that the layer exists, and camera gives the movie to
        // read and the geometry to draw with.
        if (segment.isRecording() && media.camera && camera) {
            const double offset = plan.project.recording ? plan.project.recording->cameraOffset : 0;
            // The camera movie runs on its own clock: at second 5 with an offset of 0.4 the frame
            // comes from 4.6. At second 0.2 the result would be negative and is held at 0.
            if (const Result<QImage> picture = grabFrame(camera->path, std::max(time - offset, 0.0))) {
                // A 400 × 400 bubble with margin 72 needs a 544 × 544 picture.
                const QSize size(int(camera->bubble.width() + 2 * camera->margin),
                                 int(camera->bubble.height() + 2 * camera->margin));
                const double radius = CameraBubble::bubbleRadius(plan.project.camera, camera->bubble, camera->unit);
                QImage frame = transparentPicture(size);
                // The bubble is drawn one margin in from the top left, which leaves the border and
                // shadow their room. The time passed is that of the recording, not the shifted
                // camera time.
                context.renderer.cameraBubble().styledCamera(
                    frame, *picture, state, QRectF(QPointF(camera->margin, camera->margin), camera->bubble), radius,
                    camera->unit, time);
                if (Result<void> stored = store(QStringLiteral("camera"), frame, size); !stored) {
                    return stored;
                }
            }
        }
        // Stored after all layers have succeeded, so a failing segment leaves no partial entry. A
        // freeze whose sources are all absent still gets an empty one.
        media.freeze[segment.index] = std::move(stills);
    }
    return {};
}

} // namespace vorlen::HandoffStills
