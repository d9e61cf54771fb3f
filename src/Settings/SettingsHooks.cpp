#include "Settings/SettingsHooks.h"

#include <QSystemTrayIcon>

namespace vorlen {

bool SettingsContext::isSystemTrayAvailable() const
{
    return hooks_.isSystemTrayAvailable ? hooks_.isSystemTrayAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
}

} // namespace vorlen
