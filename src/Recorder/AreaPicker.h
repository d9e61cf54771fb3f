#pragma once

#include "Recorder/AreaControlBar.h"
#include "Recorder/ArrangeMode.h"
#include "Services/Recorder/AreaSelectionModel.h"
#include "Services/Recorder/RecorderPickers.h"
#include "Services/Recorder/WindowArranger.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QKeyEvent;
class QPainter;

namespace vorlen {

class ChromeButton;
class PickerOverlay;

// The area picker: one overlay per display on which a person drags a rectangle, moves it, resizes it by its eight
// handles (a chosen aspect holds at the corners), and with controls confirms it on the control bar under it
// (aspect chips, the primary button, Cancel) or with Return; Escape cancels. A click on a window or a display picks
// it whole when the configuration allows. Reports once, after its panels closed. Rectangles are global points.
// The selection lives in an AreaSelectionModel, the bar is an AreaControlBar and arranging other windows is an
// ArrangeMode; the picker ties them to the overlays, the preferences and the callbacks.
//
//   picking ──commit (a rectangle of 6 x 6 points or more)──▶ closed, onArea
//      │    ──window or display pick──────────────────────────▶ closed, onWindow / onDisplay
//      └────cancel() / Escape──────────────────────────────────▶ closed, onCancel
//
// Thread: main thread only.
class AreaPicker final : public QObject, public ActivePicker {
    Q_OBJECT
public:
    using ArrangeHooks = ArrangeMode::Hooks;

    AreaPicker(const AreaPickerConfig& config, PickerCallbacks callbacks, std::vector<DisplayInfo> displays,
               std::vector<WindowInfo> windows);
    ~AreaPicker() override;

    // Shows the overlays (and the remembered area with its bar when configured).
    void start();
    void cancel() override;
    void commit();
    void setAspect(const QString& aspect);
    // Switches arrange mode; windows are listed again when it ends.
    void toggleArrange();
    void setArrangeHooks(ArrangeHooks hooks) { arrange_.setHooks(std::move(hooks)); }
    // Before start(): whether other programs' windows can be moved on this desktop (not on Wayland). Without it the
    // picker neither offers arranging (no button, no "A" in its hint) nor arranges on the key.
    void setCanArrange(bool canArrange) { canArrange_ = canArrange; }
    bool canArrange() const { return canArrange_; }
    // Before start(): whether a click picks the window under it, where the configuration allows window picks (not
    // on Wayland, where no other program's window is known). Without it the hint offers no click on a window.
    void setCanPickWindows(bool canPickWindows) { canPickWindows_ = canPickWindows; }
    bool canPickWindows() const { return config_.allowsWindowPick && canPickWindows_; }
    // Whether arranging is offered now: it can be done here and another program's window is on screen to move
    // (this program's own windows never are), or arrange mode is on.
    bool offersArrange() const;

    // The pointer, as the overlays hand it on (global points).
    void press(const DisplayInfo& display, const QPointF& point);
    void drag(const QPointF& point);
    void release(const QPointF& point);

    const std::optional<QRectF>& rect() const { return selection_.rect(); }
    const QString& aspect() const { return selection_.aspect(); }
    bool showsControls() const { return selection_.showsControls(); }
    const std::vector<std::unique_ptr<PickerOverlay>>& overlays() const { return overlays_; }
    // The bar and its buttons: null until a finished selection first shows it, and once the picker closed.
    AreaControlBar* controlBar() const { return bar_.get(); }
    ChromeButton* primaryButton() const { return bar_ ? bar_->primaryButton() : nullptr; }
    ChromeButton* cancelButton() const { return bar_ ? bar_->cancelButton() : nullptr; }
    ChromeButton* aspectButton(const QString& aspect) const { return bar_ ? bar_->aspectButton(aspect) : nullptr; }
    ChromeButton* arrangeButton() const { return bar_ ? bar_->arrangeButton() : nullptr; }
    bool isArranging() const { return arrange_.isOn(); }
    const std::vector<WindowArranger::Guide>& guides() const { return arrange_.guides(); }
    const std::vector<WindowInfo>& windows() const { return selection_.windows(); }

private:
    void modelChanged();
    void finish();
    bool key(PickerOverlay& overlay, QKeyEvent& event);
    void paint(QPainter& painter, PickerOverlay& overlay);
    void buildBar();

    const AreaPickerConfig config_;
    PickerCallbacks callbacks_;
    AreaSelectionModel selection_;
    std::vector<std::unique_ptr<PickerOverlay>> overlays_;
    std::unique_ptr<AreaControlBar> bar_;
    ArrangeMode arrange_;
    bool canArrange_ = true;
    bool canPickWindows_ = true;
    bool isClosed_ = false;
};

} // namespace vorlen
