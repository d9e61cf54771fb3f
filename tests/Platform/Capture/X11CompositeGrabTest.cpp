#include "Platform/Capture/X11CompositeGrab.h"

#include "Platform/Capture/XServerSuite.h"

#include <gtest/gtest.h>

namespace vorlen {
namespace {

using test::TestWindow;
using test::waitUntil;

class X11CompositeGrabTest : public test::XServerSuite<true> {};

// A blue window over a red one: the picture shows the blue one, or the red one under it when the blue one is left
// out, whether named by its client window (inside the window manager's frame) or not.
TEST_F(X11CompositeGrabTest, LeavesOutTheWindowsAskedAndShowsWhatLiesUnder)
{
    const TestWindow red(server().display(), QRect(200, 200, 400, 300), Qt::red, QStringLiteral("Under"));
    const TestWindow blue(server().display(), QRect(300, 250, 150, 150), Qt::blue, QStringLiteral("Over"));
    auto grab = X11CompositeGrab::open(server().display());
    ASSERT_TRUE(grab);
    // The window manager places both in their frames a moment after mapping.
    QImage all;
    ASSERT_TRUE(waitUntil([&] {
        all = (*grab)->grab(QRect(250, 250, 300, 200), {});
        return !all.isNull() && QColor(all.pixel(120, 70)) == QColor(Qt::blue) &&
               QColor(all.pixel(280, 180)) == QColor(Qt::red);
    }));
    EXPECT_EQ(all.size(), QSize(300, 200));

    const QImage without = (*grab)->grab(QRect(250, 250, 300, 200), {blue.id()});
    ASSERT_FALSE(without.isNull());
    EXPECT_EQ(QColor(without.pixel(120, 70)), QColor(Qt::red)) << "the left-out window's place shows the one under";

    // Outside every window: black, not the left-out window nor the root.
    const QImage bare = (*grab)->grab(QRect(0, 600, 50, 50), {});
    ASSERT_FALSE(bare.isNull());
    EXPECT_EQ(QColor(bare.pixel(10, 10)), QColor(Qt::black));
}

// A server without Composite gives no picture, so the magnifier opens no loupe; the message names what is missing.
TEST(X11CompositeGrabOpenTest, ServerWithoutCompositeRefuses)
{
    QString why;
    test::XServer::Options options;
    options.disabledExtensions = {QStringLiteral("Composite")};
    const auto server = test::XServer::start(options, &why);
    if (!server) {
        GTEST_SKIP() << why.toStdString();
    }
    const auto grab = X11CompositeGrab::open(server->display());
    ASSERT_FALSE(grab);
    EXPECT_TRUE(grab.error().message.contains(QStringLiteral("Composite"))) << grab.error().message.toStdString();
}

} // namespace
} // namespace vorlen
