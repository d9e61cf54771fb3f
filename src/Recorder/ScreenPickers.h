#pragma once

#include "Services/Recorder/RecorderPickers.h"

#include <QObject>

#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QTimer;

namespace vorlen {

class PickerOverlay;

// The display picker: an overlay on every display; the one under the pointer shows the accent border and a card
// with the display's name, size and start button. A click anywhere on a display, or Return for the display under
// the pointer, picks it; Escape cancels. Reports once, after its overlays closed.
// Thread: main thread only.
class DisplayPicker final : public QObject, public ActivePicker {
    Q_OBJECT
public:
    DisplayPicker(PickPurpose purpose, PickerCallbacks callbacks, std::vector<DisplayInfo> displays);
    ~DisplayPicker() override;

    void start();
    void cancel() override;
    void pick(const DisplayInfo& display);

    const std::vector<std::unique_ptr<PickerOverlay>>& overlays() const { return overlays_; }
    std::optional<std::uint32_t> activeID() const { return activeID_; }

    static QString startTitle(PickPurpose purpose);

private:
    void finish();
    void paint(QPainter& painter, PickerOverlay& overlay);
    void followPointer();
    // Puts the start and cancel buttons over the card of the display under the pointer; hidden on the others.
    void placeButtons();

    const PickPurpose purpose_;
    PickerCallbacks callbacks_;
    std::vector<DisplayInfo> displays_;
    std::vector<std::unique_ptr<PickerOverlay>> overlays_;
    std::optional<std::uint32_t> activeID_;
    QTimer* timer_ = nullptr;
    bool isClosed_ = false;
};

// The window picker: the windows of other programs as they were when it opened; the front one under the pointer
// is outlined with a badge naming it and its size. A click, or Return, picks it; Escape cancels; clicks beside
// every window do nothing.
// Thread: main thread only.
class WindowPicker final : public QObject, public ActivePicker {
    Q_OBJECT
public:
    WindowPicker(PickPurpose purpose, PickerCallbacks callbacks, std::vector<DisplayInfo> displays,
                 std::vector<WindowInfo> windows);
    ~WindowPicker() override;

    // Before start(): no window can be picked on this desktop, for the reason `notice` gives (one sentence). The
    // picker lists none and shows the notice on every display; a click, Return or Escape cancels it.
    void setNotice(const QString& notice);
    const QString& notice() const { return notice_; }

    void start();
    void cancel() override;
    // The pointer at `point` (global points): hovers the front window there.
    void hover(const QPointF& point);
    // Picks the hovered window; nothing without one.
    void pickHovered();

    const std::vector<std::unique_ptr<PickerOverlay>>& overlays() const { return overlays_; }
    const std::optional<WindowInfo>& hovered() const { return hovered_; }

    // "Click to record this window" for a take, "Click to capture this window" otherwise.
    static QString hint(PickPurpose purpose);
    // What the window is called to a screen reader: its program, and its title when that says more.
    static QString windowName(const WindowInfo& window);

private:
    void finish();
    void paint(QPainter& painter, PickerOverlay& overlay);
    void addWindowButtons(PickerOverlay& overlay);

    const PickPurpose purpose_;
    PickerCallbacks callbacks_;
    std::vector<DisplayInfo> displays_;
    std::vector<WindowInfo> windows_;
    std::vector<std::unique_ptr<PickerOverlay>> overlays_;
    std::optional<WindowInfo> hovered_;
    QString notice_;
    bool isClosed_ = false;
};

// A window pick left to the desktop's own dialog (the screen cast portal asks when the take starts): reports, on the
// next turn of the event loop, a window with no number on the screen given, unless cancelled first.
// Thread: main thread only.
class DialogWindowPick final : public QObject, public ActivePicker {
    Q_OBJECT
public:
    DialogWindowPick(PickerCallbacks callbacks, const DisplayInfo& screen);
    void cancel() override;

private:
    PickerCallbacks callbacks_;
    bool isClosed_ = false;
};

} // namespace vorlen
