#include "Render/BaseLayer.h"
#include "Render/LayerSupport.h"

#include "Base/Coding.h"
#include "Core/Document/Project.h"
#include "Platform/Image/Checkerboard.h"
#include "Platform/Image/Composite.h"
#include "Platform/Image/Frame.h"
#include "Platform/Image/GaussianBlur.h"
#include "Platform/Image/Gradient.h"
#include "Platform/Image/Resample.h"
#include "Platform/Image/RoundedRectMask.h"
#include "Platform/Image/ZoomBlur.h"
#include "Render/BackgroundPainter.h"
#include "Render/CursorLayer.h"
#include "Render/HexColor.h"
#include "Render/Redactions.h"
#include "Render/RenderState.h"
#include "Render/ShadowCache.h"

#include <QPoint>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace vorlen {

namespace {

// Rectangles are cut to this before any conversion to whole pixels, so absurd layouts cannot overflow an int.
const QRectF kPixelBounds(-(1 << 24), -(1 << 24), 1 << 25, 1 << 25);

constexpr double kZoomThreshold = 1.0005;
constexpr double kBlurVelocityThreshold = 0.02;
constexpr double kMaxZoomBlur = 14;
constexpr double kBezelUnits = 14;
constexpr double kBaseRimUnits = 1.5;

// A frame whose every pixel the caller is about to replace.
QImage scratchFrame(QSize size)
{
    return uninitializedFrame(size);
}

// The whole pixels `rect` touches, within `bounds`.
QRect touchedPixels(const QRectF& rect, const QRect& bounds)
{
    if (!hasArea(rect)) {
        return QRect();
    }
    const QRectF cut = rect.intersected(QRectF(bounds));
    if (cut.isEmpty()) {
        return QRect();
    }
    return cut.toAlignedRect().intersected(bounds);
}

// The whole pixels lying wholly inside `rect`, within `bounds`.
QRect wholePixels(const QRectF& rect, const QRect& bounds)
{
    if (!hasArea(rect)) {
        return QRect();
    }
    const QRectF cut = rect.intersected(kPixelBounds);
    const double left = std::ceil(cut.left());
    const double top = std::ceil(cut.top());
    const double right = std::floor(cut.right());
    const double bottom = std::floor(cut.bottom());
    if (right <= left || bottom <= top) {
        return QRect();
    }
    return QRect(int(left), int(top), int(right - left), int(bottom - top)).intersected(bounds);
}

// `area` as the part inside `core` (painted without coverage) and the strips around it (painted through it).
struct CoverageSplit {
    QRect core;
    std::array<QRect, 4> edges;
};

CoverageSplit splitAround(const QRect& area, const QRect& inner)
{
    const QRect core = inner.intersected(area);
    if (core.isEmpty()) {
        return CoverageSplit{QRect(), {area, QRect(), QRect(), QRect()}};
    }
    return CoverageSplit{core,
                         {QRect(area.left(), area.top(), area.width(), core.top() - area.top()),
                          QRect(area.left(), core.bottom() + 1, area.width(), area.bottom() - core.bottom()),
                          QRect(area.left(), core.top(), core.left() - area.left(), core.height()),
                          QRect(core.right() + 1, core.top(), area.right() - core.right(), core.height())}};
}

// The mask part under `area` (frame pixels) of a mask placed at its origin; empty when the mask does not hold it.
ConstMaskView maskPart(const RoundedRectMask& mask, const QRect& area)
{
    if (mask.isEmpty()) {
        return ConstMaskView();
    }
    const QRect local = area.translated(-mask.origin);
    const ConstMaskView whole = constMaskView(mask.coverage);
    if (!whole.rect().contains(local)) {
        return ConstMaskView();
    }
    return whole.sub(local);
}

// The backdrop as the frame shows it (resampled under a zoom), drawn only outside `core`: the pixels of `core`
// are left unset for a picture that replaces them all. Null when a part cannot be drawn exactly as the whole
// would be (then draw the whole).
QImage backdropAround(const QImage& backdrop, const std::optional<QTransform>& zoom, QSize size, const QRect& core)
{
    QImage frame = scratchFrame(size);
    if (frame.isNull()) {
        return frame;
    }
    const CoverageSplit split = splitAround(frame.rect(), core);
    const ImageView to = imageView(frame);
    if (zoom) {
        const QRectF window = zoom->inverted().mapRect(QRectF(QPointF(0, 0), QSizeF(size)));
        for (const QRect& edge : split.edges) {
            if (!edge.isEmpty() &&
                !resamplePart(constImageView(backdrop), window, size, edge, to.sub(edge), ResampleQuality::fast)) {
                return QImage();
            }
        }
        return frame;
    }
    if (backdrop.size() != size) {
        return QImage();
    }
    const ConstImageView from = constImageView(backdrop);
    for (const QRect& edge : split.edges) {
        if (edge.isEmpty()) {
            continue;
        }
        const ConstImageView part = from.sub(edge);
        const ImageView out = to.sub(edge);
        for (int y = 0; y < edge.height(); ++y) {
            std::memcpy(out.row(y), part.row(y), size_t(edge.width()) * 4);
        }
    }
    return frame;
}

// Black at `alpha` through the coverage of the rounded rectangle `shape` (placed in a picture of `size`) blurred
// with `sigma`.
QImage blurredShadowWhole(QSize size, const QRectF& shape, double radius, double sigma, double alpha)
{
    Result<QImage> made = makeMask(size);
    QImage shadow = newFrame(size);
    if (!made || shadow.isNull()) {
        return QImage();
    }
    QImage coverage = std::move(made).value();
    const RoundedRectMask shapeMask = roundedRectMask(shape, radius);
    if (!shapeMask.isEmpty()) {
        const MaskView to = maskView(coverage);
        const QRect part = QRect(shapeMask.origin, shapeMask.coverage.size()).intersected(to.rect());
        const ConstMaskView from = constMaskView(shapeMask.coverage);
        for (int y = part.top(); y <= part.bottom(); ++y) {
            std::memcpy(to.row(y) + part.left(),
                        from.row(y - shapeMask.origin.y()) + (part.left() - shapeMask.origin.x()),
                        size_t(part.width()));
        }
    }
    gaussianBlur(maskView(coverage), sigma);
    fillOver(imageView(shadow), QColor(0, 0, 0), constMaskView(coverage), QPoint(), alpha);
    return shadow;
}

// Along one axis of a shadow: the pixel `at` whose value the `removed` pixels after it repeat. The shape's
// straight stretch between its round corners is the same in every column (or row), and so is its blur wherever
// the blur reaches nothing else: such a stretch is drawn once, narrowed by `removed` pixels, and widened again
// by repeating one of its pixels. `removed` is a multiple of the blur's reduced grid, so the far side of the
// narrowed picture sits on the same grid as in the whole one and blurs to the same values. None (0 removed)
// when the stretch is too short to gain anything.
struct ShadowStretch {
    int at = 0;
    int removed = 0;
};

ShadowStretch shadowStretch(double shapeStart, double shapeEnd, double radius, double sigma)
{
    // What one blurred pixel reads, with room for the reduced grid's averaging and its way back up.
    const int reach = int(std::ceil(4 * sigma)) + 8 + 2 * int(std::ceil(sigma / 4));
    const int first = int(std::ceil(shapeStart + radius)) + 1;
    const int last = int(std::floor(shapeEnd - radius)) - 2;
    // A power of two no finer than the blur's reduced grid (at most σ ÷ 4).
    int grid = 1;
    while (grid < sigma / 2) {
        grid *= 2;
    }
    const int spare = last - first - 2 * reach;
    const int removed = spare > 0 ? spare / grid * grid : 0;
    if (removed < 64) {
        return {};
    }
    return {first + reach, removed};
}

// Rows of the whole shadow widened at a time when it is laid over a picture: a slice stays in the cache.
constexpr int kShadowSliceRows = 32;

// `shadow` widened and laid over `to` (output pixels), slice by slice, so the whole shadow is never made.
void layShadowOver(ImageView to, const BaseLayer::NarrowedShadow& shadow)
{
    const QRect& extent = shadow.extent;
    const int first = std::max(0, -extent.y());
    const int end = std::min(extent.height(), to.height - extent.y());
    if (first >= end || extent.right() < 0 || extent.left() >= to.width) {
        return;
    }
    const int width = extent.width();
    std::vector<QRgb> slice(std::size_t(width) * kShadowSliceRows);
    const auto bytes = reinterpret_cast<const uchar*>(slice.data());
    const int stretchFirst = shadow.removed.height() > 0 ? shadow.repeated.y() + 1 : extent.height();
    const int stretchEnd = stretchFirst + shadow.removed.height();
    for (int y = first; y < end;) {
        if (y >= stretchFirst && y < stretchEnd) {
            // Every row of the stretch is the same row.
            const int last = std::min(end, stretchEnd);
            shadow.widenRow(y, slice.data());
            compositeOver(to, ConstImageView(bytes, width, last - y, 0), extent.topLeft() + QPoint(0, y));
            y = last;
            continue;
        }
        const int rows = std::min({kShadowSliceRows, end - y, y < stretchFirst ? stretchFirst - y : end - y});
        for (int row = 0; row < rows; ++row) {
            shadow.widenRow(y + row, slice.data() + std::size_t(row) * std::size_t(width));
        }
        compositeOver(to, ConstImageView(bytes, width, rows, qsizetype(width) * 4), extent.topLeft() + QPoint(0, y));
        y += rows;
    }
}

// The entry of `key`, moved to the front of `entries` (most recently used first); null when none.
template <class Entry> const Entry* findKept(std::vector<Entry>& entries, const QString& key)
{
    const auto found =
        std::find_if(entries.begin(), entries.end(), [&key](const Entry& entry) { return entry.key == key; });
    if (found == entries.end()) {
        return nullptr;
    }
    std::rotate(entries.begin(), found, found + 1);
    return &entries.front();
}

// `entry` in front, in place of the entry of its size; the least recently used size goes past kKeptSizes.
template <class Entry> void keepForSize(std::vector<Entry>& entries, Entry entry, std::size_t kept)
{
    std::erase_if(entries, [&entry](const Entry& old) { return old.size == entry.size; });
    entries.insert(entries.begin(), std::move(entry));
    if (entries.size() > kept) {
        entries.resize(kept);
    }
}

QColor grey(double level)
{
    return QColor::fromRgbF(float(level), float(level), float(level));
}

} // namespace

BaseLayer::BaseLayer(std::optional<QString> bundle, ShadowCache& shadows)
    : bundle_(std::move(bundle)), shadows_(shadows)
{
}

QString BaseLayer::backgroundKey(const BackgroundSettings& settings, QSizeF size)
{
    const auto whole = [](double side) {
        return std::isfinite(side) ? QString::number(qint64(std::clamp(std::trunc(side), -1e15, 1e15)))
                                   : QStringLiteral("0");
    };
    QStringList colours;
    for (const QString& colour : settings.customGradient) {
        colours << colour;
    }
    return QStringList{whole(size.width()) + QLatin1Char('x') + whole(size.height()),
                       rawValue(settings.kind),
                       settings.wallpaperID,
                       settings.gradientID,
                       QLatin1Char('[') + colours.join(QLatin1Char(',')) + QLatin1Char(']'),
                       keyNumber(settings.gradientAngle),
                       settings.colorHex,
                       settings.imagePath.value_or(QString()),
                       keyNumber(settings.blur)}
        .join(QLatin1Char('|'));
}

std::optional<QImage> BaseLayer::keptBackground(const QString& key, RenderWarnings* warnings)
{
    const std::scoped_lock lock(mutex_);
    const BackgroundEntry* kept = findKept(backgrounds_, key);
    if (kept == nullptr) {
        return std::nullopt;
    }
    if (warnings != nullptr) {
        warnings->merge(kept->warnings);
    }
    return kept->image;
}

QImage BaseLayer::background(const BackgroundSettings& settings, QSize size, RenderWarnings* warnings)
{
    const QString key = backgroundKey(settings, QSizeF(size));
    if (std::optional<QImage> kept = keptBackground(key, warnings)) {
        return *kept;
    }
    // A full-frame background takes a tenth of a second or more: threads that miss together wait for the one
    // painting it rather than paint it again.
    const std::scoped_lock painting(paintingBackground_);
    if (std::optional<QImage> kept = keptBackground(key, warnings)) {
        return *kept;
    }
    RenderWarnings painted;
    QImage image = BackgroundPainter::paint(settings, size, bundle_.value_or(QString()), &painted);
    if (warnings != nullptr) {
        warnings->merge(painted);
    }
    const std::scoped_lock lock(mutex_);
    keepForSize(backgrounds_, BackgroundEntry{key, size, image, std::move(painted)}, kKeptSizes);
    return image;
}

int BaseLayer::checkerSquare(QSize size)
{
    return std::max(int(std::lround(std::min(size.width(), size.height()) / 60.0)), 8);
}

QImage BaseLayer::checkerboard(QSize size)
{
    {
        const std::scoped_lock lock(mutex_);
        const auto kept = std::find_if(checkerboards_.begin(), checkerboards_.end(),
                                       [size](const QImage& board) { return board.size() == size; });
        if (kept != checkerboards_.end()) {
            std::rotate(checkerboards_.begin(), kept, kept + 1);
            return checkerboards_.front();
        }
    }
    QImage board = scratchFrame(size);
    if (board.isNull()) {
        return board;
    }
    const int square = checkerSquare(size);
    fillCheckerboard(imageView(board), square, grey(0.82), grey(0.62), QPoint(0, size.height() - square));
    const std::scoped_lock lock(mutex_);
    std::erase_if(checkerboards_, [size](const QImage& kept) { return kept.size() == size; });
    checkerboards_.insert(checkerboards_.begin(), board);
    if (checkerboards_.size() > kKeptSizes) {
        checkerboards_.resize(kKeptSizes);
    }
    return board;
}

double BaseLayer::cornerRadius(const ScreenStyle& style, const QRectF& screen, double ku)
{
    double radius = 0;
    switch (style.cornerStyle) {
    case CornerStyle::square:
        return 0;
    case CornerStyle::rounded:
        radius = style.radius * ku;
        break;
    case CornerStyle::squircle:
        radius = style.radius * ku * 1.6;
        break;
    }
    const double limit = 0.5 * std::min(screen.width(), screen.height());
    if (!std::isfinite(radius) || !(limit > 0)) {
        return 0;
    }
    return std::clamp(radius, 0.0, limit);
}

std::optional<BaseLayer::ShadowShape> BaseLayer::shadowShape(ShadowLevel level)
{
    switch (level) {
    case ShadowLevel::none:
        return std::nullopt;
    case ShadowLevel::soft:
        return ShadowShape{14, 4, 0.6};
    case ShadowLevel::medium:
        return ShadowShape{28, 10, 0.8};
    case ShadowLevel::strong:
        return ShadowShape{48, 18, 1.0};
    }
    return std::nullopt;
}

QString BaseLayer::shadowKey(const QRectF& screen, double radius, ShadowLevel level, double opacity, double height)
{
    return QStringList{keyNumber(screen.x()),      keyNumber(screen.y()), keyNumber(screen.width()),
                       keyNumber(screen.height()), keyNumber(radius),     QString::number(int(level)),
                       keyNumber(opacity),         keyNumber(height)}
        .join(QLatin1Char('|'));
}

void BaseLayer::NarrowedShadow::widenRow(int y, QRgb* out) const
{
    int row = y;
    if (removed.height() > 0 && y > repeated.y()) {
        row = y <= repeated.y() + removed.height() ? repeated.y() : y - removed.height();
    }
    const auto* source = reinterpret_cast<const QRgb*>(picture.constScanLine(row));
    if (removed.width() == 0) {
        std::memcpy(out, source, std::size_t(picture.width()) * 4);
        return;
    }
    const int left = repeated.x() + 1;
    std::memcpy(out, source, std::size_t(left) * 4);
    std::fill_n(out + left, removed.width(), source[repeated.x()]);
    std::memcpy(out + left + removed.width(), source + left, std::size_t(picture.width() - left) * 4);
}

QImage BaseLayer::NarrowedShadow::widened() const
{
    QImage shadow = uninitializedFrame(extent.size());
    if (shadow.isNull()) {
        return shadow;
    }
    const ImageView to = imageView(shadow);
    for (int y = 0; y < extent.height(); ++y) {
        widenRow(y, reinterpret_cast<QRgb*>(to.row(y)));
    }
    shadow.setOffset(extent.topLeft());
    return shadow;
}

std::optional<QImage> BaseLayer::screenShadow(const QRectF& screen, double radius, ShadowLevel level, double opacity,
                                              double ku, double height)
{
    const std::optional<NarrowedShadow> narrowed = narrowedShadow(screen, radius, level, opacity, ku, height);
    if (!narrowed) {
        return std::nullopt;
    }
    QImage shadow = narrowed->widened();
    if (shadow.isNull()) {
        return std::nullopt;
    }
    return shadow;
}

std::optional<BaseLayer::NarrowedShadow> BaseLayer::narrowedShadow(const QRectF& screen, double radius,
                                                                   ShadowLevel level, double opacity, double ku,
                                                                   double height)
{
    const std::optional<ShadowShape> shape = shadowShape(level);
    if (!shape || !hasArea(screen) || !std::isfinite(ku)) {
        return std::nullopt;
    }
    const double blur = std::max(ku * shape->blur, 0.0);
    const double sigma = blur * 0.5;
    const QRectF moved = screen.translated(0, ku * shape->offset);
    const QRectF reach = moved.adjusted(-2 * blur, -2 * blur, 2 * blur, 2 * blur).intersected(kPixelBounds);
    const QRect extent = reach.toAlignedRect();
    if (!checkFrameSize(extent.size())) {
        return std::nullopt;
    }
    const QRectF placed = moved.translated(-QPointF(extent.topLeft()));
    const double r = std::clamp(radius, 0.0, 0.5 * std::min(placed.width(), placed.height()));
    const ShadowStretch across = shadowStretch(placed.left(), placed.right(), r, sigma);
    const ShadowStretch down = shadowStretch(placed.top(), placed.bottom(), r, sigma);
    NarrowedShadow narrowed{QImage(), extent, QPoint(across.at, down.at), QSize(across.removed, down.removed)};
    const QSize size = extent.size() - narrowed.removed;

    const QString key = shadowKey(screen, radius, level, opacity, height);
    if (std::optional<QImage> hit = shadows_.find(key);
        hit && hit->size() == size && hit->offset() == extent.topLeft()) {
        narrowed.picture = std::move(*hit);
        return narrowed;
    }
    const double alpha = std::isfinite(opacity) ? std::clamp(opacity * shape->alphaFactor, 0.0, 1.0) : 0.0;
    narrowed.picture =
        blurredShadowWhole(size, placed.adjusted(0, 0, -across.removed, -down.removed), radius, sigma, alpha);
    if (narrowed.picture.isNull()) {
        return std::nullopt;
    }
    narrowed.picture.setOffset(extent.topLeft());
    shadows_.store(key, narrowed.picture, true);
    return narrowed;
}

void BaseLayer::fillRoundedRect(QImage& frame, const QRectF& rect, double radius, const QColor& color)
{
    const QRect bounds = frame.rect();
    const QRect area = touchedPixels(rect, bounds);
    if (area.isEmpty()) {
        return;
    }
    const double r = std::clamp(radius, 0.0, 0.5 * std::min(rect.width(), rect.height()));
    const CoverageSplit split = splitAround(area, wholePixels(rect.adjusted(r, r, -r, -r), bounds));
    const ImageView view = imageView(frame);
    if (!split.core.isEmpty()) {
        fillOver(view.sub(split.core), color);
    }
    const double margin = 2 * r + 2;
    for (const QRect& edge : split.edges) {
        if (edge.isEmpty()) {
            continue;
        }
        const RoundedRectMask mask =
            masks_.mask(rect.intersected(QRectF(edge).adjusted(-margin, -margin, margin, margin)), r);
        const ConstMaskView part = maskPart(mask, edge);
        if (!part.isEmpty()) {
            fillOver(view.sub(edge), color, part);
        }
    }
}

void BaseLayer::drawDeviceFrame(QImage& frame, const QRectF& rect, double radius, double unit, const QTransform& zoom)
{
    const double bezel = unit * kBezelUnits;
    const double rim = bezel + kBaseRimUnits * unit;
    const double scale = zoom.m11();
    const auto grown = [&](double by) { return zoom.mapRect(rect.adjusted(-by, -by, by, by)); };
    fillRoundedRect(frame, grown(rim), (radius + rim) * scale, QColor::fromRgbF(0.35f, 0.35f, 0.38f));
    fillRoundedRect(frame, grown(bezel), (radius + bezel) * scale, QColor::fromRgbF(0.08f, 0.08f, 0.09f));
}

PlacedImage BaseLayer::borderFill(const QRectF& rect, double radius, const QString& hex)
{
    if (!hasArea(rect)) {
        return {};
    }
    const QRect extent = rect.intersected(kPixelBounds).toAlignedRect();
    QImage fill = newFrame(extent.size());
    if (fill.isNull()) {
        return {};
    }
    QStringList colours = hex.split(QLatin1Char(','), Qt::SkipEmptyParts);
    const QPointF offset(extent.topLeft());
    if (colours.size() < 2) {
        const QColor colour = HexColor::color(colours.isEmpty() ? QStringLiteral("#FFFFFF") : colours.first());
        vorlen::fill(imageView(fill), colour);
    } else {
        fillLinearGradient(imageView(fill), rect.topLeft() - offset, HexColor::color(colours[0]),
                           rect.bottomRight() - offset, HexColor::color(colours[1]));
    }
    const RoundedRectMask mask = roundedRectMask(rect.translated(-offset), radius > 0.5 ? radius : 0);
    if (!mask.isEmpty()) {
        multiplyByMask(imageView(fill), constMaskView(mask.coverage), mask.origin);
    }
    return PlacedImage{fill, extent.topLeft()};
}

QRectF BaseLayer::sourceCrop(const CGRectCodable& crop, QSize pictureSize)
{
    const QSizeF picture(std::max(pictureSize.width(), 1), std::max(pictureSize.height(), 1));
    const CanvasPlacement placement{crop, 0, CanvasFitting::stretch, GridPosition::center};
    return CanvasLayout(picture, placement, picture).sourceCrop;
}

std::optional<QTransform> BaseLayer::zoomTransform(const CameraState& camera, QSizeF canvas, double k)
{
    const double s = camera.scale;
    if (!std::isfinite(s) || !(s > kZoomThreshold) || !std::isfinite(camera.center.x()) ||
        !std::isfinite(camera.center.y()) || !std::isfinite(k)) {
        return std::nullopt;
    }
    return QTransform(s, 0, 0, s, -s * k * camera.center.x() + k * canvas.width() / 2,
                      -s * k * camera.center.y() + k * canvas.height() / 2);
}

double BaseLayer::zoomBlurAmount(const MotionSettings& motion, const CameraState& camera, double k)
{
    if (!motion.motionBlur || !(camera.velocity > kBlurVelocityThreshold)) {
        return 0;
    }
    const double amount = std::min(k * camera.velocity * motion.amount * 18, kMaxZoomBlur);
    return std::isfinite(amount) && amount > 0 ? amount : 0;
}

void BaseLayer::zoomBlur(QImage& frame, double amount, RenderQuality quality)
{
    if (frame.isNull() || !(amount > 0)) {
        return;
    }
    const QPointF centre(frame.width() / 2.0, frame.height() / 2.0);
    switch (quality) {
    case RenderQuality::fast: {
        const QSize half((frame.width() + 1) / 2, (frame.height() + 1) / 2);
        QImage small = scratchFrame(half);
        if (small.isNull()) {
            break;
        }
        resample(constImageView(frame), QRectF(frame.rect()), imageView(small), ResampleQuality::fast);
        ::vorlen::zoomBlur(imageView(small), QPointF(half.width() / 2.0, half.height() / 2.0), amount * 0.5);
        resample(constImageView(small), QRectF(small.rect()), imageView(frame), ResampleQuality::fast);
        return;
    }
    case RenderQuality::balanced:
        break;
    case RenderQuality::best:
        ::vorlen::zoomBlur(imageView(frame), centre, amount * 0.5);
        ::vorlen::zoomBlur(imageView(frame), centre, amount * 0.5);
        return;
    }
    ::vorlen::zoomBlur(imageView(frame), centre, amount);
}

std::optional<BaseLayer::ScreenPlan> BaseLayer::planScreen(const BaseLayerInput& input, const QRectF& screenRect,
                                                           double radius, const QTransform& zoom)
{
    const Project& project = *input.state->project;
    QImage source = *input.screen;
    if (input.isRecordingFrame) {
        Redactions::applyRedactions(source, project, input.src);
    }
    // Masks painted on the picture detach it, so the key is the input's only while it is unchanged.
    const qint64 pictureKey = source.cacheKey();
    if (source.format() != QImage::Format_ARGB32_Premultiplied) {
        source = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    if (source.isNull() || !checkFrame(source)) {
        return std::nullopt;
    }
    const QRect frameRect(QPoint(), input.size);
    const QRectF crop = sourceCrop(project.screen.crop, source.size());
    const QRectF target = zoom.mapRect(screenRect);
    const QRect area = touchedPixels(target, frameRect);
    if (area.isEmpty()) {
        return std::nullopt;
    }
    const double perX = crop.width() / target.width();
    const double perY = crop.height() / target.height();
    const QRectF window(crop.x() + (area.x() - target.x()) * perX, crop.y() + (area.y() - target.y()) * perY,
                        area.width() * perX, area.height() * perY);
    // Exports reduce with exact area averages; an enlargement (a zoom past the recording's own pixels) is
    // sampled bilinearly, as the zoom transform itself samples, in the preview and on export alike.
    const bool reduces = perX > 1 || perY > 1;
    const ResampleQuality quality = input.state->isExport && reduces ? ResampleQuality::high : ResampleQuality::fast;
    // Unless the caller vouches for it, the screen is opaque when every source pixel the resampler reads is:
    // the window and the filter's reach around it (a box reduction's cells and the bilinear neighbours beyond).
    const int reach = 2 * int(std::ceil(std::min(std::max({perX, perY, 1.0}), 1e6))) + 4;
    const auto pixelIndex = [](double value) {
        return std::isfinite(value) ? int(std::clamp(value, -double(1 << 24), double(1 << 24))) : 0;
    };
    const int left = std::clamp(pixelIndex(std::floor(window.left())) - reach, 0, source.width() - 1);
    const int top = std::clamp(pixelIndex(std::floor(window.top())) - reach, 0, source.height() - 1);
    const int right = std::clamp(pixelIndex(std::ceil(window.right())) + reach, left + 1, source.width());
    const int bottom = std::clamp(pixelIndex(std::ceil(window.bottom())) + reach, top + 1, source.height());
    // Edge pixels repeat outwards, so a window beyond the source still reads the nearest ones.
    const QRect read(left, top, right - left, bottom - top);
    const bool isOpaque =
        input.isScreenOpaque ||
        (input.checksScreenOpacity && (!input.screen->hasAlphaChannel() || isOpaquePart(source, pictureKey, read)));
    // Pixels wholly inside the rounded rectangle go over as they are; only the strips along its edges need
    // the coverage.
    const double r = radius > 0.5 ? radius * zoom.m11() : 0;
    const QRect core = wholePixels(target.adjusted(r, r, -r, -r), frameRect).intersected(area);
    return ScreenPlan{std::move(source), window, target, area, core, r, quality, isOpaque};
}

void BaseLayer::drawScreen(QImage& frame, ScreenPlan plan)
{
    const QRect& area = plan.area;
    // The coverage is made for the edge strips alone, so a zoomed screen far larger than the frame costs no
    // more.
    const CoverageSplit split = splitAround(area, plan.core);
    const ImageView view = imageView(frame);
    const double margin = 2 * plan.radius + 2;
    const auto edgeCoverage = [&](const QRect& edge) {
        return masks_.mask(plan.target.intersected(QRectF(edge).adjusted(-margin, -margin, margin, margin)),
                           plan.radius);
    };
    if (plan.isOpaque) {
        // Opaque over anything is the picture itself: it is resampled straight into the frame. Only the strips
        // along the rounded edges show what lies beneath, so those are set aside first and laid under it again.
        std::array<QImage, 4> beneath;
        for (std::size_t i = 0; i < split.edges.size(); ++i) {
            if (!split.edges[i].isEmpty()) {
                beneath[i] = frame.copy(split.edges[i]);
                if (beneath[i].isNull()) {
                    return;
                }
            }
        }
        resample(constImageView(plan.source), plan.window, view.sub(area), plan.quality);
        for (std::size_t i = 0; i < split.edges.size(); ++i) {
            const QRect& edge = split.edges[i];
            if (edge.isEmpty()) {
                continue;
            }
            const ImageView under = imageView(beneath[i]);
            const RoundedRectMask mask = edgeCoverage(edge);
            const ConstMaskView part = maskPart(mask, edge);
            if (!part.isEmpty()) {
                compositeOverMasked(under, view.sub(edge), part);
            }
            const ImageView to = view.sub(edge);
            for (int y = 0; y < to.height; ++y) {
                std::memcpy(to.row(y), under.row(y), std::size_t(to.width) * 4);
            }
        }
        return;
    }

    QImage scratch = takeScratch(area.size());
    if (scratch.isNull()) {
        return;
    }
    const ImageView layer = imageView(scratch).sub(QRect(QPoint(), area.size()));
    resample(constImageView(plan.source), plan.window, layer, plan.quality);
    if (!split.core.isEmpty()) {
        compositeOver(view.sub(split.core), layer.sub(split.core.translated(-area.topLeft())));
    }
    for (const QRect& edge : split.edges) {
        if (edge.isEmpty()) {
            continue;
        }
        const RoundedRectMask mask = edgeCoverage(edge);
        const ConstMaskView part = maskPart(mask, edge);
        if (!part.isEmpty()) {
            compositeOverMasked(view.sub(edge), layer.sub(edge.translated(-area.topLeft())), part);
        }
    }
    returnScratch(std::move(scratch));
}

bool BaseLayer::isOpaquePart(const QImage& picture, qint64 pictureKey, const QRect& part)
{
    {
        const std::scoped_lock lock(mutex_);
        for (const CheckedPart& checked : opacityChecks_) {
            if (checked.pictureKey != pictureKey) {
                continue;
            }
            if (checked.isOpaque ? checked.part.contains(part) : part.contains(checked.part)) {
                return checked.isOpaque;
            }
        }
    }
    const bool isOpaque = vorlen::isOpaque(constImageView(picture).sub(part));
    const std::scoped_lock lock(mutex_);
    opacityChecks_.insert(opacityChecks_.begin(), CheckedPart{pictureKey, part, isOpaque});
    if (opacityChecks_.size() > kKeptOpacityChecks) {
        opacityChecks_.pop_back();
    }
    return isOpaque;
}

QImage BaseLayer::takeScratch(QSize size)
{
    {
        const std::scoped_lock lock(mutex_);
        if (!scratch_.isNull() && scratch_.width() >= size.width() && scratch_.height() >= size.height()) {
            return std::exchange(scratch_, QImage());
        }
    }
    return scratchFrame(size);
}

void BaseLayer::returnScratch(QImage scratch)
{
    const std::scoped_lock lock(mutex_);
    const auto pixels = [](const QImage& image) { return qint64(image.width()) * image.height(); };
    if (scratch_.isNull() || pixels(scratch) > pixels(scratch_)) {
        scratch_ = std::move(scratch);
    }
}

void BaseLayer::drawBorder(QImage& frame, const QRectF& zoomedScreen, double radius, double width, const QColor& color)
{
    const QRect area = touchedPixels(zoomedScreen, frame.rect());
    if (area.isEmpty()) {
        return;
    }
    const QRectF inner = zoomedScreen.adjusted(width, width, -width, -width);
    const bool hasInner = inner.width() > 0 && inner.height() > 0;
    const double innerRadius = std::max(radius - width, 0.0);
    // The ring is zero wholly inside the inner rectangle's straight-edged core.
    const QRect core =
        hasInner ? wholePixels(inner.adjusted(innerRadius, innerRadius, -innerRadius, -innerRadius), frame.rect())
                 : QRect();
    const CoverageSplit split = splitAround(area, core);
    const ImageView view = imageView(frame);
    const double margin = 2 * radius + 2;
    for (const QRect& edge : split.edges) {
        if (edge.isEmpty()) {
            continue;
        }
        const QRectF near = QRectF(edge).adjusted(-margin, -margin, margin, margin);
        const RoundedRectMask outer = masks_.mask(zoomedScreen.intersected(near), radius);
        const ConstMaskView outerPart = maskPart(outer, edge);
        if (outerPart.isEmpty()) {
            continue;
        }
        Result<QImage> made = makeMask(edge.size());
        if (!made) {
            continue;
        }
        QImage ring = std::move(made).value();
        const MaskView ringView = maskView(ring);
        for (int y = 0; y < edge.height(); ++y) {
            std::memcpy(ringView.row(y), outerPart.row(y), size_t(edge.width()));
        }
        if (hasInner) {
            const QRectF innerNear = inner.intersected(near);
            if (hasArea(innerNear)) {
                const RoundedRectMask hole = masks_.mask(innerNear, innerRadius);
                if (!hole.isEmpty()) {
                    subtractMask(ringView, constMaskView(hole.coverage), hole.origin - edge.topLeft());
                }
            }
        }
        fillOver(view.sub(edge), color, constMaskView(ring));
    }
}

QImage BaseLayer::shadowedBackdrop(const QString& key, const QImage& backdrop, const NarrowedShadow& shadow)
{
    QImage combined;
    {
        const std::scoped_lock lock(mutex_);
        if (const KeyedImage* kept = findKept(shadowedBackdrops_, key)) {
            return kept->image;
        }
        const auto reusable = std::find_if(shadowedBackdrops_.begin(), shadowedBackdrops_.end(), [&](KeyedImage& kept) {
            return kept.size == backdrop.size() && kept.image.size() == backdrop.size() && kept.image.isDetached();
        });
        if (reusable != shadowedBackdrops_.end()) {
            combined = std::move(reusable->image);
            shadowedBackdrops_.erase(reusable);
        }
    }
    if (combined.isNull()) {
        combined = scratchFrame(backdrop.size());
        if (combined.isNull()) {
            return backdrop;
        }
    }
    const ConstImageView from = constImageView(backdrop);
    const ImageView to = imageView(combined);
    for (int y = 0; y < to.height; ++y) {
        std::memcpy(to.row(y), from.row(y), std::size_t(to.width) * 4);
    }
    layShadowOver(to, shadow);
    const std::scoped_lock lock(mutex_);
    keepForSize(shadowedBackdrops_, KeyedImage{key, backdrop.size(), combined}, kKeptSizes);
    return combined;
}

QImage BaseLayer::backdrop(const BaseLayerInput& input, bool showsScreen, RenderWarnings* warnings)
{
    Q_ASSERT(input.state != nullptr);
    const RenderState& state = *input.state;
    const Project& project = *state.project;
    const QSize size = input.size;
    const bool showsChecker = project.background.kind == BackgroundKind::none && !state.isExport;
    QImage backdrop = background(project.background, size, warnings);
    if (showsChecker) {
        backdrop = checkerboard(size);
    }
    if (!showsScreen || backdrop.isNull()) {
        return backdrop;
    }
    const ScreenStyle& style = project.screen;
    const QRectF screenRect = screenRectIn(input);
    const double radius = cornerRadius(style, screenRect, input.k * input.layout.unit);
    const std::optional<NarrowedShadow> shadow = narrowedShadow(screenRect, radius, style.shadow, style.shadowOpacity,
                                                                input.k * input.layout.unit, size.height());
    if (!shadow) {
        return backdrop;
    }
    const QString backdropKey = showsChecker ? QStringLiteral("checker %1x%2").arg(size.width()).arg(size.height())
                                             : backgroundKey(project.background, size);
    const QString key = backdropKey + QLatin1Char('#') +
                        shadowKey(screenRect, radius, style.shadow, style.shadowOpacity, size.height());
    return shadowedBackdrop(key, backdrop, *shadow);
}

QRectF BaseLayer::screenRectIn(const BaseLayerInput& input)
{
    const QRectF& rect = input.layout.screenRect;
    return QRectF(rect.x() * input.k, rect.y() * input.k, rect.width() * input.k, rect.height() * input.k);
}

QImage BaseLayer::draw(const BaseLayerInput& input, RenderWarnings* warnings)
{
    Q_ASSERT(input.state != nullptr);
    const RenderState& state = *input.state;
    const Project& project = *state.project;
    const QSize size = input.size;
    const double k = input.k;

    const bool showsScreen =
        input.scene != CameraScene::Layout::cameraOnly && input.screen != nullptr && !input.screen->isNull();
    const QImage backdrop = this->backdrop(input, showsScreen, warnings);
    const ScreenStyle& style = project.screen;
    const double ku = k * input.layout.unit;
    const QRectF screenRect = screenRectIn(input);
    const double radius = cornerRadius(style, screenRect, ku);

    const std::optional<QTransform> zoom =
        input.camera ? zoomTransform(*input.camera, input.layout.canvas, k) : std::nullopt;
    const QTransform place = zoom.value_or(QTransform());
    std::optional<ScreenPlan> screen;
    if (showsScreen) {
        screen = planScreen(input, screenRect, radius, place);
    }
    // An opaque screen replaces the pixels of its core outright, so the backdrop is drawn only around it.
    QImage frame;
    if (screen && screen->isOpaque && !screen->core.isEmpty() && !backdrop.isNull()) {
        frame = backdropAround(backdrop, zoom, size, screen->core);
    }
    if (frame.isNull() && zoom && !backdrop.isNull()) {
        frame = scratchFrame(size);
        if (!frame.isNull()) {
            const QRectF window = zoom->inverted().mapRect(QRectF(QPointF(0, 0), QSizeF(size)));
            resample(constImageView(backdrop), window, imageView(frame), ResampleQuality::fast);
        }
    } else if (frame.isNull()) {
        frame = backdrop;
    }
    if (frame.isNull() || frame.size() != size) {
        frame = newFrame(size);
        if (frame.isNull()) {
            return frame;
        }
    }

    if (showsScreen) {
        if (style.deviceMockup) {
            drawDeviceFrame(frame, screenRect, radius, ku, place);
        }
        if (screen) {
            drawScreen(frame, std::move(*screen));
        }
        if (style.borderWidth > 0 && std::isfinite(style.borderWidth)) {
            const double width = ku * style.borderWidth * place.m11();
            drawBorder(frame, place.mapRect(screenRect), radius * place.m11(), width, HexColor::color(style.borderHex));
        }
        if (input.drawCursor) {
            CursorLayer::drawCursor(frame, state, input.layout, input.src, k, input.smooth, place);
        }
    }
    if (zoom) {
        zoomBlur(frame, zoomBlurAmount(project.motion, *input.camera, k), project.motion.quality);
    }
    return frame;
}

} // namespace vorlen
