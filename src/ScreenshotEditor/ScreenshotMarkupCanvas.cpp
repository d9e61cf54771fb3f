/*
 * Shows a picture scaled to fit the widget and turns a left-button drag into an arrow, a box, a
 * crop or a drag out of the window, depending on the mode. The drag is kept in widget coordinates
 * and painted as a light preview; on release it is converted to picture pixels and applied to a
 * copy at full resolution. That copy goes to onMark, while the canvas keeps its old picture until
 * setPicture() is called.
 */
#include "ScreenshotEditor/ScreenshotMarkupCanvas.h"

#include "Design/Theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace vorlen {

namespace {

constexpr double kMargin = 30;
const QColor kMarkColor(255, 59, 48);

double markWidth(const QImage& picture)
{
    // Marks scale with the shorter side: 1920 x 1080 gives 1080 / 160 = 6.75 pixels, and anything
    // under 480 gets the minimum of 3.
    return std::max(3.0, std::min(picture.width(), picture.height()) / 160.0);
}

} // namespace

ScreenshotMarkupCanvas::ScreenshotMarkupCanvas(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(false);
    setMinimumSize(200, 160);
    setAccessibleName(QStringLiteral("Screenshot preview"));
}

void ScreenshotMarkupCanvas::setPicture(std::optional<QImage> picture)
{
    picture_ = std::move(picture);
    update();
}

void ScreenshotMarkupCanvas::setMode(Mode mode)
{
    mode_ = mode;
    // A drag begun in the old mode is dropped, so its release cannot make a mark in the new one.
    pressAt_.reset();
    setCursor(mode == Mode::preview ? Qt::ArrowCursor : Qt::CrossCursor);
    update();
}

QRectF ScreenshotMarkupCanvas::pictureRect() const
{
    if (!picture_ || picture_->isNull())
        return {};
    const QRectF room = QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
    if (room.width() <= 0 || room.height() <= 0)
        return {};
    // Small pictures are enlarged too. In an 860 x 760 canvas the room is 800 x 700, so a 1600 x
    // 900 picture is shown at 800 x 450 with its corner at (30, 155).
    QSizeF size = QSizeF(picture_->size()).scaled(room.size(), Qt::KeepAspectRatio);
    return QRectF(room.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

QPointF ScreenshotMarkupCanvas::toPicture(QPointF point) const
{
    const QRectF shown = pictureRect();
    if (shown.isEmpty())
        return {};
    const double x = (point.x() - shown.left()) * picture_->width() / shown.width();
    const double y = (point.y() - shown.top()) * picture_->height() / shown.height();
    // Clamping lets a drag end outside the picture and still reach exactly to its edge.
    return {std::clamp(x, 0.0, double(picture_->width())), std::clamp(y, 0.0, double(picture_->height()))};
}

void ScreenshotMarkupCanvas::drawArrow(QImage& picture, QPointF from, QPointF to)
{
    const double width = markWidth(picture);
    const QLineF line(from, to);
    if (line.length() < 1)
        return;
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const double head = width * 4.5;
    // QLineF measures angles counter-clockwise while y grows downwards, so (-cos, sin) points from
    // the tip back towards the start.
    const double angle = qDegreesToRadians(line.angle());
    // The shaft stops inside the head so its square end never shows past the tip.
    const QPointF back = to + QPointF(-std::cos(angle), std::sin(angle)) * std::min(head * 0.8, line.length());
    painter.setPen(QPen(kMarkColor, width, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(from, back);
    QPainterPath tip;
    tip.moveTo(to);
    // The two rear corners lie 0.45 radians, about 26 degrees, to either side of the shaft.
    tip.lineTo(to + QPointF(-std::cos(angle - 0.45), std::sin(angle - 0.45)) * head);
    tip.lineTo(to + QPointF(-std::cos(angle + 0.45), std::sin(angle + 0.45)) * head);
    tip.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(kMarkColor);
    painter.drawPath(tip);
}

void ScreenshotMarkupCanvas::drawBox(QImage& picture, const QRectF& box)
{
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kMarkColor, markWidth(picture), Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.drawRect(box.normalized());
}

void ScreenshotMarkupCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::windowBG());
    if (!picture_) {
        painter.setPen(Theme::textSecondary());
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Rendering…"));
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF shown = pictureRect();
    painter.drawImage(shown, *picture_);
    if (!pressAt_ || mode_ == Mode::preview)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF dragged = QRectF(*pressAt_, current_).normalized();
    if (mode_ == Mode::arrow) {
        painter.setPen(QPen(kMarkColor, 3, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(*pressAt_, current_);
    } else if (mode_ == Mode::box) {
        painter.setPen(QPen(kMarkColor, 3));
        painter.drawRect(dragged);
    } else {
        // The path's default odd-even fill leaves the overlap of both rectangles unpainted, so the
        // part to be kept stays bright and the rest is dimmed.
        QPainterPath outside;
        outside.addRect(shown);
        outside.addRect(dragged);
        painter.fillPath(outside, QColor(0, 0, 0, 140));
        painter.setPen(QPen(Qt::white, 1, Qt::DashLine));
        painter.drawRect(dragged);
    }
}

void ScreenshotMarkupCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !picture_)
        return;
    pressAt_ = event->position();
    current_ = event->position();
}

void ScreenshotMarkupCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressAt_)
        return;
    current_ = event->position();
    if (mode_ == Mode::preview) {
        // Six pixels of movement separate a drag from a click, and the press must have been on the
        // picture, not the margin.
        if (QLineF(*pressAt_, current_).length() >= 6 && pictureRect().contains(*pressAt_)) {
            // Cleared before the callback so that further move events do not start the same drag
            // again.
            pressAt_.reset();
            if (onDragOut)
                onDragOut();
        }
        return;
    }
    update();
}

void ScreenshotMarkupCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (!pressAt_ || event->button() != Qt::LeftButton)
        return;
    const QPointF from = toPicture(*pressAt_);
    const QPointF to = toPicture(event->position());
    pressAt_.reset();
    update();
    // The picture is checked again because it may have been taken away during the drag. The length
    // is in picture pixels, so a plain click leaves no mark.
    if (mode_ == Mode::preview || !picture_ || QLineF(from, to).length() < 4)
        return;
    // Painting goes to a converted copy, in a format QPainter can draw on, and the shown picture
    // stays unchanged.
    QImage marked = picture_->convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (mode_ == Mode::arrow) {
        drawArrow(marked, from, to);
    } else if (mode_ == Mode::box) {
        drawBox(marked, QRectF(from, to));
    } else {
        // Rounds outwards to whole pixels, then cuts to the image. A drag from (100, 50) to (300,
        // 52) passes the length test but is only 2 high, so the next check rejects it.
        const QRect crop = QRectF(from, to).normalized().toAlignedRect().intersected(marked.rect());
        if (crop.width() < 4 || crop.height() < 4)
            return;
        marked = marked.copy(crop);
    }
    if (onMark)
        onMark(marked);
}

} // namespace vorlen
