#include "Services/Recording/CapturePlatform.h"

#include "Platform/Desktop/DesktopSession.h"
#include "Platform/Wayland/PortalScreenCast.h"

namespace vorlen {

CapturePlatform CapturePlatform::x11()
{
    CapturePlatform platform;
    platform.name = QStringLiteral("X11");
    platform.screenCaptureNeedsPermission = false;
    platform.devicesNeedPermission = false;
    platform.excludesWindowsFromDisplay = false;
    platform.excludesOwnAudio = false;
    // The sound server records one program's stream alone, on any desktop.
    platform.capturesApplicationAudio = true;
    platform.recordsDeviceScreens = false;
    return platform;
}

CapturePlatform CapturePlatform::wayland(std::uint32_t portalSourceTypes)
{
    CapturePlatform platform = x11();
    platform.name = QStringLiteral("Wayland");
    // The portal asks the user once; its restore token spares the later takes the dialog.
    platform.screenCaptureNeedsPermission = true;
    platform.listsWindows = false;
    platform.recordsWindowsThroughDialog = (portalSourceTypes & 2) != 0;
    platform.knowsGlobalPositions = false;
    platform.recordsGlobalInput = false;
    return platform;
}

std::optional<QString> CapturePlatform::whyNoWindows() const
{
    if (listsWindows || recordsWindowsThroughDialog) {
        return std::nullopt;
    }
    return QStringLiteral("This %1 desktop cannot record a single window: its screen cast portal shares whole "
                          "screens only. Record the screen, or an area of it, instead.")
        .arg(name);
}

CapturePlatform CapturePlatform::current()
{
    if (DesktopSession::current() != DesktopSession::Kind::wayland) {
        return x11();
    }
    const Result<PortalScreenCast::Offer> offer = PortalScreenCast::offer();
    return wayland(offer ? offer->sourceTypes : 0);
}

} // namespace vorlen
