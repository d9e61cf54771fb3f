#include "Services/Recording/CaptureFilters.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlen {
namespace {

constexpr std::int32_t kFiltersOwnPID = 4242;
constexpr std::int32_t kEditorPID = 100;
constexpr std::int32_t kChatPID = 200;

WindowEntry windowOf(std::uint32_t id, std::optional<std::int32_t> pid, const char* title, const char* owner,
                     QRectF bounds = QRectF(100, 100, 800, 600), WindowEntry::Role role = WindowEntry::Role::normal)
{
    WindowEntry window;
    window.id = id;
    window.ownerPID = pid;
    window.title = QString::fromUtf8(title);
    window.ownerName = QString::fromUtf8(owner);
    window.bounds = bounds;
    window.role = role;
    return window;
}

// One 1920 × 1080 display, front to back: this program's chrome panel (1) and main window (2), two editor windows
// (3 titled, 4 untitled), the chat (5), a chat window titled like the editor (10), three panels (6 a 22-point top
// bar, 7 a 41-point one, 8 a bar lower down) and the desktop (9).
ShareableContent desktop()
{
    ShareableContent content;
    content.displays = {
        DisplayInfo{1, QStringLiteral("HDMI-1"), QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1058), 1}};
    content.applications = {{kFiltersOwnPID, QStringLiteral("app.vorlen.Vorlen"), QStringLiteral("Vorlen")},
                            {kEditorPID, QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor")},
                            {kChatPID, QStringLiteral("chat.app"), QStringLiteral("Chat")}};
    content.windows = {
        windowOf(1, kFiltersOwnPID, "Recording", "Vorlen"),
        windowOf(2, kFiltersOwnPID, "Vorlen", "Vorlen"),
        windowOf(3, kEditorPID, "notes.txt", "Text Editor"),
        windowOf(4, kEditorPID, "", "Text Editor"),
        windowOf(5, kChatPID, "Chat", "Chat"),
        windowOf(10, kChatPID, "Text Editor", "Chat"),
        windowOf(6, 300, "", "Panel", QRectF(0, 0, 1920, 22), WindowEntry::Role::panel),
        windowOf(7, 300, "", "Panel", QRectF(0, 0, 200, 41), WindowEntry::Role::panel),
        windowOf(8, 300, "", "Panel", QRectF(0, 500, 1920, 22), WindowEntry::Role::panel),
        windowOf(9, 400, "", "Desktop", QRectF(0, 0, 1920, 1080), WindowEntry::Role::desktop),
    };
    return content;
}

struct FilterCase {
    const char* name;
    bool hideSelf;
    bool applyExclusions;
    CaptureFilters::ExclusionSettings settings;
    std::vector<std::int32_t> expectedApplications;
    std::vector<std::uint32_t> expectedWindows;
};

class DisplayFilterTest : public testing::TestWithParam<FilterCase> {};

TEST_P(DisplayFilterTest, LeavesOutWhatIsAsked)
{
    const ShareableContent content = desktop();
    const FilterCase& row = GetParam();
    const ContentFilter filter = CaptureFilters::displayFilter(content.displays[0], content, row.hideSelf,
                                                               row.applyExclusions, row.settings, kFiltersOwnPID, {1});
    EXPECT_EQ(filter.kind, ContentFilter::Kind::display);
    EXPECT_EQ(filter.displayID, 1u);
    EXPECT_EQ(filter.excludedApplications, row.expectedApplications);
    EXPECT_EQ(filter.excludedWindows, row.expectedWindows);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DisplayFilterTest,
    testing::Values(
        FilterCase{"hideSelfLeavesTheProgramOut", true, false, {}, {kFiltersOwnPID}, {}},
        FilterCase{"showSelfStillHidesTheChrome", false, false, {}, {}, {1}},
        // Items in order: window 3; the windows titled "Text Editor" (10) and the untitled editor window (4); the
        // chat application. Window 10 belongs to the chat, so it comes with the chat's windows, after the rest.
        FilterCase{"mixedListGivesWindowsOnly",
                   true,
                   true,
                   {QStringLiteral("3, , Text Editor ,chat.app"), false, false},
                   {},
                   {3, 4, 1, 2, 5, 10}},
        FilterCase{
            "applicationsOnly", true, true, {QStringLiteral("chat.app"), false, false}, {kFiltersOwnPID, kChatPID}, {}},
        FilterCase{
            "windowOfAnExcludedApplicationOnce", true, true, {QStringLiteral("2"), false, false}, {kFiltersOwnPID}, {}},
        FilterCase{"unknownItemsMatchNothing",
                   true,
                   true,
                   {QStringLiteral("99,not.running"), false, false},
                   {kFiltersOwnPID},
                   {}},
        FilterCase{"statusBarAtTheTopOnly", false, true, {QString(), false, true}, {}, {1, 6}},
        FilterCase{"desktopIcons", false, true, {QString(), true, false}, {}, {1, 9}},
        // A quoted title is a title even when it is a window number, and its commas stay.
        FilterCase{"quotedTitlesOnly",
                   false,
                   true,
                   {QStringLiteral("\"3\",\"notes.txt\",\"Chat, Text Editor\""), false, false},
                   {},
                   {1, 3}},
        FilterCase{"exclusionsSwitchedOff", false, false, {QStringLiteral("3,chat.app"), true, true}, {}, {1}}),
    [](const auto& row) { return std::string(row.param.name); });

struct ExclusionListCase {
    const char* name;
    const char* list;
    std::vector<CaptureFilters::ExclusionItem> expected;
};

class ExclusionListTest : public testing::TestWithParam<ExclusionListCase> {};

TEST_P(ExclusionListTest, SplitsIntoPlainItemsAndQuotedTitles)
{
    EXPECT_EQ(CaptureFilters::exclusionItems(QString::fromUtf8(GetParam().list)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ExclusionListTest,
    testing::Values(
        ExclusionListCase{
            "plainItems", "3, , Text Editor ,chat.app\n,", {{"3", false}, {"Text Editor", false}, {"chat.app", false}}},
        ExclusionListCase{"blanksOnly", " , ,", {}},
        ExclusionListCase{"quotedTitles",
                          "\"Budget, Q3\", \"2024\" ,chat.app,\"say \\\"hi\\\" C:\\\\\"",
                          {{"Budget, Q3", true}, {"2024", true}, {"chat.app", false}, {"say \"hi\" C:\\", true}}},
        // Written before titles were quoted: a quote that does not close the item is part of a plain item.
        ExclusionListCase{
            "oldTitleWithQuotes", "\"Draft\" notes,\"open", {{"\"Draft\" notes", false}, {"\"open", false}}},
        ExclusionListCase{"emptyTitle", "\"\",3", {{"3", false}}}),
    [](const auto& row) { return std::string(row.param.name); });

struct FilterAudioCase {
    const char* name;
    const char* source;
    ContentFilter::Kind expectedKind;
    std::vector<std::int32_t> expectedIncluded;
    std::vector<std::int32_t> expectedExcluded;
};

class AudioFilterTest : public testing::TestWithParam<FilterAudioCase> {};

TEST_P(AudioFilterTest, TakesOneApplicationOrAllButThisProgram)
{
    const ShareableContent content = desktop();
    const ContentFilter filter =
        CaptureFilters::audioFilter(content.displays[0], content, QString::fromUtf8(GetParam().source), kFiltersOwnPID);
    EXPECT_EQ(filter.kind, GetParam().expectedKind);
    EXPECT_EQ(filter.includedApplications, GetParam().expectedIncluded);
    EXPECT_EQ(filter.excludedApplications, GetParam().expectedExcluded);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AudioFilterTest,
    testing::Values(
        FilterAudioCase{"all", "all", ContentFilter::Kind::display, {}, {kFiltersOwnPID}},
        FilterAudioCase{"none", "none", ContentFilter::Kind::display, {}, {kFiltersOwnPID}},
        FilterAudioCase{"notRunning", "org.example.Player", ContentFilter::Kind::display, {}, {kFiltersOwnPID}},
        FilterAudioCase{"running", "org.gnome.TextEditor", ContentFilter::Kind::onlyApplications, {kEditorPID}, {}}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace vorlen
