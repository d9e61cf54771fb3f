#pragma once

#include "Services/Recorder/AreaSelectionModel.h"
#include "Services/Recorder/WindowArranger.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPainter;

namespace vorlen {

class PickerOverlay;

// The area picker's arrange mode: while it is on, a press on another application's window drags it (snapped to
// the display's, the selection's and the other windows' edges, with guides shown) and the real window is asked to
// follow; the overlays show the display as it looks now, taken again while a window moves and shortly after. The
// windows are the selection model's. The picker owns this, the model and the overlays; the model and the overlay
// list outlive this.
//
//   off ──toggle()──▶ on ──press on a window──▶ dragging ──release()──▶ on ──toggle() or stop()──▶ off
//
// Thread: main thread only.
class ArrangeMode {
public:
    // What arranging needs of the desktop; without them the windows move only in the drawing.
    struct Hooks {
        // The other applications' windows now, front to back.
        std::function<std::vector<WindowInfo>()> windows;
        // Asks for `window`'s frame at `frame` (global points; only its position changes).
        std::function<void(const WindowInfo& window, const QRectF& frame)> moveWindow;
        // The display as it looks now, this program's windows left out; null when it cannot be read.
        std::function<QImage(const DisplayInfo& display)> picture;
        // Arranging ended (or the picker closed while arranging): no picture is asked for until it starts again.
        std::function<void()> done;
    };

    // `snapDistance` in points; 0 turns snapping off.
    ArrangeMode(AreaSelectionModel& selection, const std::vector<std::unique_ptr<PickerOverlay>>& overlays,
                double snapDistance);

    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }
    bool isOn() const { return isOn_; }
    // Switches the mode, ending any window drag; switched off, the windows are listed again and the done hook runs.
    void toggle();
    // Switches the mode off for good as the picker closes (the done hook runs when it was on).
    void stop();

    bool isDragging() const { return index_ >= 0; }
    // Grabs the frontmost window under `point`; false (nothing changed) when there is none.
    bool press(const QPointF& point);
    // Moves the grabbed window with the pointer; false when no window is grabbed.
    bool drag(const QPointF& pointer);
    void release();

    // The alignment lines of the window being dragged.
    const std::vector<WindowArranger::Guide>& guides() const { return guides_; }
    // Draws `overlay` in this mode.
    void paint(QPainter& painter, const PickerOverlay& overlay) const;

private:
    void endDrag();
    void refreshPictures();

    AreaSelectionModel& selection_;
    const std::vector<std::unique_ptr<PickerOverlay>>& overlays_;
    const double snapDistance_;
    Hooks hooks_;
    bool isOn_ = false;
    std::vector<WindowArranger::Guide> guides_;
    std::optional<std::uint32_t> arrangedWindowID_;
    // The grabbed window's index in the model's windows; -1 between drags.
    int index_ = -1;
    QPointF grab_;
    QRectF original_;
    // The overlays' pictures are taken again while a window moves and shortly after.
    QTimer pictureTimer_;
    QElapsedTimer sinceMove_;
};

} // namespace vorlen
