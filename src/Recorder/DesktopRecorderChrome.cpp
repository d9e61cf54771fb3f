/*
 * Carries out the controller's requests to show and hide things around a take. Toolbar requests go
 * to the attached toolbar controller, while the editor, settings, hot keys and usage log are
 * reached through hooks, skipped when unset. Pills are kept by model in two maps, one for the
 * panel and one for its place, filled and erased together so that a screen change can place them
 * again. The toolbar's note is put together afresh when the toolbar shows, a tool changes or the
 * system audio choice does.
 */
#include "Recorder/DesktopRecorderChrome.h"

#include "Core/Settings/Prefs.h"
#include "Recorder/CountdownPanel.h"
#include "Recorder/DesktopRecorderX11.h"
#include "Recorder/RecordingPillPanel.h"
#include "Recorder/RecordingToolbarController.h"
#include "Recorder/RecordingTrayItem.h"
#include "Services/Recording/CapturePlatform.h"

#include <QStringList>
#include <QSystemTrayIcon>

#include <algorithm>

namespace vorlen {

DesktopRecorderChrome::DesktopRecorderChrome(const DesktopRecorderHooks& hooks, DesktopRecorderX11& desktop,
                                             RecorderAlerts& alerts, const QString& display)
    : hooks_(hooks), desktop_(desktop), postRecording_([this](const QString& bundle) { openEditor(bundle); }, alerts),
      magnifier_(display)
{
}

DesktopRecorderChrome::~DesktopRecorderChrome() = default;

void DesktopRecorderChrome::attachToolbar(std::unique_ptr<RecordingToolbarController> toolbar)
{
    toolbar_ = std::move(toolbar);
    teleprompter_.onShownChanged = [this] { refreshToolbarNote(); };
    // What the note says about system audio depends on whose sound is recorded.
    toolbar_->onSystemAudioChange = [this] { refreshToolbarNote(); };
}

void DesktopRecorderChrome::dropToolbar()
{
    // The teleprompter lives on after the toolbar, so its callback is cleared first.
    teleprompter_.onShownChanged = nullptr;
    toolbar_.reset();
}

void DesktopRecorderChrome::placeChromeAgain()
{
    if (toolbar_ != nullptr) {
        toolbar_->placeAgain();
    }
    const std::vector<DisplayInfo> displays = desktop_.displays();
    for (const auto& [model, panel] : pills_) {
        // showPill() and closePill() keep both maps in step, so this finds an entry and does not
        // add an empty one.
        const PillPlace& place = pillPlaces_[model];
        const auto display = std::find_if(displays.begin(), displays.end(), [&](const DisplayInfo& candidate) {
            return candidate.id == place.displayID;
        });
        // A pill whose display is gone moves to the screen under the mouse. Its stored place keeps
        // the old ID, so once a display with that ID is back the next call returns the pill to it.
        panel->showOn(display != displays.end() ? *display : desktop_.screenUnderMouse(), place.avoiding,
                      Prefs::value(Prefs::keepOverlaysOutside));
    }
}

RecordingToolbarController& DesktopRecorderChrome::toolbar()
{
    return *toolbar_;
}

RecordingPillPanel* DesktopRecorderChrome::pillPanel() const
{
    // The map is ordered by model address, so with several pills this is the one at the lowest
    // address, not the newest.
    return pills_.empty() ? nullptr : pills_.begin()->second.get();
}

CountdownPanel* DesktopRecorderChrome::countdownPanel() const
{
    return countdownPanel_.get();
}

RecordingTrayItem* DesktopRecorderChrome::trayItem() const
{
    return tray_.get();
}

void DesktopRecorderChrome::showToolbar()
{
    // Done before show(), so the toolbar appears with a note that fits the tools now on screen.
    refreshToolbarNote();
    toolbar_->show();
}

void DesktopRecorderChrome::refreshToolbarNote()
{
    // toggleMagnifier() can come here without a toolbar attached; there is then no note to set.
    if (toolbar_ == nullptr) {
        return;
    }
    // Sentences joined by spaces in a fixed order: the chrome note, the tools sentence if there is
    // one, then each limitation of a display take.
    QStringList note{DesktopRecorder::chromeNote()};
    const QString tools = DesktopRecorder::toolsNote(teleprompter_.isShown(), magnifier_.isRunning(),
                                                     desktop_.platform().excludesWindowsFromDisplay);
    if (!tools.isEmpty()) {
        note << tools;
    }
    for (const QString& limitation : desktop_.displayTakeLimitations()) {
        note << limitation;
    }
    toolbar_->setNote(note.join(QLatin1Char(' ')));
}

void DesktopRecorderChrome::putToolbarAway()
{
    toolbar_->putAway();
}

bool DesktopRecorderChrome::hasToolbarPanel() const
{
    return toolbar_->hasPanel();
}

void DesktopRecorderChrome::setToolbarAbovePickers(bool above)
{
    toolbar_->setAbovePickers(above);
}

void DesktopRecorderChrome::showCameraMenu()
{
    toolbar_->showCameraMenu();
}

void DesktopRecorderChrome::showSystemAudioMenu()
{
    toolbar_->showSystemAudioMenu();
}

void DesktopRecorderChrome::showMicrophoneMenu()
{
    toolbar_->showMicrophoneMenu();
}

void DesktopRecorderChrome::showFolderMenu()
{
    toolbar_->showFolderMenu();
}

void DesktopRecorderChrome::showDeviceMenu(std::function<void(const CaptureTarget&)> onPick)
{
    toolbar_->showDeviceMenu(std::move(onPick), desktop_.otherApplicationWindows(), desktop_.displays(),
                             desktop_.mainDisplayID());
}

void DesktopRecorderChrome::showSettings()
{
    if (hooks_.showSettings) {
        hooks_.showSettings(QString());
    }
}

void DesktopRecorderChrome::showCountdown(CountdownController& countdown, const QPointF& center, const QString& caption)
{
    // Made at the first countdown and kept: closeCountdown() only detaches and hides it, so the
    // next one reuses the panel.
    if (countdownPanel_ == nullptr) {
        countdownPanel_ = std::make_unique<CountdownPanel>();
    }
    countdownPanel_->showCountdown(countdown, center, caption);
}

void DesktopRecorderChrome::closeCountdown()
{
    if (countdownPanel_ != nullptr) {
        countdownPanel_->detach();
    }
}

void DesktopRecorderChrome::showPill(PillModel& pill, const DisplayInfo& screen, const std::optional<QRectF>& avoiding)
{
    auto panel = std::make_unique<RecordingPillPanel>(pill);
    // The X server's picture has the pill in it: left over the area, frames show it, as the setting says.
    panel->showOn(screen, avoiding, Prefs::value(Prefs::keepOverlaysOutside));
    // The model's address is the key, so the model must stay where it is until closePill().
    pills_[&pill] = std::move(panel);
    pillPlaces_[&pill] = PillPlace{screen.id, avoiding};
}

void DesktopRecorderChrome::closePill(PillModel& pill)
{
    pillPlaces_.erase(&pill);
    if (const auto found = pills_.find(&pill); found != pills_.end()) {
        found->second->detach();
        found->second->hidePanel();
        // Deletion waits for the event loop, so a handler of the panel still on the call stack can
        // finish; release() keeps the erase below from deleting it at once.
        found->second.release()->deleteLater();
        pills_.erase(found);
    }
}

void DesktopRecorderChrome::showStatusItem(RecordingStatusItem& item)
{
    tray_ = std::make_unique<RecordingTrayItem>(item);
}

void DesktopRecorderChrome::removeStatusItem(RecordingStatusItem&)
{
    if (tray_ != nullptr) {
        tray_->detach();
        // release() leaves tray_ null, so trayItem() reports none at once and a second call does
        // nothing, while the item is deleted later from the event loop.
        tray_.release()->deleteLater();
    }
}

bool DesktopRecorderChrome::canStopWithoutControls() const
{
    // The hook's answer, when set, replaces Qt's. Without a tray a registered stop hot key is
    // enough; with neither a tray nor a hasStopHotKey hook the result is false.
    if (hooks_.isSystemTrayAvailable ? hooks_.isSystemTrayAvailable() : QSystemTrayIcon::isSystemTrayAvailable()) {
        return true;
    }
    return hooks_.hasStopHotKey && hooks_.hasStopHotKey();
}

void DesktopRecorderChrome::reloadHotKeys()
{
    if (hooks_.reloadHotKeys) {
        hooks_.reloadHotKeys();
    }
}

void DesktopRecorderChrome::openEditor(const QString& projectURL)
{
    if (hooks_.openEditor) {
        hooks_.openEditor(projectURL);
    }
}

void DesktopRecorderChrome::showPostRecordingPanel(const QString& projectURL)
{
    postRecording_.show(projectURL);
}

void DesktopRecorderChrome::recordUsage(const QString& event, const JSONValue& properties)
{
    if (hooks_.recordUsage) {
        hooks_.recordUsage(event, properties);
    }
}

void DesktopRecorderChrome::toggleMagnifier()
{
    magnifier_.toggle();
    // Refreshed by hand, as attachToolbar() sets no callback on the magnifier.
    refreshToolbarNote();
}

void DesktopRecorderChrome::toggleTeleprompter()
{
    // No refresh is needed here: onShownChanged, set in attachToolbar(), brings the note up to
    // date.
    teleprompter_.toggle();
}

} // namespace vorlen
