#include "Platform/Capture/X11CompositeGrab.h"

#include "Platform/Capture/XServerSuite.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>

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

// Without a wallpaper named, a left-out window's place shows the root's own background where no window lies under
// it, a colour or a pattern tiled from the screen's corner as the screen shows it; the window under it shows in
// the rest. The left-out window's frame goes with it.
TEST_F(X11CompositeGrabTest, UnderALeftOutWindowTheRootsOwnBackgroundShowsWithoutAWallpaper)
{
    QImage checker(16, 16, QImage::Format_RGB32);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            checker.setPixelColor(x, y, (x < 8) == (y < 8) ? QColor(200, 120, 40) : QColor(40, 90, 160));
        }
    }
    QImage solid(1, 1, QImage::Format_RGB32);
    solid.fill(QColor(46, 94, 138));
    auto grab = X11CompositeGrab::open(server().display());
    ASSERT_TRUE(grab);
    const QRect area(50, 50, 700, 500);
    test::setRootBackground(server().display(), solid);
    // No window of an earlier test lies there any more: the window manager, which lets go of a window a moment
    // after its program ended, must not take a new window for it.
    QImage bareArea(area.size(), QImage::Format_RGB32);
    bareArea.fill(solid.pixelColor(0, 0));
    const auto isBare = [&] { return (*grab)->grab(area, {}) == bareArea; };
    ASSERT_TRUE(waitUntil(isBare)) << "an earlier test's window stays";
    {
        const TestWindow under(server().display(), QRect(100, 100, 300, 200), Qt::red, QStringLiteral("Beneath"));
        const TestWindow over(server().display(), QRect(250, 150, 400, 300), Qt::blue, QStringLiteral("Ours"));
        for (const QImage& background : {solid, checker}) {
            test::setRootBackground(server().display(), background);
            // What the screen shows of the root where no window lies.
            QImage screen;
            ASSERT_TRUE(waitUntil([&] {
                screen = (*grab)->grab(area, {});
                return !screen.isNull() && QColor(screen.pixel(400, 250)) == QColor(Qt::blue) &&
                       QColor(screen.pixel(100, 100)) == QColor(Qt::red);
            }));
            const QImage without = (*grab)->grab(area, {over.id()});
            ASSERT_FALSE(without.isNull());
            const auto rootAt = [&](int x, int y) {
                return background.pixelColor((x + 50) % background.width(), (y + 50) % background.height());
            };
            EXPECT_EQ(screen.pixelColor(5, 5).name(), rootAt(5, 5).name()) << "the screen shows the root's background";
            for (const QPoint& point : {QPoint(500, 300), QPoint(580, 250), QPoint(570, 95), QPoint(400, 402)}) {
                EXPECT_EQ(without.pixelColor(point).name(), rootAt(point.x(), point.y()).name())
                    << point.x() << "," << point.y() << " shows the root's background";
            }
            EXPECT_EQ(without.pixelColor(300, 200), QColor(Qt::red)) << "the window under it shows";
        }
    }
    // The next test's windows find the window manager done with these.
    test::setRootBackground(server().display(), solid);
    EXPECT_TRUE(waitUntil(isBare));
}

// Nothing to leave out over the rectangle: no picture is put together, the screen is read as it is.
TEST_F(X11CompositeGrabTest, ComposesOnlyWhileALeftOutWindowLiesOverTheRectangle)
{
    TestWindow window(server().display(), QRect(100, 100, 200, 200), Qt::blue, QStringLiteral("Away"));
    auto grab = X11CompositeGrab::open(server().display());
    ASSERT_TRUE(grab);
    // The window manager may place a new window elsewhere (beside what earlier tests left); asked again once it
    // shows, it moves the window where the test wants it.
    ASSERT_TRUE(waitUntil([&] {
        window.moveResize(QRect(100, 100, 200, 200));
        return (*grab)->compose(QRect(0, 0, 400, 400), {window.id()}) == X11CompositeGrab::Composed::composed &&
               (*grab)->compose(QRect(600, 400, 200, 200), {window.id()}) == X11CompositeGrab::Composed::nothingLeftOut;
    })) << "the window never lay over the first rectangle alone";
    EXPECT_EQ((*grab)->compose(QRect(0, 0, 400, 400), {window.id()}), X11CompositeGrab::Composed::composed);
    EXPECT_NE((*grab)->pixmap(), 0u);
    EXPECT_EQ((*grab)->compose(QRect(0, 0, 400, 400), {}), X11CompositeGrab::Composed::nothingLeftOut);
    EXPECT_EQ((*grab)->compose(QRect(600, 400, 200, 200), {}, true), X11CompositeGrab::Composed::composed);
}

// A server without Composite gives no picture, so the magnifier opens no loupe; the message names what is missing.
// A window embedded in another program's client, as a tray icon in its tray: left out alone, its place shows the
// host's colour beside it, and the host stays in the picture.
TEST_F(X11CompositeGrabTest, AnEmbeddedWindowIsLeftOutAloneAndItsHostStays)
{
    const TestWindow host(server().display(), QRect(300, 100, 200, 60), QColor(220, 218, 213), QStringLiteral("Tray"));
    const QByteArray name = server().display().toLocal8Bit();
    xcb_connection_t* connection = xcb_connect(name.constData(), nullptr);
    const xcb_window_t icon = xcb_generate_id(connection);
    const std::uint32_t red = 0xFF453A;
    xcb_generic_error_t* error =
        xcb_request_check(connection, xcb_create_window_checked(connection, XCB_COPY_FROM_PARENT, icon, host.id(), 150,
                                                                20, 22, 22, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                                                                XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, &red));
    ASSERT_EQ(error, nullptr) << "no icon window: error " << int(error->error_code);
    xcb_map_window(connection, icon);
    xcb_flush(connection);
    auto grab = X11CompositeGrab::open(server().display());
    ASSERT_TRUE(grab);
    const QRect area(250, 50, 300, 200);
    // The window manager frames the host a moment after mapping; then the icon lies where the server says.
    QImage shown;
    QPoint iconMiddle;
    ASSERT_TRUE(waitUntil([&] {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        xcb_translate_coordinates_reply_t* place = xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, icon, screen->root, 11, 11), nullptr);
        if (place == nullptr) {
            return false;
        }
        iconMiddle = QPoint(place->dst_x, place->dst_y) - area.topLeft();
        std::free(place);
        shown = (*grab)->grab(area, {});
        return !shown.isNull() && shown.rect().contains(iconMiddle) &&
               QColor(shown.pixel(iconMiddle)) == QColor(0xFF, 0x45, 0x3A) &&
               QColor(shown.pixel(iconMiddle - QPoint(60, 0))) == QColor(220, 218, 213);
    })) << "the icon never showed in its host";
    const QImage without = (*grab)->grab(area, {icon});
    ASSERT_FALSE(without.isNull());
    EXPECT_EQ(QColor(without.pixel(iconMiddle)), QColor(220, 218, 213)) << "the icon's place shows no host";
    EXPECT_EQ(QColor(without.pixel(iconMiddle - QPoint(60, 0))), QColor(220, 218, 213))
        << "the host was left out with the icon";
    // The host's own client named: the host goes, icon and all.
    const QImage withoutHost = (*grab)->grab(area, {host.id()});
    ASSERT_FALSE(withoutHost.isNull());
    EXPECT_NE(QColor(withoutHost.pixel(iconMiddle)), QColor(0xFF, 0x45, 0x3A));
    EXPECT_NE(QColor(withoutHost.pixel(iconMiddle - QPoint(60, 0))), QColor(220, 218, 213));
    xcb_destroy_window(connection, icon);
    xcb_disconnect(connection);
}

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
