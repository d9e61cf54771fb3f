#include "Settings/SettingsHooks.h"

#include <QSystemTrayIcon>

namespace vorlen {

bool SettingsContext::isSystemTrayAvailable() const
{
    return hooks_.isSystemTrayAvailable ? hooks_.isSystemTrayAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
}

bool SettingsContext::canStopWithoutControls() const
{
    return isSystemTrayAvailable() || (hooks_.hasStopHotKey && hooks_.hasStopHotKey());
}

} // namespace vorlen
