/*
 * Connects the self-tests to the real desktop by filling two tables of callbacks. The matrix table
 * hands back typed reports and runs its tests against one given environment; the dispatch table
 * hands back reports already encoded as JSON. The dispatch table's matrix entry builds the first
 * table at the moment it is called and passes it to the matrix run. Filling a table starts no
 * test.
 */
#include "SelfTest/SelfTestDispatcher.h"

#include "Platform/Capture/PulseAudioDevices.h"
#include "Platform/Capture/ScreenState.h"
#include "Platform/Capture/X11DesktopInfo.h"
#include "Platform/Capture/X11DisplayModes.h"
#include "Platform/Desktop/DesktopSession.h"
#include "Platform/Wayland/PortalScreenCast.h"
#include "Platform/Wayland/WaylandDesktopInfo.h"
#include "SelfTest/AVSyncRun.h"
#include "SelfTest/ArrangeLookupCheck.h"
#include "SelfTest/CameraRun.h"
#include "SelfTest/CaptureRun.h"
#include "SelfTest/ControllerRun.h"
#include "SelfTest/MatrixRun.h"
#include "SelfTest/MeterCheck.h"
#include "SelfTest/QualityRun.h"
#include "SelfTest/RefreshPlanCheck.h"
#include "SelfTest/ScreenshotCheck.h"

namespace vorlen::CaptureSelfTest {

namespace {

// A state that cannot be determined counts as awake or unlocked, so only a definite answer blocks
// the run. The display is asked first: when it is asleep and the screen is locked too, the reason
// given is the sleep.
std::optional<QString> platformUnavailableReason()
{
    if (ScreenState::displayAsleep().value_or(false)) {
        return QStringLiteral("the display is asleep");
    }
    if (ScreenState::sessionLocked().value_or(false)) {
        return QStringLiteral("the screen is locked");
    }
    return std::nullopt;
}

// The device object is built for this one call and destroyed on return, so two meter runs share
// none.
SimpleReport platformMeterReport(const QString& soundServer)
{
    PulseAudioDevices devices(soundServer);
    return runMeter(devices, defaultTestSound());
}

} // namespace

MatrixTests platformMatrixTests(const CaptureEnvironment& environment)
{
    MatrixTests tests;
    // Each callback holds its own copy of the environment. They run after this function has
    // returned, when a captured reference could point to a temporary that is gone.
    tests.capture = [environment](const Config& config) { return runCapture(config, environment); };
    tests.screenshot = [environment] { return screenshotReport(environment.display); };
    tests.meter = [environment] { return platformMeterReport(environment.pulseServer); };
    tests.controller = [environment] { return runController(environment); };
    tests.arrange = [environment] { return arrangeReport(environment.display); };
    tests.refresh = [environment](std::int64_t fps) { return refreshReport(fps, environment.display); };
    return tests;
}

DispatchHooks platformHooks()
{
    DispatchHooks hooks;
    // A Wayland session needs two things in turn, an offer from the portal and an opened desktop
    // connection; the first failure is returned as the probe's error.
    hooks.probeCapture = []() -> Result<int> {
        if (DesktopSession::current() != DesktopSession::Kind::wayland) {
            return ScreenState::probeCapture();
        }
        if (Result<PortalScreenCast::Offer> offer = PortalScreenCast::offer(); !offer) {
            return offer.error();
        }
        Result<std::unique_ptr<WaylandDesktopInfo>> desktop = WaylandDesktopInfo::open();
        if (!desktop) {
            return desktop.error();
        }
        // A desktop that opens but lists no screens still yields 1, so a successful Wayland probe
        // never returns 0; two screens yield 2.
        return std::max(1, int((*desktop)->screens().size()));
    };
    // Fixed when the table is built, whereas the probe above asks for the session kind again on
    // each call.
    hooks.probesPortal = DesktopSession::current() == DesktopSession::Kind::wayland;
    hooks.unavailableReason = platformUnavailableReason;
    hooks.capture = [](const Config& config) { return runCapture(config).toJSON(); };
    hooks.screenshot = [] { return screenshotReport({}).toJSON(); };
    hooks.meter = [] { return platformMeterReport({}).toJSON(); };
    hooks.controller = [] { return runController().toJSON(); };
    hooks.refresh = [](std::int64_t fps) { return refreshReport(fps, {}).toJSON(); };
    hooks.arrange = [] { return arrangeReport({}).toJSON(); };
    hooks.avsync = [](bool pause, bool mic, std::int64_t fps, bool keep, double seconds) {
        return runAVSync(pause, mic, fps, keep, seconds).toJSON();
    };
    hooks.camera = [](const Config& config) { return runCamera(config).toJSON(); };
    hooks.quality = [](const Config& config, bool synthetic) { return runQuality(config, synthetic).toJSON(); };
    hooks.matrix = [](bool quick) { return runMatrix(quick, platformMatrixTests()).toJSON(); };
    return hooks;
}

} // namespace vorlen::CaptureSelfTest
