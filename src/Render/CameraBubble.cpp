#include "Render/CameraBubble.h"
#include "Render/LayerSupport.h"

#include "Platform/Image/Composite.h"
#include "Platform/Image/Frame.h"
#include "Platform/Image/GaussianBlur.h"
#include "Platform/Image/Gradient.h"
#include "Platform/Image/NoiseReduction.h"
#include "Platform/Image/Resample.h"
#include "Platform/Image/RoundedRectMask.h"
#include "Platform/Image/RoundedRectMaskCache.h"
#include "Platform/Vision/FaceDetector.h"
#include "Platform/Vision/MaskSmoother.h"
#include "Platform/Vision/PersonSegmenter.h"
#include "Render/HexColor.h"
#include "Render/ShadowCache.h"

#include <QColor>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vorlen {

namespace {

constexpr double kFaceSampleSeconds = 0.5;
// Share of a new detection in the stored face centre.
constexpr double kFaceFollow = 0.3;
constexpr double kNoiseLevel = 0.05;
constexpr double kSharpness = 0.25;
constexpr qsizetype kMaskByteBudget = 16 * 1024 * 1024;

struct ShadowRow {
    double blur = 0;
    double drop = 0;
    double alpha = 0;
};

std::optional<ShadowRow> shadowRow(ShadowLevel level)
{
    switch (level) {
    case ShadowLevel::none:
        return std::nullopt;
    case ShadowLevel::soft:
        return ShadowRow{14, 4, 0.6};
    case ShadowLevel::medium:
        return ShadowRow{28, 10, 0.8};
    case ShadowLevel::strong:
        return ShadowRow{48, 18, 1.0};
    }
    return std::nullopt;
}

QImage asFrame(const QImage& picture)
{
    if (picture.format() == QImage::Format_ARGB32_Premultiplied) {
        return picture;
    }
    return picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QRect pixelBounds(const RoundedRectMask& mask)
{
    return QRect(mask.origin, mask.coverage.size());
}

// The part of `picture` (size `extent`) shown in a bubble of `rect`'s aspect: the full height or the full width,
// around `centre` (fractions, top-left origin; the middle when absent), kept inside the picture.
QRectF cropWindow(QSizeF extent, const QRectF& rect, std::optional<QPointF> centre)
{
    const double aspect = rect.width() / rect.height();
    double width = extent.width();
    double height = extent.height();
    if (aspect < extent.width() / extent.height()) {
        width = aspect * extent.height();
    } else {
        height = extent.width() / aspect;
    }
    double x = extent.width() / 2;
    double y = extent.height() / 2;
    if (centre) {
        x = std::min(std::max(extent.width() * centre->x(), width / 2), extent.width() - width / 2);
        y = std::min(std::max(extent.height() * centre->y(), height / 2), extent.height() - height / 2);
    }
    return QRectF(x - width / 2, y - height / 2, width, height);
}

// The camera picture inside `crop` stretched over `bubble` (frame pixels), for the frame pixels of `drawn` only.
// Mirrored pictures show the same crop flipped within the bubble.
QImage scaledCrop(const QImage& source, const QRectF& crop, const QRectF& bubble, const QRect& drawn, bool mirror,
                  ResampleQuality quality)
{
    const double scaleX = bubble.width() / crop.width();
    const double scaleY = bubble.height() / crop.height();
    const double windowY = crop.y() + (drawn.y() - bubble.y()) / scaleY;
    const double windowX = mirror ? crop.right() - (drawn.x() + drawn.width() - bubble.x()) / scaleX
                                  : crop.x() + (drawn.x() - bubble.x()) / scaleX;
    const QRectF window(windowX, windowY, drawn.width() / scaleX, drawn.height() / scaleY);
    Result<QImage> layer = makeFrame(drawn.size());
    if (!layer) {
        return {};
    }
    resample(constImageView(source), window, imageView(*layer), quality);
    if (mirror) {
        layer->mirror(true, false);
    }
    return std::move(layer).value();
}

// The blurred rounded-rectangle shape of a bubble shadow as coverage, placed by its offset().
QImage drawShadow(const QRectF& rect, double radius, double blur, double drop)
{
    if (!std::isfinite(blur) || !std::isfinite(drop) || blur < 0) {
        return {};
    }
    const QRectF shape = rect.translated(0, drop);
    const RoundedRectMask mask = roundedRectMask(shape, radius);
    if (mask.isEmpty()) {
        return {};
    }
    const QRect bounds = shape.adjusted(-2 * blur, -2 * blur, 2 * blur, 2 * blur).toAlignedRect() | pixelBounds(mask);
    Result<QImage> coverage = makeMask(bounds.size());
    if (!coverage) {
        return {};
    }
    const QPoint at = mask.origin - bounds.topLeft();
    for (int y = 0; y < mask.coverage.height(); ++y) {
        std::copy_n(mask.coverage.constScanLine(y), mask.coverage.width(), coverage->scanLine(y + at.y()) + at.x());
    }
    gaussianBlur(maskView(*coverage), blur * 0.5);
    coverage->setOffset(bounds.topLeft());
    return std::move(coverage).value();
}

// A coverage `mask` (Grayscale8 or Alpha8) stretched smoothly over `size`; null for other formats.
QImage stretchedMask(const QImage& mask, QSize size)
{
    if (mask.format() != QImage::Format_Grayscale8 && mask.format() != QImage::Format_Alpha8) {
        return {};
    }
    if (mask.size() == size) {
        return mask;
    }
    // The coverage travels as white of that alpha, through the frame resampler.
    Result<QImage> carrier = makeFrame(mask.size());
    Result<QImage> stretched = makeFrame(size);
    Result<QImage> coverage = makeMask(size);
    if (!carrier || !stretched || !coverage) {
        return {};
    }
    for (int y = 0; y < mask.height(); ++y) {
        const uchar* in = mask.constScanLine(y);
        auto* out = reinterpret_cast<uint32_t*>(carrier->scanLine(y));
        for (int x = 0; x < mask.width(); ++x) {
            out[x] = uint32_t(in[x]) * 0x01010101u;
        }
    }
    resample(constImageView(*carrier), QRectF(QPointF(), QSizeF(mask.size())), imageView(*stretched),
             ResampleQuality::high);
    for (int y = 0; y < size.height(); ++y) {
        const auto* in = reinterpret_cast<const uint32_t*>(stretched->constScanLine(y));
        uchar* out = coverage->scanLine(y);
        for (int x = 0; x < size.width(); ++x) {
            out[x] = uchar(in[x] >> 24);
        }
    }
    return std::move(coverage).value();
}

// Where a layer lands on the drawing target: the target's pixels and the frame position of its top-left pixel.
struct Target {
    ImageView view;
    QPoint origin;

    QPoint place(QPoint framePoint) const { return framePoint - origin; }
};

// The border fill of `rect` through its rounded mask: one colour, or the first two of several comma-separated
// colours as a gradient from the rectangle's top-left to its bottom-right corner.
void drawBorder(const Target& target, const QRectF& rect, const RoundedRectMask& mask, const QString& hex)
{
    if (mask.isEmpty()) {
        return;
    }
    const QStringList pieces = hex.split(QLatin1Char(','), Qt::SkipEmptyParts);
    const ConstMaskView coverage = constMaskView(mask.coverage);
    if (pieces.size() < 2) {
        const QColor colour = HexColor::color(pieces.isEmpty() ? QStringLiteral("#FFFFFF") : pieces.first());
        fillOver(target.view, colour, coverage, target.place(mask.origin));
        return;
    }
    const QRect bounds = pixelBounds(mask);
    const QRect visible = QRect(target.origin, target.view.size()) & bounds;
    if (visible.isEmpty()) {
        return;
    }
    Result<QImage> fill = makeFrame(visible.size());
    if (!fill) {
        return;
    }
    const QPointF shift = -QPointF(visible.topLeft());
    fillLinearGradient(imageView(*fill), rect.topLeft() + shift, HexColor::color(pieces[0]), rect.bottomRight() + shift,
                       HexColor::color(pieces[1]));
    compositeOverMasked(target.view, constImageView(*fill), coverage.sub(visible.translated(-mask.origin)),
                        target.place(visible.topLeft()));
}

} // namespace

CameraBubble::CameraBubble(ShadowCache& shadowCache, std::shared_ptr<const FaceDetector> faceDetector,
                           std::shared_ptr<const PersonSegmenter> segmenter)
    : shadowCache_(shadowCache), faceDetector_(faceDetector ? std::move(faceDetector) : CascadeFaceDetector::shared()),
      segmenter_(segmenter ? std::move(segmenter) : PersonSegmenter::standard()),
      masks_(std::make_unique<RoundedRectMaskCache>(kMaskByteBudget)), maskSmoother_(std::make_unique<MaskSmoother>())
{
}

CameraBubble::~CameraBubble() = default;

double CameraBubble::bubbleRadius(const CameraSettings& camera, QSizeF size, double unit)
{
    const double half = std::max(std::min(size.width(), size.height()) * 0.5, 0.0);
    if (camera.shape == CameraShape::circle) {
        return half;
    }
    return std::max(std::min(half, unit * camera.roundness), 0.0);
}

QString CameraBubble::shadowKey(const CameraSettings& camera, const QRectF& rect, double radius, double unit)
{
    return QStringList{QStringLiteral("bubble"),
                       keyNumber(rect.x()),
                       keyNumber(rect.y()),
                       keyNumber(rect.width()),
                       keyNumber(rect.height()),
                       keyNumber(radius),
                       QString::number(int(camera.shadow)),
                       keyNumber(camera.shadowOpacity),
                       keyNumber(camera.shadowRadius),
                       keyNumber(unit)}
        .join(QLatin1Char('|'));
}

std::optional<QPointF> CameraBubble::faceCenter(const QImage& camera, double time)
{
    {
        const std::scoped_lock lock(faceMutex_);
        if (faceCenter_ && std::abs(time - faceSampleTime_) < kFaceSampleSeconds) {
            return faceCenter_;
        }
    }
    const Result<std::vector<QRectF>> faces = faceDetector_->faceRectangles(camera);
    const QRectF* widest = nullptr;
    if (faces) {
        for (const QRectF& face : *faces) {
            if (isFiniteRect(face) && (widest == nullptr || face.width() > widest->width())) {
                widest = &face;
            }
        }
    }
    const std::scoped_lock lock(faceMutex_);
    if (widest == nullptr) {
        return faceCenter_;
    }
    const QPointF detected = widest->center();
    faceCenter_ = faceCenter_ ? *faceCenter_ * (1 - kFaceFollow) + detected * kFaceFollow : detected;
    faceSampleTime_ = time;
    return faceCenter_;
}

std::optional<QImage> CameraBubble::personMask(const QImage& camera, bool isExport) const
{
    return personMaskAt(camera, isExport, std::nullopt);
}

PersonMaskFrame::Segment CameraBubble::segmentation(bool isExport) const
{
    return [segmenter = segmenter_, isExport](const QImage& camera) {
        return segmenter->personMask(camera, isExport ? SegmentationQuality::balanced : SegmentationQuality::fast);
    };
}

std::optional<QImage> CameraBubble::personMaskAt(const QImage& camera, bool isExport, std::optional<double> time,
                                                 PersonMaskFrame* linked) const
{
    if (camera.isNull()) {
        return std::nullopt;
    }
    const Result<QImage> found = linked != nullptr ? linked->mask() : segmentation(isExport)(camera);
    if (!found || found->isNull()) {
        return std::nullopt;
    }
    // Smoothed at the segmenter's own small size, before stretching, where it costs little.
    QImage mask =
        stretchedMask(linked == nullptr && time ? maskSmoother_->smooth(*found, *time) : *found, camera.size());
    if (mask.isNull()) {
        return std::nullopt;
    }
    // Softens the outline; the mask's edges repeat outwards.
    gaussianBlur(maskView(mask), camera.width() / 600.0);
    QImage person = asFrame(camera);
    multiplyByMask(imageView(person), constMaskView(mask));
    return person;
}

void CameraBubble::styledCamera(QImage& frame, const QImage& camera, const RenderState& state, const QRectF& rect,
                                double radius, double unit, double time, PersonMaskFrame* personMask)
{
    if (frame.isNull() || frame.format() != QImage::Format_ARGB32_Premultiplied || camera.isNull() || !hasArea(rect)) {
        return;
    }
    const CameraSettings& settings = state.project->camera;
    const double cornerRadius = std::isfinite(radius) && radius > 0.5 ? radius : 0.0;

    const auto cutOut = [&] {
        if (settings.removeBackground) {
            if (std::optional<QImage> person = personMaskAt(camera, state.isExport, time, personMask)) {
                return std::move(*person);
            }
        }
        return asFrame(camera);
    };
    // A mask smoothed with the one drawn before depends on the order of drawing, so it is made for every frame
    // and its pictures are never kept; a linked mask belongs to its camera picture.
    const bool isKept = !settings.removeBackground || personMask != nullptr;
    QImage picture;
    qint64 maskKey = 0;
    if (!isKept) {
        picture = cutOut();
    } else if (settings.removeBackground) {
        const Result<QImage> mask = personMask->mask();
        maskKey = mask && !mask->isNull() ? mask->cacheKey() : 0;
    }
    std::optional<QPointF> face;
    if (settings.centerOnFace) {
        face = faceCenter(camera, time);
    }
    // The cut-out picture has the camera picture's size.
    QRectF crop = cropWindow(QSizeF(camera.size()), rect, face);

    const RoundedRectMask bubbleMask = masks_->mask(rect, cornerRadius);
    if (bubbleMask.isEmpty()) {
        return;
    }
    const QRect bubbleDrawn = pixelBounds(bubbleMask) & frame.rect();

    QImage shadow;
    double shadowAlpha = 0;
    if (const std::optional<ShadowRow> row = shadowRow(settings.shadow)) {
        const double step = unit * settings.shadowRadius / 10;
        shadowAlpha = settings.shadowOpacity * row->alpha;
        const QString key = shadowKey(settings, rect, radius, unit);
        if (std::optional<QImage> cached = shadowCache_.find(key)) {
            shadow = std::move(*cached);
        } else {
            shadow = drawShadow(rect, radius, step * row->blur, step * row->drop);
            if (!shadow.isNull()) {
                // The bubble's shadows empty a full cache by the same rule as the screen's.
                shadowCache_.store(key, shadow, true);
            }
        }
    }

    std::optional<QRectF> border;
    double borderRadius = 0;
    if (settings.borderHex && settings.borderWidth > 0) {
        const double grow = unit * settings.borderWidth;
        const QRectF grown = rect.adjusted(-grow, -grow, grow, grow);
        if (hasArea(grown)) {
            border = grown;
            borderRadius = settings.shape == CameraShape::circle ? std::min(grown.width(), grown.height()) * 0.5
                                                                 : (std::isfinite(radius) ? radius : 0.0) + grow;
        }
    }

    // A faded bubble fades as one picture (the border must not show through the bubble), so it is drawn apart
    // and composited once; an opaque one is drawn straight onto the frame.
    const bool isFaded = !(settings.opacity >= 0.999);
    QImage group;
    Target target{imageView(frame), QPoint()};
    if (isFaded) {
        QRect bounds = pixelBounds(bubbleMask);
        if (!shadow.isNull()) {
            bounds |= QRect(shadow.offset(), shadow.size());
        }
        if (border) {
            bounds |= border->toAlignedRect();
        }
        bounds &= frame.rect();
        Result<QImage> made = makeFrame(bounds.size());
        if (bounds.isEmpty() || !made) {
            return;
        }
        group = std::move(made).value();
        target = Target{imageView(group), bounds.topLeft()};
    }

    if (!shadow.isNull()) {
        fillOver(target.view, Qt::black, constMaskView(shadow), target.place(shadow.offset()), shadowAlpha);
    }
    if (border) {
        drawBorder(target, *border, masks_->mask(*border, borderRadius > 0.5 ? borderRadius : 0), *settings.borderHex);
    }
    if (!bubbleDrawn.isEmpty()) {
        const ScaledKey key{.camera = camera.cacheKey(),
                            .mask = maskKey,
                            .crop = crop,
                            .rect = rect,
                            .drawn = bubbleDrawn,
                            .mirror = settings.mirror,
                            .skinSmoothing = settings.skinSmoothing,
                            .isExport = state.isExport};
        QImage layer;
        if (std::optional<QImage> kept = isKept ? keptScaledCrop(key) : std::nullopt) {
            layer = std::move(*kept);
        } else {
            if (picture.isNull()) {
                picture = cutOut();
            }
            QImage source = picture;
            if (settings.skinSmoothing) {
                // Smoothing only the crop gives the same pixels inside it as smoothing the whole picture.
                const QRect region = crop.toAlignedRect().adjusted(-2, -2, 2, 2) & picture.rect();
                QImage smoothed = reducedNoise(picture, region, kNoiseLevel, kSharpness);
                if (!smoothed.isNull()) {
                    source = std::move(smoothed);
                    crop.translate(-QPointF(region.topLeft()));
                }
            }
            const ResampleQuality quality = state.isExport ? ResampleQuality::high : ResampleQuality::fast;
            layer = scaledCrop(source, crop, rect, bubbleDrawn, settings.mirror, quality);
            if (isKept && !layer.isNull()) {
                keepScaledCrop(key, layer);
            }
        }
        if (!layer.isNull()) {
            const ConstMaskView coverage =
                constMaskView(bubbleMask.coverage).sub(bubbleDrawn.translated(-bubbleMask.origin));
            compositeOverMasked(target.view, constImageView(layer), coverage, target.place(bubbleDrawn.topLeft()));
        }
    }
    if (isFaded) {
        compositeOver(imageView(frame), constImageView(group), target.origin, std::max(settings.opacity, 0.0));
    }
}

std::optional<QImage> CameraBubble::keptScaledCrop(const ScaledKey& key)
{
    const std::scoped_lock lock(scaledMutex_);
    const auto found =
        std::find_if(scaledCrops_.begin(), scaledCrops_.end(), [&](const ScaledCrop& kept) { return kept.key == key; });
    if (found == scaledCrops_.end()) {
        return std::nullopt;
    }
    std::rotate(scaledCrops_.begin(), found, found + 1);
    return scaledCrops_.front().layer;
}

void CameraBubble::keepScaledCrop(const ScaledKey& key, const QImage& layer)
{
    const std::scoped_lock lock(scaledMutex_);
    // Another thread may have drawn the same picture meanwhile.
    if (std::any_of(scaledCrops_.begin(), scaledCrops_.end(),
                    [&](const ScaledCrop& kept) { return kept.key == key; })) {
        return;
    }
    scaledCrops_.insert(scaledCrops_.begin(), ScaledCrop{key, layer});
    if (scaledCrops_.size() > kKeptScaledCrops) {
        scaledCrops_.pop_back();
    }
}

} // namespace vorlen
