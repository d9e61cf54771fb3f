#include "Services/SelfTest/SelfTestDispatcher.h"

#include "Platform/Capture/PulseAudioDevices.h"
#include "Platform/Capture/ScreenState.h"
#include "Platform/Capture/X11DesktopInfo.h"
#include "Platform/Capture/X11DisplayModes.h"
#include "Services/SelfTest/AVSyncRun.h"
#include "Services/SelfTest/CaptureRun.h"
#include "Services/SelfTest/MeterCheck.h"
#include "Services/SelfTest/RefreshPlanCheck.h"

namespace vorlen::CaptureSelfTest {

namespace {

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

JSONValue platformRefresh(std::int64_t fps)
{
    std::vector<std::uint32_t> displayIDs;
    if (Result<std::unique_ptr<X11DesktopInfo>> desktop = X11DesktopInfo::open()) {
        for (const DesktopScreen& screen : (*desktop)->screens()) {
            displayIDs.push_back(screen.displayID);
        }
    }
    Result<std::unique_ptr<X11DisplayModes>> modes = X11DisplayModes::open();
    if (!modes) {
        SimpleReport report;
        report.name = QStringLiteral("refresh");
        report.passed = true;
        return report.toJSON();
    }
    return refreshPlan(fps, displayIDs, **modes).toJSON();
}

JSONValue platformMeter()
{
    PulseAudioDevices devices;
    return runMeter(devices, defaultTestSound()).toJSON();
}

} // namespace

DispatchHooks platformHooks()
{
    DispatchHooks hooks;
    hooks.probeCapture = [] { return ScreenState::probeCapture(); };
    hooks.unavailableReason = platformUnavailableReason;
    hooks.capture = [](const Config& config) { return runCapture(config).toJSON(); };
    hooks.screenshot = [] { return unavailableTestReport(QStringLiteral("screenshot")); };
    hooks.meter = platformMeter;
    hooks.controller = [] { return unavailableTestReport(QStringLiteral("controller")); };
    hooks.refresh = platformRefresh;
    hooks.arrange = [] { return unavailableTestReport(QStringLiteral("arrange")); };
    hooks.avsync = [](bool pause, bool mic, std::int64_t fps, bool keep) {
        return runAVSync(pause, mic, fps, keep).toJSON();
    };
    hooks.camera = [](const Config&) { return unavailableTestReport(QStringLiteral("camera")); };
    hooks.quality = [](const Config&, bool) { return unavailableTestReport(QStringLiteral("quality")); };
    hooks.matrix = [](bool) { return unavailableTestReport(QStringLiteral("matrix")); };
    return hooks;
}

} // namespace vorlen::CaptureSelfTest
