#include "Platform/Capture/X11FlashWindow.h"

#include "Platform/Capture/X11Connection.h"
#include "Platform/Capture/X11Reply.h"

#include <xcb/xcb.h>

#include <algorithm>

namespace vorlen {

namespace {

void flashWindowSync(xcb_connection_t* connection)
{
    const X11Reply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

} // namespace

Result<std::unique_ptr<X11FlashWindow>> X11FlashWindow::show(const QRect& geometry, const QString& displayName)
{
    Result<std::unique_ptr<X11Connection>> connection = X11Connection::open(displayName);
    if (!connection) {
        return connection.error();
    }
    std::unique_ptr<X11FlashWindow> flash(new X11FlashWindow());
    flash->connection_ = std::move(*connection);
    flash->geometry_ = geometry;
    xcb_connection_t* c = flash->connection_->get();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    flash->white_ = screen->white_pixel;
    flash->black_ = screen->black_pixel;
    flash->window_ = xcb_generate_id(c);
    const std::uint32_t values[] = {flash->black_, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, flash->window_, flash->connection_->root(), std::int16_t(geometry.x()),
                      std::int16_t(geometry.y()), std::uint16_t(geometry.width()), std::uint16_t(geometry.height()), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                      values);
    flash->gc_ = xcb_generate_id(c);
    xcb_create_gc(c, flash->gc_, flash->window_, 0, nullptr);
    xcb_map_window(c, flash->window_);
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, flash->window_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    flashWindowSync(c);
    return flash;
}

X11FlashWindow::~X11FlashWindow()
{
    xcb_connection_t* c = connection_->get();
    xcb_free_gc(c, gc_);
    xcb_destroy_window(c, window_);
    flashWindowSync(c);
}

void X11FlashWindow::paint(bool white)
{
    xcb_connection_t* c = connection_->get();
    const std::uint32_t pixel = white ? white_ : black_;
    xcb_change_window_attributes(c, window_, XCB_CW_BACK_PIXEL, &pixel);
    xcb_clear_area(c, 0, window_, 0, 0, 0, 0);
    flashWindowSync(c);
}

void X11FlashWindow::paint(const QImage& image)
{
    xcb_connection_t* c = connection_->get();
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    const auto stride = std::size_t(pixels.bytesPerLine());
    // Requests are bounded (in 4-byte units); a tall image goes in strips.
    const std::size_t limit = std::size_t(xcb_get_maximum_request_length(c)) * 4 - 64;
    const int rowsPerStrip = std::max(1, int(limit / std::max<std::size_t>(stride, 1)));
    for (int top = 0; top < pixels.height(); top += rowsPerStrip) {
        const int rows = std::min(rowsPerStrip, pixels.height() - top);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, std::uint16_t(pixels.width()), std::uint16_t(rows), 0,
                      std::int16_t(top), 0, 24, std::uint32_t(stride * std::size_t(rows)), pixels.constScanLine(top));
    }
    flashWindowSync(c);
}

} // namespace vorlen
