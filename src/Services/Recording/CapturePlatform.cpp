#include "Services/Recording/CapturePlatform.h"

#include "Platform/Desktop/DesktopSession.h"

namespace vorlen {

CapturePlatform CapturePlatform::x11()
{
    CapturePlatform platform;
    platform.name = QStringLiteral("X11");
    platform.screenCaptureNeedsPermission = false;
    platform.devicesNeedPermission = false;
    platform.excludesWindowsFromDisplay = false;
    platform.excludesOwnAudio = false;
    platform.capturesApplicationAudio = false;
    platform.recordsDeviceScreens = false;
    return platform;
}

CapturePlatform CapturePlatform::wayland()
{
    CapturePlatform platform = x11();
    platform.name = QStringLiteral("Wayland");
    // The portal asks the user once; its restore token spares the later takes the dialog.
    platform.screenCaptureNeedsPermission = true;
    platform.listsWindows = false;
    platform.knowsGlobalPositions = false;
    platform.recordsGlobalInput = false;
    return platform;
}

CapturePlatform CapturePlatform::current()
{
    return DesktopSession::current() == DesktopSession::Kind::wayland ? wayland() : x11();
}

} // namespace vorlen
