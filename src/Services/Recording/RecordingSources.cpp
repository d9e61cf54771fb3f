/*
 * Puts together the set of callables through which a recording opens its screen, sound, camera and
 * input, chosen for the running desktop session. Most devices are opened only when their callable
 * runs, so building the set does little more than copy addresses; the Wayland builder, however,
 * asks the portal at once what it offers. That builder starts from the X11 set and replaces what
 * differs, so a change to the X11 set can reach both.
 */
#include "Services/Recording/RecordingSources.h"

#include "Core/Settings/Prefs.h"
#include "Platform/Capture/AtSpiSecureFieldProbe.h"
#include "Platform/Capture/CameraDevices.h"
#include "Platform/Capture/FFmpegCameraCapture.h"
#include "Platform/Capture/PulseAudioDevices.h"
#include "Platform/Capture/X11DesktopInfo.h"
#include "Platform/Capture/X11DisplayModes.h"
#include "Platform/Capture/X11InputSource.h"
#include "Platform/Capture/X11ScreenSource.h"
#include "Platform/Desktop/DesktopSession.h"
#include "Platform/Wayland/PipeWireScreenSource.h"
#include "Platform/Wayland/PortalScreenCast.h"
#include "Platform/Wayland/WaylandDesktopInfo.h"
#include "Services/Recording/CameraFormatPicker.h"

#include <unistd.h>

namespace vorlen {

namespace {

// The devices are listed anew on each call, so a camera plugged in after the sources were built is
// found. An unknown ID and a camera without a usable format give different error codes.
Result<std::unique_ptr<CameraCapture>> openSourcesCamera(const QString& folder, const QString& id,
                                                         const QString& resolution, int frameRate)
{
    const std::optional<CameraDevice> device = CameraDevices::camera(CameraDevices::list(folder), id);
    if (!device) {
        return Error::make(Error::Code::notFound,
                           QStringLiteral("The camera %1 is not connected.").arg(quotedForMessage(id)));
    }
    const auto choice = CameraFormatPicker::choose(CameraFormatPicker::candidates(*device), resolution, frameRate);
    if (!choice) {
        return Error::make(
            Error::Code::unsupported,
            QStringLiteral("The camera %1 offers no picture format.").arg(quotedForMessage(device->name)));
    }
    // `rate` is the one the picker settled on, which may differ from the requested `frameRate`;
    // the capture must be opened with the former.
    const auto& [candidate, rate] = *choice;
    return std::unique_ptr<CameraCapture>(std::make_unique<FFmpegCameraCapture>(
        FFmpegCameraCapture::videoDevice(*device, candidate.fourCC, QSize(candidate.width, candidate.height), rate)));
}

} // namespace

// Each callable holds its own copy of the address it needs, so the result may outlive `addresses`.
RecordingSources RecordingSources::x11(const Addresses& addresses)
{
    RecordingSources sources;
    // The pointer is converted to the base type by hand because returning it as a Result would
    // otherwise take two user-defined conversions, and C++ applies only one implicitly.
    sources.desktop = [display = addresses.display]() -> Result<std::unique_ptr<DesktopInfo>> {
        Result<std::unique_ptr<X11DesktopInfo>> info = X11DesktopInfo::open(display);
        if (!info) {
            return info.error();
        }
        return std::unique_ptr<DesktopInfo>(std::move(*info));
    };
    sources.screen = [display = addresses.display] { return std::make_unique<X11ScreenSource>(display); };
    // Both sound callables share this one object, which lives as long as either of them does.
    const auto devices = std::make_shared<PulseAudioDevices>(addresses.soundServer);
    sources.systemAudio = [devices](const QString& source) { return devices->openSystemAudioSource(source); };
    sources.microphone = [devices](const QString& id, bool stereo) { return devices->openMicrophone(id, stereo); };
    sources.camera = [folder = addresses.cameraFolder](const QString& id, const QString& resolution, int frameRate) {
        return openSourcesCamera(folder, id, resolution, frameRate);
    };
    sources.input = [display = addresses.display] { return std::make_unique<X11InputSource>(display); };
    sources.secureFields = [bus = addresses.accessibilityBus] { return std::make_unique<AtSpiSecureFieldProbe>(bus); };
    // Failure gives a null pointer and drops the error, unlike `desktop`, which passes its error
    // on; a caller has to check for null.
    sources.displayModes = [display = addresses.display]() -> std::shared_ptr<DisplayModes> {
        Result<std::unique_ptr<X11DisplayModes>> modes = X11DisplayModes::open(display);
        if (!modes) {
            return nullptr;
        }
        return std::shared_ptr<DisplayModes>(std::move(*modes));
    };
    sources.inhibitor = [buses = addresses.buses](const QString& reason) {
        return SessionInhibitor::acquire(reason, buses);
    };
    sources.ownPID = std::int32_t(getpid());
    // Without a named display or a DISPLAY variable, the platform keeps its default.
    if (!addresses.display.isEmpty() || !qEnvironmentVariableIsEmpty("DISPLAY")) {
        sources.platform = CapturePlatform::x11Server(addresses.display);
    }
    return sources;
}

// Sound, camera, secure fields, inhibitor and process ID stay as x11() made them.
RecordingSources RecordingSources::wayland(const Addresses& addresses)
{
    // In this function `display` names a Wayland display, which the X11 classes must not be given.
    // Clearing it in a copy keeps the original for WaylandDesktopInfo below.
    Addresses x11Addresses = addresses;
    x11Addresses.display.clear();
    RecordingSources sources = x11(x11Addresses);
    // Whether a window can be picked in the portal's dialog depends on the desktop's portal.
    const Result<PortalScreenCast::Offer> offer = PortalScreenCast::offer(addresses.buses.session);
    // If the portal cannot be asked, the offer counts as 0 source types and the sources are still
    // built.
    sources.platform = CapturePlatform::wayland(offer ? offer->sourceTypes : 0);
    sources.desktop = [display = addresses.display]() -> Result<std::unique_ptr<DesktopInfo>> {
        Result<std::unique_ptr<WaylandDesktopInfo>> info = WaylandDesktopInfo::open(display);
        if (!info) {
            return info.error();
        }
        return std::unique_ptr<DesktopInfo>(std::move(*info));
    };
    sources.screen = [bus = addresses.buses.session] { return waylandScreen(bus); };
    // X programs run through XWayland, where the pointer over them can still be followed; without it nothing is.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        sources.input = nullptr;
    }
    // Display modes belong to the compositor.
    sources.displayModes = nullptr;
    return sources;
}

// One flag drives both cursor options, so they are on or off together.
std::unique_ptr<ScreenSource> RecordingSources::waylandScreen(const QString& sessionBus, bool withCursor)
{
    PipeWireScreenSource::Options options;
    options.busAddress = sessionBus;
    options.cursorAsMetadata = withCursor;
    options.embedCursor = withCursor;
    // The token is read when the screen source asks for it, not now, so one saved in the meantime
    // is used.
    options.loadRestoreToken = [] { return Prefs::value(Prefs::screenCastRestoreToken); };
    options.saveRestoreToken = [](const QString& token) {
        // A token that cannot be kept only brings the dialog back next time.
        (void)Prefs::set(Prefs::screenCastRestoreToken, token);
    };
    return std::make_unique<PipeWireScreenSource>(std::move(options));
}

// Whatever is not Wayland goes to x11(), including a session of no known kind, which is why that
// builder checks for a display before it sets the platform.
RecordingSources RecordingSources::current(const Addresses& addresses)
{
    return DesktopSession::current() == DesktopSession::Kind::wayland ? wayland(addresses) : x11(addresses);
}

} // namespace vorlen
