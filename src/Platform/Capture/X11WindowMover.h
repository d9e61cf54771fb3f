#pragma once

#include "Base/Result.h"

#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace vorlen {

class X11Connection;

// Moves other applications' top-level windows on X11, as the area picker's arrange mode drags them: through the
// window manager (_NET_MOVERESIZE_WINDOW, as a pager does) when one runs, else by configuring the window itself.
// Windows are client windows (as the window list names them); frames are the X screen's pixels, the window
// manager's decorations included. Any client may move any window: no permission is asked.
// Thread: one thread at a time.
class X11WindowMover {
public:
    // Connects to `displayName` (empty: $DISPLAY). Fails when no X server answers.
    [[nodiscard]] static Result<std::unique_ptr<X11WindowMover>> open(const QString& displayName = {});
    ~X11WindowMover();

    // The window's frame now; absent when the window is gone.
    std::optional<QRect> frame(std::uint32_t window);
    // Asks for the frame's top-left corner at `topLeft`; the size stays. Returns at once (the window manager moves
    // the window a moment later). False when the window is gone.
    bool move(std::uint32_t window, const QPoint& topLeft);
    // Whether an EWMH window manager that moves windows on request runs.
    bool hasWindowManager();

private:
    explicit X11WindowMover(std::unique_ptr<X11Connection> connection);

    std::unique_ptr<X11Connection> connection_;
};

} // namespace vorlen
