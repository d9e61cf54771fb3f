/*
 * Moves a window on a private X server, once without and once with a window manager, and checks
 * where its frame ends up. The server is declared first, so it outlives the mover and the window
 * that were opened on its display. Size and position are polled, because a window manager acts on
 * its own time after the requests.
 */
#include "Platform/Capture/X11WindowMover.h"

#include "Platform/Capture/XServerSuite.h"

#include <gtest/gtest.h>

namespace vorlen {
namespace {

using test::TestWindow;
using test::waitUntil;
using test::XServer;

// A window moved with and without a window manager lands with its frame's corner where asked, its size kept.
class X11WindowMoverTest : public testing::TestWithParam<bool> {};

TEST_P(X11WindowMoverTest, MovesTheFrameCornerAndKeepsTheSize)
{
    const bool withWindowManager = GetParam();
    QString why;
    XServer::Options options;
    options.windowManager = withWindowManager;
    const auto server = XServer::start(options, &why);
    if (!server) {
        GTEST_SKIP() << why.toStdString();
    }
    auto mover = X11WindowMover::open(server->display());
    ASSERT_TRUE(mover);
    EXPECT_EQ((*mover)->hasWindowManager(), withWindowManager);
    const TestWindow window(server->display(), QRect(100, 100, 300, 200), Qt::red, QStringLiteral("Notes"));
    std::optional<QRect> before;
    // The size is taken after framing; a width of 300 read too early would later be compared with
    // the decorated one.
    ASSERT_TRUE(waitUntil([&] {
        before = (*mover)->frame(window.id());
        // With a window manager, once it framed the window (its decorations counted).
        return before && (withWindowManager ? before->width() > 300 : before->width() == 300);
    }));
    ASSERT_TRUE((*mover)->move(window.id(), QPoint(420, 250)));
    std::optional<QRect> after;
    EXPECT_TRUE(waitUntil([&] {
        after = (*mover)->frame(window.id());
        return after && after->topLeft() == QPoint(420, 250);
    })) << "frame now "
        << (after ? after->x() : -1) << "," << (after ? after->y() : -1);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->size(), before->size());

    // An id the test never created stands for the closed window, so both calls must report
    // failure.
    EXPECT_FALSE((*mover)->move(0x7fffff0, QPoint(0, 0))) << "a window that is gone";
    EXPECT_FALSE((*mover)->frame(0x7fffff0));
}

INSTANTIATE_TEST_SUITE_P(Desktops, X11WindowMoverTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             // Becomes the test name's suffix, as in
                             // MovesTheFrameCornerAndKeepsTheSize/openbox.
                             return std::string(info.param ? "openbox" : "noWindowManager");
                         });

} // namespace
} // namespace vorlen
