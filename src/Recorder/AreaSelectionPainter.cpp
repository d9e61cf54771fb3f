/*
 * Paints one overlay's view of the selection: a dimmed display with the selected rectangle left
 * clear, or a hint while nothing is selected. Global rectangles go through the overlay's toLocal()
 * before they are drawn, and nothing is changed or kept between calls. An overlay whose display
 * does not hold the selection gets the dimming alone, without a hint.
 */
#include "Recorder/AreaSelectionPainter.h"

#include "Recorder/ChromeStyle.h"
#include "Recorder/PickerOverlay.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vorlen::AreaSelectionPainter {

void paint(QPainter& painter, const PickerOverlay& overlay, const AreaSelectionModel& selection,
           const AreaPickerConfig& config, bool canArrange, bool canPickWindows)
{
    const QRectF bounds(overlay.rect());
    const std::optional<QRectF>& rect = selection.rect();
    const bool isHere = rect && selection.screenID() == overlay.display().id;
    QPainterPath dim;
    // With odd-even filling, the area inside both rectangles counts twice and stays unpainted,
    // which cuts the selection out of the dimming.
    dim.setFillRule(Qt::OddEvenFill);
    dim.addRect(bounds);
    QRectF local;
    if (isHere) {
        local = overlay.toLocal(*rect);
        dim.addRect(local);
    }
    painter.fillPath(dim, QColor(0, 0, 0, 115));

    if (isHere) {
        painter.setPen(QPen(Qt::white, 1.5));
        painter.setBrush(Qt::NoBrush);
        // Grown by half the 1.5-point pen, so the frame lies just outside the selection and covers
        // none of it.
        painter.drawRect(local.adjusted(-0.75, -0.75, 0.75, 0.75));
        // The lines dividing the area into thirds show only during a drag; a width of 300 puts
        // them at 100 and 200.
        if (selection.dragKind() != AreaSelectionModel::DragKind::none) {
            painter.setPen(QPen(QColor(255, 255, 255, 64), 0.5));
            for (int third = 1; third <= 2; ++third) {
                const double x = local.left() + local.width() * third / 3;
                const double y = local.top() + local.height() * third / 3;
                painter.drawLine(QPointF(x, local.top()), QPointF(x, local.bottom()));
                painter.drawLine(QPointF(local.left(), y), QPointF(local.right(), y));
            }
        }
        if (selection.showsControls()) {
            painter.setPen(QPen(QColor(0, 0, 0, 89), 0.5));
            painter.setBrush(Qt::white);
            for (const QRectF& handle : AreaSelectionModel::handleRects(*rect)) {
                painter.drawEllipse(overlay.toLocal(handle));
            }
        }
        // Takes the size from the global rectangle and rounds it to whole points: 640.5 shows as
        // 641.
        const QString size =
            QStringLiteral("%1 \u00D7 %2").arg(std::lround(rect->width())).arg(std::lround(rect->height()));
        double labelY = local.bottom() - 18;
        // The control bar can stand inside the selection's lower end, so the label moves to the
        // upper end when controls show.
        if (selection.showsControls() && config.showsControls) {
            labelY = local.top() + 18;
        }
        // Keeps the label on the overlay: a selection ending at 20 would put it at 2, and it goes
        // to 14 instead.
        labelY = std::max(labelY, 14.0);
        ChromeStyle::drawTextPill(painter, QPointF(local.center().x(), labelY), size, 12);
        return;
    }
    if (!rect) {
        const std::optional<WindowInfo>& hovered = selection.hoveredWindow();
        if (hovered && config.allowsWindowPick) {
            // The overlays all draw the hovered window, and each shows the part on its own
            // display, so a window across two displays is outlined on both.
            const QRectF window = overlay.toLocal(hovered->frame);
            QColor accent(0x0A, 0x84, 0xFF);
            QColor fill = accent;
            fill.setAlphaF(0.2);
            painter.setPen(QPen(accent, 3));
            painter.setBrush(fill);
            painter.drawRoundedRect(window, 10, 10);
        }
        // The texts match what AreaPicker accepts: Return takes the full screen only where window
        // picks are allowed, and "A" arranges only where they are not. With window picks allowed
        // but no windows known, the click is left out and Return stays.
        const QString hint =
            config.allowsWindowPick && canPickWindows
                ? QStringLiteral("Drag to capture an area  \u00B7  Click a window  \u00B7  Return "
                                 "for the full screen  \u00B7  Esc to cancel")
            : config.allowsWindowPick
                ? QStringLiteral("Drag to capture an area  \u00B7  Return for the full screen  \u00B7  "
                                 "Esc to cancel")
            : canArrange ? QStringLiteral("Drag to select an area  \u00B7  A to arrange windows  "
                                          "\u00B7  Esc to cancel")
                         : QStringLiteral("Drag to select an area  \u00B7  Esc to cancel");
        ChromeStyle::drawTextPill(painter, QPointF(bounds.center().x(), 90), hint, 13);
    }
}

} // namespace vorlen::AreaSelectionPainter
