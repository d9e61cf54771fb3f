/*
 * Turns the desktop's raw screen and window lists into one snapshot and answers questions about
 * it. shareableContent() builds the snapshot, moving display frames to a bottom-left origin but
 * leaving window bounds top-left. onScreen() then filters those windows and flips them, so its
 * results share the displays' coordinates and topmost() can test a global point against them. A
 * snapshot doesn't follow later changes on the desktop.
 */
#include "Services/Recording/CaptureContent.h"

#include "Services/Recording/CaptureGeometry.h"

namespace vorlen {

namespace {

constexpr double kMinimumWindowSide = 40;
constexpr double kMinimumOpacity = 0.01;

} // namespace

// An id that is no longer listed gives the first display, so a caller that needs that exact one
// must compare the returned id.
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

// The pointer leads into the windows vector: it dangles once the content is destroyed or the
// vector reallocates.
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

// shareableContent() uses the owner name as the ID, so two processes of one program can share it;
// the one whose window is listed first is found.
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
        // A window that sets no opacity counts as opaque; exactly 0.01 is already dropped.
        if (entry.opacity && *entry.opacity <= kMinimumOpacity) {
            continue;
        }
        // 40 × 40 passes, 39 × 500 does not: one short side is enough to rule a window out.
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

// Depth isn't compared: the first hit wins, so the list must still be front to back.
std::optional<WindowInfo> WindowInfo::topmost(const QPointF& point, const std::vector<WindowInfo>& windows)
{
    for (const WindowInfo& window : windows) {
        if (window.frame.contains(point)) {
            return window;
        }
    }
    return std::nullopt;
}

ShareableContent shareableContent(const std::vector<DesktopScreen>& screens, const std::vector<DesktopWindow>& windows)
{
    ShareableContent content;
    // Global points put the origin at the bottom left of the primary screen, which screens() lists first.
    const double primaryBottom =
        screens.empty() ? 0.0 : double(screens.front().pixelRect.y() + screens.front().pixelRect.height());
    for (const DesktopScreen& screen : screens) {
        DisplayInfo display;
        display.id = screen.displayID;
        // As a desktop's own settings name them, the primary one first: the output's name ("HDMI-1", or "screen" on
        // a virtual server) means nothing to most people.
        display.name = QStringLiteral("Display %1").arg(content.displays.size() + 1);
        display.outputName = screen.name;
        // The flip uses y + height, 1080 for a 1080-line primary at y 0, where QRect::bottom()
        // would give 1079.
        display.frame = CaptureGeometry::flippedRect(QRectF(screen.pixelRect), primaryBottom);
        display.visibleFrame = CaptureGeometry::flippedRect(
            QRectF(screen.workArea.isEmpty() ? screen.pixelRect : screen.workArea), primaryBottom);
        display.scale = 1.0;
        content.displays.push_back(display);
    }
    for (const DesktopWindow& window : windows) {
        WindowEntry entry;
        entry.id = window.id;
        entry.ownerPID = window.ownerPID;
        entry.bounds = QRectF(window.bounds);
        entry.role = window.role == DesktopWindow::Role::normal    ? WindowEntry::Role::normal
                     : window.role == DesktopWindow::Role::panel   ? WindowEntry::Role::panel
                     : window.role == DesktopWindow::Role::desktop ? WindowEntry::Role::desktop
                                                                   : WindowEntry::Role::other;
        entry.opacity = window.opacity;
        entry.ownerName = window.ownerName;
        entry.title = window.title;
        content.windows.push_back(entry);
        // Windows of pids 7, 7 and 9 give two applications, each named after its first window; a
        // window without a pid is listed but adds none.
        if (window.ownerPID && !content.application(*window.ownerPID)) {
            content.applications.push_back(ApplicationEntry{*window.ownerPID, window.ownerName, window.ownerName});
        }
    }
    return content;
}

} // namespace vorlen
