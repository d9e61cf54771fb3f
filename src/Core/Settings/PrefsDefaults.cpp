#include "Core/Settings/PrefsDefaults.h"

#include "Core/Settings/NewRecordingLook.h"
#include "Core/Settings/Prefs.h"

namespace vorlen {

NewProjectDefaults readNewProjectDefaults(bool rememberedLook)
{
    NewProjectDefaults defaults;
    defaults.autoZoomIntensity = Prefs::value(Prefs::autoZoomIntensity);
    if (rememberedLook && Prefs::value(Prefs::rememberLook)) {
        defaults.look = NewRecordingLook::saved();
    }
    defaults.randomBackground = Prefs::value(Prefs::randomBackground);
    defaults.autoDuckSystemAudio = Prefs::value(Prefs::autoDuckSystemAudio);
    defaults.audioEnhancementMode = Prefs::value(Prefs::audioEnhancementMode);
    defaults.captionBurnIn = Prefs::value(Prefs::captionBurnIn);
    defaults.captionLanguage = Prefs::value(Prefs::captionLanguage);
    defaults.captionMaxWords = Prefs::value(Prefs::captionMaxWords);
    defaults.autoZoom = readAutoZoomPreferences();
    return defaults;
}

AutoZoomPreferences readAutoZoomPreferences()
{
    AutoZoomPreferences preferences;
    preferences.manualZoomHold = Prefs::value(Prefs::manualZoomHold);
    preferences.manualZoomKey = Prefs::value(Prefs::manualZoomKey);
    preferences.manualZoomHoldDelay = Prefs::value(Prefs::manualZoomHoldDelay);
    preferences.autoZoomTyping = Prefs::value(Prefs::autoZoomTyping);
    return preferences;
}

} // namespace vorlen
