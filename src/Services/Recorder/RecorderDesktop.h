#pragma once

#include "Services/Recording/CaptureContent.h"
#include "Services/Recording/RecordingOptions.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace vorlen {

// A device the recorder may have to ask access for.
enum class DeviceAccess { microphone, camera };

// The desktop as the recorder controller sees it: screens, windows, access to the screen and devices, and the
// system log.
// Thread: main thread only.
class RecorderDesktop {
public:
    virtual ~RecorderDesktop() = default;

    virtual std::vector<DisplayInfo> displays() const = 0;
    // The screen under the mouse pointer, else the main screen, else the first.
    virtual DisplayInfo screenUnderMouse() const = 0;
    virtual std::uint32_t mainDisplayID() const = 0;
    // The on-screen application windows front to back, this program's own left out.
    virtual std::vector<WindowInfo> otherApplicationWindows() const = 0;

    // True when the screen may be captured, asking the user when the desktop wants that; a refusal has shown its
    // own explanation.
    virtual bool ensureScreenCapture() = 0;
    // The same without ever asking.
    virtual bool isScreenCaptureAllowed() const = 0;
    // Asks for a device when not yet decided; `granted` is called once, after this call returned. A refusal has
    // told the user that the recording goes on without the device.
    virtual void ensureAccess(DeviceAccess device, std::function<void(bool granted)> granted) = 0;
    // What is already granted, without asking.
    virtual CaptureAccess grantedAccess() const = 0;

    // One line to the system log.
    virtual void log(const QString& line) = 0;
};

} // namespace vorlen
