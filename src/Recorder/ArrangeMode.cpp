#include "Recorder/ArrangeMode.h"

#include "Design/Theme.h"
#include "Recorder/ChromeStyle.h"
#include "Recorder/PickerOverlay.h"

#include <QPainter>

namespace vorlen {

ArrangeMode::ArrangeMode(AreaSelectionModel& selection, const std::vector<std::unique_ptr<PickerOverlay>>& overlays,
                         double snapDistance)
    : selection_(selection), overlays_(overlays), snapDistance_(snapDistance)
{
    pictureTimer_.setSingleShot(true);
    pictureTimer_.setInterval(120);
    QObject::connect(&pictureTimer_, &QTimer::timeout, &pictureTimer_, [this] {
        refreshPictures();
        // The window manager moves the window a moment after the request: follow it while the drag lasts and
        // briefly after.
        if (isDragging() || sinceMove_.elapsed() < 600) {
            pictureTimer_.start();
        }
    });
}

void ArrangeMode::toggle()
{
    isOn_ = !isOn_;
    endDrag();
    if (!isOn_ && hooks_.windows) {
        selection_.setWindows(hooks_.windows());
    }
    refreshPictures();
    if (isOn_) {
        // Windows newly kept off screen draw themselves again a moment later.
        sinceMove_.start();
        pictureTimer_.start();
    } else if (hooks_.done) {
        pictureTimer_.stop();
        hooks_.done();
    }
}

void ArrangeMode::stop()
{
    pictureTimer_.stop();
    if (isOn_) {
        isOn_ = false;
        if (hooks_.done) {
            hooks_.done();
        }
    }
}

void ArrangeMode::endDrag()
{
    guides_.clear();
    arrangedWindowID_.reset();
    index_ = -1;
}

bool ArrangeMode::press(const QPointF& point)
{
    const std::vector<WindowInfo>& windows = selection_.windows();
    for (int index = 0; index < int(windows.size()); ++index) {
        if (windows[std::size_t(index)].frame.contains(point)) {
            index_ = index;
            grab_ = point;
            original_ = windows[std::size_t(index)].frame;
            arrangedWindowID_ = windows[std::size_t(index)].id;
            return true;
        }
    }
    return false;
}

bool ArrangeMode::drag(const QPointF& pointer)
{
    const std::vector<WindowInfo>& windows = selection_.windows();
    if (index_ < 0 || index_ >= int(windows.size())) {
        return false;
    }
    QRectF frame = original_.translated(pointer - grab_);
    const std::vector<DisplayInfo>& displays = selection_.displays();
    const DisplayInfo* here = nullptr;
    for (const DisplayInfo& display : displays) {
        if (display.frame.contains(pointer)) {
            here = &display;
        }
    }
    if (here == nullptr && !displays.empty()) {
        here = &displays.front();
    }
    guides_.clear();
    if (snapDistance_ > 0 && here != nullptr) {
        std::vector<QRectF> others;
        for (int index = 0; index < int(windows.size()); ++index) {
            if (index != index_) {
                others.push_back(windows[std::size_t(index)].frame);
            }
        }
        const std::optional<QRectF>& rect = selection_.rect();
        const QRectF* selection = rect ? &*rect : nullptr;
        const WindowArranger::Snapped snapped = WindowArranger::snap(
            frame, WindowArranger::guideEdges(here->frame, here->visibleFrame, selection, others), snapDistance_);
        frame = snapped.frame;
        guides_ = snapped.guides;
    }
    selection_.moveWindow(std::size_t(index_), frame);
    if (hooks_.moveWindow) {
        hooks_.moveWindow(windows[std::size_t(index_)], frame);
        sinceMove_.start();
        if (!pictureTimer_.isActive()) {
            pictureTimer_.start();
        }
    }
    return true;
}

void ArrangeMode::release()
{
    endDrag();
}

void ArrangeMode::refreshPictures()
{
    if (!hooks_.picture) {
        return;
    }
    for (const auto& overlay : overlays_) {
        const QImage picture = hooks_.picture(overlay->display());
        if (!picture.isNull()) {
            overlay->setBackground(picture);
        }
    }
}

void ArrangeMode::paint(QPainter& painter, const PickerOverlay& overlay) const
{
    const QRectF bounds(overlay.rect());
    painter.fillRect(bounds, QColor(0, 0, 0, 56));
    const QRectF screen = overlay.display().frame;
    const QColor accent = Theme::accent();
    const std::vector<WindowInfo>& windows = selection_.windows();
    for (auto window = windows.rbegin(); window != windows.rend(); ++window) {
        if (!window->frame.intersects(screen)) {
            continue;
        }
        const QRectF local = overlay.toLocal(window->frame);
        if (arrangedWindowID_ == window->id) {
            QColor fill = accent;
            fill.setAlphaF(0.18);
            painter.setPen(QPen(accent, 2.5));
            painter.setBrush(fill);
        } else {
            painter.setPen(QPen(QColor(255, 255, 255, 140), 1));
            painter.setBrush(Qt::NoBrush);
        }
        painter.drawRoundedRect(local, 10, 10);
    }
    if (const std::optional<QRectF>& rect = selection_.rect(); rect && selection_.screenID() == overlay.display().id) {
        QPen dashed(QColor(255, 255, 255, 204), 1);
        dashed.setDashPattern({6, 4});
        painter.setPen(dashed);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(overlay.toLocal(*rect));
    }
    QPen guidePen(accent, 1);
    guidePen.setDashPattern({5, 3});
    painter.setPen(guidePen);
    for (const WindowArranger::Guide& guide : guides_) {
        if (guide.vertical) {
            const double x = overlay.toLocal(QPointF(guide.position, screen.center().y())).x();
            if (x >= -1 && x <= bounds.width() + 1) {
                painter.drawLine(QPointF(x, 0), QPointF(x, bounds.height()));
            }
        } else {
            const double y = overlay.toLocal(QPointF(screen.center().x(), guide.position)).y();
            if (y >= -1 && y <= bounds.height() + 1) {
                painter.drawLine(QPointF(0, y), QPointF(bounds.width(), y));
            }
        }
    }
    ChromeStyle::drawTextPill(painter, QPointF(bounds.center().x(), 90),
                              QStringLiteral("Drag windows to arrange them  \u00B7  A or Esc when done"), 13);
}

} // namespace vorlen
