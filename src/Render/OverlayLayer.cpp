#include "Render/OverlayLayer.h"
#include "Render/LayerSupport.h"

#include "Base/Error.h"
#include "Core/Bundle/ProjectBundle.h"
#include "Platform/Image/Composite.h"
#include "Platform/Image/Frame.h"
#include "Platform/Image/GaussianBlur.h"
#include "Platform/Image/ImageView.h"
#include "Platform/Image/Resample.h"
#include "Platform/Image/RoundedRectMask.h"
#include "Render/RenderArt.h"
#include "Render/WallpaperLibrary.h"

#include <QColor>
#include <QPoint>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vorlen {

namespace {

constexpr double kBlurCornerUnits = 12;
constexpr double kHighlightCornerUnits = 12;
constexpr double kImageCornerUnits = 10;
constexpr double kHighlightDimAlpha = 0.55;
// Pictures are decoded at up to this many times the longer side of their box.
constexpr double kPictureOversampling = 1.5;

// A rounded rectangle's coverage limited to what a frame can show.
struct VisibleMask {
    RoundedRectMask mask;
    QRect visible;      // frame pixels the mask covers
    ConstMaskView view; // the mask's part over `visible`
};

// The mask of `rect` with corner radius `radius`, made only for the part near the frame: a box reaching far
// beyond the frame costs no more than one that fits. Cut at a margin of twice the radius, the cut edges keep
// their corners out of sight and the corners in sight keep their radius. Empty when nothing is visible.
VisibleMask visibleMask(const QRectF& rect, double radius, const QRect& frameRect)
{
    VisibleMask result;
    if (!(rect.width() > 0) || !(rect.height() > 0)) {
        return result;
    }
    const double r = std::isfinite(radius) ? std::clamp(radius, 0.0, 0.5 * std::min(rect.width(), rect.height())) : 0;
    const double margin = 2 * r + 2;
    const QRectF near = rect & QRectF(frameRect).adjusted(-margin, -margin, margin, margin);
    result.mask = roundedRectMask(near, r);
    if (result.mask.isEmpty()) {
        return result;
    }
    result.visible = QRect(result.mask.origin, result.mask.coverage.size()) & frameRect;
    if (!result.visible.isEmpty()) {
        result.view = constMaskView(result.mask.coverage).sub(result.visible.translated(-result.mask.origin));
    }
    return result;
}

void drawText(QImage& frame, const Overlay& overlay, const QRectF& box, double unit)
{
    const double px = unit * overlay.fontSize;
    RenderArt::TextStyle style(px);
    style.weight = QFont::Bold;
    style.textHex = overlay.colorHex;
    style.mono = false;
    style.shadow = true;
    std::optional<RenderArt::PillStyle> pill;
    if (overlay.backgroundHex) {
        pill = RenderArt::PillStyle{*overlay.backgroundHex, 0.3 * px, 0.4 * px, 0.25 * px, std::nullopt};
    }
    const std::optional<QImage> text = RenderArt::drawText(QStringList{overlay.text}, std::nullopt, style, pill);
    if (!text) {
        return;
    }
    const QPointF centre = box.center();
    const std::optional<QPoint> at = pixelPoint(centre.x() - text->width() / 2.0, centre.y() - text->height() / 2.0);
    if (!at) {
        return;
    }
    compositeOver(imageView(frame), constImageView(*text), *at);
}

void drawBlur(QImage& frame, const Overlay& overlay, const QRectF& box, double unit)
{
    const double corner = unit * kBlurCornerUnits;
    const VisibleMask shape = visibleMask(box, corner > 0.5 ? corner : 0, frame.rect());
    if (shape.visible.isEmpty()) {
        return;
    }
    Result<QImage> blurred = makeFrame(shape.visible.size());
    if (!blurred) {
        return;
    }
    QImage patch = std::move(blurred).value();
    gaussianBlur(constImageView(frame), shape.visible, unit * overlay.blurRadius, imageView(patch));
    compositeOverMasked(imageView(frame), constImageView(patch), shape.view, shape.visible.topLeft());
}

void drawHighlight(QImage& frame, const QRectF& box, double unit)
{
    const QColor dim = QColor::fromRgbF(0, 0, 0, float(kHighlightDimAlpha));
    ImageView view = imageView(frame);
    const VisibleMask hole = visibleMask(box, unit * kHighlightCornerUnits, frame.rect());
    if (hole.visible.isEmpty()) {
        fillOver(view, dim);
        return;
    }
    const QRect& inner = hole.visible;
    const QRect bands[] = {
        QRect(0, 0, view.width, inner.top()),
        QRect(0, inner.bottom() + 1, view.width, view.height - inner.bottom() - 1),
        QRect(0, inner.top(), inner.left(), inner.height()),
        QRect(inner.right() + 1, inner.top(), view.width - inner.right() - 1, inner.height()),
    };
    for (const QRect& band : bands) {
        if (!band.isEmpty()) {
            fillOver(view.sub(band), dim);
        }
    }
    Result<QImage> made = makeMask(inner.size());
    if (!made) {
        return;
    }
    QImage outside = std::move(made).value();
    outside.fill(255);
    subtractMask(maskView(outside), hole.view);
    fillOver(view, dim, constMaskView(outside), inner.topLeft());
}

} // namespace

OverlayLayer::OverlayLayer(std::optional<QString> bundle, qsizetype pictureByteBudget)
    : bundle_(std::move(bundle)), pictures_(pictureByteBudget)
{
}

QRectF OverlayLayer::pixelRect(const Overlay& overlay, QSize size)
{
    const double width = size.width();
    const double height = size.height();
    return QRectF(overlay.rect.x * width, overlay.rect.y * height, overlay.rect.width * width,
                  overlay.rect.height * height)
        .normalized();
}

void OverlayLayer::applyOverlay(QImage& frame, const Overlay& overlay, QSize size, double unit,
                                RenderWarnings* warnings) const
{
    if (!isDrawable(frame)) {
        return;
    }
    const QRectF box = pixelRect(overlay, size);
    switch (overlay.kind) {
    case Overlay::Kind::text:
        drawText(frame, overlay, box, unit);
        break;
    case Overlay::Kind::blur:
        drawBlur(frame, overlay, box, unit);
        break;
    case Overlay::Kind::highlight:
        drawHighlight(frame, box, unit);
        break;
    case Overlay::Kind::image:
        drawImage(frame, overlay, box, unit, warnings);
        break;
    }
}

void OverlayLayer::drawImage(QImage& frame, const Overlay& overlay, const QRectF& box, double unit,
                             RenderWarnings* warnings) const
{
    if (!overlay.imagePath) {
        return;
    }
    const QString& storedPath = *overlay.imagePath;
    const auto warn = [&](const QString& message) {
        if (warnings) {
            warnings->add(RenderWarning{RenderWarning::Kind::missingOverlayImage, storedPath,
                                        message.arg(quotedForMessage(storedPath))});
        }
    };
    const double longerSide = std::max(box.width(), box.height());
    if (!(longerSide * kPictureOversampling >= 1)) {
        return;
    }
    const int limit = int(std::min(longerSide * kPictureOversampling, double(WallpaperLibrary::kMaxPictureSide)));

    const Result<QString> path = ProjectBundle::resolve(bundle_.value_or(QString()), storedPath);
    if (!path) {
        warn(QStringLiteral("The overlay picture %1 lies outside the project folder; the overlay is left out."));
        return;
    }
    const QString pictureKey = path.value() + QLatin1Char('#') + QString::number(limit);
    std::optional<QImage> picture = pictures_.find(pictureKey);
    if (!picture) {
        Result<QImage> decoded = WallpaperLibrary::decodePicture(path.value(), limit);
        if (!decoded) {
            warn(decoded.error().code == Error::Code::invalidArgument
                     ? QStringLiteral("The overlay picture %1 is too large to read; the overlay is left out.")
                     : QStringLiteral("The overlay picture %1 cannot be read; the overlay is left out."));
            return;
        }
        picture = std::move(decoded).value();
        pictures_.store(pictureKey, *picture);
    }

    const double scale = std::min(box.width() / picture->width(), box.height() / picture->height());
    const QSizeF drawnSize(scale * picture->width(), scale * picture->height());
    const QRectF drawn(box.center().x() - drawnSize.width() / 2, box.center().y() - drawnSize.height() / 2,
                       drawnSize.width(), drawnSize.height());
    const double corner = unit * kImageCornerUnits;
    const double radius = corner > 0.5 ? corner : 0;

    // The picture as it lands on this frame, scaled and cornered, is kept too: an overlay that holds still
    // costs one composite per frame.
    const QString layerKey = QStringList{QStringLiteral("drawn"),
                                         pictureKey,
                                         keyNumber(drawn.x()),
                                         keyNumber(drawn.y()),
                                         keyNumber(drawn.width()),
                                         keyNumber(drawn.height()),
                                         keyNumber(radius),
                                         QString::number(frame.width()),
                                         QString::number(frame.height())}
                                 .join(QLatin1Char(':'));
    const VisibleMask shape = visibleMask(drawn, radius, frame.rect());
    if (shape.visible.isEmpty()) {
        return;
    }
    std::optional<QImage> layer = pictures_.find(layerKey);
    if (!layer) {
        Result<QImage> made = makeFrame(shape.visible.size());
        if (!made) {
            return;
        }
        layer = std::move(made).value();
        const QRect& visible = shape.visible;
        const QRectF window((visible.x() - drawn.x()) / scale, (visible.y() - drawn.y()) / scale,
                            visible.width() / scale, visible.height() / scale);
        ImageView layerView = imageView(*layer);
        resample(constImageView(*picture), window, layerView, ResampleQuality::high);
        multiplyByMask(layerView, shape.view);
        pictures_.store(layerKey, *layer);
    }
    compositeOver(imageView(frame), constImageView(*layer), shape.visible.topLeft());
}

} // namespace vorlen
