#include "Editor/Inspectors/ColorSwatchCell.h"

#include "Design/ColorText.h"
#include "Design/Theme.h"
#include "Editor/Inspectors/ColorPanelBridge.h"

#include <QConicalGradient>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <vector>

namespace vorlen {

namespace {

void drawSwatchRing(QPainter& painter, const QPainterPath& shape, bool selected, const QColor& plain)
{
    painter.save();
    painter.setClipPath(shape);
    painter.setBrush(Qt::NoBrush);
    // Drawn inside the shape: a pen twice the width, half of it clipped away.
    painter.setPen(selected ? QPen(Qt::white, 4) : QPen(plain, 2));
    painter.drawPath(shape);
    painter.restore();
}

} // namespace

ColorSwatchCell::ColorSwatchCell(QBrush fill, bool selected, QWidget* parent)
    : DesignButton(parent), fill_(std::move(fill)), selected_(selected)
{
    setCursor(Qt::PointingHandCursor);
    setMinimumSize(10, 10);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void ColorSwatchCell::setFill(QBrush fill)
{
    fill_ = std::move(fill);
    update();
}

void ColorSwatchCell::setSelected(bool selected)
{
    if (selected_ != selected) {
        selected_ = selected;
        update();
    }
}

void ColorSwatchCell::setBadge(bool badge)
{
    badge_ = badge;
    update();
}

void ColorSwatchCell::setRound(bool round)
{
    round_ = round;
    update();
}

QPainterPath ColorSwatchCell::shape() const
{
    const double side = std::min(width(), height());
    const QRectF square((width() - side) / 2, (height() - side) / 2, side, side);
    QPainterPath path;
    if (round_) {
        path.addEllipse(square);
    } else if (!hasHeightForWidth()) {
        path.addRoundedRect(QRectF(rect()), 6, 6);
    } else {
        path.addRoundedRect(square, 9, 9);
    }
    return path;
}

void ColorSwatchCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = shape();
    painter.fillPath(path, fill_);
    drawSwatchRing(painter, path, selected_, Theme::border());
    if (badge_) {
        const QRectF bounds = path.boundingRect();
        const QRectF wheel(bounds.right() - 4 - 10, bounds.bottom() - 4 - 10, 10, 10);
        QConicalGradient colours(wheel.center(), 0);
        const QColor stops[] = {Qt::red, Qt::yellow, Qt::green, Qt::cyan, Qt::blue, QColor(128, 0, 128), Qt::red};
        for (int index = 0; index < 7; ++index) {
            colours.setColorAt(index / 6.0, stops[index]);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(colours);
        painter.drawEllipse(wheel);
    }
}

bool ColorSwatchCell::hitButton(const QPoint& position) const
{
    return shape().contains(QPointF(position));
}

GradientSwatch::GradientSwatch(GradientPreset preset, QWidget* parent)
    : DesignButton(parent), preset_(std::move(preset))
{
    setText(preset_.name);
    setToolTip(preset_.name);
    setFixedHeight(40);
    setMinimumWidth(10);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void GradientSwatch::setSelected(bool selected)
{
    if (selected_ != selected) {
        selected_ = selected;
        update();
    }
}

QImage GradientSwatch::render(const GradientPreset& preset, QSize size)
{
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(QPointF(0, 0), QSizeF(size));
    QPainterPath shape;
    shape.addRoundedRect(box, 6, 6);
    painter.setClipPath(shape);
    QLinearGradient base(box.topLeft(), box.bottomRight());
    const auto count = preset.base.size();
    for (std::size_t index = 0; index < count; ++index) {
        base.setColorAt(count > 1 ? double(index) / double(count - 1) : 0, colorFromHex(preset.base[index]));
    }
    painter.fillRect(box, base);
    const double longer = std::max(box.width(), box.height());
    for (const GradientPreset::Blob& blob : preset.blobs) {
        if (blob.r <= 0) {
            continue;
        }
        const QPointF centre(blob.x * box.width(), blob.y * box.height());
        QRadialGradient spot(centre, blob.r * longer);
        QColor colour = colorFromHex(blob.hex);
        spot.setColorAt(0, colour);
        colour.setAlphaF(0);
        spot.setColorAt(1, colour);
        painter.fillRect(box, spot);
    }
    return picture;
}

const QImage& GradientSwatch::picture(const GradientPreset& preset, QSize size)
{
    // The grid is made anew at each opening of its form and repainted often, while its pictures never change:
    // each preset's picture at the size shown is kept for the process (a few widths as the panel resizes).
    struct Kept {
        QString id;
        QSize size;
        QImage image;
    };
    static std::vector<Kept> kept;
    const auto found = std::find_if(kept.begin(), kept.end(),
                                    [&](const Kept& entry) { return entry.size == size && entry.id == preset.id; });
    if (found != kept.end()) {
        return found->image;
    }
    constexpr std::size_t kMaxKept = 96;
    if (kept.size() >= kMaxKept) {
        kept.erase(kept.begin(), kept.begin() + std::ptrdiff_t(kMaxKept / 2));
    }
    kept.push_back(Kept{preset.id, size, render(preset, size)});
    return kept.back().image;
}

void GradientSwatch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(0, 0, picture(preset_, size()));
    if (selected_) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 6, 6);
        drawSwatchRing(painter, shape, true, Qt::transparent);
    }
}

WallpaperThumb::WallpaperThumb(Wallpaper wallpaper, bool selected, WallpaperLibrary& library, QWidget* parent)
    : DesignButton(parent), wallpaper_(std::move(wallpaper)), selected_(selected), library_(library)
{
    setText(wallpaper_.name);
    setFixedHeight(44);
    setMinimumWidth(10);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void WallpaperThumb::setSelected(bool selected)
{
    if (selected_ != selected) {
        selected_ = selected;
        update();
    }
}

QString WallpaperThumb::sourcePath(const Wallpaper& wallpaper, const QString& systemFolder)
{
    if (!wallpaper.isFullResolution || systemFolder.isEmpty()) {
        return wallpaper.url;
    }
    const QString small = QDir(systemFolder).filePath(QStringLiteral(".thumbnails/%1.heic").arg(wallpaper.name));
    return QFileInfo::exists(small) ? small : wallpaper.url;
}

void WallpaperThumb::showEvent(QShowEvent* event)
{
    DesignButton::showEvent(event);
    if (image_ || loading_) {
        return;
    }
    loading_ = true;
    const QString path = sourcePath(wallpaper_, library_.folders().systemFolder);
    WallpaperLibrary* library = &library_;
    // The watcher is the cell's: a cell gone before the picture drops it; the decode itself runs to its end.
    auto* watcher = new QFutureWatcher<std::optional<QImage>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        std::optional<QImage> picture = watcher->result();
        watcher->deleteLater();
        loading_ = false;
        if (picture && !picture->isNull()) {
            image_ = std::move(picture);
            update();
            emit imageLoaded();
        }
    });
    watcher->setFuture(QtConcurrent::run([library, path] { return library->image(path, kMaxPixel); }));
}

void WallpaperThumb::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 6, 6);
    painter.save();
    painter.setClipPath(shape);
    if (!image_) {
        painter.fillRect(rect(), Theme::controlBG());
    } else {
        const QSizeF picture = image_->size();
        const double scale = std::max(width() / picture.width(), height() / picture.height());
        const QSizeF drawn = picture * scale;
        painter.drawImage(QRectF(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), drawn),
                          *image_);
    }
    painter.restore();
    drawSwatchRing(painter, shape, selected_, Theme::border());
}

ColorWell::ColorWell(std::function<QColor()> read, std::function<void(const QColor&)> write, QWidget* parent)
    : ColorSwatchCell(QBrush(read()), false, parent), read_(std::move(read)), write_(std::move(write))
{
    setFixedSize(38, 24);
    connect(this, &QAbstractButton::clicked, this, [this] {
        ColorPanelBridge::shared().open(read_(), [write = write_](const QColor& colour) { write(colour); });
    });
}

void ColorWell::refresh()
{
    setFill(QBrush(read_()));
}

} // namespace vorlen
