/*
 * Draws what goes on top of a finished frame: a watermark badge in one corner and, from the
 * ending's start, a card that blurs and darkens the picture under an icon and a line of text.
 * Badges and icons are kept in two process-wide caches, each behind its own mutex, and the badge
 * and the card share the icon cache. Sizes derive from the output's short side for the badge and
 * from the caller's unit for the card. A piece that cannot be drawn is left out and the rest of
 * the frame still gets its layers.
 */
#include "Render/EndingCard.h"

#include "Platform/Image/Composite.h"
#include "Platform/Image/Frame.h"
#include "Platform/Image/GaussianBlur.h"
#include "Platform/Image/ImageView.h"
#include "Render/Icon/IconMaker.h"
#include "Render/RenderArt.h"
#include "Render/RenderState.h"

#include <QColor>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace vorlen {

namespace {

// Icons asked for during the card's build-up: about 28 sides at 1080p.
constexpr std::size_t kMaxCachedIcons = 32;

struct ImageCache {
    std::mutex mutex;
    // Guarded by mutex:
    std::map<int, QImage> images;
};

ImageCache& badgeCache()
{
    static ImageCache cache;
    return cache;
}

ImageCache& iconCache()
{
    static ImageCache cache;
    return cache;
}

QPainterPath roundedRect(const QRectF& rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

std::optional<QImage> transparentImage(QSize size)
{
    Result<QImage> image = makeFrame(size);
    if (!image.has_value()) {
        return std::nullopt;
    }
    return std::move(image.value());
}

// Anything not finite, positive infinity included, becomes 0, so a bad progress leaves the frame
// without an ending instead of showing a complete one.
double clamped01(double value)
{
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
}

} // namespace

QString title(WatermarkCorner corner)
{
    switch (corner) {
    case WatermarkCorner::topLeft:
        return QStringLiteral("Top left");
    case WatermarkCorner::topRight:
        return QStringLiteral("Top right");
    case WatermarkCorner::bottomLeft:
        return QStringLiteral("Bottom left");
    case WatermarkCorner::bottomRight:
        return QStringLiteral("Bottom right");
    }
    return QString();
}

bool isLeft(WatermarkCorner corner)
{
    return corner == WatermarkCorner::topLeft || corner == WatermarkCorner::bottomLeft;
}

bool isTop(WatermarkCorner corner)
{
    return corner == WatermarkCorner::topLeft || corner == WatermarkCorner::topRight;
}

std::optional<QImage> WatermarkArt::image(int fontSize)
{
    ImageCache& cache = badgeCache();
    // Held while drawing too, so callers asking for the same size at once draw it a single time.
    // draw() takes the icon mutex inside this one; code holding the icon mutex must therefore
    // never ask for a badge, or the two could deadlock.
    const std::scoped_lock lock(cache.mutex);
    if (const auto found = cache.images.find(fontSize); found != cache.images.end()) {
        return found->second;
    }
    std::optional<QImage> badge = draw(fontSize);
    // A failed drawing is not stored, so the next call tries again.
    if (badge) {
        if (cache.images.size() >= std::size_t(kMaxCachedBadges)) {
            cache.images.clear();
        }
        cache.images.emplace(fontSize, *badge);
    }
    return badge;
}

// Lays the pill out from left to right as padding p, icon i, gap g, word w and padding p, inside a
// border b that gives the blurred shadow room. At size 16 that is i = 19, p = 16.8, g = 9.92, pill
// height 44 and b = 10, so the bitmap is 64 high.
std::optional<QImage> WatermarkArt::draw(double size)
{
    if (!std::isfinite(size) || size < 1 || size > kMaxFrameSide) {
        return std::nullopt;
    }
    const double s = size;
    RenderArt::TextStyle style(s);
    style.weight = QFont::Medium;
    const QFont font = RenderArt::font(style);
    const QFontMetricsF metrics(font);
    const QString word = QStringLiteral("Vorlen");
    const double w = metrics.horizontalAdvance(word);
    const double a = metrics.ascent();
    const double d = metrics.descent();

    const double i = std::round(1.2 * s);
    const double p = 1.05 * s;
    const double g = 0.62 * s;
    const double pillWidth = p + i + g + w + p;
    const double h = std::round(2.75 * s);
    const double b = std::ceil(0.6 * s);
    const QSize bitmapSize(int(std::ceil(2 * b + pillWidth)), int(std::ceil(h + 2 * b)));
    std::optional<QImage> badge = transparentImage(bitmapSize);
    if (!badge) {
        return std::nullopt;
    }
    const std::optional<QImage> icon = WatermarkArt::icon(int(std::round(i / 0.8)));
    if (!icon) {
        return std::nullopt;
    }

    const QRectF pill(b, b, pillWidth, h);
    const QPainterPath pillPath = roundedRect(pill, 0.27 * h);
    {
        // This painter's scope must close before the blur works on the same pixels. The shadow is
        // blurred while it is alone in the bitmap; the pill is painted afterwards and keeps its
        // sharp edge.
        QPainter painter(&*badge);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(pillPath.translated(0, 0.06 * s), QColor(0, 0, 0, qRound(0.35 * 255)));
    }
    // A shadow's blur is about twice the Gaussian's sigma.
    gaussianBlur(imageView(*badge), 0.45 * s / 2);

    QPainter painter(&*badge);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    painter.fillPath(pillPath, QColor::fromRgbF(0.03f, 0.03f, 0.035f, 1.0f));
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.1f), std::max(0.05 * s, 1.0)));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(pillPath);

    const QRectF iconSquare(pill.left() + p, pill.center().y() - i / 2, i, i);
    // Growing the square by an eighth on each side makes it 1.25 i, which equals i / 0.8, the side
    // requested above. For i = 19 that is 23.75 against an icon of 24, so it is barely rescaled.
    painter.drawImage(iconSquare.adjusted(-i / 8, -i / 8, i / 8, i / 8), *icon);

    painter.setFont(font);
    painter.setPen(QColor::fromRgbF(0.97f, 0.97f, 0.97f, 1.0f));
    // drawText takes the baseline. With ascent 15 and descent 4 it lies 5.5 below the pill's
    // centre, and the text box reaches 9.5 to either side.
    painter.drawText(QPointF(iconSquare.right() + g, pill.center().y() + (a - d) / 2), word);
    // The return value is built before the painter's destructor runs, so painting is ended
    // explicitly first.
    painter.end();
    return badge;
}

std::optional<QImage> WatermarkArt::icon(int side)
{
    if (side < 1 || side > kMaxFrameSide) {
        return std::nullopt;
    }
    ImageCache& cache = iconCache();
    {
        const std::scoped_lock lock(cache.mutex);
        if (const auto found = cache.images.find(side); found != cache.images.end()) {
            return found->second;
        }
    }
    // Drawn without the lock so that other sides stay available meanwhile. Two threads may draw
    // the same side; insert_or_assign then simply keeps the later image.
    std::optional<QImage> drawn = IconMaker::draw(side);
    if (drawn) {
        const std::scoped_lock lock(cache.mutex);
        if (cache.images.size() >= kMaxCachedIcons) {
            cache.images.clear();
        }
        cache.images.insert_or_assign(side, *drawn);
    }
    return drawn;
}

void WatermarkArt::resetForTesting()
{
    // The mutexes are taken one after the other, never together, so this cannot deadlock with a
    // badge being drawn.
    for (ImageCache* cache : {&badgeCache(), &iconCache()}) {
        const std::scoped_lock lock(cache->mutex);
        cache->images.clear();
    }
}

std::vector<int> WatermarkArt::cachedFontSizesForTesting()
{
    ImageCache& cache = badgeCache();
    const std::scoped_lock lock(cache.mutex);
    std::vector<int> sizes;
    for (const auto& entry : cache.images) {
        sizes.push_back(entry.first);
    }
    return sizes;
}

// A 1920 × 1080 output gives font size 16 (15.66 rounded) and margin 30.24. Small or empty outputs
// stop at size 9, and an opacity that is not finite counts as fully opaque.
WatermarkPlacement WatermarkPlacement::forOutput(QSize size, const WatermarkStyle& style)
{
    const double shortSide = std::max(0, std::min(size.width(), size.height()));
    WatermarkPlacement placement;
    placement.fontSize = std::max(9, int(std::lround(shortSide * 0.0145)));
    placement.margin = shortSide * 0.028;
    placement.corner = style.corner;
    placement.opacity = std::isfinite(style.opacity) ? std::clamp(style.opacity, 0.1, 1.0) : 1.0;
    return placement;
}

// The badge size includes its shadow border, so the visible pill sits further in than the margin.
// A 200 wide badge at the right of a 1920 wide output starts at 1689.76. Nothing is clamped: a
// badge too large for the output gives a negative origin.
QPointF WatermarkPlacement::origin(QSize outputSize, QSize badgeSize) const
{
    const double x = isLeft(corner) ? margin : outputSize.width() - badgeSize.width() - margin;
    const double y = isTop(corner) ? margin : outputSize.height() - badgeSize.height() - margin;
    return QPointF(x, y);
}

bool watermarkShown(const RenderState& state)
{
    return state.watermark;
}

std::optional<PlacedImage> watermark(QSize size, const WatermarkStyle& style)
{
    const WatermarkPlacement placement = WatermarkPlacement::forOutput(size, style);
    std::optional<QImage> badge = WatermarkArt::image(placement.fontSize);
    if (!badge) {
        return std::nullopt;
    }
    // The cache is keyed by font size alone, so opacity is applied here and not baked into the
    // drawn badge.
    if (placement.opacity < 0.999) {
        fade(imageView(*badge), placement.opacity);
    }
    const QPointF origin = placement.origin(size, badge->size());
    return PlacedImage{std::move(*badge), QPoint(int(std::lround(origin.x())), int(std::lround(origin.y())))};
}

void endingScreen(double progress, double unit, QImage& frame)
{
    if (frame.isNull() || frame.format() != QImage::Format_ARGB32_Premultiplied) {
        return;
    }
    // The build-up is complete at progress 0.4. At 0.2, e and ease are both 0.5, which for unit 1
    // means a blur of 9, a fill of 0.46 and an icon side of 166.5.
    const double e = clamped01(progress * 2.5);
    const double ease = e * e * e * (e * (6 * e - 15) + 10);
    if (ease <= 0) {
        return;
    }
    // With an unusable unit the darkening still happens, but the icon and the text fall below
    // their size limits and are skipped.
    const double u = std::isfinite(unit) && unit > 0 ? unit : 0;
    const double width = frame.width();
    const double height = frame.height();

    ImageView view = imageView(frame);
    gaussianBlur(view, 18 * u * ease);
    fillOver(view, QColor::fromRgbF(0.04f, 0.04f, 0.05f), 0.92 * ease);

    const double iconSide = 180 * u * (0.85 + 0.15 * ease);
    // Puts the icon's centre 0.15 of its side above the middle of the frame. The text hangs from
    // this edge, so it moves down slightly as the icon grows.
    const double iconBottom = height / 2 + 0.35 * iconSide;
    if (iconSide >= 1 && iconSide <= kMaxFrameSide) {
        if (const std::optional<QImage> icon = WatermarkArt::icon(int(iconSide))) {
            const QPointF at((width - iconSide) / 2, iconBottom - icon->height());
            compositeOver(view, constImageView(*icon), QPoint(int(std::lround(at.x())), int(std::lround(at.y()))),
                          ease);
        }
    }

    if (44 * u < 1) {
        return;
    }
    RenderArt::TextStyle style(44 * u);
    style.weight = QFont::Bold;
    style.textHex = QStringLiteral("#FFFFFF");
    style.mono = false;
    style.shadow = true;
    if (const std::optional<QImage> line = RenderArt::shared().text(QStringLiteral("Made with Vorlen"), style)) {
        const QPointF at((width - line->width()) / 2, iconBottom + 20 * u);
        compositeOver(view, constImageView(*line), QPoint(int(std::lround(at.x())), int(std::lround(at.y()))), ease);
    }
}

void drawFinishingLayers(const RenderState& state, double time, double unit, QImage& frame)
{
    if (frame.isNull() || frame.format() != QImage::Format_ARGB32_Premultiplied) {
        return;
    }
    // The badge goes on before the ending, so the card blurs and darkens it along with the
    // picture.
    if (watermarkShown(state)) {
        if (const std::optional<PlacedImage> badge = watermark(frame.size(), state.watermarkStyle)) {
            compositeOver(imageView(frame), constImageView(badge->image), badge->at);
        }
    }
    if (state.endingStart && *state.endingStart <= time) {
        // Halving the elapsed time makes the card reach full strength 0.8 after endingStart. At
        // endingStart itself progress is 0 and the frame stays unchanged.
        endingScreen((time - *state.endingStart) * 0.5, unit, frame);
    }
}

} // namespace vorlen
