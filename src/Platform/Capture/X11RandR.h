#pragma once

#include <xcb/randr.h>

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

} // namespace vorlen::X11RandR
