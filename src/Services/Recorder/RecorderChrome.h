#pragma once

#include "Base/JSONValue.h"
#include "Services/Recording/CaptureContent.h"
#include "Services/Recording/CaptureTarget.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

namespace vorlen {

class CountdownController;
class PillModel;
class RecordingStatusItem;

// The windows and application services around a take that the recorder controller shows, hides and hands over
// to: the recording toolbar and its menus, the countdown panel, the pill, the status item, the editor, the
// post-recording panel, the settings window, the hot keys, the usage log and the tools. The Widgets chrome
// implements it; the models it is handed outlive the calls that show them until the matching close.
// Thread: main thread only.
class RecorderChrome {
public:
    virtual ~RecorderChrome() = default;

    // The toolbar: show() refreshes its devices, places it when hidden and restarts its meters and camera bubble;
    // putToolbarAway() stops both meters, hides the camera bubble and hides the panel (kept for the next show).
    virtual void showToolbar() = 0;
    virtual void putToolbarAway() = 0;
    // Whether the toolbar's panel was ever made.
    virtual bool hasToolbarPanel() const = 0;
    // Above the pickers' overlays while one is on screen, else at the floating level.
    virtual void setToolbarAbovePickers(bool above) = 0;
    virtual void showCameraMenu() = 0;
    virtual void showSystemAudioMenu() = 0;
    virtual void showMicrophoneMenu() = 0;
    virtual void showFolderMenu() = 0;
    // `onPick` is called at most once, after this call returned.
    virtual void showDeviceMenu(std::function<void(const CaptureTarget& target)> onPick) = 0;
    virtual void showSettings() = 0;

    // The countdown panel centred on `center` (global points, y upward) with the caption; Escape calls the
    // countdown's cancel(). Closed by closeCountdown() once the countdown has finished.
    virtual void showCountdown(CountdownController& countdown, const QPointF& center, const QString& caption) = 0;
    virtual void closeCountdown() = 0;
    // The pill on `screen`, keeping clear of `avoiding` when given; closed with closePill() before the model goes.
    virtual void showPill(PillModel& pill, const DisplayInfo& screen, const std::optional<QRectF>& avoiding) = 0;
    virtual void closePill(PillModel& pill) = 0;
    // The status item follows its model's isShown; these attach and detach the view.
    virtual void showStatusItem(RecordingStatusItem& item) = 0;
    virtual void removeStatusItem(RecordingStatusItem& item) = 0;
    // Whether a take can be stopped without its pill: the desktop shows the status item, or the Stop Recording hot
    // key is registered. Without either, hiding the controls would leave a take nobody can stop.
    virtual bool canStopWithoutControls() const = 0;

    // Registers the global hot keys again (the flag key only while a take records).
    virtual void reloadHotKeys() = 0;
    virtual void openEditor(const QString& projectURL) = 0;
    virtual void showPostRecordingPanel(const QString& projectURL) = 0;
    // Writes a usage event; does nothing without a usage store.
    virtual void recordUsage(const QString& event, const JSONValue& properties) = 0;
    virtual void toggleMagnifier() = 0;
    virtual void toggleTeleprompter() = 0;
};

} // namespace vorlen
