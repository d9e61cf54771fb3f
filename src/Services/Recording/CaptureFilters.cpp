#include "Services/Recording/CaptureFilters.h"

#include "Services/Recording/CaptureGeometry.h"

#include <QStringList>

#include <algorithm>

namespace vorlen {

namespace {

constexpr double kStatusBarMaxHeight = 40;
constexpr double kTopEdgeTolerance = 1;
constexpr std::int32_t kNoProcess = -1;

template <class T> void appendOnce(std::vector<T>& list, const T& value)
{
    if (std::find(list.begin(), list.end(), value) == list.end()) {
        list.push_back(value);
    }
}

std::int32_t ownerOf(const WindowEntry& window)
{
    return window.ownerPID.value_or(kNoProcess);
}

// The display's top edge in the windows' top-down space.
double topEdge(const DisplayInfo& display, const ShareableContent& content)
{
    const double primaryHeight =
        content.displays.empty() ? display.frame.height() : content.displays.front().frame.height();
    return CaptureGeometry::flippedRect(display.frame, primaryHeight).top();
}

void excludeUserItems(const ShareableContent& content, const QString& list, std::vector<std::int32_t>& applications,
                      std::vector<std::uint32_t>& windows)
{
    for (const QString& item : CaptureFilters::exclusionItems(list)) {
        bool isNumber = false;
        const uint number = item.toUInt(&isNumber, 10);
        if (isNumber) {
            for (const WindowEntry& window : content.windows) {
                if (window.id == number) {
                    windows.push_back(window.id);
                }
            }
        } else if (const ApplicationEntry* application = content.application(item)) {
            applications.push_back(application->pid);
        } else {
            for (const WindowEntry& window : content.windows) {
                if (window.title == item || (window.title.isEmpty() && window.ownerName == item)) {
                    windows.push_back(window.id);
                }
            }
        }
    }
}

} // namespace

std::vector<QString> CaptureFilters::exclusionItems(const QString& list)
{
    std::vector<QString> items;
    for (const QString& entry : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString item = entry.trimmed();
        if (!item.isEmpty()) {
            items.push_back(item);
        }
    }
    return items;
}

ContentFilter CaptureFilters::displayFilter(const DisplayInfo& display, const ShareableContent& content, bool hideSelf,
                                            bool applyExclusions, const ExclusionSettings& settings,
                                            std::int32_t ownPID, const std::set<std::uint32_t>& chromeWindows)
{
    std::vector<std::int32_t> applications;
    std::vector<std::uint32_t> windows;
    if (hideSelf && content.application(ownPID) != nullptr) {
        applications.push_back(ownPID);
    } else {
        for (const WindowEntry& window : content.windows) {
            if (ownerOf(window) == ownPID && chromeWindows.count(window.id) > 0) {
                windows.push_back(window.id);
            }
        }
    }
    if (applyExclusions) {
        excludeUserItems(content, settings.excludedWindows, applications, windows);
        const double top = topEdge(display, content);
        for (const WindowEntry& window : content.windows) {
            const bool isDesktop = window.role == WindowEntry::Role::desktop;
            const bool isStatusBar = window.role == WindowEntry::Role::panel &&
                                     window.bounds.height() <= kStatusBarMaxHeight &&
                                     window.bounds.top() <= top + kTopEdgeTolerance;
            if ((settings.hideDesktopFiles && isDesktop) || (settings.hideSystemIcons && isStatusBar)) {
                windows.push_back(window.id);
            }
        }
    }

    ContentFilter filter;
    filter.kind = ContentFilter::Kind::display;
    filter.displayID = display.id;
    const auto ofExcludedApplication = [&](std::int32_t pid) {
        return std::find(applications.begin(), applications.end(), pid) != applications.end();
    };
    std::vector<std::uint32_t> remaining;
    for (const std::uint32_t id : windows) {
        const WindowEntry* window = content.window(id);
        if (window == nullptr || !ofExcludedApplication(ownerOf(*window))) {
            remaining.push_back(id);
        }
    }
    if (remaining.empty()) {
        for (const std::int32_t pid : applications) {
            appendOnce(filter.excludedApplications, pid);
        }
        return filter;
    }
    for (const std::uint32_t id : remaining) {
        appendOnce(filter.excludedWindows, id);
    }
    for (const WindowEntry& window : content.windows) {
        if (ofExcludedApplication(ownerOf(window))) {
            appendOnce(filter.excludedWindows, window.id);
        }
    }
    return filter;
}

ContentFilter CaptureFilters::audioFilter(const DisplayInfo& display, const ShareableContent& content,
                                          const QString& source, std::int32_t ownPID)
{
    ContentFilter filter;
    filter.displayID = display.id;
    const bool namesApplication = source != QStringLiteral("all") && source != QStringLiteral("none");
    if (const ApplicationEntry* application = namesApplication ? content.application(source) : nullptr) {
        filter.kind = ContentFilter::Kind::onlyApplications;
        filter.includedApplications = {application->pid};
        return filter;
    }
    filter.kind = ContentFilter::Kind::display;
    if (content.application(ownPID) != nullptr) {
        filter.excludedApplications = {ownPID};
    }
    return filter;
}

} // namespace vorlen
