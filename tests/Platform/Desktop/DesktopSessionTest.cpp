/*
 * Checks as a table how DesktopSession::kind() picks Wayland or X11 from two strings. They are
 * passed in as arguments, so no row depends on the session the tests run in.
 */
#include "Platform/Desktop/DesktopSession.h"

#include <gtest/gtest.h>

namespace vorlen {
namespace {

// One row of the table. The name becomes part of the test's name, so it must be unique and hold
// only letters, digits and underscores.
struct SessionCase {
    const char* name;
    const char* sessionType;
    const char* waylandDisplay;
    DesktopSession::Kind expected;
};

class DesktopSessionTest : public testing::TestWithParam<SessionCase> {};

// A type of "wayland" or "x11" settles the answer alone; with "tty" or an empty type, a non-empty
// display name means Wayland and an empty one X11.
TEST_P(DesktopSessionTest, TheSessionTypeDecidesElseAWaylandDisplay)
{
    EXPECT_EQ(DesktopSession::kind(QString::fromLatin1(GetParam().sessionType),
                                   QString::fromLatin1(GetParam().waylandDisplay)),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, DesktopSessionTest,
    testing::Values(SessionCase{"waylandSession", "wayland", "wayland-0", DesktopSession::Kind::wayland},
                    SessionCase{"waylandSessionNoDisplayNamed", "wayland", "", DesktopSession::Kind::wayland},
                    // A Wayland compositor nested in an X session (a test desktop) leaves the session on X11.
                    SessionCase{"x11SessionWithNestedCompositor", "x11", "wayland-1", DesktopSession::Kind::x11},
                    SessionCase{"ttyWithDisplay", "tty", "/run/wl44/wayland-1", DesktopSession::Kind::wayland},
                    SessionCase{"unsetWithDisplay", "", "wayland-0", DesktopSession::Kind::wayland},
                    SessionCase{"unsetNoDisplay", "", "", DesktopSession::Kind::x11},
                    SessionCase{"upperCase", "Wayland", "", DesktopSession::Kind::wayland}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace vorlen
