#include "Render/CanvasLayout.h"
#include "Render/LayerSupport.h"

#include "Core/Document/Project.h"

#include <algorithm>
#include <cmath>

namespace vorlen {

namespace {

double canvasSide(double side)
{
    if (!(side >= 1)) {
        return 1;
    }
    return std::min(side, CanvasLayout::kMaxCanvasSide);
}

bool isFiniteCodable(const CGRectCodable& rect)
{
    return std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) && std::isfinite(rect.height);
}

// The crop standardized and cut to the unit square, so the shown part never lies outside the recording.
QRectF usableCrop(const CGRectCodable& crop)
{
    if (!isFiniteCodable(crop)) {
        return QRectF(0, 0, 1, 1);
    }
    const QRectF standard = crop.rect().normalized();
    const double minX = std::clamp(standard.left(), 0.0, 1.0);
    const double minY = std::clamp(standard.top(), 0.0, 1.0);
    const double maxX = std::clamp(standard.right(), minX, 1.0);
    const double maxY = std::clamp(standard.bottom(), minY, 1.0);
    return QRectF(minX, minY, maxX - minX, maxY - minY);
}

// One side of the source crop in source pixels: at least 1 pixel, and moved back inside the source when the
// 1-pixel minimum would reach past its far edge.
std::pair<double, double> cropSpan(double measure, double origin, double length)
{
    const double scaled = measure * length;
    double start = measure * origin;
    if (scaled >= 1) {
        return {start, scaled};
    }
    if (start + 1 > measure) {
        start = std::max(measure - 1, 0.0);
    }
    return {start, 1.0};
}

} // namespace

CanvasPlacement CanvasPlacement::of(const Project& project)
{
    return CanvasPlacement{project.screen.crop, project.background.padding, project.canvas.fitting,
                           project.canvas.position};
}

CanvasLayout::CanvasLayout(const Project& project, const QSizeF& sourceSize)
    : CanvasLayout(project.canvas.size(sourceSize), project, sourceSize)
{
}

CanvasLayout::CanvasLayout(const QSizeF& canvasSize, const Project& project, const QSizeF& sourceSize)
    : CanvasLayout(canvasSize, CanvasPlacement::of(project), sourceSize)
{
}

CanvasLayout::CanvasLayout(const QSizeF& canvasSize, const CanvasPlacement& placement, const QSizeF& sourceSize)
{
    const double width = canvasSide(canvasSize.width());
    const double height = canvasSide(canvasSize.height());
    const double shorter = height < width ? height : width;

    // The source width alone decides whether the source measures the crop.
    const bool hasSource =
        sourceSize.width() > 0 && std::isfinite(sourceSize.width()) && std::isfinite(sourceSize.height());
    const double measureX = hasSource ? sourceSize.width() : width;
    const double measureY = hasSource ? sourceSize.height() : height;

    const QRectF crop = usableCrop(placement.crop);
    const auto [cropX, cropWidth] = cropSpan(measureX, crop.x(), crop.width());
    const auto [cropY, cropHeight] = cropSpan(measureY, crop.y(), crop.height());
    sourceCrop = QRectF(cropX, cropY, cropWidth, cropHeight);

    const double padding = std::isfinite(placement.padding) ? placement.padding : 0;
    const double pad = shorter * padding;
    const QRectF available(pad, pad, std::max(width - 2 * pad, 1.0), std::max(height - 2 * pad, 1.0));

    if (placement.fitting == CanvasFitting::stretch) {
        screenRect = available;
    } else {
        const double scaleX = available.width() / sourceCrop.width();
        const double scaleY = available.height() / sourceCrop.height();
        const double scale =
            placement.fitting == CanvasFitting::fit ? std::min(scaleX, scaleY) : std::max(scaleX, scaleY);
        const double drawnWidth = sourceCrop.width() * scale;
        const double drawnHeight = sourceCrop.height() * scale;
        const int cell = static_cast<int>(placement.position);
        const int column = cell % 3;
        const int row = cell / 3;
        screenRect = QRectF(available.x() + column * 0.5 * (available.width() - drawnWidth),
                            available.y() + row * 0.5 * (available.height() - drawnHeight), drawnWidth, drawnHeight);
    }
    unit = shorter / 1080;
    canvas = QSizeF(width, height);
}

QPointF CanvasLayout::canvasPoint(const QPointF& sourceNormalized, const QSizeF& sourceSize) const
{
    const double u = (sourceNormalized.x() * sourceSize.width() - sourceCrop.x()) / sourceCrop.width();
    const double v = (sourceNormalized.y() * sourceSize.height() - sourceCrop.y()) / sourceCrop.height();
    return QPointF(screenRect.x() + u * screenRect.width(), screenRect.y() + v * screenRect.height());
}

bool CanvasLayout::operator==(const CanvasLayout& other) const
{
    return canvas.width() == other.canvas.width() && canvas.height() == other.canvas.height() && unit == other.unit &&
           sameRect(screenRect, other.screenRect) && sameRect(sourceCrop, other.sourceCrop);
}

} // namespace vorlen
