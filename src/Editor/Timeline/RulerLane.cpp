#include "Editor/Timeline/RulerLane.h"

#include "Base/ItemByID.h"
#include "Core/Document/TimeText.h"
#include "Design/ColorText.h"
#include "Design/MenuPopUp.h"
#include "Design/Painting.h"
#include "Design/Theme.h"
#include "Editor/Model/EditorModel.h"
#include "Editor/Timeline/TimelineScale.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <cmath>

namespace vorlen {

namespace {

const QColor& rulerFlagColor()
{
    static const QColor color = colorFromHex(QStringLiteral("#E5484D"));
    return color;
}

QRectF rulerPinRect(const Marker& marker, double pixelsPerSecond)
{
    return {pixelsPerSecond * marker.time - 7, 18, 14, 12};
}

QRectF rulerFlagRect(const Marker& marker, double pixelsPerSecond)
{
    return {pixelsPerSecond * marker.flagTime() - 10, 2, 20, 17};
}

} // namespace

RulerLane::RulerLane(EditorModel& model, std::function<void(bool)> setScrubbing, QWidget* parent)
    : TimelineLane(model, QStringLiteral("Time ruler"), parent), setScrubbing_(std::move(setScrubbing))
{
    setCursor(Qt::ArrowCursor);
}

QString RulerLane::pinToolTip(const Marker& marker)
{
    QStringList parts;
    if (marker.tag) {
        parts << *marker.tag;
    }
    if (!marker.note.isEmpty()) {
        parts << marker.note;
    }
    parts << formatTime(marker.time, false);
    return parts.join(QStringLiteral(" · "));
}

std::optional<RulerLane::MarkerHit> RulerLane::markerAt(QPointF point) const
{
    const double pps = pixelsPerSecond();
    const Project& project = model().project();
    // Flags lie over pins, later items over earlier ones.
    for (auto it = project.markers.rbegin(); it != project.markers.rend(); ++it) {
        if (it->isMistake() && rulerFlagRect(*it, pps).contains(point)) {
            return MarkerHit{it->id, true};
        }
    }
    if (!model().visibleLanes().contains(QStringLiteral("markers"))) {
        return std::nullopt;
    }
    for (auto it = project.markers.rbegin(); it != project.markers.rend(); ++it) {
        if (!it->isMistake() && rulerPinRect(*it, pps).contains(point)) {
            return MarkerHit{it->id, false};
        }
    }
    return std::nullopt;
}

std::vector<TimelineLane::AccessibleItem> RulerLane::accessibleItems() const
{
    std::vector<AccessibleItem> items;
    const double pps = pixelsPerSecond();
    const bool pins = model().visibleLanes().contains(QStringLiteral("markers"));
    for (const Marker& marker : model().project().markers) {
        if (marker.isMistake()) {
            items.push_back(
                {QStringLiteral("Mistake flag ") + formatTime(marker.flagTime(), false), rulerFlagRect(marker, pps)});
        } else if (pins) {
            items.push_back({QStringLiteral("Marker ") + pinToolTip(marker), rulerPinRect(marker, pps)});
        }
    }
    return items;
}

void RulerLane::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect exposed = paintInContent(painter, event->rect());
    const double pps = pixelsPerSecond();
    const double h = height();
    const Project& project = model().project();

    if (project.inPoint || project.outPoint) {
        const double in = project.inPoint.value_or(0);
        const double out = project.outPoint.value_or(model().duration());
        painter.fillRect(QRectF(pps * in, 0, std::max(pps * out - pps * in, 0.0), h),
                         withOpacity(Theme::accent(), 0.18));
    }

    const double step = TimelineScale::rulerStep(pps);
    const double minor = step / 5;
    const auto first = static_cast<long long>(std::max(0.0, std::floor((exposed.left() - 80) / (pps * minor))));
    const QFont labelFont = Theme::font(10.5, QFont::Medium, Theme::FontDesign::monospaced);
    const QColor minorColor = withOpacity(Theme::textTertiary(), 0.6);
    for (long long i = first;; ++i) {
        const double t = minor * static_cast<double>(i);
        const double x = pps * t;
        if (x >= origin() + width() || x > exposed.right() + 1) {
            break;
        }
        if (i % 5 == 0) {
            painter.fillRect(QRectF(x, h - 9, 1, 9), Theme::textSecondary());
            Painting::text(painter, QRectF(x + 3, 0, 200, 18), labelFont, Theme::textSecondary(),
                           TimelineScale::rulerLabel(t, step));
        } else {
            painter.fillRect(QRectF(x, h - 5, 1, 5), minorColor);
        }
    }

    const bool markersVisible = model().visibleLanes().contains(QStringLiteral("markers"));
    if (markersVisible) {
        for (const Marker& marker : project.markers) {
            if (marker.isMistake() || !(marker.duration > 0)) {
                continue;
            }
            painter.fillRect(QRectF(pps * marker.time, h - 6, pps * marker.duration, 6),
                             withOpacity(colorFromHex(marker.colorHex), 0.6));
        }
        for (const Marker& marker : project.markers) {
            if (marker.isMistake()) {
                continue;
            }
            const QRectF pin = rulerPinRect(marker, pps);
            if (pin.right() < exposed.left() || pin.left() > exposed.right()) {
                continue;
            }
            const bool selected = model().selection() == EditorSelection(MarkerSelection{marker.id});
            QPainterPath triangle;
            triangle.moveTo(pin.center().x() - 5, pin.top() + 1);
            triangle.lineTo(pin.center().x() + 5, pin.top() + 1);
            triangle.lineTo(pin.center().x(), pin.bottom() - 1);
            triangle.closeSubpath();
            if (selected) {
                painter.strokePath(triangle, QPen(withOpacity(Qt::white, 0.9), 3));
            }
            painter.fillPath(triangle, colorFromHex(marker.colorHex));
        }
    }
    for (const Marker& marker : project.markers) {
        if (!marker.isMistake()) {
            continue;
        }
        const QRectF flag = rulerFlagRect(marker, pps);
        if (flag.right() < exposed.left() || flag.left() > exposed.right()) {
            continue;
        }
        Painting::fillRounded(painter, flag, 4, rulerFlagColor());
        // A small white pennant on its pole.
        const QPointF pole = flag.center() + QPointF(-3.5, -5);
        QPainterPath pennant;
        pennant.moveTo(pole);
        pennant.lineTo(pole + QPointF(8, 2.5));
        pennant.lineTo(pole + QPointF(0, 5.5));
        pennant.closeSubpath();
        painter.fillPath(pennant, Qt::white);
        painter.fillRect(QRectF(pole.x() - 0.75, pole.y(), 1.5, 10), Qt::white);
    }
}

void RulerLane::clickMarker(const MarkerHit& hit)
{
    const Marker* found = itemByID(model().project().markers, hit.id);
    if (found == nullptr) {
        return;
    }
    const double time = found->time;
    if (hit.isFlag) {
        model().seek(time, true);
        if (!model().isPlaying()) {
            model().togglePlay();
        }
        return;
    }
    model().setSelection(MarkerSelection{hit.id});
    model().setInspectorTab(InspectorTab::markers);
    model().seek(time, true);
}

void RulerLane::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    if (const std::optional<MarkerHit> hit = markerAt(toContent(event->position()))) {
        clickMarker(*hit);
        return;
    }
    scrubbing_ = true;
    setScrubbing_(true);
    model().pause();
    model().seek(timeAt(toContent(event->position()).x()), false);
}

void RulerLane::mouseMoveEvent(QMouseEvent* event)
{
    if (scrubbing_) {
        model().pause();
        model().seek(timeAt(toContent(event->position()).x()), false);
    }
}

void RulerLane::mouseReleaseEvent(QMouseEvent* event)
{
    if (!scrubbing_ || event->button() != Qt::LeftButton) {
        return;
    }
    model().seek(timeAt(toContent(event->position()).x()), true);
    scrubbing_ = false;
    setScrubbing_(false);
}

void RulerLane::contextMenuEvent(QContextMenuEvent* event)
{
    const std::optional<MarkerHit> hit = markerAt(toContent(event->pos()));
    if (!hit) {
        return;
    }
    auto* menu = new QMenu(this);
    EditorModel& editor = model();
    const QUuid id = hit->id;
    if (hit->isFlag) {
        menu->addAction(QStringLiteral("Go to the Flag"), this, [&editor, id] {
            if (const Marker* found = itemByID(editor.project().markers, id)) {
                editor.seek(found->time, true);
            }
        });
        menu->addAction(QStringLiteral("Remove Flag"), this, [&editor, id] { editor.markers().removeFlag(id); });
    } else {
        menu->addAction(QStringLiteral("Delete Marker"), this, [&editor, id] { editor.markers().deleteMarker(id); });
    }
    popUp(*menu, event->globalPos());
}

bool RulerLane::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const std::optional<MarkerHit> hit = markerAt(toContent(help->pos()));
        const Marker* found = hit ? itemByID(model().project().markers, hit->id) : nullptr;
        if (found == nullptr) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        QToolTip::showText(help->globalPos(),
                           hit->isFlag ? QStringLiteral("Mistake flagged while recording at ") +
                                             formatTime(found->flagTime(), false) +
                                             QStringLiteral(" — click to play from a few seconds before it")
                                       : pinToolTip(*found),
                           this);
        return true;
    }
    return TimelineLane::event(event);
}

} // namespace vorlen
