#include "Render/BackgroundPainter.h"
#include "Render/LayerSupport.h"

#include "Base/Error.h"
#include "Core/Bundle/ProjectBundle.h"
#include "Platform/Image/Composite.h"
#include "Platform/Image/Frame.h"
#include "Platform/Image/GaussianBlur.h"
#include "Platform/Image/Gradient.h"
#include "Platform/Image/Resample.h"
#include "Render/HexColor.h"

#include <QColor>
#include <QPointF>
#include <QRect>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace vorlen {

namespace {

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

void paintLinear(const std::vector<QString>& colors, double angle, ImageView destination)
{
    const QString first = colors.empty() ? QStringLiteral("#000000") : colors[0];
    const QString second = colors.size() >= 2 ? colors[1] : first;
    const double width = destination.width;
    const double height = destination.height;
    const double radius = std::hypot(width, height) / 2;
    const double theta = radians(angle);
    // The end points are defined with y up; y grows downward here, so the vertical offsets change sign.
    const QPointF centre(width / 2, height / 2);
    const QPointF offset(radius * std::sin(theta), -radius * std::cos(theta));
    fillLinearGradient(destination, centre - offset, HexColor::color(first), centre + offset, HexColor::color(second));
}

void paintBlob(const GradientPreset::Blob& blob, QPointF centre, double radius, ImageView destination)
{
    const QRect box = QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius)
                          .toAlignedRect()
                          .intersected(QRect(0, 0, destination.width, destination.height));
    if (box.isEmpty()) {
        return;
    }
    QImage layer = newFrame(box.size());
    if (layer.isNull()) {
        return;
    }
    const QColor inner = HexColor::color(blob.hex);
    QColor outer = inner;
    outer.setAlpha(0);
    fillRadialGradient(imageView(layer), centre - QPointF(box.topLeft()), 0, inner, radius, outer);
    compositeOver(destination, constImageView(layer), box.topLeft());
}

void paintMesh(const GradientPreset& preset, double rotation, ImageView destination)
{
    const double rot = std::isfinite(rotation) ? std::fmod(rotation, 360.0) : 0.0;
    paintLinear(preset.base, rot + preset.angle, destination);
    const double width = destination.width;
    const double height = destination.height;
    const double maxDim = std::max(width, height);
    const double s = std::sin(radians(rot));
    const double c = std::cos(radians(rot));
    const double mx = width / 2;
    const double my = height / 2;
    for (const GradientPreset::Blob& blob : preset.blobs) {
        // Turned in y-up space as designed, then flipped to rows counted from the top.
        double px = blob.x * width;
        double py = (1 - blob.y) * height;
        if (rot != 0) {
            const double dx = px - mx;
            const double dy = py - my;
            px = mx + c * dx + s * dy;
            py = my - s * dx + c * dy;
        }
        const double radius = static_cast<float>(maxDim * blob.r);
        paintBlob(blob, QPointF(px, height - py), radius, destination);
    }
    gaussianBlur(destination, maxDim / 60);
}

void paintAspectFill(const QImage& picture, ImageView destination)
{
    const double pictureWidth = picture.width();
    const double pictureHeight = picture.height();
    const double width = destination.width;
    const double height = destination.height;
    const double scale = std::max(width / pictureWidth, height / pictureHeight);
    // The part of the picture that lands on the canvas, in picture pixels.
    const QRectF window((pictureWidth * scale - width) / 2 / scale, (pictureHeight * scale - height) / 2 / scale,
                        width / scale, height / scale);
    const QImage source = picture.format() == QImage::Format_ARGB32_Premultiplied
                              ? picture
                              : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    resample(constImageView(source), window, destination, ResampleQuality::high);
}

// The picture of the wallpaper `id` filled into `destination`; false when there is none to load.
bool paintWallpaper(const QString& id, WallpaperLibrary& library, ImageView destination)
{
    const std::optional<Wallpaper> wallpaper = library.wallpaper(id);
    if (!wallpaper) {
        return false;
    }
    const double maxSide = std::max(destination.width, destination.height);
    const std::optional<QImage> picture = library.image(wallpaper->url, int(maxSide * 1.05));
    if (!picture || picture->isNull()) {
        return false;
    }
    paintAspectFill(*picture, destination);
    if (!wallpaper->isFullResolution) {
        gaussianBlur(destination, maxSide / 400);
    }
    return true;
}

std::optional<QImage> loadUserPicture(const QString& storedPath, const QString& bundle, int maxPixel,
                                      WallpaperLibrary& library)
{
    const Result<QString> path = ProjectBundle::resolve(bundle, storedPath);
    if (!path) {
        return std::nullopt;
    }
    return library.image(path.value(), maxPixel);
}

} // namespace

QImage BackgroundPainter::paint(const BackgroundSettings& settings, QSize size, const QString& bundle,
                                RenderWarnings* warnings, WallpaperLibrary& library)
{
    QImage canvas = newFrame(size);
    if (canvas.isNull() || settings.kind == BackgroundKind::none) {
        return canvas;
    }
    ImageView view = imageView(canvas);
    const int maxSide = std::max(size.width(), size.height());
    const double angle =
        std::isfinite(settings.gradientAngle) ? settings.gradientAngle : BackgroundSettings::defaultGradientAngle;
    switch (settings.kind) {
    case BackgroundKind::wallpaper:
        if (!paintWallpaper(settings.wallpaperID, library, view)) {
            paintMesh(GradientLibrary::all().front(), 0, view);
            if (warnings) {
                warnings->add(RenderWarning{
                    RenderWarning::Kind::missingWallpaper, settings.wallpaperID,
                    QStringLiteral("The wallpaper %1 cannot be found or read; a gradient is shown instead.")
                        .arg(quotedForMessage(settings.wallpaperID))});
            }
        }
        break;
    case BackgroundKind::gradient:
        if (settings.gradientID == QLatin1String("custom")) {
            paintLinear(settings.customGradient, angle, view);
        } else {
            paintMesh(GradientLibrary::preset(settings.gradientID), angle - BackgroundSettings::defaultGradientAngle,
                      view);
        }
        break;
    case BackgroundKind::color:
        fill(view, HexColor::color(settings.colorHex));
        break;
    case BackgroundKind::image: {
        std::optional<QImage> picture;
        if (settings.imagePath) {
            picture = loadUserPicture(*settings.imagePath, bundle, maxSide, library);
        }
        if (picture && !picture->isNull()) {
            paintAspectFill(*picture, view);
        } else {
            fill(view, QColor::fromRgbF(0.1f, 0.1f, 0.12f));
            if (settings.imagePath && warnings) {
                warnings->add(RenderWarning{
                    RenderWarning::Kind::missingBackgroundImage, *settings.imagePath,
                    QStringLiteral("The background picture %1 cannot be read; a dark grey is shown instead.")
                        .arg(quotedForMessage(*settings.imagePath))});
            }
        }
        break;
    }
    case BackgroundKind::none:
        break;
    }
    if (std::isfinite(settings.blur) && settings.blur > 0.5) {
        gaussianBlur(view, std::min(size.width(), size.height()) * settings.blur / 1080);
    }
    return canvas;
}

QImage BackgroundPainter::linear(const std::vector<QString>& colors, double angle, QSize size)
{
    QImage canvas = newFrame(size);
    if (!canvas.isNull()) {
        paintLinear(colors, angle, imageView(canvas));
    }
    return canvas;
}

QImage BackgroundPainter::mesh(const GradientPreset& preset, QSize size, double rotation)
{
    QImage canvas = newFrame(size);
    if (!canvas.isNull()) {
        paintMesh(preset, rotation, imageView(canvas));
    }
    return canvas;
}

QImage BackgroundPainter::aspectFill(const QImage& picture, QSize size)
{
    if (picture.isNull()) {
        return QImage();
    }
    QImage canvas = newFrame(size);
    if (!canvas.isNull()) {
        paintAspectFill(picture, imageView(canvas));
    }
    return canvas;
}

} // namespace vorlen
