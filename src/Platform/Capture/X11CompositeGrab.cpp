#include "Platform/Capture/X11CompositeGrab.h"

#include "Platform/Capture/X11Connection.h"
#include "Platform/Capture/X11Reply.h"

#include <QPainter>

#include <xcb/composite.h>
#include <xcb/xcb.h>

#include <cstring>
#include <vector>

namespace vorlen {

Result<std::unique_ptr<X11CompositeGrab>> X11CompositeGrab::open(const QString& displayName)
{
    Result<std::unique_ptr<X11Connection>> connection = X11Connection::open(displayName);
    if (!connection) {
        return connection.error();
    }
    if (Result<void> ok = (*connection)->require({X11Extension::composite}, QStringLiteral("the magnifier")); !ok) {
        return ok.error();
    }
    return std::unique_ptr<X11CompositeGrab>(new X11CompositeGrab(std::move(*connection)));
}

X11CompositeGrab::X11CompositeGrab(std::unique_ptr<X11Connection> connection) : connection_(std::move(connection))
{
    // Alongside a compositing manager's own (manual) redirection this changes nothing on screen.
    xcb_composite_redirect_subwindows(connection_->get(), connection_->root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    xcb_flush(connection_->get());
}

X11CompositeGrab::~X11CompositeGrab()
{
    xcb_composite_unredirect_subwindows(connection_->get(), connection_->root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    xcb_flush(connection_->get());
}

std::uint32_t X11CompositeGrab::topLevelOf(std::uint32_t window)
{
    xcb_connection_t* c = connection_->get();
    std::uint32_t current = window;
    // A window manager nests a client in a frame or two; a deeper tree is not a top-level's.
    for (int depth = 0; depth < 8; ++depth) {
        const X11Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, current), nullptr));
        if (!tree) {
            return 0;
        }
        if (tree->parent == connection_->root() || tree->parent == XCB_NONE) {
            return current;
        }
        current = tree->parent;
    }
    return 0;
}

QImage X11CompositeGrab::grab(const QRect& rect, const std::set<std::uint32_t>& leaveOut)
{
    xcb_connection_t* c = connection_->get();
    std::set<std::uint32_t> leftOut;
    for (const std::uint32_t window : leaveOut) {
        if (const std::uint32_t top = topLevelOf(window); top != 0) {
            leftOut.insert(top);
        }
    }
    const X11Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, connection_->root()), nullptr));
    if (!tree) {
        return {};
    }
    QImage picture(rect.size(), QImage::Format_RGB32);
    picture.fill(Qt::black);
    QPainter painter(&picture);
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    // Bottom to top.
    for (int index = 0; index < count; ++index) {
        const xcb_window_t window = children[index];
        if (leftOut.contains(window)) {
            continue;
        }
        const X11Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
            attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) {
            continue;
        }
        const X11Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
        if (!geometry || (geometry->depth != 24 && geometry->depth != 32)) {
            continue;
        }
        // The window's pixmap holds its border too.
        const QRect outer(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                          geometry->height + 2 * geometry->border_width);
        const QRect part = outer.intersected(rect);
        if (part.isEmpty()) {
            continue;
        }
        const xcb_pixmap_t pixmap = xcb_generate_id(c);
        const xcb_void_cookie_t named = xcb_composite_name_window_pixmap_checked(c, window, pixmap);
        if (X11Reply<xcb_generic_error_t> error(xcb_request_check(c, named)); error) {
            continue;
        }
        const X11Reply<xcb_get_image_reply_t> image(
            xcb_get_image_reply(c,
                                xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, std::int16_t(part.x() - outer.x()),
                                              std::int16_t(part.y() - outer.y()), std::uint16_t(part.width()),
                                              std::uint16_t(part.height()), ~0u),
                                nullptr));
        xcb_free_pixmap(c, pixmap);
        if (!image || xcb_get_image_data_length(image.get()) < part.width() * part.height() * 4) {
            continue;
        }
        // 32 bits a pixel, blue first; an alpha channel is ignored (drawn opaque).
        const QImage contents(xcb_get_image_data(image.get()), part.width(), part.height(), part.width() * 4,
                              QImage::Format_RGB32);
        painter.drawImage(part.topLeft() - rect.topLeft(), contents);
    }
    painter.end();
    return picture;
}

} // namespace vorlen
