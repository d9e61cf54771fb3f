#pragma once

#include <xcb/randr.h>

#include <cstdlib>

// RandR helpers shared by the X11 screen list and display modes; included only by their implementation files.
namespace vorlen::X11RandR {

// Hz of a mode from its timings; 0 when the mode gives none.
inline double refreshOf(const xcb_randr_mode_info_t& mode)
{
    double lines = mode.vtotal;
    if (mode.mode_flags & XCB_RANDR_MODE_FLAG_DOUBLE_SCAN) {
        lines *= 2;
    }
    if (mode.mode_flags & XCB_RANDR_MODE_FLAG_INTERLACE) {
        lines /= 2;
    }
    if (mode.htotal == 0 || lines <= 0) {
        return 0;
    }
    return double(mode.dot_clock) / (double(mode.htotal) * lines);
}

// Asks the server to look at its displays again. The cheap "current" queries then see outputs that servers
// emulating RandR 1.2 over an older driver (Xephyr) only create on such a look. Slow on real hardware (it probes
// the monitors): once per connection.
inline void pollOutputs(xcb_connection_t* connection, xcb_window_t root)
{
    std::free(
        xcb_randr_get_screen_resources_reply(connection, xcb_randr_get_screen_resources(connection, root), nullptr));
}

} // namespace vorlen::X11RandR
