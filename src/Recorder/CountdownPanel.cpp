/*
 * Paints a running countdown's number and caption on a rounded dark square and passes Escape back
 * as a cancel. showCountdown() borrows the countdown, copies its number and sets its onChange;
 * each change then refreshes the copy and repaints, so paintEvent() reads stored values and not
 * the countdown. detach() clears that callback and has to run before the countdown is destroyed.
 */
#include "Recorder/CountdownPanel.h"

#include "Recorder/ChromeGeometry.h"
#include "Recorder/ChromeStyle.h"
#include "Services/Recorder/CountdownController.h"
#include "Services/Recorder/ToolbarRules.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vorlen {

CountdownPanel::CountdownPanel(QWidget* parent) : CapturePanel(Level::chrome, true, parent)
{
    setAccessibleName(QStringLiteral("Countdown"));
    setWindowTitle(accessibleName());
    const int side = int(ToolbarRules::kCountdownSide);
    setFixedSize(side, side);
    QPainterPath shape;
    // The same square paintEvent() fills: 196 points a side, 32 in from the top left, corner
    // radius 44. Change one and the other must follow.
    shape.addRoundedRect(QRectF(32, 32, 196, 196), 44, 44);
    setOpaqueShape(shape);
    onEscape = [this] {
        // Escape after detach() finds no countdown and does nothing.
        if (countdown_ != nullptr) {
            countdown_->cancel();
        }
    };
}

void CountdownPanel::showCountdown(CountdownController& countdown, const QPointF& center, const QString& caption)
{
    countdown_ = &countdown;
    caption_ = caption;
    number_ = countdown.number();
    countdown.onChange = [this] {
        if (countdown_ != nullptr) {
            number_ = countdown_->number();
            setAccessibleDescription(QString::number(number_));
            update();
        }
    };
    const QRectF frame = ToolbarRules::countdownFrame(center);
    move(ChromeGeometry::panelPosition(frame.topLeft(), frame.height()));
    setAccessibleDescription(QString::number(number_));
    showPanel();
}

void CountdownPanel::detach()
{
    // The callback captures this panel, so it is cleared while the countdown can still be reached;
    // a second detach() just hides again.
    if (countdown_ != nullptr) {
        countdown_->onChange = nullptr;
        countdown_ = nullptr;
    }
    hidePanel();
}

void CountdownPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square(32, 32, 196, 196);
    if (testAttribute(Qt::WA_TranslucentBackground)) {
        // softShadow() reaches 3 sigma, here 3 x 12 = 36 points, past each edge, so the image
        // starts 36 left of and above the square; the extra 4 lowers the shadow, giving (-4, 0).
        painter.drawImage(QPointF(square.x() - 36, square.y() - 36 + 4),
                          ChromeStyle::softShadow(square.size(), 44, 12, 0.3));
    }
    QPainterPath path;
    path.addRoundedRect(square, 44, 44);
    // Over no compositor the panel is opaque: the dark square reads as black at 62 % over black.
    painter.fillPath(path, QColor(0, 0, 0, testAttribute(Qt::WA_TranslucentBackground) ? 158 : 255));
    painter.setPen(QPen(QColor(255, 255, 255, 31), 0.5));
    painter.drawPath(path);

    const QFont numberFont = ChromeStyle::font(104, QFont::Bold, true);
    const QFont captionFont = ChromeStyle::font(12, QFont::Medium);
    const double numberHeight = QFontMetricsF(numberFont).height();
    const double captionHeight = QFontMetricsF(captionFont).height();
    // Number, 6-point gap and caption are centred as one block: with heights of 120 and 15 it is
    // 141 high and starts at 130 - 70.5 = 59.5.
    const double top = square.center().y() - (numberHeight + 6 + captionHeight) / 2;
    painter.setFont(numberFont);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(square.x(), top, square.width(), numberHeight), Qt::AlignCenter, QString::number(number_));
    painter.setFont(captionFont);
    painter.setPen(QColor(255, 255, 255, 153));
    painter.drawText(QRectF(square.x(), top + numberHeight + 6, square.width(), captionHeight), Qt::AlignCenter,
                     caption_);
}

} // namespace vorlen
