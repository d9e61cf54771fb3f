#include "Services/Recording/CaptureTarget.h"

#include <array>
#include <utility>

namespace vorlen {

namespace {

constexpr std::array<std::pair<CaptureTarget::Kind, const char*>, 4> kKindNames{{
    {CaptureTarget::Kind::display, "display"},
    {CaptureTarget::Kind::window, "window"},
    {CaptureTarget::Kind::area, "area"},
    {CaptureTarget::Kind::device, "device"},
}};

} // namespace

CaptureTarget CaptureTarget::display(const DisplayInfo& display, std::size_t displayCount)
{
    CaptureTarget target;
    target.kind = Kind::display;
    target.displayID = display.id;
    target.rect = display.frame;
    target.name = displayCount < 2 ? QStringLiteral("Display") : display.name;
    return target;
}

CaptureTarget CaptureTarget::window(const WindowInfo& window, const std::vector<DisplayInfo>& displays,
                                    std::uint32_t mainDisplayID)
{
    CaptureTarget target;
    target.kind = Kind::window;
    target.windowID = window.id;
    target.rect = window.frame;
    target.name = window.ownerName.isEmpty() ? QStringLiteral("Window") : window.ownerName;
    target.displayID = mainDisplayID;
    for (const DisplayInfo& display : displays) {
        if (display.frame.contains(window.frame.center())) {
            target.displayID = display.id;
            break;
        }
    }
    return target;
}

std::optional<DisplayInfo> CaptureTarget::screen(const std::vector<DisplayInfo>& displays) const
{
    for (const DisplayInfo& display : displays) {
        if (display.id == displayID) {
            return display;
        }
    }
    return std::nullopt;
}

QString CaptureTarget::rawValue(Kind kind)
{
    for (const auto& [candidate, name] : kKindNames) {
        if (candidate == kind) {
            return QString::fromLatin1(name);
        }
    }
    return {};
}

std::optional<CaptureTarget::Kind> CaptureTarget::kindFromRaw(const QString& text)
{
    for (const auto& [kind, name] : kKindNames) {
        if (text == QLatin1String(name)) {
            return kind;
        }
    }
    return std::nullopt;
}

} // namespace vorlen
