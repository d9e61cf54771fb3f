/*
 * Answers which screens and windows the desktop has, through one source opened in the constructor:
 * the compositor on Wayland, else the X server. The queries go through content(), which asks that
 * source again on each call, so callers get a fresh list and not a shared one. If the source could
 * not be opened, content() is empty and the queries return empty or default values instead of an
 * error.
 */
#include "Recorder/DesktopRecorderX11.h"

#include "Platform/Capture/X11DesktopInfo.h"
#include "Platform/Desktop/DesktopSession.h"
#include "Platform/Wayland/WaylandDesktopInfo.h"
#include "Recorder/CapturePanel.h"
#include "Recorder/ChromeGeometry.h"
#include "Services/Recorder/ScreenshotService.h"
#include "Services/Recording/CaptureExclusions.h"
#include "Services/Recording/CaptureSettings.h"
#include "Services/Recording/ScreenPlan.h"

#include <QCoreApplication>
#include <QCursor>
#include <QTimer>

#include <unistd.h>

namespace vorlen {

DesktopRecorderX11::DesktopRecorderX11(const QString& display)
    : isWayland_(DesktopSession::current() == DesktopSession::Kind::wayland), display_(display)
{
    // A failed open leaves info_ null for the life of this object, as nothing opens it later;
    // ensureScreenCapture() then keeps returning false.
    if (isWayland_) {
        if (Result<std::unique_ptr<WaylandDesktopInfo>> info = WaylandDesktopInfo::open()) {
            info_ = std::move(*info);
        }
    } else if (Result<std::unique_ptr<X11DesktopInfo>> info = X11DesktopInfo::open(display)) {
        info_ = std::move(*info);
    }
}

DesktopRecorderX11::~DesktopRecorderX11() = default;

std::vector<DisplayInfo> DesktopRecorderX11::displays() const
{
    return content(false).displays;
}

DisplayInfo DesktopRecorderX11::screenUnderMouse() const
{
    const std::vector<DisplayInfo> all = displays();
    // Display frames are in the recorder's own coordinates, so the pointer is converted from Qt's
    // before the two are compared.
    const QPointF pointer = ChromeGeometry::fromScreen(QPointF(QCursor::pos()));
    for (const DisplayInfo& display : all) {
        if (display.frame.contains(pointer)) {
            return display;
        }
    }
    // A pointer outside every frame falls back to the first display, and an empty list gives a
    // default DisplayInfo.
    return all.empty() ? DisplayInfo{} : all.front();
}

std::uint32_t DesktopRecorderX11::mainDisplayID() const
{
    const std::vector<DisplayInfo> all = displays();
    // The first display listed counts as the main one; 0 stands for no display.
    return all.empty() ? 0 : all.front().id;
}

std::vector<WindowInfo> DesktopRecorderX11::otherApplicationWindows() const
{
    const ShareableContent shared = content(true);
    const double primaryHeight = ChromeGeometry::primaryBottom();
    return WindowInfo::onScreen(shared.windows, primaryHeight, std::int32_t(getpid()), false);
}

bool DesktopRecorderX11::ensureScreenCapture()
{
    return info_ != nullptr;
}

bool DesktopRecorderX11::isScreenCaptureAllowed() const
{
    return info_ != nullptr;
}

void DesktopRecorderX11::ensureAccess(DeviceAccess, std::function<void(bool granted)> granted)
{
    // The answer is posted, so `granted` runs after this call has returned, whichever device was
    // asked for.
    QTimer::singleShot(0, qApp, [granted = std::move(granted)] { granted(true); });
}

CaptureAccess DesktopRecorderX11::grantedAccess() const
{
    return CaptureAccess{};
}

void DesktopRecorderX11::log(const QString& line)
{
    // The line goes in as an argument, so a percent sign in it is not read as a format.
    qInfo("%s", qPrintable(line));
}

const CapturePlatform& DesktopRecorderX11::platform() const
{
    if (!platform_) {
        platform_ = DesktopSession::current() == DesktopSession::Kind::wayland ? CapturePlatform::current()
                                                                               : CapturePlatform::x11Server(display_);
    }
    return *platform_;
}

std::vector<QString> DesktopRecorderX11::displayTakeLimitations() const
{
    if (info_ == nullptr) {
        return {};
    }
    // Makes the plan a real take would use, just to read its limitations; no recording starts
    // here.
    ScreenPlan::Inputs inputs;
    inputs.content = content(true);
    inputs.exclusions = CaptureSettings::read().exclusions;
    inputs.ownPID = std::int32_t(getpid());
    inputs.platform = platform();
    inputs.chromeWindows = CaptureExclusions::windowNumbers();
    // The target is a whole display, so the lookup of a window's frame can answer with nothing.
    inputs.windowFrame = [](std::uint32_t) { return std::optional<QRectF>(); };
    const CaptureTarget target = CaptureTarget::display(screenUnderMouse(), inputs.content.displays.size());
    const Result<ScreenPlan, CaptureError> plan = ScreenPlan::make(RecordingOptions::fromPrefs(target, false), inputs);
    // A plan that cannot be made gives an empty list, the same answer as a plan without
    // limitations.
    return plan ? plan->limitations : std::vector<QString>{};
}

std::set<std::uint32_t> DesktopRecorderX11::windowsLeftOut(std::uint32_t displayID) const
{
    // Settings are read on each call, so a change applies from the next still on.
    const CaptureSettings settings = CaptureSettings::read();
    return ScreenshotService::windowsLeftOut(content(true), displayID, settings.hideSelf, settings.exclusions,
                                             std::int32_t(getpid()), CaptureExclusions::windowNumbers(),
                                             CapturePanel::programWindows());
}

ShareableContent DesktopRecorderX11::content(bool withWindows) const
{
    if (info_ == nullptr) {
        return {};
    }
    // Windows are asked for only when the caller needs them; displays() does without.
    return shareableContent(info_->screens(), withWindows ? info_->windows() : std::vector<DesktopWindow>{});
}

} // namespace vorlen
