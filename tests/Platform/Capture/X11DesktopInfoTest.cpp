#include "Platform/Capture/X11DesktopInfo.h"

#include "Platform/Capture/XServer.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace vorlen {
namespace {

using test::TestWindow;
using test::waitUntil;
using test::XServer;

std::optional<WindowInfo> find(const std::vector<WindowInfo>& windows, std::uint32_t id)
{
    for (const WindowInfo& window : windows) {
        if (window.id == id) {
            return window;
        }
    }
    return std::nullopt;
}

std::unique_ptr<XServer> startOrSkip(const XServer::Options& options, QString* why)
{
    auto server = XServer::start(options, why);
    return server;
}

TEST(X11DesktopInfoTest, WithoutWindowManagerFramesAreTheWindowsTurnedUpright)
{
    QString why;
    XServer::Options options;
    options.width = 1920;
    options.height = 1080;
    const auto server = startOrSkip(options, &why);
    if (!server) {
        GTEST_SKIP() << why.toStdString();
    }
    auto desktop = X11DesktopInfo::open(server->display());
    ASSERT_TRUE(desktop);

    const std::vector<ScreenInfo> screens = (*desktop)->screens();
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens.front().pixelRect, QRect(0, 0, 1920, 1080));
    EXPECT_EQ(screens.front().frame, QRectF(0, 0, 1920, 1080));
    EXPECT_TRUE(screens.front().isPrimary);

    const TestWindow window(server->display(), QRect(100, 50, 800, 600), Qt::red, QStringLiteral("Notes"));
    const auto listed = find((*desktop)->windows(true), window.id());
    ASSERT_TRUE(listed);
    // Top-left y 50, height 600 on a 1080-high screen: 1080 - (50 + 600) = 430 from the bottom.
    EXPECT_EQ(listed->frame, QRectF(100, 430, 800, 600));
    EXPECT_EQ(listed->title, QStringLiteral("Notes"));
    EXPECT_EQ(listed->ownerName, QStringLiteral("Notes"));
    EXPECT_EQ((*desktop)->frameOf(window.id()), QRectF(100, 430, 800, 600));
}

class X11WindowListTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QString why;
        XServer::Options options;
        options.windowManager = true;
        server_ = XServer::start(options, &why).release();
        if (!server_) {
            skipReason_ = new QString(why);
        }
    }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override
    {
        if (!server_) {
            GTEST_SKIP() << skipReason_->toStdString();
        }
        auto opened = X11DesktopInfo::open(server_->display());
        ASSERT_TRUE(opened);
        desktop_ = std::move(*opened);
    }
    static XServer* server_;
    static QString* skipReason_;
    std::unique_ptr<X11DesktopInfo> desktop_;
};
XServer* X11WindowListTest::server_ = nullptr;
QString* X11WindowListTest::skipReason_ = nullptr;

TEST_F(X11WindowListTest, ListsOrdinaryWindowsFrontToBackWithTheirDecorations)
{
    const TestWindow back(server_->display(), QRect(100, 100, 300, 200), Qt::red, QStringLiteral("Back"));
    ASSERT_TRUE(waitUntil([&] { return find(desktop_->windows(true), back.id()).has_value(); }));
    TestWindow front(server_->display(), QRect(150, 150, 300, 200), Qt::blue, QStringLiteral("Front"));
    front.setPID(4242);
    const TestWindow dock(server_->display(), QRect(0, 0, 400, 60), Qt::gray, QStringLiteral("Panel"));
    TestWindow(server_->display(), QRect(0, 0, 39, 300), Qt::gray, QStringLiteral("Narrow"));
    const TestWindow narrow(server_->display(), QRect(500, 400, 20, 20), Qt::gray, QStringLiteral("Tiny"));

    std::vector<WindowInfo> windows;
    ASSERT_TRUE(waitUntil([&] {
        windows = desktop_->windows(true);
        return find(windows, front.id()).has_value() && find(windows, back.id()).has_value();
    }));
    const auto frontIndex = std::find_if(windows.begin(), windows.end(), [&](auto& w) { return w.id == front.id(); });
    const auto backIndex = std::find_if(windows.begin(), windows.end(), [&](auto& w) { return w.id == back.id(); });
    EXPECT_LT(frontIndex, backIndex) << "front to back";
    EXPECT_EQ(frontIndex->ownerPID, 4242);
    EXPECT_EQ(frontIndex->title, QStringLiteral("Front"));
    // The decorations openbox draws make the frame larger than the 300 x 200 client.
    EXPECT_GT(frontIndex->frame.width(), 300);
    EXPECT_GT(frontIndex->frame.height(), 200);
    EXPECT_FALSE(find(windows, narrow.id())) << "smaller than 40 x 40 with its frame";
}

TEST_F(X11WindowListTest, LeavesOutDocksAndOwnWindowsWhenAsked)
{
    TestWindow dock(server_->display(), QRect(0, 0, 400, 60), Qt::gray, QStringLiteral("Panel"));
    dock.setType("_NET_WM_WINDOW_TYPE_DOCK");
    TestWindow own(server_->display(), QRect(200, 200, 200, 200), Qt::gray, QStringLiteral("Own"));
    own.setPID(std::uint32_t(getpid()));
    ASSERT_TRUE(waitUntil([&] { return find(desktop_->windows(true), own.id()).has_value(); }));
    EXPECT_FALSE(find(desktop_->windows(true), dock.id()));
    EXPECT_FALSE(find(desktop_->windows(false), own.id()));
}

TEST_F(X11WindowListTest, FrameFollowsAMoveAndEndsWithTheWindow)
{
    auto window =
        std::make_unique<TestWindow>(server_->display(), QRect(100, 100, 300, 200), Qt::red, QStringLiteral("Moving"));
    // Managed once the window manager has put its decorations around it.
    std::optional<QRectF> before;
    ASSERT_TRUE(waitUntil([&] {
        before = desktop_->frameOf(window->id());
        return before && before->width() > 300;
    }));
    const QString id = QString::number(window->id());
    ASSERT_TRUE(server_->run(QStringLiteral("xdotool"),
                             {QStringLiteral("windowmove"), id, QStringLiteral("400"), QStringLiteral("300")}));
    // Its top left near (400, 300) from the top left of the 720-high screen: 720 - 300 = 420 from the bottom, give
    // or take the decorations (xdotool may place the client or the frame).
    ASSERT_TRUE(waitUntil([&] {
        const auto now = desktop_->frameOf(window->id());
        return now && now->x() != before->x();
    }));
    const QRectF after = *desktop_->frameOf(window->id());
    EXPECT_EQ(after.size(), before->size());
    EXPECT_NEAR(after.x(), 400.0, 5.0);
    EXPECT_NEAR(after.y() + after.height(), 420.0, 30.0);
    window.reset();
    EXPECT_TRUE(waitUntil([&] { return !desktop_->frameOf(std::stoul(id.toStdString())).has_value(); }));
}

} // namespace
} // namespace vorlen
