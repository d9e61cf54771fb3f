/*
 * Starts a nested X server at 800 x 600, switches its first screen to a smaller mode and back, and
 * reads the current mode after each switch to see that it took effect.
 */
#include "Platform/Capture/X11DisplayModes.h"

#include "Platform/Capture/X11DesktopInfo.h"
#include "Platform/Capture/XServer.h"

#include <gtest/gtest.h>

namespace vorlen {
namespace {

using test::XServer;

TEST(X11DisplayModesTest, SwitchesANestedServerToAnotherSizeAndBack)
{
    QString why;
    XServer::Options options;
    options.width = 800;
    options.height = 600;
    options.nested = true;
    const auto server = XServer::start(options, &why);
    // A machine that cannot start the nested server skips the test with the reason instead of
    // failing it.
    if (!server) {
        GTEST_SKIP() << why.toStdString();
    }
    auto desktop = X11DesktopInfo::open(server->display());
    ASSERT_TRUE(desktop);
    const DesktopScreen screen = (*desktop)->screens().front();
    auto opened = X11DisplayModes::open(server->display());
    ASSERT_TRUE(opened);
    X11DisplayModes& modes = **opened;

    const std::optional<DisplayMode> original = modes.currentMode(screen.displayID);
    ASSERT_TRUE(original);
    EXPECT_EQ(original->width, 800);
    EXPECT_EQ(original->height, 600);
    // Xephyr lists sizes without timings: every refresh reads 0 (counted as 60 Hz), so only sizes can switch.
    const std::vector<DisplayMode> all = modes.modes(screen.displayID);
    // The way back passes this mode's id to apply, so it has to be one of the listed modes.
    ASSERT_NE(std::find(all.begin(), all.end(), *original), all.end());
    // Both sides must shrink: 640 x 480 would do, 800 x 500 would not, and the current mode can
    // never match itself.
    const auto smaller = std::find_if(all.begin(), all.end(), [&](const DisplayMode& mode) {
        return mode.width < original->width && mode.height < original->height;
    });
    ASSERT_NE(smaller, all.end()) << "Xephyr offers smaller sizes";

    ASSERT_TRUE(modes.apply(screen.displayID, smaller->id));
    EXPECT_EQ(modes.currentMode(screen.displayID), *smaller);
    ASSERT_TRUE(modes.apply(screen.displayID, original->id));
    EXPECT_EQ(modes.currentMode(screen.displayID), *original);
    EXPECT_FALSE(modes.apply(screen.displayID, 0x7FFFFF)) << "no such mode";
}

} // namespace
} // namespace vorlen
