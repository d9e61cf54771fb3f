/*
 * Runs one picking session over overlays that pass pointer and key input to it through hooks.
 * Presses and drags go either to the selection or to arrange mode, and a change ends in
 * modelChanged(), which repaints the overlays and shows, moves or hides the bar. A session ends
 * through finish(), which closes the panels before a callback reports the result. After that
 * isClosed_ turns start(), commit(), cancel() and toggleArrange() into no-ops.
 */
#include "Recorder/AreaPicker.h"

#include "Core/Settings/Prefs.h"
#include "Recorder/AreaSelectionPainter.h"
#include "Recorder/ChromeGeometry.h"
#include "Recorder/PickerOverlay.h"

#include <QKeyEvent>

#include <algorithm>

namespace vorlen {

namespace {

QString rememberedAspect()
{
    // A stored value that is no longer on offer becomes "free", so the selection does not start
    // with an aspect that has no chip.
    const QString aspect = Prefs::value(Prefs::lastAreaAspect);
    return AreaControlBar::aspects().contains(aspect) ? aspect : QStringLiteral("free");
}

double arrangeSnapDistance()
{
    // Zero when alignment is off, and a negative stored distance also counts as zero. It is read
    // once, as the picker is constructed.
    return Prefs::value(Prefs::windowAlignment) ? std::max(0.0, Prefs::value(Prefs::snapDistance)) : 0;
}

} // namespace

// arrange_ refers to overlays_, a vector that cannot be copied, and is handed selection_ too. Both
// are declared before it in the class, so they are built earlier and destroyed later; keep that
// order.
AreaPicker::AreaPicker(const AreaPickerConfig& config, PickerCallbacks callbacks, std::vector<DisplayInfo> displays,
                       std::vector<WindowInfo> windows)
    : config_(config), callbacks_(std::move(callbacks)),
      selection_(std::move(displays), std::move(windows), rememberedAspect()),
      arrange_(selection_, overlays_, arrangeSnapDistance())
{
}

AreaPicker::~AreaPicker()
{
    // Destroying an open picker closes its panels without calling back. After an earlier finish()
    // the bar and the overlays are already gone, so there is nothing left to close.
    finish();
}

void AreaPicker::start()
{
    // Cancelled before it opened (a Wayland picker waits for its still).
    if (isClosed_) {
        return;
    }
    for (const DisplayInfo& display : selection_.displays()) {
        PickerOverlay::Hooks hooks;
        hooks.paint = [this](QPainter& painter, PickerOverlay& overlay) { paint(painter, overlay); };
        hooks.press = [this](PickerOverlay& overlay, const QPointF& point) { press(overlay.display(), point); };
        hooks.move = [this](PickerOverlay&, const QPointF& point, bool pressed) {
            if (pressed) {
                drag(point);
            } else if (canPickWindows() && !selection_.rect() && selection_.hover(point)) {
                modelChanged();
            }
        };
        hooks.release = [this](PickerOverlay&, const QPointF& point) { release(point); };
        hooks.key = [this](PickerOverlay& overlay, QKeyEvent& event) { return key(overlay, event); };
        overlays_.push_back(std::make_unique<PickerOverlay>(display, std::move(hooks)));
    }
    if (config_.remembersArea) {
        if (const std::optional<QRectF> remembered = Prefs::lastAreaRect()) {
            selection_.restore(*remembered, config_.showsControls);
        }
    }
    // The panels show before modelChanged(), because a restored area can bring up the bar, which
    // may become a child of one of these overlays and stays invisible while its parent is.
    for (const auto& overlay : overlays_) {
        overlay->showPanel();
    }
    modelChanged();
}

bool AreaPicker::key(PickerOverlay& overlay, QKeyEvent& event)
{
    // Return confirms a rectangle if there is one, even on another display; with none, it picks
    // the display whose overlay got the key. The key counts as handled even if commit() finds the
    // rectangle too small.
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
        // The first Escape leaves arrange mode and keeps the selection; the next one cancels the
        // picker.
        if (arrange_.isOn()) {
            toggleArrange();
        } else {
            cancel();
        }
        return true;
    }
    if (event.key() == Qt::Key_A && !config_.allowsWindowPick && offersArrange()) {
        toggleArrange();
        return true;
    }
    return false;
}

void AreaPicker::press(const DisplayInfo& display, const QPointF& point)
{
    const bool changed = arrange_.isOn() ? arrange_.press(point) : selection_.press(display, point);
    if (changed) {
        modelChanged();
    }
}

void AreaPicker::drag(const QPointF& point)
{
    // Asks isDragging() rather than isOn(): with arrange mode on but no window held, the movement
    // still reaches the selection, whose own drag toggleArrange() has ended.
    const bool changed = arrange_.isDragging() ? arrange_.drag(point) : selection_.drag(point);
    if (changed) {
        modelChanged();
    }
}

void AreaPicker::release(const QPointF& point)
{
    if (arrange_.isDragging()) {
        arrange_.release();
        modelChanged();
        return;
    }
    switch (selection_.release()) {
    case AreaSelectionModel::DragEnd::other:
        modelChanged();
        return;
    case AreaSelectionModel::DragEnd::drawn:
        // Without controls there is nothing to confirm with, so letting go of the button takes the
        // area at once.
        if (!config_.showsControls) {
            commit();
            return;
        }
        selection_.setShowsControls(true);
        modelChanged();
        return;
    // A plain click ends as a drag that is too small. It breaks out of the switch instead of
    // returning, so the window pick below can take it.
    case AreaSelectionModel::DragEnd::tooSmall:
        modelChanged();
        break;
    }
    if (canPickWindows()) {
        if (const std::optional<WindowInfo> window = WindowInfo::topmost(point, selection_.windows())) {
            finish();
            if (callbacks_.onWindow) {
                callbacks_.onWindow(*window);
            }
        }
    }
}

bool AreaPicker::offersArrange() const
{
    // Stays true while the mode is on even if the window list is empty; otherwise toggleArrange()
    // would refuse to switch it off.
    return canArrange_ && (arrange_.isOn() || !selection_.windows().empty());
}

void AreaPicker::toggleArrange()
{
    if (isClosed_ || !offersArrange()) {
        return;
    }
    // Ends a drag in progress before the mode changes, so later pointer movement does not go on
    // resizing the selection.
    selection_.endDrag();
    arrange_.toggle();
    modelChanged();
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
    // isCommittable() has to come first: the display and the rectangle are dereferenced here
    // without a check of their own.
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
    // Set before anything closes, so a commit or cancel arriving during the teardown does nothing
    // and no second result is reported.
    isClosed_ = true;
    arrange_.stop();
    if (bar_ != nullptr) {
        bar_->hidePanel();
        // The bar may be the sender of the click that ends the picker.
        bar_.release()->deleteLater();
    }
    for (auto& overlay : overlays_) {
        overlay->detach();
        overlay->hidePanel();
        // The key or mouse release that ends the picker may still be running inside this overlay,
        // so it is deleted later from the event loop. release() hands it over to Qt, as with the
        // bar, which may be a child of an overlay and must not have two owners.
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
        if (!PickerOverlay::placesItself()) {
            // A window of its own would be laid out by the compositor (under the full-screen overlay, or beside
            // it): on Wayland the bar is part of the overlay it belongs to.
            for (const auto& overlay : overlays_) {
                if (overlay->display().id != display->id) {
                    continue;
                }
                // place() has just set the position in screen coordinates, even if the bar is
                // already a child, so the conversion starts afresh each time. It is read before
                // setParent(), which moves a widget to (0, 0).
                const QPointF screenPosition(bar_->pos());
                if (bar_->parentWidget() != overlay.get()) {
                    bar_->setParent(overlay.get(), Qt::Widget);
                }
                bar_->move(overlay->toLocal(ChromeGeometry::fromScreen(screenPosition)).toPoint());
                bar_->raise();
            }
        }
        bar_->setState(selection_.aspect(), arrange_.isOn());
        // Skips a bar already on screen during a drag, but shows it again after setParent(), which
        // hides a widget.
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
    // Whether the arrange button appears is settled here for the bar's whole life, since the bar
    // is hidden and shown again but not rebuilt.
    bar_ = std::make_unique<AreaControlBar>(config_.purpose, offersArrange());
    // The bar can hold the keyboard instead of an overlay, so Escape and Return are wired here to
    // act as they do in key().
    bar_->onEscape = [this] {
        if (arrange_.isOn()) {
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

void AreaPicker::paint(QPainter& painter, PickerOverlay& overlay)
{
    if (arrange_.isOn()) {
        arrange_.paint(painter, overlay);
    } else {
        // The plain flag is enough here, as the painter combines it with config_.allowsWindowPick
        // itself.
        AreaSelectionPainter::paint(painter, overlay, selection_, config_, offersArrange(), canPickWindows_);
    }
}

} // namespace vorlen
