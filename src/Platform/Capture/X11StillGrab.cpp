#include "Platform/Capture/X11StillGrab.h"

#include "Platform/Capture/X11CompositeGrab.h"
#include "Platform/Capture/X11Connection.h"
#include "Platform/Capture/X11Reply.h"
#include "Platform/Capture/X11ScreenSource.h"

#include <QPainter>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <chrono>
#include <future>
#include <optional>
#include <set>

namespace vorlen {

namespace {

// Where the picture's top-left pixel lies on the root window.
std::optional<QPoint> pictureOrigin(X11Connection& connection, const ScreenSourceRequest& request)
{
    if (request.windowID == 0) {
        return request.area ? request.area->topLeft() : QPoint(0, 0);
    }
    xcb_connection_t* c = connection.get();
    // The grabber takes the top-level frame that holds the window.
    std::uint32_t current = request.windowID;
    for (int depth = 0; depth < 8; ++depth) {
        const X11Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, current), nullptr));
        if (!tree) {
            return std::nullopt;
        }
        if (tree->parent == connection.root() || tree->parent == XCB_NONE) {
            break;
        }
        current = tree->parent;
    }
    const X11Reply<xcb_translate_coordinates_reply_t> place(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, current, connection.root(), 0, 0), nullptr));
    if (!place) {
        return std::nullopt;
    }
    return QPoint(place->dst_x, place->dst_y);
}

void drawPointer(QImage& picture, const ScreenSourceRequest& request, const QString& displayName)
{
    Result<std::unique_ptr<X11Connection>> connection = X11Connection::open(displayName);
    if (!connection || !(*connection)->has(X11Extension::fixes)) {
        return;
    }
    xcb_connection_t* c = (*connection)->get();
    const X11Reply<xcb_xfixes_get_cursor_image_reply_t> cursor(
        xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr));
    const std::optional<QPoint> origin = pictureOrigin(**connection, request);
    if (!cursor || !origin || cursor->width == 0 || cursor->height == 0) {
        return;
    }
    // 32-bit premultiplied ARGB, one pixel a word.
    const QImage shape(reinterpret_cast<const uchar*>(xcb_xfixes_get_cursor_image_cursor_image(cursor.get())),
                       cursor->width, cursor->height, int(cursor->width) * 4, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&picture);
    painter.drawImage(QPoint(cursor->x - cursor->xhot, cursor->y - cursor->yhot) - *origin, shape);
}

// The root's pixels of `area` in one request: for a single still, starting the recording grabber (its thread,
// shared-memory pool and change tracking) costs several times the grab itself.
std::optional<QImage> rootPicture(const QRect& area, const QString& displayName)
{
    Result<std::unique_ptr<X11Connection>> connection = X11Connection::open(displayName);
    if (!connection || (*connection)->rootDepth() != 24) {
        return std::nullopt;
    }
    const QRect screen(0, 0, (*connection)->rootWidth(), (*connection)->rootHeight());
    if (!screen.contains(area) || area.isEmpty()) {
        return std::nullopt;
    }
    xcb_connection_t* c = (*connection)->get();
    const X11Reply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, (*connection)->root(), std::int16_t(area.x()),
                      std::int16_t(area.y()), std::uint16_t(area.width()), std::uint16_t(area.height()), ~0u),
        nullptr));
    if (!reply || xcb_get_image_data_length(reply.get()) < area.width() * area.height() * 4) {
        return std::nullopt;
    }
    return QImage(xcb_get_image_data(reply.get()), area.width(), area.height(), area.width() * 4, QImage::Format_RGB32)
        .copy();
}

// The picture of `area` without the windows `request` leaves out; none when the server has no Composite.
std::optional<QImage> picturePutTogether(const QRect& area, const ScreenSourceRequest& request,
                                         const QString& displayName)
{
    Result<std::unique_ptr<X11CompositeGrab>> composite = X11CompositeGrab::open(displayName);
    if (!composite) {
        return std::nullopt;
    }
    std::set<std::uint32_t> leaveOut = request.leaveOut;
    if (request.leaveOutNow) {
        leaveOut.merge(request.leaveOutNow());
    }
    QImage picture = (*composite)->grab(area, leaveOut);
    if (picture.isNull()) {
        return std::nullopt;
    }
    return picture;
}

} // namespace

Result<QImage> X11StillGrab::grab(const ScreenSourceRequest& request, bool includeCursor, const QString& displayName)
{
    const bool leavesOut = !request.leaveOut.empty() || request.leaveOutNow;
    if (request.windowID == 0 && leavesOut) {
        std::optional<QRect> area = request.area;
        if (!area) {
            if (Result<std::unique_ptr<X11Connection>> connection = X11Connection::open(displayName)) {
                area = QRect(0, 0, (*connection)->rootWidth(), (*connection)->rootHeight());
            }
        }
        if (std::optional<QImage> picture = area ? picturePutTogether(*area, request, displayName) : std::nullopt) {
            if (includeCursor) {
                drawPointer(*picture, request, displayName);
            }
            return *picture;
        }
    }
    if (request.windowID == 0 && request.area) {
        if (std::optional<QImage> picture = rootPicture(*request.area, displayName)) {
            if (includeCursor) {
                drawPointer(*picture, request, displayName);
            }
            return *picture;
        }
    }
    X11ScreenSource source(displayName);
    std::promise<std::optional<QImage>> first;
    std::future<std::optional<QImage>> picture = first.get_future();
    bool delivered = false;
    const auto onFrame = [&](const ScreenFrame& frame) {
        if (!delivered && frame.status == ScreenFrame::Status::complete) {
            delivered = true;
            // The grabber's pixels are borrowed from its pool: the still keeps a copy.
            first.set_value(frame.image.copy());
        }
    };
    const auto onStop = [&](const Error&) {
        if (!delivered) {
            delivered = true;
            first.set_value(std::nullopt);
        }
    };
    ScreenSourceRequest still = request;
    still.frameRate = 60;
    if (Result<void> started = source.start(still, onFrame, onStop); !started) {
        return started.error();
    }
    const bool arrived = picture.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    source.stop();
    std::optional<QImage> image = arrived ? picture.get() : std::nullopt;
    if (!image || image->isNull()) {
        return Error::make(Error::Code::io, QStringLiteral("The X server gave no picture of the screen."));
    }
    if (includeCursor) {
        drawPointer(*image, request, displayName);
    }
    return *image;
}

} // namespace vorlen
