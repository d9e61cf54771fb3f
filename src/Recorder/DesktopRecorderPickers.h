#pragma once

#include "Recorder/AreaPicker.h"
#include "Services/Recorder/RecorderPickers.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace vorlen {

class DesktopRecorderX11;
class PickerOverlay;
class RecorderAlerts;
class ScreenshotDesk;
class ScreenshotService;
class ScrollCaptureController;
class X11CompositeGrab;
class X11WindowMover;

// The screen pickers on this desktop and the screenshots they lead to. The area picker arranges other programs'
// windows through the X window manager; on Wayland, where no program may move another's, it does not, and the
// overlays show the screen from one frame of the screen cast portal where a kept choice allows, else say why they
// show none. A picker whose overlay the compositor keeps from covering its display is cancelled with an alert: a
// place picked on it would not be the place it shows. A scrolling capture grabs the X display until its session
// ends.
// Thread: main thread only; needs a QApplication.
class DesktopRecorderPickers final : public RecorderPickers {
public:
    // `desktop`, `screenshots`, `desk` (its shutter) and `alerts` outlive the pickers. `display` names the X
    // display and `portalBus` the session bus the portal is asked on; empty: the environment's.
    DesktopRecorderPickers(DesktopRecorderX11& desktop, ScreenshotService& screenshots, ScreenshotDesk& desk,
                           RecorderAlerts& alerts, QString display, QString portalBus);
    ~DesktopRecorderPickers() override;
    DesktopRecorderPickers(const DesktopRecorderPickers&) = delete;
    DesktopRecorderPickers& operator=(const DesktopRecorderPickers&) = delete;

    // The picker started last; null once it has gone.
    QObject* activePicker() const { return activePicker_.data(); }

    std::unique_ptr<ActivePicker> startDisplayPicker(PickPurpose purpose, PickerCallbacks callbacks) override;
    std::unique_ptr<ActivePicker> startWindowPicker(PickPurpose purpose, PickerCallbacks callbacks) override;
    std::unique_ptr<ActivePicker> startAreaPicker(const AreaPickerConfig& config, PickerCallbacks callbacks) override;
    void captureScreenshot(const CaptureTarget& target) override;
    void captureText(const CaptureTarget& target) override;
    void startScrollCapture(const QRectF& rect, const DisplayInfo& screen) override;
    void pinLastScreenshot() override;

    // How long a picker on Wayland waits for its still of the screen before it opens without one.
    static constexpr int kStillWaitMilliseconds = 2500;
    // The alert of a picker the compositor kept from covering the display `displayName`.
    static QString coverRefusal(const QString& displayName);

private:
    // Starts a picker (`start` shows its overlays, `overlays` lists them, `cancel` ends it), watching that each
    // overlay covers its display. On Wayland with a kept choice the picker opens once one frame of the screen
    // cast portal came, its overlays showing it: a still taken with them up would show them.
    void open(QObject& picker, std::function<void()> start,
              std::function<const std::vector<std::unique_ptr<PickerOverlay>>&()> overlays,
              std::function<void()> cancel);
    // Arranging moves the real windows through the window manager and shows the display as it is now.
    AreaPicker::ArrangeHooks arrangeHooks();

    DesktopRecorderX11& desktop_;
    ScreenshotService& screenshots_;
    ScreenshotDesk& desk_;
    RecorderAlerts& alerts_;
    QString display_;
    QString portalBus_;
    std::unique_ptr<X11WindowMover> mover_;
    std::unique_ptr<X11CompositeGrab> sceneGrab_;
    QPointer<QObject> activePicker_;
    std::unique_ptr<ScrollCaptureController> scrollSession_;
};

} // namespace vorlen
