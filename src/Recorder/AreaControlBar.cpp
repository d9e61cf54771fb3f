/*
 * Builds a fixed-size bar of custom-painted buttons on a rounded card and computes where it stands
 * relative to a selection. The constructor lays the controls out from left to right at offsets
 * from the card's left edge, and their clicks leave as signals without changing the bar. The look
 * of the chips and the arrange button follows aspect_ and isArranging_, which the paint lambdas
 * read at paint time, so setState() only stores the values and asks for a repaint. Positions are
 * computed with y growing upwards and converted in place().
 */
#include "Recorder/AreaControlBar.h"

#include "Design/Theme.h"
#include "Recorder/ChromeButton.h"
#include "Recorder/ChromeGeometry.h"
#include "Recorder/ChromeStyle.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <functional>

namespace vorlen {

namespace {

// Paints under a widget's children from the widget's own paint event.
class PanelBackdrop final : public QObject {
public:
    // Parented to the panel, so filter and panel die together and paint_ is not called for a panel
    // that is gone.
    PanelBackdrop(QWidget& panel, std::function<void(QPainter&)> paint) : QObject(&panel), paint_(std::move(paint))
    {
        panel.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter sees the paint event before the panel's own handler does. The painter ends
        // with this block because a widget takes one active painter at a time, and returning false
        // lets the panel's normal painting follow.
        if (event->type() == QEvent::Paint) {
            QPainter painter(static_cast<QWidget*>(watched));
            painter.setRenderHint(QPainter::Antialiasing);
            paint_(painter);
        }
        return false;
    }

private:
    std::function<void(QPainter&)> paint_;
};

constexpr double kWidth = 500;
constexpr double kHeight = 96;

} // namespace

const QStringList& AreaControlBar::aspects()
{
    // Chips are laid out in this order, and AreaPicker checks its stored aspect against the list.
    // The five chips take 40 + 4 x 36 = 184 points of a 190-point tray, so a further entry also
    // needs new offsets for the tray and the controls to its right.
    static const QStringList aspects = {QStringLiteral("free"), QStringLiteral("16:9"), QStringLiteral("4:3"),
                                        QStringLiteral("1:1"), QStringLiteral("9:16")};
    return aspects;
}

QPointF AreaControlBar::origin(const QRectF& r, const QRectF& sf)
{
    // With y growing upwards, r.top() is the selection's lower edge on screen. The card's upper
    // edge lies 72 points above the bar's origin, so -84 leaves the 12-point gap.
    double y = r.top() - 84;
    // On a display from 0 to 1080, a selection from 300 to 700 gives y = 216. One from 80 to 1060
    // gives -4, then 1074 above it, which would end at 1170, so the bar goes inside at 100.
    if (y < sf.top() + 4) {
        y = r.bottom() + 14;
    }
    if (sf.bottom() < y + kHeight) {
        y = r.top() + 20;
    }
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp does
    // not allow; a display narrower than the bar gets it at its left edge.
    const double x = std::clamp(r.center().x() - kWidth / 2, sf.left(), std::max(sf.left(), sf.right() - kWidth));
    // Rounds halves away from zero: 2.5 becomes 3 and -2.5 becomes -3, so displays at negative
    // coordinates mirror positive ones.
    const auto round = [](double value) { return std::copysign(std::floor(std::abs(value) + 0.5), value); };
    return QPointF(round(x), round(y));
}

AreaControlBar::AreaControlBar(PickPurpose purpose, bool canArrange) : CapturePanel(CapturePanel::Level::chrome, true)
{
    setAccessibleName(QStringLiteral("Area controls"));
    setWindowTitle(accessibleName());
    setFixedSize(int(kWidth), int(kHeight));
    // Leaves 24 points of the 500 x 96 panel free on every side of the card.
    const QRectF card(24, 24, 452, 48);
    QPainterPath shape;
    shape.addRoundedRect(card, 14, 14);
    setOpaqueShape(shape);
    // Painted under the bar's buttons by the panel itself: a backdrop widget would be one more, nameless, control
    // to a screen reader.
    new PanelBackdrop(*this, [card](QPainter& painter) {
        ChromeStyle::drawCard(painter, card, 14, false, ChromeStyle::surface());
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 64));
        painter.drawRoundedRect(QRectF(card.left() + 10, card.center().y() - 16, 190, 32), 9, 9);
        painter.fillRect(QRectF(card.left() + 244, card.center().y() - 12, 1, 24), QColor(255, 255, 255, 26));
    });

    // Starts 3 points inside the tray, which begins at 10; the 26-point chips in the 32-point tray
    // keep the same 3 points above and below.
    double x = card.left() + 13;
    for (const QString& aspect : aspects()) {
        const QString title = aspect == QStringLiteral("free") ? QStringLiteral("Free") : aspect;
        const double width = aspect == QStringLiteral("free") ? 40 : 36;
        auto* chip = new ChromeButton(
            title,
            [this, aspect, title](QPainter& painter, const QRectF& box, const ChromeButton::Face&) {
                const bool selected = aspect_ == aspect;
                if (selected) {
                    painter.setPen(Qt::NoPen);
                    painter.setBrush(QColor(255, 255, 255, 36));
                    painter.drawRoundedRect(box, 7, 7);
                }
                painter.setFont(ChromeStyle::font(12, QFont::DemiBold));
                painter.setPen(selected ? QColor(Qt::white) : ChromeStyle::label());
                painter.drawText(box, Qt::AlignCenter, title);
            },
            this);
        chip->setGeometry(QRectF(x, card.center().y() - 13, width, 26).toRect());
        connect(chip, &QAbstractButton::clicked, this, [this, aspect] { emit aspectChosen(aspect); });
        // The bar owns the chip as its Qt parent; this list only lets setState() and
        // aspectButton() find it again.
        chips_.emplace_back(aspect, chip);
        x += width;
    }

    arrange_ = new ChromeButton(
        QStringLiteral("Arrange Windows (A)"),
        [this](QPainter& painter, const QRectF& box, const ChromeButton::Face& face) {
            painter.setPen(Qt::NoPen);
            // While arranging, the accent fill replaces the hover shades.
            painter.setBrush(isArranging_ ? Theme::accent() : QColor(255, 255, 255, face.hover ? 28 : 15));
            painter.drawRoundedRect(box, 8, 8);
            ChromeStyle::drawSymbol(painter, QStringLiteral("macwindow.on.rectangle"), box, 15, QFont::Medium,
                                    isArranging_ ? QColor(Qt::white) : ChromeStyle::label());
        },
        this);
    arrange_->setToolTip(arrange_->accessibleName());
    arrange_->setGeometry(QRectF(card.left() + 206, card.center().y() - 15, 30, 30).toRect());
    connect(arrange_, &QAbstractButton::clicked, this, &AreaControlBar::arrangePressed);
    // Hiding the button leaves its space empty, as the controls after it stand at fixed offsets.
    arrange_->setVisible(canArrange);

    const bool isRecord = purpose == PickPurpose::record;
    const QString primaryTitle = isRecord                         ? QStringLiteral("Record")
                                 : purpose == PickPurpose::scroll ? QStringLiteral("Start")
                                                                  : QStringLiteral("Capture");
    const QFont primaryFont = ChromeStyle::font(13, QFont::DemiBold);
    // 28 is 14 points of padding at either end and 15 the dot of 9 plus a gap of 6. A title 50
    // points wide gives 93; the text rectangle below then starts at 29 and stops 14 short, which
    // leaves exactly 50.
    const double primaryWidth = QFontMetricsF(primaryFont).horizontalAdvance(primaryTitle) + 28 + 15;
    primary_ = new ChromeButton(
        primaryTitle,
        [isRecord, primaryTitle, primaryFont](QPainter& painter, const QRectF& box, const ChromeButton::Face& face) {
            QColor fill = isRecord ? ChromeStyle::red() : QColor(0x0A, 0x84, 0xFF);
            if (face.hover) {
                fill = fill.lighter(110);
            }
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
            painter.setBrush(Qt::white);
            painter.drawEllipse(QPointF(box.left() + 14 + 4.5, box.center().y()), 4.5, 4.5);
            painter.setFont(primaryFont);
            painter.setPen(Qt::white);
            painter.drawText(box.adjusted(14 + 9 + 6, 0, -14, 0), Qt::AlignLeft | Qt::AlignVCenter, primaryTitle);
        },
        this);
    primary_->setGeometry(QRectF(card.left() + 256, card.center().y() - 15, primaryWidth, 30).toRect());
    connect(primary_, &QAbstractButton::clicked, this, &AreaControlBar::primaryPressed);

    const QFont cancelFont = ChromeStyle::font(13, QFont::Medium);
    const double cancelWidth = QFontMetricsF(cancelFont).horizontalAdvance(QStringLiteral("Cancel")) + 28;
    cancel_ = new ChromeButton(
        QStringLiteral("Cancel"),
        [cancelFont](QPainter& painter, const QRectF& box, const ChromeButton::Face& face) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(255, 255, 255, face.hover ? 36 : 20));
            painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
            painter.setFont(cancelFont);
            painter.setPen(ChromeStyle::deviceText());
            painter.drawText(box, Qt::AlignCenter, QStringLiteral("Cancel"));
        },
        this);
    // Follows the primary button's measured width, so a longer title there moves Cancel to the
    // right while the card stays as wide as it is.
    cancel_->setGeometry(
        QRectF(card.left() + 256 + primaryWidth + 8, card.center().y() - 15, cancelWidth, 30).toRect());
    connect(cancel_, &QAbstractButton::clicked, this, &AreaControlBar::cancelPressed);
}

void AreaControlBar::place(const QRectF& rect, const QRectF& screenFrame)
{
    // A widget is placed by its top-left corner, so converting the bottom-left origin also takes
    // the bar's height.
    move(ChromeGeometry::panelPosition(origin(rect, screenFrame), kHeight));
}

void AreaControlBar::setState(const QString& aspect, bool isArranging)
{
    aspect_ = aspect;
    isArranging_ = isArranging;
    // The chip that loses the selection has to repaint as well as the one that gains it, so all of
    // them are updated.
    for (const auto& [name, button] : chips_) {
        button->update();
    }
    arrange_->update();
}

ChromeButton* AreaControlBar::aspectButton(const QString& aspect) const
{
    for (const auto& [name, button] : chips_) {
        if (name == aspect) {
            return button;
        }
    }
    return nullptr;
}

} // namespace vorlen
