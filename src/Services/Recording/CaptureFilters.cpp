#include "Services/Recording/CaptureFilters.h"

#include "Services/Recording/CaptureGeometry.h"

#include <QStringList>

#include <algorithm>
#include <optional>
#include <utility>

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
    for (const CaptureFilters::ExclusionItem& entry : CaptureFilters::exclusionItems(list)) {
        const QString& item = entry.text;
        if (entry.isTitle) {
            for (const WindowEntry& window : content.windows) {
                if (window.title == item) {
                    windows.push_back(window.id);
                }
            }
            continue;
        }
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

namespace {

// The title quoted at `open` in `list` and the index just past its closing quote; none when the quote is not closed
// or anything but blanks follows it before the next comma.
std::optional<std::pair<QString, qsizetype>> quotedTitle(const QString& list, qsizetype open)
{
    QString title;
    qsizetype at = open + 1;
    while (at < list.size() && list[at] != QLatin1Char('"')) {
        if (list[at] == QLatin1Char('\\') && at + 1 < list.size()) {
            ++at;
        }
        title += list[at];
        ++at;
    }
    if (at >= list.size()) {
        return std::nullopt;
    }
    qsizetype end = at + 1;
    while (end < list.size() && list[end].isSpace()) {
        ++end;
    }
    if (end < list.size() && list[end] != QLatin1Char(',')) {
        return std::nullopt;
    }
    return std::pair{title, end};
}

} // namespace

std::vector<CaptureFilters::ExclusionItem> CaptureFilters::exclusionItems(const QString& list)
{
    std::vector<ExclusionItem> items;
    qsizetype start = 0;
    while (start < list.size()) {
        qsizetype first = start;
        while (first < list.size() && list[first].isSpace()) {
            ++first;
        }
        if (first < list.size() && list[first] == QLatin1Char('"')) {
            if (const auto quoted = quotedTitle(list, first)) {
                if (!quoted->first.isEmpty()) {
                    items.push_back({quoted->first, true});
                }
                start = quoted->second + 1;
                continue;
            }
        }
        qsizetype comma = list.indexOf(QLatin1Char(','), start);
        if (comma < 0) {
            comma = list.size();
        }
        const QString item = list.mid(start, comma - start).trimmed();
        if (!item.isEmpty()) {
            items.push_back({item, false});
        }
        start = comma + 1;
    }
    return items;
}

QString CaptureFilters::titleItem(const QString& title)
{
    QString escaped = title;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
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

std::set<std::uint32_t> CaptureFilters::windowsLeftOut(const ContentFilter& filter, const ShareableContent& content)
{
    if (filter.kind != ContentFilter::Kind::display) {
        return {};
    }
    std::set<std::uint32_t> windows(filter.excludedWindows.begin(), filter.excludedWindows.end());
    for (const WindowEntry& window : content.windows) {
        const std::int32_t owner = ownerOf(window);
        if (std::find(filter.excludedApplications.begin(), filter.excludedApplications.end(), owner) !=
            filter.excludedApplications.end()) {
            windows.insert(window.id);
        }
    }
    return windows;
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
