#pragma once

#include "Services/Recording/CaptureContent.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace vorlen {

// What a capture stream shows (video) or carries (audio): a display less some applications or windows, one
// window alone, or a display showing only some applications. The screen layer carries out what it can; the screen
// plan says what it cannot.
// Thread: a plain value.
struct ContentFilter {
    enum class Kind {
        display,          // the display less excludedApplications, or less excludedWindows
        window,           // windowID alone, wherever it is
        onlyApplications, // the display showing (or playing) includedApplications only
    };

    Kind kind = Kind::display;
    std::uint32_t displayID = 0;
    std::uint32_t windowID = 0;
    // Process IDs. A display filter excludes either applications or windows, never both.
    std::vector<std::int32_t> excludedApplications;
    std::vector<std::uint32_t> excludedWindows;
    std::vector<std::int32_t> includedApplications;

    bool operator==(const ContentFilter&) const = default;

    // Whether the filter leaves anything of the display out.
    bool excludesAnything() const { return !excludedApplications.empty() || !excludedWindows.empty(); }
};

// Builds content filters from the shareable content and the user's exclusions.
// Thread: pure functions; any thread.
namespace CaptureFilters {

// The preferences a display filter reads.
struct ExclusionSettings {
    // "recording.excludedWindows": comma-separated window numbers, application IDs, window titles or application
    // names.
    QString excludedWindows;
    // Leave the desktop and its icons out.
    bool hideDesktopFiles = false;
    // Leave panels along the top edge (status icons, trays) out.
    bool hideSystemIcons = false;

    bool operator==(const ExclusionSettings&) const = default;
};

// The items of an exclusion list: split at commas, trimmed, empty ones dropped, in order.
std::vector<QString> exclusionItems(const QString& list);

// The filter of a display or area take: the display less this program (process `ownPID`: the whole application
// with `hideSelf`, else only its chrome windows in `chromeWindows`), and with `applyExclusions` less what the
// settings name. Windows of excluded applications are never listed twice; once any single window must go, the
// filter lists windows only, those of the excluded applications included, in the content's order.
ContentFilter displayFilter(const DisplayInfo& display, const ShareableContent& content, bool hideSelf,
                            bool applyExclusions, const ExclusionSettings& settings, std::int32_t ownPID,
                            const std::set<std::uint32_t>& chromeWindows);

// The filter of an audio-only stream: the application whose ID is `source` alone when it runs, else all audio
// less this program's ("all", "none", or an application that is not running).
ContentFilter audioFilter(const DisplayInfo& display, const ShareableContent& content, const QString& source,
                          std::int32_t ownPID);

} // namespace CaptureFilters

} // namespace vorlen
