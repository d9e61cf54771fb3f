#include "Platform/Capture/X11CompositeGrab.h"

#include "Platform/Capture/X11Connection.h"
#include "Platform/Capture/X11Reply.h"

#include <QRegion>

#include <xcb/composite.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <vector>

namespace vorlen {

namespace {

// A window manager nests a client in a frame or two; a deeper tree is not a top-level's.
constexpr int kMaxNesting = 8;

// How long the root's background under left-out windows is kept before it is made again.
constexpr std::chrono::seconds kBackdropLife{1};

struct Child {
    xcb_window_t window = XCB_NONE;
    QRect outer; // the window's pixmap, border included, on the screen
    std::uint8_t depth = 0;
};

std::vector<xcb_rectangle_t> rectanglesOf(const QRegion& region, const QPoint& origin)
{
    std::vector<xcb_rectangle_t> rectangles;
    for (const QRect& part : region) {
        rectangles.push_back({std::int16_t(part.x() - origin.x()), std::int16_t(part.y() - origin.y()),
                              std::uint16_t(part.width()), std::uint16_t(part.height())});
    }
    return rectangles;
}

} // namespace

Result<std::unique_ptr<X11CompositeGrab>> X11CompositeGrab::open(const QString& displayName)
{
    Result<std::unique_ptr<X11Connection>> connection = X11Connection::open(displayName);
    if (!connection) {
        return connection.error();
    }
    if (Result<void> ok = (*connection)->require({X11Extension::composite}, QStringLiteral("leaving windows out"));
        !ok) {
        return ok.error();
    }
    return std::unique_ptr<X11CompositeGrab>(
        new X11CompositeGrab(std::shared_ptr<X11Connection>(std::move(*connection)), true));
}

Result<std::unique_ptr<X11CompositeGrab>> X11CompositeGrab::attach(std::shared_ptr<X11Connection> connection)
{
    if (Result<void> ok = connection->require({X11Extension::composite}, QStringLiteral("leaving windows out")); !ok) {
        return ok.error();
    }
    return std::unique_ptr<X11CompositeGrab>(new X11CompositeGrab(std::move(connection), false));
}

X11CompositeGrab::X11CompositeGrab(std::shared_ptr<X11Connection> connection, bool ownsConnection)
    : connection_(std::move(connection)), ownsConnection_(ownsConnection)
{
    if (ownsConnection_) {
        redirect(true);
        xcb_flush(connection_->get());
    }
}

void X11CompositeGrab::redirect(bool on)
{
    if (isRedirected_ == on) {
        return;
    }
    // Alongside a compositing manager's own (manual) redirection this changes nothing on screen. Without one, every
    // window then draws off screen and the server copies it onto the screen: twice the server's drawing.
    xcb_connection_t* c = connection_->get();
    if (on) {
        xcb_composite_redirect_subwindows(c, connection_->root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    } else {
        xcb_composite_unredirect_subwindows(c, connection_->root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    }
    isRedirected_ = on;
}

X11CompositeGrab::~X11CompositeGrab()
{
    if (!connection_->isAlive()) {
        return;
    }
    xcb_connection_t* c = connection_->get();
    if (pixmap_ != 0) {
        xcb_free_pixmap(c, pixmap_);
        xcb_free_gc(c, gc_);
    }
    if (backdrop_ != 0) {
        xcb_destroy_window(c, backdrop_);
    }
    if (backdropPixmap_ != 0) {
        xcb_free_pixmap(c, backdropPixmap_);
    }
    redirect(false);
    xcb_flush(c);
}

X11CompositeGrab::LeftOut X11CompositeGrab::leftOutOf(const std::set<std::uint32_t>& windows)
{
    xcb_connection_t* c = connection_->get();
    // A client carries WM_STATE: an asked window below another program's client is embedded in it.
    const std::uint32_t clientState = connection_->atom("WM_STATE");
    struct Climb {
        std::uint32_t current = XCB_NONE;
        bool isEmbedded = false;
    };
    LeftOut found;
    std::map<std::uint32_t, Climb> climbing; // asked window → its ancestor reached so far
    for (const std::uint32_t window : windows) {
        climbing.emplace(window, Climb{window, false});
    }
    // One round trip a level for all of them.
    for (int depth = 0; depth < kMaxNesting && !climbing.empty(); ++depth) {
        std::vector<xcb_query_tree_cookie_t> cookies;
        std::vector<xcb_get_property_cookie_t> states;
        for (const auto& [asked, climb] : climbing) {
            cookies.push_back(xcb_query_tree(c, climb.current));
            states.push_back(xcb_get_property(c, 0, climb.current, clientState, XCB_ATOM_ANY, 0, 0));
        }
        std::map<std::uint32_t, Climb> next;
        std::size_t index = 0;
        for (const auto& [asked, climb] : climbing) {
            const X11Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, cookies[index], nullptr));
            const X11Reply<xcb_get_property_reply_t> state(xcb_get_property_reply(c, states[index], nullptr));
            ++index;
            if (!tree) {
                continue; // gone
            }
            const bool isEmbedded =
                climb.isEmbedded || (climb.current != asked && clientState != 0 && state && state->type != XCB_NONE);
            if (tree->parent == connection_->root() || tree->parent == XCB_NONE) {
                if (isEmbedded) {
                    found.embedded[climb.current].push_back(asked);
                } else {
                    found.topLevels.insert(climb.current);
                }
            } else {
                next.emplace(asked, Climb{tree->parent, isEmbedded});
            }
        }
        climbing = std::move(next);
    }
    return found;
}

std::vector<QRect> X11CompositeGrab::placesOf(const std::vector<std::uint32_t>& windows)
{
    xcb_connection_t* c = connection_->get();
    std::vector<xcb_get_window_attributes_cookie_t> attributeCookies;
    std::vector<xcb_get_geometry_cookie_t> geometryCookies;
    std::vector<xcb_translate_coordinates_cookie_t> placeCookies;
    for (const std::uint32_t window : windows) {
        attributeCookies.push_back(xcb_get_window_attributes(c, window));
        geometryCookies.push_back(xcb_get_geometry(c, window));
        placeCookies.push_back(xcb_translate_coordinates(c, window, connection_->root(), 0, 0));
    }
    std::vector<QRect> places;
    for (std::size_t index = 0; index < windows.size(); ++index) {
        const X11Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, attributeCookies[index], nullptr));
        const X11Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookies[index], nullptr));
        const X11Reply<xcb_translate_coordinates_reply_t> place(
            xcb_translate_coordinates_reply(c, placeCookies[index], nullptr));
        if (attributes && geometry && place && attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
            places.emplace_back(place->dst_x, place->dst_y, geometry->width, geometry->height);
        }
    }
    return places;
}

void X11CompositeGrab::coverEmbedded(const std::vector<QRect>& places, std::uint32_t hostContents,
                                     const QRect& hostOuter, const QRect& within, const QPoint& origin)
{
    xcb_connection_t* c = connection_->get();
    for (const QRect& place : places) {
        const QRect part = place.intersected(within);
        if (part.isEmpty()) {
            continue;
        }
        // The host's own pixel beside the window: left, right, above, below.
        const QPoint middle = place.center();
        const QPoint beside[] = {{place.left() - 1, middle.y()},
                                 {place.right() + 1, middle.y()},
                                 {middle.x(), place.top() - 1},
                                 {middle.x(), place.bottom() + 1}};
        std::uint32_t colour = 0;
        for (const QPoint& point : beside) {
            const bool isEmbedded =
                std::any_of(places.begin(), places.end(), [&](const QRect& other) { return other.contains(point); });
            if (!hostOuter.contains(point) || isEmbedded) {
                continue;
            }
            const X11Reply<xcb_get_image_reply_t> pixel(xcb_get_image_reply(
                c,
                xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, hostContents, std::int16_t(point.x() - hostOuter.x()),
                              std::int16_t(point.y() - hostOuter.y()), 1, 1, ~0u),
                nullptr));
            if (pixel && xcb_get_image_data_length(pixel.get()) >= 4) {
                std::memcpy(&colour, xcb_get_image_data(pixel.get()), sizeof colour);
                colour &= 0xFFFFFFu;
                break;
            }
        }
        xcb_change_gc(c, gc_, XCB_GC_FOREGROUND, &colour);
        const xcb_rectangle_t covered{std::int16_t(part.x() - origin.x()), std::int16_t(part.y() - origin.y()),
                                      std::uint16_t(part.width()), std::uint16_t(part.height())};
        xcb_poly_fill_rectangle(c, pixmap_, gc_, 1, &covered);
    }
    const std::uint32_t black = 0;
    xcb_change_gc(c, gc_, XCB_GC_FOREGROUND, &black);
}

bool X11CompositeGrab::preparePixmap(const QSize& size)
{
    xcb_connection_t* c = connection_->get();
    if (pixmap_ != 0 && pixmapSize_ == size) {
        return true;
    }
    if (pixmap_ != 0) {
        xcb_free_pixmap(c, pixmap_);
        xcb_free_gc(c, gc_);
        pixmap_ = 0;
    }
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    if (X11Reply<xcb_generic_error_t> error(
            xcb_request_check(c, xcb_create_pixmap_checked(c, connection_->rootDepth(), pixmap, connection_->root(),
                                                           std::uint16_t(size.width()), std::uint16_t(size.height()))));
        error) {
        return false;
    }
    gc_ = xcb_generate_id(c);
    // No exposure events for the parts a copy could not read: those stay as filled.
    const std::uint32_t values[] = {0, 0};
    xcb_create_gc(c, gc_, pixmap, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, values);
    pixmap_ = pixmap;
    pixmapSize_ = size;
    return true;
}

void X11CompositeGrab::drawRootBackground(const QRegion& region, const QPoint& origin)
{
    if (region.isEmpty()) {
        return;
    }
    xcb_connection_t* c = connection_->get();
    const QRect bounds = region.boundingRect();
    // Making the background maps a window, which a recording's change tracking on the shared connection would
    // take for a change at every frame: there, while the left-out windows stay put (the pill through a whole
    // take), it is made once a second.
    const auto now = std::chrono::steady_clock::now();
    const bool isFresh =
        !ownsConnection_ && backdropPixmap_ != 0 && region == backdropRegion_ && now - backdropTime_ <= kBackdropLife;
    if (!isFresh) {
        if (backdropPixmap_ != 0 && backdropRegion_.boundingRect().size() != bounds.size()) {
            xcb_free_pixmap(c, backdropPixmap_);
            backdropPixmap_ = 0;
        }
        if (backdropPixmap_ == 0) {
            backdropPixmap_ = xcb_generate_id(c);
            xcb_create_pixmap(c, connection_->rootDepth(), backdropPixmap_, connection_->root(),
                              std::uint16_t(bounds.width()), std::uint16_t(bounds.height()));
        }
        if (backdrop_ == 0) {
            backdrop_ = xcb_generate_id(c);
            const std::uint32_t values[] = {0, 1};
            xcb_create_window(c, XCB_COPY_FROM_PARENT, backdrop_, connection_->root(), 0, 0, 1, 1, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                              XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        }
        // The root's background cannot be read, but a window of ours whose background is its parent's is painted
        // with it. The window lies at the bottom, under left-out windows, so the screen does not change; it is
        // mapped black and takes the root's background only then, so that a root without one leaves it black,
        // never holding the pixels it was mapped over.
        for (const QRect& part : region) {
            const std::uint32_t place[] = {std::uint32_t(part.x()), std::uint32_t(part.y()),
                                           std::uint32_t(part.width()), std::uint32_t(part.height()),
                                           XCB_STACK_MODE_BELOW};
            xcb_configure_window(c, backdrop_,
                                 XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                     XCB_CONFIG_WINDOW_HEIGHT | XCB_CONFIG_WINDOW_STACK_MODE,
                                 place);
            const std::uint32_t black = 0;
            xcb_change_window_attributes(c, backdrop_, XCB_CW_BACK_PIXEL, &black);
            xcb_map_window(c, backdrop_);
            const std::uint32_t parents = XCB_BACK_PIXMAP_PARENT_RELATIVE;
            xcb_change_window_attributes(c, backdrop_, XCB_CW_BACK_PIXMAP, &parents);
            xcb_clear_area(c, 0, backdrop_, 0, 0, 0, 0);
            const xcb_pixmap_t contents = xcb_generate_id(c);
            xcb_composite_name_window_pixmap(c, backdrop_, contents);
            xcb_copy_area(c, contents, backdropPixmap_, gc_, 0, 0, std::int16_t(part.x() - bounds.x()),
                          std::int16_t(part.y() - bounds.y()), std::uint16_t(part.width()),
                          std::uint16_t(part.height()));
            xcb_free_pixmap(c, contents);
            xcb_unmap_window(c, backdrop_);
        }
        backdropRegion_ = region;
        backdropTime_ = now;
    }
    // What lies in the bounds beside the region is drawn over after this: bare root and the windows that show.
    xcb_copy_area(c, backdropPixmap_, pixmap_, gc_, 0, 0, std::int16_t(bounds.x() - origin.x()),
                  std::int16_t(bounds.y() - origin.y()), std::uint16_t(bounds.width()), std::uint16_t(bounds.height()));
}

X11CompositeGrab::Composed X11CompositeGrab::compose(const QRect& rect, const std::set<std::uint32_t>& leaveOut,
                                                     bool always)
{
    xcb_connection_t* c = connection_->get();
    const xcb_window_t root = connection_->root();
    const LeftOut leftOut = leftOutOf(leaveOut);
    std::map<std::uint32_t, std::vector<QRect>> embeddedPlaces; // host top-level → its left-out windows
    for (const auto& [host, windows] : leftOut.embedded) {
        std::vector<QRect> places = placesOf(windows);
        std::erase_if(places, [&](const QRect& place) { return !place.intersects(rect); });
        if (!places.empty()) {
            embeddedPlaces.emplace(host, std::move(places));
        }
    }
    const X11Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree) {
        return Composed::refused;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    std::vector<xcb_get_window_attributes_cookie_t> attributeCookies;
    std::vector<xcb_get_geometry_cookie_t> geometryCookies;
    for (int index = 0; index < count; ++index) {
        attributeCookies.push_back(xcb_get_window_attributes(c, children[index]));
        geometryCookies.push_back(xcb_get_geometry(c, children[index]));
    }
    // Bottom to top: the windows that show, and whether any left-out one lies over the rectangle.
    std::vector<Child> shown;
    QRegion covered;
    QRegion shownArea;
    QRegion leftOutArea;
    bool leavesOut = false;
    for (int index = 0; index < count; ++index) {
        const X11Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, attributeCookies[std::size_t(index)], nullptr));
        const X11Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(c, geometryCookies[std::size_t(index)], nullptr));
        if (!attributes || !geometry || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
            attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) {
            continue;
        }
        const QRect outer(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                          geometry->height + 2 * geometry->border_width);
        if (!outer.intersects(rect)) {
            continue;
        }
        covered += outer;
        if (leftOut.topLevels.contains(children[index])) {
            leavesOut = true;
            leftOutArea += outer;
            continue;
        }
        shownArea += outer;
        shown.push_back({children[index], outer, geometry->depth});
        leavesOut = leavesOut || embeddedPlaces.contains(children[index]);
    }
    if (!leavesOut && !always) {
        // On a shared connection the windows stay redirected only while some are left out.
        redirect(ownsConnection_);
        return Composed::nothingLeftOut;
    }
    if (!preparePixmap(rect.size())) {
        return Composed::refused;
    }
    // Redirected now, each window's pixmap starts as a copy of what it shows.
    redirect(true);

    // The desktop's background first, for bare root that a left-out window covered: the wallpaper of
    // _XROOTPMAP_ID, else the root's own background; black when the root has none.
    const xcb_rectangle_t whole{0, 0, std::uint16_t(rect.width()), std::uint16_t(rect.height())};
    xcb_poly_fill_rectangle(c, pixmap_, gc_, 1, &whole);
    bool hasWallpaper = false;
    if (const std::uint32_t wallpaperAtom = connection_->atom("_XROOTPMAP_ID"); wallpaperAtom != 0) {
        const X11Reply<xcb_get_property_reply_t> property(
            xcb_get_property_reply(c, xcb_get_property(c, 0, root, wallpaperAtom, XCB_ATOM_PIXMAP, 0, 1), nullptr));
        if (property && property->format == 32 && xcb_get_property_value_length(property.get()) >= 4) {
            const auto wallpaper = *static_cast<const xcb_pixmap_t*>(xcb_get_property_value(property.get()));
            xcb_copy_area(c, wallpaper, pixmap_, gc_, std::int16_t(rect.x()), std::int16_t(rect.y()), 0, 0,
                          std::uint16_t(rect.width()), std::uint16_t(rect.height()));
            hasWallpaper = true;
        }
    }
    if (!hasWallpaper) {
        drawRootBackground((leftOutArea & rect) - shownArea, rect.topLeft());
    }
    // The root's own pixels where no window lies.
    const QRegion bare = QRegion(rect) - covered;
    if (!bare.isEmpty()) {
        const std::vector<xcb_rectangle_t> clip = rectanglesOf(bare, rect.topLeft());
        xcb_set_clip_rectangles(c, XCB_CLIP_ORDERING_UNSORTED, gc_, 0, 0, std::uint32_t(clip.size()), clip.data());
        xcb_copy_area(c, root, pixmap_, gc_, std::int16_t(rect.x()), std::int16_t(rect.y()), 0, 0,
                      std::uint16_t(rect.width()), std::uint16_t(rect.height()));
        const std::uint32_t noMask = XCB_NONE;
        xcb_change_gc(c, gc_, XCB_GC_CLIP_MASK, &noMask);
    }
    for (const Child& child : shown) {
        const QRect part = child.outer.intersected(rect);
        const xcb_pixmap_t contents = xcb_generate_id(c);
        xcb_composite_name_window_pixmap(c, child.window, contents);
        const auto sourceX = std::int16_t(part.x() - child.outer.x());
        const auto sourceY = std::int16_t(part.y() - child.outer.y());
        const auto targetX = std::int16_t(part.x() - rect.x());
        const auto targetY = std::int16_t(part.y() - rect.y());
        if (child.depth == connection_->rootDepth()) {
            xcb_copy_area(c, contents, pixmap_, gc_, sourceX, sourceY, targetX, targetY, std::uint16_t(part.width()),
                          std::uint16_t(part.height()));
        } else if (child.depth == 32 && connection_->rootDepth() == 24) {
            // A translucent window cannot be copied into an opaque picture: its pixels go through here, drawn
            // opaque (the alpha byte is dropped).
            const X11Reply<xcb_get_image_reply_t> image(
                xcb_get_image_reply(c,
                                    xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, contents, sourceX, sourceY,
                                                  std::uint16_t(part.width()), std::uint16_t(part.height()), ~0u),
                                    nullptr));
            const auto length = std::size_t(part.width()) * std::size_t(part.height()) * 4;
            if (image && std::size_t(xcb_get_image_data_length(image.get())) >= length) {
                xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap_, gc_, std::uint16_t(part.width()),
                              std::uint16_t(part.height()), targetX, targetY, 0, 24, std::uint32_t(length),
                              xcb_get_image_data(image.get()));
            }
        }
        if (const auto embedded = embeddedPlaces.find(child.window); embedded != embeddedPlaces.end()) {
            coverEmbedded(embedded->second, contents, child.outer, part, rect.topLeft());
        }
        xcb_free_pixmap(c, contents);
    }
    xcb_flush(c);
    return Composed::composed;
}

QImage X11CompositeGrab::grab(const QRect& rect, const std::set<std::uint32_t>& leaveOut)
{
    if (rect.isEmpty() || compose(rect, leaveOut, true) != Composed::composed) {
        return {};
    }
    xcb_connection_t* c = connection_->get();
    const X11Reply<xcb_get_image_reply_t> image(
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap_, 0, 0, std::uint16_t(rect.width()),
                                          std::uint16_t(rect.height()), ~0u),
                            nullptr));
    if (ownsConnection_) {
        // Nobody else reads this connection's queue: errors of windows that went away mid-way are dropped here.
        while (X11Reply<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
        }
    }
    if (!image || xcb_get_image_data_length(image.get()) < rect.width() * rect.height() * 4) {
        return {};
    }
    // 32 bits a pixel, blue first.
    return QImage(xcb_get_image_data(image.get()), rect.width(), rect.height(), rect.width() * 4, QImage::Format_RGB32)
        .copy();
}

} // namespace vorlen
