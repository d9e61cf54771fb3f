#include "Editor/Timeline/TimelineOverlay.h"

#include "Design/ColorText.h"
#include "Design/Theme.h"
#include "Editor/Model/EditorModel.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace vorlen {

TimelineOverlay::TimelineOverlay(EditorModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    shownPlayhead_ = model_.currentTime();
    connect(&model_, &EditorModel::changed, this, [this](EditorModel::Field field) {
        if (field == EditorModel::Field::currentTime) {
            // Only the playhead's old and new columns are drawn again.
            update(playheadRect(shownPlayhead_));
            shownPlayhead_ = model_.currentTime();
            update(playheadRect(shownPlayhead_));
        } else if (field == EditorModel::Field::project || field == EditorModel::Field::pixelsPerSecond) {
            update();
        }
    });
}

void TimelineOverlay::setOrigin(double x)
{
    if (x != origin_) {
        origin_ = x;
        update();
    }
}

void TimelineOverlay::setRulerTop(int y)
{
    if (y != rulerTop_) {
        rulerTop_ = y;
        update();
    }
}

QRect TimelineOverlay::playheadRect(double seconds) const
{
    const double x = seconds * model_.pixelsPerSecond() - origin_;
    return QRect(static_cast<int>(std::floor(x - 8)), 0, 17, height());
}

void TimelineOverlay::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.translate(-origin_, 0);
    const QRect exposed = event->rect().translated(static_cast<int>(origin_), 0);
    const double pps = model_.pixelsPerSecond();
    const double h = height();
    static const QColor flagColor = colorFromHex(QStringLiteral("#E5484D"));
    for (const Marker& marker : model_.project().markers) {
        if (!marker.isMistake()) {
            continue;
        }
        const double x0 = pps * marker.time;
        const double x1 = pps * marker.flagTime();
        if (x1 + 1 < exposed.left() || x0 > exposed.right() + 1) {
            continue;
        }
        painter.fillRect(QRectF(x0, 0, std::max(x1 - x0, 1.0), h), withOpacity(flagColor, 0.1));
        painter.fillRect(QRectF(x1 - 0.75, 0, 1.5, h), withOpacity(flagColor, 0.85));
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const double x = model_.currentTime() * pps;
    if (x + 8 >= exposed.left() && x - 8 <= exposed.right()) {
        painter.fillRect(QRectF(x - 0.75, 0, 1.5, h), Qt::white);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(x - 6.5, rulerTop_ + 2, 13, 13));
    }
}

} // namespace vorlen
