#include "Recorder/AreaPicker.h"

#include "Core/Settings/Prefs.h"
#include "Design/Theme.h"
#include "Recorder/ChromeStyle.h"
#include "Recorder/PickerOverlay.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace vorlen {

namespace {

// Pill-shaped hint or label text.
void areaTextPill(QPainter& painter, const QPointF& centre, const QString& text, double pixels)
{
    const QFont font = ChromeStyle::font(pixels, QFont::Medium, true);
    const QFontMetricsF metrics(font);
    const QSizeF size(metrics.horizontalAdvance(text) + 20, metrics.height() + 8);
    const QRectF box(centre - QPointF(size.width() / 2, size.height() / 2), size);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(20, 20, 20, 217));
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, text);
}

QString rememberedAspect()
{
    const QString aspect = Prefs::value(Prefs::lastAreaAspect);
    return AreaControlBar::aspects().contains(aspect) ? aspect : QStringLiteral("free");
}

} // namespace

AreaPicker::AreaPicker(const AreaPickerConfig& config, PickerCallbacks callbacks, std::vector<DisplayInfo> displays,
                       std::vector<WindowInfo> windows)
    : config_(config), callbacks_(std::move(callbacks)),
      selection_(std::move(displays), std::move(windows), rememberedAspect())
{
    if (Prefs::value(Prefs::windowAlignment)) {
        arrangeSnapDistance_ = std::max(0.0, Prefs::value(Prefs::snapDistance));
    }
    pictureTimer_.setSingleShot(true);
    pictureTimer_.setInterval(120);
    connect(&pictureTimer_, &QTimer::timeout, this, [this] {
        refreshPictures();
        // The window manager moves the window a moment after the request: follow it while the drag lasts and
        // briefly after.
        if (arrangeIndex_ >= 0 || sinceMove_.elapsed() < 600) {
            pictureTimer_.start();
        }
    });
}

AreaPicker::~AreaPicker()
{
    finish();
}

void AreaPicker::start()
{
    for (const DisplayInfo& display : selection_.displays()) {
        PickerOverlay::Hooks hooks;
        hooks.paint = [this](QPainter& painter, PickerOverlay& overlay) { paint(painter, overlay); };
        hooks.press = [this](PickerOverlay& overlay, const QPointF& point) { press(overlay.display(), point); };
        hooks.move = [this](PickerOverlay&, const QPointF& point, bool pressed) {
            if (pressed) {
                drag(point);
            } else if (config_.allowsWindowPick && !selection_.rect() && selection_.hover(point)) {
                modelChanged();
            }
        };
        hooks.release = [this](PickerOverlay&, const QPointF& point) { release(point); };
        hooks.key = [this](PickerOverlay& overlay, QKeyEvent& event) {
            if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) {
                if (selection_.rect()) {
                    commit();
                } else if (config_.allowsWindowPick) {
                    const DisplayInfo display = overlay.display();
                    finish();
                    if (callbacks_.onDisplay) {
                        callbacks_.onDisplay(display);
                    }
                }
                return true;
            }
            if (event.key() == Qt::Key_Escape) {
                if (isArranging_) {
                    toggleArrange();
                } else {
                    cancel();
                }
                return true;
            }
            if (event.key() == Qt::Key_A && !config_.allowsWindowPick && canArrange_) {
                toggleArrange();
                return true;
            }
            return false;
        };
        overlays_.push_back(std::make_unique<PickerOverlay>(display, std::move(hooks)));
    }
    if (config_.remembersArea) {
        if (const std::optional<QRectF> remembered = Prefs::lastAreaRect()) {
            selection_.restore(*remembered, config_.showsControls);
        }
    }
    for (const auto& overlay : overlays_) {
        overlay->showPanel();
    }
    modelChanged();
}

void AreaPicker::press(const DisplayInfo& display, const QPointF& point)
{
    if (isArranging_) {
        const std::vector<WindowInfo>& windows = selection_.windows();
        for (int index = 0; index < int(windows.size()); ++index) {
            if (windows[std::size_t(index)].frame.contains(point)) {
                arrangeIndex_ = index;
                arrangeStart_ = point;
                arrangeOriginal_ = windows[std::size_t(index)].frame;
                arrangedWindowID_ = windows[std::size_t(index)].id;
                modelChanged();
                return;
            }
        }
        return;
    }
    if (selection_.press(display, point)) {
        modelChanged();
    }
}

void AreaPicker::drag(const QPointF& pointer)
{
    if (arrangeIndex_ >= 0) {
        const std::vector<WindowInfo>& windows = selection_.windows();
        if (arrangeIndex_ >= int(windows.size())) {
            return;
        }
        QRectF frame = arrangeOriginal_.translated(pointer - arrangeStart_);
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
        if (arrangeSnapDistance_ > 0 && here != nullptr) {
            std::vector<QRectF> others;
            for (int index = 0; index < int(windows.size()); ++index) {
                if (index != arrangeIndex_) {
                    others.push_back(windows[std::size_t(index)].frame);
                }
            }
            const std::optional<QRectF>& rect = selection_.rect();
            const QRectF* selection = rect ? &*rect : nullptr;
            const WindowArranger::Snapped snapped = WindowArranger::snap(
                frame, WindowArranger::guideEdges(here->frame, here->visibleFrame, selection, others),
                arrangeSnapDistance_);
            frame = snapped.frame;
            guides_ = snapped.guides;
        }
        selection_.moveWindow(std::size_t(arrangeIndex_), frame);
        if (arrangeHooks_.moveWindow) {
            arrangeHooks_.moveWindow(windows[std::size_t(arrangeIndex_)], frame);
            sinceMove_.start();
            if (!pictureTimer_.isActive()) {
                pictureTimer_.start();
            }
        }
        modelChanged();
        return;
    }
    if (selection_.drag(pointer)) {
        modelChanged();
    }
}

void AreaPicker::release(const QPointF& point)
{
    if (arrangeIndex_ >= 0) {
        guides_.clear();
        arrangedWindowID_.reset();
        arrangeIndex_ = -1;
        modelChanged();
        return;
    }
    switch (selection_.release()) {
    case AreaSelectionModel::DragEnd::other:
        modelChanged();
        return;
    case AreaSelectionModel::DragEnd::drawn:
        if (!config_.showsControls) {
            commit();
            return;
        }
        selection_.setShowsControls(true);
        modelChanged();
        return;
    case AreaSelectionModel::DragEnd::tooSmall:
        modelChanged();
        break;
    }
    if (config_.allowsWindowPick) {
        if (const std::optional<WindowInfo> window = WindowInfo::topmost(point, selection_.windows())) {
            finish();
            if (callbacks_.onWindow) {
                callbacks_.onWindow(*window);
            }
        }
    }
}

void AreaPicker::toggleArrange()
{
    if (isClosed_ || !canArrange_) {
        return;
    }
    isArranging_ = !isArranging_;
    selection_.endDrag();
    guides_.clear();
    arrangedWindowID_.reset();
    arrangeIndex_ = -1;
    if (!isArranging_ && arrangeHooks_.windows) {
        selection_.setWindows(arrangeHooks_.windows());
    }
    refreshPictures();
    if (isArranging_) {
        // Windows newly kept off screen draw themselves again a moment later.
        sinceMove_.start();
        pictureTimer_.start();
    } else if (arrangeHooks_.done) {
        pictureTimer_.stop();
        arrangeHooks_.done();
    }
    modelChanged();
}

void AreaPicker::refreshPictures()
{
    if (!arrangeHooks_.picture) {
        return;
    }
    for (const auto& overlay : overlays_) {
        const QImage picture = arrangeHooks_.picture(overlay->display());
        if (!picture.isNull()) {
            overlay->setBackground(picture);
        }
    }
}

void AreaPicker::setAspect(const QString& aspect)
{
    (void)Prefs::set(Prefs::lastAreaAspect, aspect);
    selection_.setAspect(aspect);
    modelChanged();
}

void AreaPicker::commit()
{
    if (isClosed_ || !selection_.isCommittable()) {
        return;
    }
    const DisplayInfo display = *selection_.display();
    const QRectF rect = *selection_.rect();
    if (config_.remembersArea) {
        (void)Prefs::setLastAreaRect(rect);
    }
    finish();
    if (callbacks_.onArea) {
        callbacks_.onArea(rect, display);
    }
}

void AreaPicker::cancel()
{
    if (isClosed_) {
        return;
    }
    finish();
    if (callbacks_.onCancel) {
        callbacks_.onCancel();
    }
}

void AreaPicker::finish()
{
    isClosed_ = true;
    pictureTimer_.stop();
    if (isArranging_) {
        isArranging_ = false;
        if (arrangeHooks_.done) {
            arrangeHooks_.done();
        }
    }
    if (bar_ != nullptr) {
        bar_->hidePanel();
        // The bar may be the sender of the click that ends the picker.
        bar_.release()->deleteLater();
    }
    for (auto& overlay : overlays_) {
        overlay->hidePanel();
        overlay.release()->deleteLater();
    }
    overlays_.clear();
}

void AreaPicker::modelChanged()
{
    for (const auto& overlay : overlays_) {
        overlay->update();
    }
    const DisplayInfo* display = selection_.display();
    const std::optional<QRectF>& rect = selection_.rect();
    if (config_.showsControls && selection_.showsControls() && rect && display != nullptr) {
        if (bar_ == nullptr) {
            buildBar();
        }
        bar_->place(*rect, display->frame);
        bar_->setState(selection_.aspect(), isArranging_);
        if (!bar_->isVisible()) {
            bar_->showPanel();
        }
    } else if (bar_ != nullptr && bar_->isVisible()) {
        bar_->hidePanel();
        // Keys go back to the overlay the pointer is on.
        for (const auto& overlay : overlays_) {
            if (display != nullptr && overlay->display().id == display->id) {
                overlay->showPanel();
            }
        }
    }
}

void AreaPicker::buildBar()
{
    bar_ = std::make_unique<AreaControlBar>(config_.purpose, canArrange_);
    bar_->onEscape = [this] {
        if (isArranging_) {
            toggleArrange();
        } else {
            cancel();
        }
    };
    bar_->onReturn = [this] { commit(); };
    connect(bar_.get(), &AreaControlBar::aspectChosen, this, [this](const QString& aspect) { setAspect(aspect); });
    connect(bar_.get(), &AreaControlBar::primaryPressed, this, [this] { commit(); });
    connect(bar_.get(), &AreaControlBar::cancelPressed, this, [this] { cancel(); });
    connect(bar_.get(), &AreaControlBar::arrangePressed, this, [this] { toggleArrange(); });
}

void AreaPicker::paintArrange(QPainter& painter, PickerOverlay& overlay)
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
    areaTextPill(painter, QPointF(bounds.center().x(), 90),
                 QStringLiteral("Drag windows to arrange them  \u00B7  A or Esc when done"), 13);
}

void AreaPicker::paint(QPainter& painter, PickerOverlay& overlay)
{
    if (isArranging_) {
        paintArrange(painter, overlay);
        return;
    }
    const QRectF bounds(overlay.rect());
    const std::optional<QRectF>& rect = selection_.rect();
    const bool isHere = rect && selection_.screenID() == overlay.display().id;
    QPainterPath dim;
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
        painter.drawRect(local.adjusted(-0.75, -0.75, 0.75, 0.75));
        if (selection_.dragKind() != AreaSelectionModel::DragKind::none) {
            painter.setPen(QPen(QColor(255, 255, 255, 64), 0.5));
            for (int third = 1; third <= 2; ++third) {
                const double x = local.left() + local.width() * third / 3;
                const double y = local.top() + local.height() * third / 3;
                painter.drawLine(QPointF(x, local.top()), QPointF(x, local.bottom()));
                painter.drawLine(QPointF(local.left(), y), QPointF(local.right(), y));
            }
        }
        if (selection_.showsControls()) {
            painter.setPen(QPen(QColor(0, 0, 0, 89), 0.5));
            painter.setBrush(Qt::white);
            for (const QRectF& handle : AreaSelectionModel::handleRects(*rect)) {
                painter.drawEllipse(overlay.toLocal(handle));
            }
        }
        const QString size =
            QStringLiteral("%1 \u00D7 %2").arg(std::lround(rect->width())).arg(std::lround(rect->height()));
        double labelY = local.bottom() - 18;
        if (selection_.showsControls() && config_.showsControls) {
            labelY = local.top() + 18;
        }
        labelY = std::max(labelY, 14.0);
        areaTextPill(painter, QPointF(local.center().x(), labelY), size, 12);
        return;
    }
    if (!rect) {
        const std::optional<WindowInfo>& hovered = selection_.hoveredWindow();
        if (hovered && config_.allowsWindowPick) {
            const QRectF window = overlay.toLocal(hovered->frame);
            QColor accent(0x0A, 0x84, 0xFF);
            QColor fill = accent;
            fill.setAlphaF(0.2);
            painter.setPen(QPen(accent, 3));
            painter.setBrush(fill);
            painter.drawRoundedRect(window, 10, 10);
        }
        const QString hint = config_.allowsWindowPick
                                 ? QStringLiteral("Drag to capture an area  \u00B7  Click a window  \u00B7  Return "
                                                  "for the full screen  \u00B7  Esc to cancel")
                             : canArrange_ ? QStringLiteral("Drag to select an area  \u00B7  A to arrange windows  "
                                                            "\u00B7  Esc to cancel")
                                           : QStringLiteral("Drag to select an area  \u00B7  Esc to cancel");
        areaTextPill(painter, QPointF(bounds.center().x(), 90), hint, 13);
    }
}

} // namespace vorlen
