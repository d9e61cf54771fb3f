#include "Services/Recording/CapturePlatform.h"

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

} // namespace vorlen
