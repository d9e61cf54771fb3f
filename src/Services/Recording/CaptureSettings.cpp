#include "Services/Recording/CaptureSettings.h"

#include "Core/Bundle/RecordedEvents.h"
#include "Core/Input/GlobalCommand.h"
#include "Core/Input/ShortcutStore.h"
#include "Core/Settings/Prefs.h"
#include "Core/Settings/PrefsDefaults.h"

namespace vorlen {

namespace {

std::optional<std::uint64_t> captureSettingsZoomFlag()
{
    if (!Prefs::value(Prefs::manualZoomHold)) {
        return std::nullopt;
    }
    const QString key = Prefs::value(Prefs::manualZoomKey);
    return key == QStringLiteral("control")   ? KeyEvent::controlMask
           : key == QStringLiteral("command") ? KeyEvent::commandMask
           : key == QStringLiteral("fn")      ? KeyEvent::functionMask
                                              : KeyEvent::optionMask;
}

} // namespace

CaptureSettings CaptureSettings::read()
{
    CaptureSettings settings;
    settings.projectsFolder = Prefs::expand(Prefs::value(Prefs::outputFolder));
    settings.codec = Prefs::value(Prefs::captureCodec);
    settings.frameRate = Prefs::value(Prefs::captureFrameRate);
    settings.systemAudioSource = Prefs::value(Prefs::systemAudioSource);
    settings.microphoneID = Prefs::value(Prefs::microphoneDeviceID);
    settings.micStereo = Prefs::value(Prefs::recordMicStereo);
    settings.cameraID = Prefs::value(Prefs::cameraDeviceID);
    settings.cameraResolution = Prefs::value(Prefs::cameraResolution);
    settings.cameraFrameRate = Prefs::value(Prefs::cameraFrameRate);
    settings.includeMenuBar = Prefs::value(Prefs::includeMenuBar);
    settings.hideSelf = Prefs::value(Prefs::hideAppFromRecording);
    settings.newClipOnResume = Prefs::value(Prefs::newClipOnResume);
    settings.matchRefreshRate = Prefs::value(Prefs::matchDisplayRefreshRate);

    settings.exclusions.excludedWindows = Prefs::value(Prefs::excludedWindows);
    settings.exclusions.hideDesktopFiles = Prefs::value(Prefs::hideDesktopFiles);
    settings.exclusions.hideSystemIcons = Prefs::value(Prefs::hideSystemIcons);

    settings.events.zoomFlag = captureSettingsZoomFlag();
    settings.events.recordKeys = Prefs::value(Prefs::recordKeystrokes);
    settings.events.maskPasswordFields = Prefs::value(Prefs::maskPasswordFields);
    settings.events.recordTypedText = Prefs::value(Prefs::recordTypedText);
    for (const GlobalCommand command : GlobalCommand::allCases()) {
        if (const std::optional<KeyCombo> combo = ShortcutStore::combo(command)) {
            settings.events.hotKeys.push_back(*combo);
        }
    }

    settings.saving.project = readNewProjectDefaults(true);
    settings.saving.zoomHoldDelay = Prefs::value(Prefs::manualZoomHoldDelay);
    settings.saving.zoomScale = Prefs::value(Prefs::autoZoomIntensity);
    settings.saving.projectsFolder = settings.projectsFolder;
    return settings;
}

} // namespace vorlen
