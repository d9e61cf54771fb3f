#pragma once

#include "Base/Result.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <memory>

namespace vorlen {

class X11Connection;

// A small borderless window that stays above the others (override-redirect, so no window manager moves or frames
// it), black or white, for the sync test's flashes. Painting waits until the server has done it, so a frame grabbed
// afterwards shows the new colour.
// Thread: one thread at a time.
class X11FlashWindow {
public:
    // Shows the window at `geometry` (pixels of the X screen) on `displayName` (empty: $DISPLAY), black. Fails
    // naming the display when no server answers.
    [[nodiscard]] static Result<std::unique_ptr<X11FlashWindow>> show(const QRect& geometry,
                                                                      const QString& displayName = {});
    ~X11FlashWindow();
    X11FlashWindow(const X11FlashWindow&) = delete;
    X11FlashWindow& operator=(const X11FlashWindow&) = delete;

    void paint(bool white);
    // Shows `image` from the window's top left (what it does not cover keeps the last colour); waits like
    // paint(bool). Needs a 24-bit true-colour root visual, as every X server in use has; the image is converted.
    void paint(const QImage& image);
    const QRect& geometry() const { return geometry_; }

private:
    X11FlashWindow() = default;
    std::unique_ptr<X11Connection> connection_;
    std::uint32_t window_ = 0;
    std::uint32_t white_ = 0;
    std::uint32_t black_ = 0;
    std::uint32_t gc_ = 0;
    QRect geometry_;
};

} // namespace vorlen
