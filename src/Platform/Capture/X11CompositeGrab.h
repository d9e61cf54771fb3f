#pragma once

#include "Base/Result.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>
#include <set>

namespace vorlen {

class X11Connection;

// Small pictures of the screen without some of its windows, as the magnifier shows what lies under itself: the
// top-level windows are kept off screen by the X server (Composite, automatic redirection, for this object's
// life) and the picture is put together from their own contents, bottom to top, leaving out the windows asked.
// What no window covers is black (the root's background is not read). Without the Composite extension open()
// fails.
// Thread: one thread at a time.
class X11CompositeGrab {
public:
    [[nodiscard]] static Result<std::unique_ptr<X11CompositeGrab>> open(const QString& displayName = {});
    ~X11CompositeGrab();

    // The picture of `rect` (the X screen's pixels) at its own size, RGB32, leaving out `leaveOut` (client or
    // top-level windows; a client stands for the top-level that holds it). A null image when the server refused.
    // Blocks for a few round trips per window over `rect`.
    QImage grab(const QRect& rect, const std::set<std::uint32_t>& leaveOut);

private:
    explicit X11CompositeGrab(std::unique_ptr<X11Connection> connection);
    std::uint32_t topLevelOf(std::uint32_t window);

    std::unique_ptr<X11Connection> connection_;
};

} // namespace vorlen
