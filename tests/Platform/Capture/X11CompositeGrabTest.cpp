#include "Platform/Capture/X11CompositeGrab.h"

#include "Platform/Capture/XServerSuite.h"

#include <gtest/gtest.h>

namespace vorlen {
namespace {

using test::TestWindow;
using test::waitUntil;

class X11CompositeGrabTest : public test::XServerSuite<true> {};

// A blue window over a red one: the picture shows the blue one, or the red one under it when the blue one is left
// out, whether named by its client window (inside the window manager's frame) or not. Where no window lies the
// desktop's wallpaper shows, also where a left-out window covered it.
TEST_F(X11CompositeGrabTest, LeavesOutTheWindowsAskedAndShowsWhatLiesUnder)
{
    test::setWallpaper(server().display(), Qt::darkGreen);
    const TestWindow red(server().display(), QRect(200, 200, 400, 300), Qt::red, QStringLiteral("Under"));
    const TestWindow blue(server().display(), QRect(300, 250, 150, 150), Qt::blue, QStringLiteral("Over"));
    const TestWindow loose(server().display(), QRect(700, 500, 100, 100), Qt::yellow, QStringLiteral("Loose"));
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

    const QRect corner(650, 450, 200, 200);
    QImage bare;
    ASSERT_TRUE(waitUntil([&] {
        bare = (*grab)->grab(corner, {});
        return !bare.isNull() && QColor(bare.pixel(100, 100)) == QColor(Qt::yellow);
    }));
    EXPECT_EQ(QColor(bare.pixel(10, 10)), QColor(Qt::darkGreen)) << "the root's own pixels where no window lies";
    const QImage unfenced = (*grab)->grab(corner, {loose.id()});
    ASSERT_FALSE(unfenced.isNull());
    EXPECT_EQ(QColor(unfenced.pixel(100, 100)), QColor(Qt::darkGreen)) << "the wallpaper under the left-out window";
    EXPECT_EQ(QColor(unfenced.pixel(10, 10)), QColor(Qt::darkGreen));
}

// Nothing to leave out over the rectangle: no picture is put together, the screen is read as it is.
TEST_F(X11CompositeGrabTest, ComposesOnlyWhileALeftOutWindowLiesOverTheRectangle)
{
    const TestWindow window(server().display(), QRect(100, 100, 200, 200), Qt::blue, QStringLiteral("Away"));
    auto grab = X11CompositeGrab::open(server().display());
    ASSERT_TRUE(grab);
    ASSERT_TRUE(waitUntil([&] {
        return (*grab)->compose(QRect(0, 0, 400, 400), {window.id()}) == X11CompositeGrab::Composed::composed;
    }));
    EXPECT_NE((*grab)->pixmap(), 0u);
    EXPECT_EQ((*grab)->compose(QRect(600, 400, 200, 200), {window.id()}), X11CompositeGrab::Composed::nothingLeftOut);
    EXPECT_EQ((*grab)->compose(QRect(0, 0, 400, 400), {}), X11CompositeGrab::Composed::nothingLeftOut);
    EXPECT_EQ((*grab)->compose(QRect(600, 400, 200, 200), {}, true), X11CompositeGrab::Composed::composed);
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
