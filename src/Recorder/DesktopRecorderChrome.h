#pragma once

#include "Recorder/DesktopRecorder.h"
#include "Recorder/MagnifierController.h"
#include "Recorder/PostRecordingPanel.h"
#include "Recorder/TeleprompterController.h"
#include "Services/Recorder/RecorderChrome.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace vorlen {

class CountdownPanel;
class DesktopRecorderX11;
class RecorderAlerts;
class RecordingPillPanel;
class RecordingToolbarController;
class RecordingTrayItem;

// What the recorder controller shows around a take on this desktop: the toolbar with its note and menus, the
// countdown panel, a pill per take, the tray item, the card after a take, the teleprompter and the magnifier; the
// editor, the settings window, the hot keys and the usage log are the application's, reached through the hooks.
// Thread: main thread only; needs a QApplication.
class DesktopRecorderChrome final : public RecorderChrome {
public:
    // `hooks`, `desktop` and `alerts` outlive the chrome; the magnifier reads the X display `display` (empty: the
    // environment's).
    DesktopRecorderChrome(const DesktopRecorderHooks& hooks, DesktopRecorderX11& desktop, RecorderAlerts& alerts,
                          const QString& display);
    ~DesktopRecorderChrome() override;
    DesktopRecorderChrome(const DesktopRecorderChrome&) = delete;
    DesktopRecorderChrome& operator=(const DesktopRecorderChrome&) = delete;

    // Takes the toolbar, made once the controller's model exists; its note follows the tools on screen and the
    // system audio choice from then on.
    void attachToolbar(std::unique_ptr<RecordingToolbarController> toolbar);
    // Destroys the toolbar: it draws and feeds the controller's model, so it goes before the controller.
    void dropToolbar();
    // The screens changed (a mode, a display plugged or unplugged): what the old layout placed may be off screen or
    // adrift, so the toolbar and each pill are placed again, a pill on its display when that is still there.
    void placeChromeAgain();

    // Between attachToolbar() and dropToolbar() only.
    RecordingToolbarController& toolbar();
    // The pill of the current take; null without one.
    RecordingPillPanel* pillPanel() const;
    // Null until a countdown first showed.
    CountdownPanel* countdownPanel() const;
    // Null without a take.
    RecordingTrayItem* trayItem() const;
    TeleprompterController& teleprompter() { return teleprompter_; }
    MagnifierController& magnifier() { return magnifier_; }

    void showToolbar() override;
    void putToolbarAway() override;
    bool hasToolbarPanel() const override;
    void setToolbarAbovePickers(bool above) override;
    void showCameraMenu() override;
    void showSystemAudioMenu() override;
    void showMicrophoneMenu() override;
    void showFolderMenu() override;
    void showDeviceMenu(std::function<void(const CaptureTarget& target)> onPick) override;
    // The settings window comes forward on the pane it last showed.
    void showSettings() override;
    void showCountdown(CountdownController& countdown, const QPointF& center, const QString& caption) override;
    void closeCountdown() override;
    void showPill(PillModel& pill, const DisplayInfo& screen, const std::optional<QRectF>& avoiding) override;
    void closePill(PillModel& pill) override;
    void showStatusItem(RecordingStatusItem& item) override;
    void removeStatusItem(RecordingStatusItem& item) override;
    bool canStopWithoutControls() const override;
    void reloadHotKeys() override;
    void openEditor(const QString& projectURL) override;
    void showPostRecordingPanel(const QString& projectURL) override;
    void recordUsage(const QString& event, const JSONValue& properties) override;
    void toggleMagnifier() override;
    void toggleTeleprompter() override;

private:
    // Where a pill was placed, to place it there again.
    struct PillPlace {
        std::uint32_t displayID = 0;
        std::optional<QRectF> avoiding;
    };

    void refreshToolbarNote();

    const DesktopRecorderHooks& hooks_;
    DesktopRecorderX11& desktop_;
    PostRecordingPanel postRecording_;
    TeleprompterController teleprompter_;
    MagnifierController magnifier_;
    std::unique_ptr<RecordingToolbarController> toolbar_;
    std::unique_ptr<CountdownPanel> countdownPanel_;
    std::map<PillModel*, std::unique_ptr<RecordingPillPanel>> pills_;
    std::map<PillModel*, PillPlace> pillPlaces_;
    std::unique_ptr<RecordingTrayItem> tray_;
};

} // namespace vorlen
