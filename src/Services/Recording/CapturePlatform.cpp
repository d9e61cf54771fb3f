#include "Services/Recording/CapturePlatform.h"

#include "Platform/Capture/X11Connection.h"
#include "Platform/Desktop/DesktopSession.h"
#include "Platform/Wayland/PortalScreenCast.h"

namespace vorlen {

CapturePlatform CapturePlatform::x11(bool composite)
{
    CapturePlatform platform;
    platform.name = QStringLiteral("X11");
    platform.screenCaptureNeedsPermission = false;
    platform.devicesNeedPermission = false;
    platform.excludesWindowsFromDisplay = composite;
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
    platform.excludesWindowsFromDisplay = false;
    platform.listsWindows = false;
    platform.recordsWindowsThroughDialog = (portalSourceTypes & 2) != 0;
    platform.knowsGlobalPositions = false;
    platform.recordsGlobalInput = false;
    return platform;
}

CapturePlatform CapturePlatform::x11Server(const QString& display)
{
    // Nothing is promised of a server that cannot be reached.
    const Result<std::unique_ptr<X11Connection>> connection = X11Connection::open(display);
    return x11(connection && (*connection)->has(X11Extension::composite));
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

std::optional<QString> CapturePlatform::whyWindowsStay() const
{
    if (excludesWindowsFromDisplay) {
        return std::nullopt;
    }
    const QString why = listsWindows ? QStringLiteral("This X server lacks the Composite extension")
                                     : QStringLiteral("This %1 desktop shares only the finished screen").arg(name);
    return QStringLiteral("%1, so no window can be left out of screen and area recordings or screenshots: excluded "
                          "windows, and Vorlen's own, are recorded as they show.")
        .arg(why);
}

CapturePlatform CapturePlatform::current()
{
    if (DesktopSession::current() != DesktopSession::Kind::wayland) {
        return x11Server({});
    }
    const Result<PortalScreenCast::Offer> offer = PortalScreenCast::offer();
    return wayland(offer ? offer->sourceTypes : 0);
}

} // namespace vorlen
