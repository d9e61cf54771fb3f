#pragma once

#include "Platform/Capture/DesktopInfo.h"
#include "Services/Recorder/RecorderDesktop.h"
#include "Services/Recording/CaptureContent.h"
#include "Services/Recording/CapturePlatform.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace vorlen {

// The desktop's screens and windows, every device access granted (the desktop asks nobody on X11): the X server's,
// or on Wayland the compositor's outputs under their own names (XWayland's stand-ins are not what the portal shares),
// with no window of another program listed.
// Thread: main thread only.
class DesktopRecorderX11 final : public RecorderDesktop {
public:
    // `display` names the X display (empty: the environment's); on Wayland the compositor is asked instead.
    explicit DesktopRecorderX11(const QString& display);
    ~DesktopRecorderX11() override;

    bool isWayland() const { return isWayland_; }

    std::vector<DisplayInfo> displays() const override;
    DisplayInfo screenUnderMouse() const override;
    std::uint32_t mainDisplayID() const override;
    std::vector<WindowInfo> otherApplicationWindows() const override;
    bool ensureScreenCapture() override;
    bool isScreenCaptureAllowed() const override;
    void ensureAccess(DeviceAccess device, std::function<void(bool granted)> granted) override;
    CaptureAccess grantedAccess() const override;
    void log(const QString& line) override;

    // What the desktop session can capture; on Wayland its portal is asked once, on first use.
    const CapturePlatform& platform() const;
    // What a whole-display take of the screen under the pointer would record otherwise than asked, one sentence
    // each; empty when the X server cannot be asked.
    std::vector<QString> displayTakeLimitations() const;
    // The windows a still of the display `displayID` leaves out now: this program's while "Hide Vorlen from
    // recording" is on (its chrome always) and those the exclusion settings name.
    std::set<std::uint32_t> windowsLeftOut(std::uint32_t displayID) const;

private:
    ShareableContent content(bool withWindows) const;

    const bool isWayland_;
    QString display_;
    std::unique_ptr<DesktopInfo> info_;
    mutable std::optional<CapturePlatform> platform_;
};

} // namespace vorlen
