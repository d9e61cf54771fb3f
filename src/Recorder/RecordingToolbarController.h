#pragma once

#include "Services/Recorder/ToolbarMenus.h"
#include "Services/Recorder/ToolbarModel.h"

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vorlen {

class AudioCapture;
class CameraPreviewBubble;
class AudioDevices;
class CapturePanel;
class RecordingToolbarView;
class SystemAudioMeter;
class ToolbarDesktopDevices;

// What the toolbar's folder menu hands on.
struct ToolbarFolderHooks {
    std::function<void()> openProjectsFolder;
    std::function<void()> openPanel;
    std::function<void(const QString& bundle)> openProject;
    // Without a tray icon the menu also leads to the library and quits; unset: a tray icon shows.
    std::function<bool()> showsTrayIcon;
    std::function<void()> showLibrary;
    std::function<void()> quit;
};

// Owns the recording toolbar's panel: places it at the bottom of the screen under the pointer, keeps the level
// meters of the microphone and the system audio running while it shows, and pops up the camera, microphone,
// system-audio, device and folder menus, whose choices it stores in the preferences.
// Thread: main thread only. The model outlives the controller.
class RecordingToolbarController final : public QObject {
    Q_OBJECT
public:
    // `soundServer`: the PulseAudio server address, empty for the environment's.
    // `cameraPreview`: the bubble to use; a bubble of the machine's cameras when null.
    RecordingToolbarController(ToolbarModel& model, ToolbarFolderHooks folderHooks, const QString& soundServer = {},
                               std::unique_ptr<CameraPreviewBubble> cameraPreview = nullptr);
    ~RecordingToolbarController() override;

    // Refreshes the devices, places a hidden panel on the screen under the pointer (a shown one stays where it
    // is), brings it to the front and restarts both meters.
    void show();
    // Stops both meters and hides the panel (kept for the next show).
    void putAway();
    // Places a shown panel again on the screen under the pointer, and the camera bubble with it: the screens
    // changed, and the old place may be off screen. A hidden panel is placed when shown.
    void placeAgain();
    bool hasPanel() const { return panel_ != nullptr; }
    bool isShown() const;
    // The bar as it shows on the screen, in the screen's pixels; empty while the toolbar is hidden.
    QRect barGeometry() const;
    void setAbovePickers(bool above);
    // What this desktop records otherwise than a person may expect, shown under the bar.
    void setNote(const QString& note);

    void startMeter();
    void stopMeter();
    void startSystemMeter();
    void stopSystemMeter();
    bool isMeterRunning() const { return meter_ != nullptr; }
    bool isSystemMeterRunning() const { return systemMeter_ != nullptr; }

    // Shows the camera bubble while the toolbar shows, a camera is chosen and its preview is on; hides it otherwise.
    void syncCameraPreview();
    CameraPreviewBubble& cameraPreview() { return *cameraPreview_; }

    void showCameraMenu();
    void showMicrophoneMenu();
    void showSystemAudioMenu();
    void showFolderMenu();
    // The devices that can be recorded here (the phone mirror and emulator windows among `windows`); a chosen one goes
    // to `onPick` as its capture target, once the menu has closed.
    void showDeviceMenu(std::function<void(const CaptureTarget& target)> onPick, const std::vector<WindowInfo>& windows,
                        const std::vector<DisplayInfo>& displays, std::uint32_t mainDisplayID);

    // Runs after a choice in the system-audio menu, once it is stored.
    std::function<void()> onSystemAudioChange;
    // Runs each time show() brought the toolbar to the front, once it is placed, and when the panel shows again
    // after it stepped aside (for a still).
    std::function<void()> onShown;

    RecordingToolbarView* view() const { return view_; }
    CapturePanel* panel() const { return panel_.get(); }
    // The menu on show, for tests; null when none is.
    QMenu* openMenu() const { return menu_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void popUp(const std::vector<ToolbarMenus::Entry>& entries, QWidget* anchor,
               std::function<void(const ToolbarMenus::Entry& chosen)> choose);
    void refresh();
    void placePanel();

    ToolbarModel& model_;
    ToolbarFolderHooks folderHooks_;
    std::unique_ptr<AudioDevices> audio_;
    std::unique_ptr<ToolbarDesktopDevices> devices_;
    std::unique_ptr<CapturePanel> panel_;
    RecordingToolbarView* view_ = nullptr;
    std::unique_ptr<AudioCapture> meter_;
    std::unique_ptr<SystemAudioMeter> systemMeter_;
    std::unique_ptr<CameraPreviewBubble> cameraPreview_;
    QPointer<QMenu> menu_;
    QString note_;
};

} // namespace vorlen
