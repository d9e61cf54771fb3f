#include "Render/Redactions.h"

#include "Core/Document/Project.h"
#include "Platform/Image/AreaAverage.h"
#include "Platform/Image/Composite.h"
#include "Platform/Image/GaussianBlur.h"
#include "Platform/Image/ImageView.h"
#include "Platform/Image/Pixellate.h"

#include <QPoint>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vorlen::Redactions {

namespace {

std::optional<QRectF> activeRect(const Overlay& overlay, double src)
{
    if (!overlay.redaction || !overlay.redaction->isMasking()) {
        return std::nullopt;
    }
    return overlay.redaction->rect(src);
}

// The normalised rectangle in pixels of a width × height picture, widened to whole pixels (origin down, far
// edges up) and clipped to the picture; empty when nothing of it is inside.
QRect pixelRect(const QRectF& normalized, int width, int height)
{
    const QRectF r = normalized.normalized();
    if (!std::isfinite(r.x()) || !std::isfinite(r.y()) || !std::isfinite(r.width()) || !std::isfinite(r.height())) {
        return {};
    }
    // Clipped in floating point first, so that a rectangle far outside the frame cannot overflow an int.
    const double left = std::max(r.left() * width, 0.0);
    const double top = std::max(r.top() * height, 0.0);
    const double right = std::min(r.right() * width, double(width));
    const double bottom = std::min(r.bottom() * height, double(height));
    if (!(left < right && top < bottom)) {
        return {};
    }
    const int x0 = int(std::floor(left));
    const int y0 = int(std::floor(top));
    const int x1 = int(std::ceil(right));
    const int y1 = int(std::ceil(bottom));
    return QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1));
}

} // namespace

std::vector<QRectF> maskRects(const Project& project, double src)
{
    std::vector<QRectF> rects;
    for (const Overlay& overlay : project.overlays) {
        if (const std::optional<QRectF> rect = activeRect(overlay, src)) {
            rects.push_back(*rect);
        }
    }
    return rects;
}

void applyRedactions(QImage& screen, const Project& project, double src, const std::optional<QUuid>& except)
{
    if (screen.isNull() || project.overlays.empty()) {
        return;
    }
    // Every patch is made before any is laid down, so each one sees the unmasked picture.
    std::vector<std::pair<QRect, QImage>> patches;
    for (const Overlay& overlay : project.overlays) {
        if (except && overlay.id == *except) {
            continue;
        }
        const std::optional<QRectF> rect = activeRect(overlay, src);
        if (!rect) {
            continue;
        }
        const QRect pixels = pixelRect(*rect, screen.width(), screen.height());
        if (pixels.isEmpty()) {
            continue;
        }
        QImage patch = redactedPatch(screen, pixels, overlay.redaction->style, overlay.blurRadius);
        if (!patch.isNull()) {
            patches.emplace_back(pixels, std::move(patch));
        }
    }
    if (patches.empty()) {
        return;
    }
    if (screen.format() != QImage::Format_ARGB32_Premultiplied) {
        screen.convertTo(QImage::Format_ARGB32_Premultiplied);
    }
    ImageView target = imageView(screen);
    for (const auto& [pixels, patch] : patches) {
        compositeOver(target, constImageView(patch), pixels.topLeft());
    }
}

QImage redactedPatch(const QImage& image, const QRect& rect, RedactionStyle style, double strength)
{
    if (image.isNull() || rect.isEmpty() || !image.rect().contains(rect)) {
        return {};
    }
    QImage base = image.copy(rect).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (base.isNull()) {
        return {};
    }
    const double block = std::max(std::min(rect.width(), rect.height()) / 2.5, 6.0);
    // Cells start at the rectangle's lower-left corner, as the pixellation the look was designed with does.
    const QPointF cellOrigin(0, rect.height());
    ImageView pixels = imageView(base);
    switch (style) {
    case RedactionStyle::blur: {
        const double factor = std::isfinite(strength) ? std::max(strength / 24, 1.0) : 1.0;
        pixellate(pixels, block, cellOrigin);
        gaussianBlur(pixels, factor * block * 0.8);
        break;
    }
    case RedactionStyle::pixelate:
        pixellate(pixels, block * 1.4, cellOrigin);
        break;
    case RedactionStyle::solid:
        fill(pixels, adjustedColor(averageColor(pixels), ColorControls{-0.12, 0.6}));
        break;
    }
    return base;
}

} // namespace vorlen::Redactions
