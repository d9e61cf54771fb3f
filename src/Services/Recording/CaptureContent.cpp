#include "Services/Recording/CaptureContent.h"

#include "Services/Recording/CaptureGeometry.h"

namespace vorlen {

namespace {

constexpr double kMinimumWindowSide = 40;
constexpr double kMinimumOpacity = 0.01;

} // namespace

std::optional<DisplayInfo> ShareableContent::display(std::uint32_t id) const
{
    for (const DisplayInfo& display : displays) {
        if (display.id == id) {
            return display;
        }
    }
    if (displays.empty()) {
        return std::nullopt;
    }
    return displays.front();
}

const WindowEntry* ShareableContent::window(std::uint32_t id) const
{
    for (const WindowEntry& window : windows) {
        if (window.id == id) {
            return &window;
        }
    }
    return nullptr;
}

const ApplicationEntry* ShareableContent::application(std::int32_t pid) const
{
    for (const ApplicationEntry& application : applications) {
        if (application.pid == pid) {
            return &application;
        }
    }
    return nullptr;
}

const ApplicationEntry* ShareableContent::application(const QString& applicationID) const
{
    for (const ApplicationEntry& application : applications) {
        if (application.applicationID == applicationID) {
            return &application;
        }
    }
    return nullptr;
}

std::vector<WindowInfo> WindowInfo::onScreen(const std::vector<WindowEntry>& entries, double primaryHeight,
                                             std::int32_t ownPID, bool includeOwn)
{
    std::vector<WindowInfo> windows;
    for (const WindowEntry& entry : entries) {
        if (!entry.ownerPID || entry.role != WindowEntry::Role::normal) {
            continue;
        }
        if (entry.opacity && *entry.opacity <= kMinimumOpacity) {
            continue;
        }
        if (entry.bounds.width() < kMinimumWindowSide || entry.bounds.height() < kMinimumWindowSide) {
            continue;
        }
        if (!includeOwn && *entry.ownerPID == ownPID) {
            continue;
        }
        windows.push_back(WindowInfo{entry.id, CaptureGeometry::flippedRect(entry.bounds, primaryHeight),
                                     entry.ownerName, *entry.ownerPID, entry.title, 0});
    }
    return windows;
}

std::optional<WindowInfo> WindowInfo::topmost(const QPointF& point, const std::vector<WindowInfo>& windows)
{
    for (const WindowInfo& window : windows) {
        if (window.frame.contains(point)) {
            return window;
        }
    }
    return std::nullopt;
}

} // namespace vorlen
