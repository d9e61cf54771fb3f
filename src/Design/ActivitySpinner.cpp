/*
 * Draws a spinner as twelve fading spokes and turns it with a timer that runs only while the
 * widget is shown. Each tick advances the step and requests a repaint. Hiding keeps the step, so
 * the turn resumes there.
 */
#include "Design/ActivitySpinner.h"

#include <QPainter>

namespace vorlen {

ActivitySpinner::ActivitySpinner(QColor color, double brightest, double width, QWidget* parent)
    : QWidget(parent), color_(color), brightest_(brightest), width_(width)
{
    setFixedSize(16, 16);
    timer_.setInterval(80);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // Twelve steps of 80 ms make one turn in 960 ms.
        step_ = (step_ + 1) % 12;
        update();
    });
}

void ActivitySpinner::showEvent(QShowEvent*)
{
    timer_.start();
}

void ActivitySpinner::hideEvent(QHideEvent*)
{
    timer_.stop();
}

void ActivitySpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(QRectF(rect()).center());
    for (int spoke = 0; spoke < 12; ++spoke) {
        QColor color = color_;
        // At step 3, spoke 3 gets 0/11 and is faintest, while spoke 2 gets 11/11 and reaches full
        // brightness. Adding 12 keeps the remainder from going negative.
        color.setAlphaF(0.15 + (brightest_ - 0.15) * double((spoke + 12 - step_) % 12) / 11.0);
        painter.setPen(QPen(color, width_, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -3.5), QPointF(0, -6.5));
        painter.rotate(30);
    }
}

} // namespace vorlen
