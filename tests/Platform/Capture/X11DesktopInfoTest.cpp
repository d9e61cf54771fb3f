/*
 * Checks the screens, window list and frames X11DesktopInfo reports, first on a bare server and
 * then under a window manager. The bare server gives exact rectangles, while a managed window is
 * framed a moment after it is mapped and grows by its decorations. The managed tests therefore
 * poll with waitUntil before they compare, and use sizes larger than the client's as the sign that
 * framing is done.
 */
#include "Platform/Capture/X11DesktopInfo.h"

#include "Platform/Capture/XServerSuite.h"

#include <gtest/gtest.h>

namespace vorlen {
namespace {

using test::TestWindow;
using test::waitUntil;
using test::XServer;

// Returns a copy, so the result stays valid when the list passed in is a temporary, as in the
// calls on windows() directly.
std::optional<DesktopWindow> find(const std::vector<DesktopWindow>& windows, std::uint32_t id)
{
    for (const DesktopWindow& window : windows) {
        if (window.id == id) {
            return window;
        }
    }
    return std::nullopt;
}

TEST(X11DesktopInfoTest, WithoutWindowManagerTheRootsChildrenAreTheWindows)
{
    QString why;
    XServer::Options options;
    options.width = 1920;
    options.height = 1080;
    const auto server = XServer::start(options, &why);
    if (!server) {
        GTEST_SKIP() << why.toStdString();
    }
    auto desktop = X11DesktopInfo::open(server->display());
    ASSERT_TRUE(desktop);

    const std::vector<DesktopScreen> screens = (*desktop)->screens();
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens.front().pixelRect, QRect(0, 0, 1920, 1080));
    EXPECT_EQ(screens.front().workArea, QRect(0, 0, 1920, 1080)) << "no panels without a window manager";
    EXPECT_TRUE(screens.front().isPrimary);

    const TestWindow window(server->display(), QRect(100, 50, 800, 600), Qt::red, QStringLiteral("Notes"));
    const auto listed = find((*desktop)->windows(), window.id());
    ASSERT_TRUE(listed);
    // Nothing draws a frame here, so the bounds are exactly the rectangle asked for, and frameOf
    // below gives the same one.
    EXPECT_EQ(listed->bounds, QRect(100, 50, 800, 600));
    EXPECT_EQ(listed->title, QStringLiteral("Notes"));
    EXPECT_EQ(listed->ownerName, QStringLiteral("Notes"));
    EXPECT_EQ(listed->role, DesktopWindow::Role::normal);
    EXPECT_FALSE(listed->ownerPID);
    EXPECT_FALSE(listed->opacity);
    EXPECT_EQ((*desktop)->frameOf(window.id()), QRect(100, 50, 800, 600));
}

class X11WindowListTest : public test::XServerSuite<true> {
protected:
    void SetUp() override
    {
        XServerSuite::SetUp();
        // A skip in the base SetUp only returns from that function. Without this check the code
        // below would go on to use a server that is not there.
        if (IsSkipped()) {
            return;
        }
        auto opened = X11DesktopInfo::open(server().display());
        ASSERT_TRUE(opened);
        desktop_ = std::move(*opened);
    }
    std::unique_ptr<X11DesktopInfo> desktop_;
};

TEST_F(X11WindowListTest, ListsWindowsFrontToBackWithTheirDecorations)
{
    const TestWindow back(server().display(), QRect(100, 100, 300, 200), Qt::red, QStringLiteral("Back"));
    // The first window has to be listed before the second is created, so the two are not being
    // mapped at the same time.
    ASSERT_TRUE(waitUntil([&] { return find(desktop_->windows(), back.id()).has_value(); }));
    TestWindow front(server().display(), QRect(150, 150, 300, 200), Qt::blue, QStringLiteral("Front"));
    front.setPID(4242);

    ASSERT_TRUE(waitUntil([&] {
        const auto listed = find(desktop_->windows(), front.id());
        // The client is 300 wide, so anything wider, such as 302, means the bounds already include
        // the decorations.
        return listed && listed->bounds.width() > 300;
    }));
    // The back window is raised first and the front one last, so the order does not depend on
    // where the window manager put them at first. The cast gives both pointers the same const
    // type, which the list needs.
    for (const TestWindow* raised : {&back, static_cast<const TestWindow*>(&front)}) {
        ASSERT_TRUE(
            server().run(QStringLiteral("xdotool"), {QStringLiteral("windowraise"), QString::number(raised->id())}));
    }
    std::vector<DesktopWindow> windows;
    // Gives an iterator into the current list, so it has to be asked for again whenever windows is
    // assigned anew.
    const auto indexOf = [&](std::uint32_t id) {
        return std::find_if(windows.begin(), windows.end(), [&](auto& w) { return w.id == id; });
    };
    EXPECT_TRUE(waitUntil([&] {
        windows = desktop_->windows();
        // A lower position is nearer the front. A missing window yields end(): a missing front
        // window never passes, but a missing back one would, if the front is listed.
        return indexOf(front.id()) < indexOf(back.id());
    })) << "front to back";
    const auto frontAt = indexOf(front.id());
    ASSERT_NE(frontAt, windows.end());
    EXPECT_EQ(frontAt->ownerPID, 4242);
    EXPECT_EQ(frontAt->title, QStringLiteral("Front"));
    // The decorations openbox draws make the bounds larger than the 300 x 200 client.
    EXPECT_GT(frontAt->bounds.height(), 200);
}

TEST_F(X11WindowListTest, ReportsRolesFromTheWindowTypes)
{
    TestWindow dock(server().display(), QRect(0, 0, 400, 60), Qt::gray, QStringLiteral("Panel"));
    dock.setType("_NET_WM_WINDOW_TYPE_DOCK");
    TestWindow dialog(server().display(), QRect(200, 200, 200, 200), Qt::gray, QStringLiteral("Dialog"));
    dialog.setType("_NET_WM_WINDOW_TYPE_DIALOG");
    TestWindow splash(server().display(), QRect(300, 300, 200, 200), Qt::gray, QStringLiteral("Splash"));
    splash.setType("_NET_WM_WINDOW_TYPE_SPLASH");
    std::vector<DesktopWindow> windows;
    // The accepted list is kept in windows, and the checks below search that same list, so each of
    // their lookups has a value to dereference.
    ASSERT_TRUE(waitUntil([&] {
        windows = desktop_->windows();
        return find(windows, dock.id()) && find(windows, dialog.id()) && find(windows, splash.id());
    }));
    EXPECT_EQ(find(windows, dock.id())->role, DesktopWindow::Role::panel);
    // A dialog counts as a normal window, unlike the dock, a panel, and the splash, which falls
    // under other.
    EXPECT_EQ(find(windows, dialog.id())->role, DesktopWindow::Role::normal);
    EXPECT_EQ(find(windows, splash.id())->role, DesktopWindow::Role::other);
}

TEST_F(X11WindowListTest, FrameFollowsAMoveAndEndsWithTheWindow)
{
    // Held by pointer so that the test can destroy the window halfway and go on asking about it.
    auto window =
        std::make_unique<TestWindow>(server().display(), QRect(100, 100, 300, 200), Qt::red, QStringLiteral("Moving"));
    // Managed once the window manager has put its decorations around it.
    ASSERT_TRUE(waitUntil([&] {
        const auto frame = desktop_->frameOf(window->id());
        return frame && frame->width() > 300;
    }));
    const QString id = QString::number(window->id());
    ASSERT_TRUE(server().run(QStringLiteral("xdotool"),
                             {QStringLiteral("windowmove"), id, QStringLiteral("400"), QStringLiteral("300")}));
    // Its top left near (400, 300), give or take the decorations (xdotool may place the client or the frame).
    std::optional<QRect> after;
    ASSERT_TRUE(waitUntil([&] {
        after = desktop_->frameOf(window->id());
        // Accepts an x from 395 to 405 and keeps the frame that passed, so the y below, allowed
        // 270 to 330, belongs to the same answer.
        return after && std::abs(after->x() - 400) <= 5;
    }));
    EXPECT_NEAR(after->y(), 300, 30);
    // The id is copied first, as the window object that knows it is gone after the reset. From
    // then on frameOf has to come back empty, not with the last known frame.
    const std::uint32_t gone = window->id();
    window.reset();
    EXPECT_TRUE(waitUntil([&] { return !desktop_->frameOf(gone).has_value(); }));
}

} // namespace
} // namespace vorlen
