#pragma once

#include "Recorder/AreaControlBar.h"
#include "Services/Recorder/AreaSelectionModel.h"
#include "Services/Recorder/RecorderPickers.h"
#include "Services/Recorder/WindowArranger.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace vorlen {

class ChromeButton;
class PickerOverlay;

// The area picker: one overlay per display on which a person drags a rectangle, moves it, resizes it by its eight
// handles (a chosen aspect holds at the corners), and with controls confirms it on the control bar under it
// (aspect chips, the primary button, Cancel) or with Return; Escape cancels. A click on a window or a display picks
// it whole when the configuration allows. Reports once, after its panels closed. Rectangles are global points.
//
//   picking ──commit (a rectangle of 6 x 6 points or more)──▶ closed, onArea
//      │    ──window or display pick──────────────────────────▶ closed, onWindow / onDisplay
//      └────cancel() / Escape──────────────────────────────────▶ closed, onCancel
//
// Thread: main thread only.
class AreaPicker final : public QObject, public ActivePicker {
    Q_OBJECT
public:
    // What arranging needs of the desktop; without them the windows move only in the drawing.
    struct ArrangeHooks {
        // The other applications' windows now, front to back.
        std::function<std::vector<WindowInfo>()> windows;
        // Asks for `window`'s frame at `frame` (global points; only its position changes).
        std::function<void(const WindowInfo& window, const QRectF& frame)> moveWindow;
        // The display as it looks now, this program's windows left out; null when it cannot be read.
        std::function<QImage(const DisplayInfo& display)> picture;
        // Arranging ended (or the picker closed while arranging): no picture is asked for until it starts again.
        std::function<void()> done;
    };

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
    void setArrangeHooks(ArrangeHooks hooks) { arrangeHooks_ = std::move(hooks); }
    // Before start(): whether other programs' windows can be moved on this desktop (not on Wayland). Without it the
    // picker neither offers arranging (no button, no "A" in its hint) nor arranges on the key.
    void setCanArrange(bool canArrange) { canArrange_ = canArrange; }
    bool canArrange() const { return canArrange_; }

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
    bool isArranging() const { return isArranging_; }
    const std::vector<WindowArranger::Guide>& guides() const { return guides_; }
    const std::vector<WindowInfo>& windows() const { return selection_.windows(); }

private:
    void modelChanged();
    void finish();
    void paint(QPainter& painter, PickerOverlay& overlay);
    void buildBar();
    void paintArrange(QPainter& painter, PickerOverlay& overlay);
    void refreshPictures();

    const AreaPickerConfig config_;
    PickerCallbacks callbacks_;
    std::vector<std::unique_ptr<PickerOverlay>> overlays_;
    std::unique_ptr<AreaControlBar> bar_;

    AreaSelectionModel selection_;
    bool isClosed_ = false;

    ArrangeHooks arrangeHooks_;
    bool canArrange_ = true;
    bool isArranging_ = false;
    std::vector<WindowArranger::Guide> guides_;
    std::optional<std::uint32_t> arrangedWindowID_;
    // The window being dragged; -1 between drags.
    int arrangeIndex_ = -1;
    QPointF arrangeStart_;
    QRectF arrangeOriginal_;
    // Snapping while dragging a window; 0 turns it off.
    double arrangeSnapDistance_ = 0;
    // The overlays' pictures are taken again while a window moves and shortly after.
    QTimer pictureTimer_;
    QElapsedTimer sinceMove_;
};

} // namespace vorlen
