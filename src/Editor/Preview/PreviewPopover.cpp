#include "Editor/Preview/PreviewPopover.h"

#include "Design/Painting.h"
#include "Design/Theme.h"

#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace vorlen {

PreviewPopover::PreviewPopover(QWidget* content, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), content_(content)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(content_);
}

void PreviewPopover::showBelow(QWidget* anchor)
{
    adjustSize();
    const QPoint bottom = anchor->mapToGlobal(QPoint(anchor->width() / 2, anchor->height() + 4));
    QPoint topLeft(bottom.x() - width() / 2, bottom.y());
    if (const QScreen* screen = anchor->screen()) {
        const QRect room = screen->availableGeometry();
        topLeft.setX(std::clamp(topLeft.x(), room.left(), std::max(room.left(), room.right() - width())));
    }
    move(topLeft);
    show();
}

void PreviewPopover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    Painting::fillRounded(painter, box, Theme::corner, QColor(0x1C, 0x1C, 0x1F));
    Painting::strokeInside(painter, box, Theme::corner, Theme::borderStrong());
}

void PreviewPopover::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    emit closed();
}

} // namespace vorlen
