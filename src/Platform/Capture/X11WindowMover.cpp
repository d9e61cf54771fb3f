#include "Platform/Capture/X11WindowMover.h"

#include "Platform/Capture/X11Connection.h"
#include "Platform/Capture/X11Reply.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace vorlen {

namespace {

std::vector<std::uint32_t> moverCardinals(xcb_connection_t* c, std::uint32_t window, std::uint32_t property,
                                          std::uint32_t type, std::uint32_t count)
{
    const X11Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, count), nullptr));
    if (!reply || reply->format != 32) {
        return {};
    }
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return std::vector<std::uint32_t>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

} // namespace

Result<std::unique_ptr<X11WindowMover>> X11WindowMover::open(const QString& displayName)
{
    Result<std::unique_ptr<X11Connection>> connection = X11Connection::open(displayName);
    if (!connection) {
        return connection.error();
    }
    return std::unique_ptr<X11WindowMover>(new X11WindowMover(std::move(*connection)));
}

X11WindowMover::X11WindowMover(std::unique_ptr<X11Connection> connection) : connection_(std::move(connection)) {}

X11WindowMover::~X11WindowMover() = default;

std::optional<QRect> X11WindowMover::frame(std::uint32_t window)
{
    xcb_connection_t* c = connection_->get();
    const auto geometryCookie = xcb_get_geometry(c, window);
    const auto positionCookie = xcb_translate_coordinates(c, window, connection_->root(), 0, 0);
    const X11Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookie, nullptr));
    const X11Reply<xcb_translate_coordinates_reply_t> position(
        xcb_translate_coordinates_reply(c, positionCookie, nullptr));
    if (!geometry || !position) {
        return std::nullopt;
    }
    QRect frame(position->dst_x, position->dst_y, geometry->width, geometry->height);
    // left, right, top, bottom
    const std::vector<std::uint32_t> extents =
        moverCardinals(c, window, connection_->atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 4);
    if (extents.size() == 4) {
        frame.adjust(-int(extents[0]), -int(extents[2]), int(extents[1]), int(extents[3]));
    }
    return frame;
}

bool X11WindowMover::hasWindowManager()
{
    xcb_connection_t* c = connection_->get();
    const std::vector<std::uint32_t> check =
        moverCardinals(c, connection_->root(), connection_->atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 1);
    if (check.empty() || check.front() == XCB_NONE) {
        return false;
    }
    const std::vector<std::uint32_t> supported =
        moverCardinals(c, connection_->root(), connection_->atom("_NET_SUPPORTED"), XCB_ATOM_ATOM, 1024);
    return std::find(supported.begin(), supported.end(), connection_->atom("_NET_MOVERESIZE_WINDOW")) !=
           supported.end();
}

bool X11WindowMover::move(std::uint32_t window, const QPoint& topLeft)
{
    const std::optional<QRect> now = frame(window);
    if (!now) {
        return false;
    }
    xcb_connection_t* c = connection_->get();
    if (hasWindowManager()) {
        // Static gravity places the client window itself, so the decorations are added back here.
        const std::optional<QRect> client = [&]() -> std::optional<QRect> {
            const X11Reply<xcb_translate_coordinates_reply_t> position(xcb_translate_coordinates_reply(
                c, xcb_translate_coordinates(c, window, connection_->root(), 0, 0), nullptr));
            if (!position) {
                return std::nullopt;
            }
            return QRect(position->dst_x, position->dst_y, 1, 1);
        }();
        if (!client) {
            return false;
        }
        const QPoint decoration = client->topLeft() - now->topLeft();
        const QPoint target = topLeft + decoration;
        constexpr std::uint32_t kStaticGravity = 10;
        constexpr std::uint32_t kMovesX = 1u << 8;
        constexpr std::uint32_t kMovesY = 1u << 9;
        // A pager's request: the window manager honours it even for windows the user placed.
        constexpr std::uint32_t kFromPager = 2u << 12;
        xcb_client_message_event_t message;
        std::memset(&message, 0, sizeof message);
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = connection_->atom("_NET_MOVERESIZE_WINDOW");
        message.data.data32[0] = kStaticGravity | kMovesX | kMovesY | kFromPager;
        message.data.data32[1] = std::uint32_t(target.x());
        message.data.data32[2] = std::uint32_t(target.y());
        xcb_send_event(c, 0, connection_->root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
    } else {
        const std::uint32_t values[] = {std::uint32_t(topLeft.x()), std::uint32_t(topLeft.y())};
        xcb_configure_window(c, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    }
    xcb_flush(c);
    return true;
}

} // namespace vorlen
