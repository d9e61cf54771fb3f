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
    // names (see exclusionItems).
    QString excludedWindows;
    // Leave the desktop and its icons out.
    bool hideDesktopFiles = false;
    // Leave panels along the top edge (status icons, trays) out.
    bool hideSystemIcons = false;

    bool operator==(const ExclusionSettings&) const = default;
};

// One item of an exclusion list. A plain item is a window number, an application ID, a window title or an
// application name, whichever matches first; a title item matches window titles only, exactly.
struct ExclusionItem {
    QString text;
    bool isTitle = false;

    bool operator==(const ExclusionItem&) const = default;
};

// The items of an exclusion list, in order: split at commas, trimmed, empty ones dropped. An item in double quotes
// (what titleItem writes) is a title and may hold commas; anything else before the next comma is a plain item, as
// lists written before titles were quoted have them.
std::vector<ExclusionItem> exclusionItems(const QString& list);
// The list item for windows titled exactly `title`: the title in double quotes, with a backslash before each quote
// and backslash in it, so that commas and titles of digits keep their meaning.
QString titleItem(const QString& title);

// The filter of a display or area take: the display less this program (process `ownPID`: the whole application
// with `hideSelf`, else only its chrome windows in `chromeWindows`), and with `applyExclusions` less what the
// settings name. Windows of excluded applications are never listed twice; once any single window must go, the
// filter lists windows only, those of the excluded applications included, in the content's order.
ContentFilter displayFilter(const DisplayInfo& display, const ShareableContent& content, bool hideSelf,
                            bool applyExclusions, const ExclusionSettings& settings, std::int32_t ownPID,
                            const std::set<std::uint32_t>& chromeWindows);

// The windows a display filter leaves out, as a screen source is told them: its windows, and every window of its
// applications listed in `content`. Empty for the other kinds.
std::set<std::uint32_t> windowsLeftOut(const ContentFilter& filter, const ShareableContent& content);

// The filter of an audio-only stream: the application whose ID is `source` alone when it runs, else all audio
// less this program's ("all", "none", or an application that is not running).
ContentFilter audioFilter(const DisplayInfo& display, const ShareableContent& content, const QString& source,
                          std::int32_t ownPID);

} // namespace CaptureFilters

} // namespace vorlen
