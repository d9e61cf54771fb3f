#include "Platform/Desktop/DesktopSession.h"

namespace vorlen {

DesktopSession::Kind DesktopSession::kind(const QString& sessionType, const QString& waylandDisplay)
{
    if (sessionType.compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0) {
        return Kind::wayland;
    }
    if (sessionType.compare(QLatin1String("x11"), Qt::CaseInsensitive) == 0) {
        return Kind::x11;
    }
    return waylandDisplay.isEmpty() ? Kind::x11 : Kind::wayland;
}

DesktopSession::Kind DesktopSession::current()
{
    return kind(qEnvironmentVariable("XDG_SESSION_TYPE"), qEnvironmentVariable("WAYLAND_DISPLAY"));
}

} // namespace vorlen
