#pragma once

#include "Recorder/AreaPicker.h"
#include "Services/Recorder/RecorderPickers.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

namespace vorlen {

class DesktopRecorderX11;
class PickerOverlay;
class ScreenshotDesk;
class ScreenshotService;
class ScrollCaptureController;
class X11CompositeGrab;
class X11WindowMover;

// The screen pickers on this desktop and the screenshots they lead to. The area picker arranges other programs'
// windows through the X window manager; on Wayland, where no program may move another's, it does not, and the
// overlays show the screen from one frame of the screen cast portal where a kept choice allows, else dim it. A
// scrolling capture grabs the X display until its session ends.
// Thread: main thread only; needs a QApplication.
class DesktopRecorderPickers final : public RecorderPickers {
public:
    // `desktop`, `screenshots` and `desk` (its shutter) outlive the pickers. `display` names the X display and
    // `portalBus` the session bus the portal is asked on; empty: the environment's.
    DesktopRecorderPickers(DesktopRecorderX11& desktop, ScreenshotService& screenshots, ScreenshotDesk& desk,
                           QString display, QString portalBus);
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

private:
    void showScreenStill(const std::vector<std::unique_ptr<PickerOverlay>>& overlays);
    // Arranging moves the real windows through the window manager and shows the display as it is now.
    AreaPicker::ArrangeHooks arrangeHooks();

    DesktopRecorderX11& desktop_;
    ScreenshotService& screenshots_;
    ScreenshotDesk& desk_;
    QString display_;
    QString portalBus_;
    std::unique_ptr<X11WindowMover> mover_;
    std::unique_ptr<X11CompositeGrab> sceneGrab_;
    QPointer<QObject> activePicker_;
    std::unique_ptr<ScrollCaptureController> scrollSession_;
};

} // namespace vorlen
