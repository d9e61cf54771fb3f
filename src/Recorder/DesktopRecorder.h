#pragma once

#include "Base/JSONValue.h"
#include "Services/Recorder/RecorderController.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace vorlen {

class CaptureToast;
class CountdownPanel;
class PinnedScreenshotPanel;
class ScreenshotService;
class MagnifierController;
class RecordingPillPanel;
class RecordingToolbarController;
class RecordingTrayItem;
class TeleprompterController;

// What the recorder hands to the rest of the application; any may be empty.
struct DesktopRecorderHooks {
    std::function<void(const QString& bundle)> openEditor;
    std::function<void(const QString& pane)> showSettings;
    std::function<void()> reloadHotKeys;
    // Whether the Stop Recording hot key is registered; none without it.
    std::function<bool()> hasStopHotKey;
    // Whether the desktop shows tray icons; QSystemTrayIcon's answer unless set.
    std::function<bool()> isSystemTrayAvailable;
    std::function<void()> openPanel;
    std::function<void()> openProjectsFolder;
    // Whether the application shows its tray icon; without one the toolbar's folder menu also offers the library and
    // quitting. Unset: it shows.
    std::function<bool()> showsTrayIcon;
    std::function<void()> showLibrary;
    std::function<void()> quit;
    // The person closed the toolbar with its Close button (not when a take puts it away).
    std::function<void()> toolbarClosed;
    std::function<void(const QString& event, const JSONValue& properties)> recordUsage;
    // A click on the screenshot toast: the still as captured and its saved file, if any. Unset: the screenshot
    // editor window opens on it.
    std::function<void(const QImage& image, const std::optional<QString>& path)> openScreenshotEditor;
};

// Where the recorder's own test doubles can reach in: the X display and sound server of the takes (empty: the
// environment's).
struct DesktopRecorderAddresses {
    QString display;
    QString soundServer;
    // The session bus the desktop portal is asked on (Wayland); empty: the session's.
    QString sessionBus;
};

// The recorder as a person meets it on this desktop: the recorder controller over the X11 and PulseAudio
// recording engine (on Wayland the compositor's screens and the screen cast portal), with the toolbar, the pickers
// (the area picker arranging other windows on X11; on Wayland their overlays show the screen from one frame of the
// portal where a kept choice allows, else dim it), the countdown, the
// pill, the tray item, the alerts, the teleprompter and the magnifier as its chrome, and the screenshot service with
// its toast and pinned screenshots. A saved take opens in the editor
// through the hooks. Thread: main thread only; needs a QApplication.
class DesktopRecorder final : public QObject {
    Q_OBJECT
public:
    explicit DesktopRecorder(DesktopRecorderHooks hooks, DesktopRecorderAddresses addresses = {});
    ~DesktopRecorder() override;

    RecorderController& controller() { return *controller_; }
    RecordingToolbarController& toolbar();
    // The chrome of the current take; null without one.
    RecordingPillPanel* pillPanel() const;
    // What the controller shows and hides around a take (tests place a pill without a take).
    RecorderChrome& chromeForTesting();
    CountdownPanel* countdownPanel() const;
    RecordingTrayItem* trayItem() const;
    // The running picker; null without one.
    ActivePicker* picker() const;
    // The screenshot service with its toast and pins.
    ScreenshotService& screenshots();
    CaptureToast& captureToast();
    std::vector<PinnedScreenshotPanel*> pins() const;
    // The reading and pointing tools, for the whole life of the recorder.
    TeleprompterController& teleprompter();
    MagnifierController& magnifier();
    // The menu's "Teleprompter": shows it (the hot key toggles it).
    void showTeleprompter();
    // Whether a screenshot was taken in this run, or the file of the last one (of any run) is still there.
    bool hasLastScreenshot() const;
    // Opens that screenshot as its toast's click does, long after the toast has gone; nothing without one.
    void editLastScreenshot();

    // The sentence under the toolbar: what a take on this desktop shows that the person may not expect.
    static QString chromeNote();
    // The sentence added while the teleprompter or the magnifier is on screen, where the desktop cannot leave them
    // out of a take (`leavesOut` false); nothing where it can.
    static QString toolsNote(bool teleprompter, bool magnifier, bool leavesOut);

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
    std::unique_ptr<RecorderController> controller_;
};

} // namespace vorlen
