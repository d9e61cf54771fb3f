/*
 * Checks how on-screen windows and screens become the lists a recording can choose from, and how a
 * choice becomes a capture target. Window rows start from one ordinary window, alter it and count
 * what the listing keeps. Frames enter top-down and leave bottom-up, measured from the primary
 * display's height, so the expected rectangles and the hit-test points are in the flipped space.
 * The target tests then build displays and windows directly, without the listing step. The
 * exclusions test is the one that works on static state, so it resets that state at both ends.
 */
#include "Services/Recording/CaptureContent.h"

#include "Services/Recording/CaptureExclusions.h"
#include "Services/Recording/CaptureTarget.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlen {
namespace {

// Differs from the editor window's owner, 100, so that window counts as another application's
// unless a row gives it this PID.
constexpr std::int32_t kOwnPID = 4242;
constexpr double kPrimaryHeight = 1080;

// The baseline passes the listing's filters as it stands, so a row that expects no window fails
// for the one thing it changed.
WindowEntry editorWindow()
{
    WindowEntry entry;
    entry.id = 7;
    entry.ownerPID = 100;
    entry.bounds = QRectF(100, 50, 800, 600);
    entry.ownerName = QStringLiteral("Editor");
    entry.title = QStringLiteral("notes.txt");
    return entry;
}

struct ListingCase {
    const char* name;
    // A plain function pointer: the rows' lambdas convert to it only while they capture nothing.
    void (*change)(WindowEntry&);
    bool includeOwn;
    bool expectedListed;
};

class WindowListingTest : public testing::TestWithParam<ListingCase> {};

TEST_P(WindowListingTest, KeepsOnlyApplicationWindows)
{
    WindowEntry entry = editorWindow();
    GetParam().change(entry);
    // One entry goes in, so the result holds either one window or none, and the size alone tells
    // which.
    const std::vector<WindowInfo> listed =
        WindowInfo::onScreen({entry}, kPrimaryHeight, kOwnPID, GetParam().includeOwn);
    EXPECT_EQ(listed.size(), GetParam().expectedListed ? 1u : 0u);
}

// Rows on either side of a limit pin it down: a width of 39 is refused although the height is
// still 600, while 40 by 40 is kept; opacity 0.01 is refused and 0.02 kept. The last two rows
// share the same window and differ only in the flag that admits the program's own windows.
INSTANTIATE_TEST_SUITE_P(
    Rows, WindowListingTest,
    testing::Values(ListingCase{"plainWindow", [](WindowEntry&) {}, false, true},
                    ListingCase{"noProcess", [](WindowEntry& e) { e.ownerPID.reset(); }, false, false},
                    ListingCase{"tooNarrow", [](WindowEntry& e) { e.bounds.setWidth(39); }, false, false},
                    ListingCase{"justWideEnough", [](WindowEntry& e) { e.bounds.setSize(QSizeF(40, 40)); }, false,
                                true},
                    ListingCase{"invisible", [](WindowEntry& e) { e.opacity = 0.01; }, false, false},
                    ListingCase{"faint", [](WindowEntry& e) { e.opacity = 0.02; }, false, true},
                    ListingCase{"panel", [](WindowEntry& e) { e.role = WindowEntry::Role::panel; }, false, false},
                    ListingCase{"desktop", [](WindowEntry& e) { e.role = WindowEntry::Role::desktop; }, false, false},
                    ListingCase{"menu", [](WindowEntry& e) { e.role = WindowEntry::Role::other; }, false, false},
                    ListingCase{"ownLeftOut", [](WindowEntry& e) { e.ownerPID = kOwnPID; }, false, false},
                    ListingCase{"ownIncluded", [](WindowEntry& e) { e.ownerPID = kOwnPID; }, true, true}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(WindowInfoTest, ConvertsFramesAndFindsTheFrontmostWindow)
{
    // Passed second, so it lies behind the editor. It covers the whole primary display, and its
    // flipped frame is again (0, 0, 1920, 1080), because 1080 − 1080 = 0.
    WindowEntry back = editorWindow();
    back.id = 8;
    back.bounds = QRectF(0, 0, 1920, 1080);
    const std::vector<WindowInfo> listed = WindowInfo::onScreen({editorWindow(), back}, kPrimaryHeight, kOwnPID, false);
    ASSERT_EQ(listed.size(), 2u);
    // Top-down (100, 50, 800, 600) on a 1080-point primary display: its bottom edge sits at 1080 − 650.
    EXPECT_EQ(listed[0].frame, QRectF(100, 430, 800, 600));
    EXPECT_EQ(listed[0].ownerPID, 100);
    EXPECT_EQ(listed[0].title, QStringLiteral("notes.txt"));

    // The editor's flipped frame spans x 100–900 and y 430–1030. (500, 700) lies in both windows
    // and the earlier entry wins; (50, 50) lies only in the back one; x = 3000 is past both, which
    // gives an empty result.
    EXPECT_EQ(WindowInfo::topmost(QPointF(500, 700), listed)->id, 7u);
    EXPECT_EQ(WindowInfo::topmost(QPointF(50, 50), listed)->id, 8u);
    EXPECT_FALSE(WindowInfo::topmost(QPointF(3000, 50), listed));
}

// The displays are named as a person knows them, in the desktop's order with the primary first, never by the
// outputs' names.
TEST(ShareableContentTest, NamesTheDisplaysInOrder)
{
    const std::vector<DesktopScreen> screens{
        DesktopScreen{71, QStringLiteral("screen"), QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1080), 60, true},
        DesktopScreen{72, QStringLiteral("HDMI-1"), QRect(1920, 0, 1280, 720), QRect(1920, 0, 1280, 720), 60, false}};
    const ShareableContent content = shareableContent(screens, {});
    ASSERT_EQ(content.displays.size(), 2u);
    EXPECT_EQ(content.displays[0].name, QStringLiteral("Display 1"));
    EXPECT_EQ(content.displays[1].name, QStringLiteral("Display 2"));
    // Only the name follows the position; the id is still the screen's own.
    EXPECT_EQ(content.displays[1].id, 72u);
}

TEST(CaptureTargetTest, NamesAndPlacesDisplaysAndWindows)
{
    const DisplayInfo left{1, QStringLiteral("HDMI-1"), QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1052), 1.0};
    const DisplayInfo right{2, QStringLiteral("DP-2"), QRectF(1920, 0, 2560, 1440), QRectF(1920, 0, 2560, 1440), 1.0};

    EXPECT_EQ(CaptureTarget::display(left, 1).name, QStringLiteral("Display"));
    const CaptureTarget second = CaptureTarget::display(right, 2);
    EXPECT_EQ(second.name, QStringLiteral("DP-2"));
    EXPECT_EQ(second.displayID, 2u);
    EXPECT_EQ(second.rect, right.frame);

    // The centre is (2200, 250), and the right display starts at x = 1920, so the window belongs
    // to display 2.
    WindowInfo window{9, QRectF(2000, 100, 400, 300), QString(), 100, QStringLiteral("Untitled"), 0};
    const CaptureTarget onRight = CaptureTarget::window(window, {left, right}, 1);
    EXPECT_EQ(onRight.name, QStringLiteral("Window"));
    EXPECT_EQ(onRight.displayID, 2u);
    EXPECT_EQ(onRight.windowID, 9u);
    window.frame.moveTo(-5000, 0); // centre off every display: the main one
    EXPECT_EQ(CaptureTarget::window(window, {left, right}, 1).displayID, 1u);

    EXPECT_EQ(second.screen({left, right}), right);
    EXPECT_FALSE(second.screen({left})); // unplugged
}

TEST(CaptureExclusionsTest, KeepsTheChromeWindowsThatExist)
{
    CaptureExclusions::resetForTesting();
    // Zero and negative numbers are ignored, and 40 is taken out again, which leaves 12 alone.
    CaptureExclusions::add(0);
    CaptureExclusions::add(-3);
    CaptureExclusions::add(12);
    CaptureExclusions::add(40);
    CaptureExclusions::remove(40);
    EXPECT_EQ(CaptureExclusions::windowNumbers(), (std::set<std::uint32_t>{12}));
    // The set is shared by the whole process, so 12 would otherwise still be there for a later
    // test.
    CaptureExclusions::resetForTesting();
}

} // namespace
} // namespace vorlen
