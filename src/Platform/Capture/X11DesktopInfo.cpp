#include "Platform/Capture/X11DesktopInfo.h"

#include "Platform/Capture/X11Connection.h"
#include "Platform/Capture/X11RandR.h"
#include "Platform/Capture/X11Reply.h"

#include <QFile>

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>

namespace vorlen {

namespace {

X11Reply<xcb_get_property_reply_t> property(xcb_connection_t* c, std::uint32_t window, std::uint32_t name,
                                            std::uint32_t type, std::uint32_t longs = 1024)
{
    return X11Reply<xcb_get_property_reply_t>(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, longs), nullptr));
}

template <class T> std::vector<T> values(const X11Reply<xcb_get_property_reply_t>& reply)
{
    if (!reply || reply->format != sizeof(T) * 8) {
        return {};
    }
    const auto* data = static_cast<const T*>(xcb_get_property_value(reply.get()));
    return std::vector<T>(data, data + xcb_get_property_value_length(reply.get()) / int(sizeof(T)));
}

QByteArray bytes(const X11Reply<xcb_get_property_reply_t>& reply)
{
    if (!reply || reply->format != 8) {
        return {};
    }
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

QString processName(std::int32_t pid)
{
    if (pid <= 0) {
        return {};
    }
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

} // namespace

Result<std::unique_ptr<X11DesktopInfo>> X11DesktopInfo::open(const QString& displayName)
{
    auto connection = X11Connection::open(displayName);
    if (!connection) {
        return connection.error();
    }
    if ((*connection)->has(X11Extension::randr)) {
        X11RandR::pollOutputs((*connection)->get(), (*connection)->root());
    }
    return std::unique_ptr<X11DesktopInfo>(new X11DesktopInfo(std::move(*connection)));
}

X11DesktopInfo::X11DesktopInfo(std::unique_ptr<X11Connection> connection) : connection_(std::move(connection)) {}

X11DesktopInfo::~X11DesktopInfo() = default;

std::optional<QRect> X11DesktopInfo::frameOf(std::uint32_t window)
{
    xcb_connection_t* c = connection_->get();
    const auto geometryCookie = xcb_get_geometry(c, window);
    const auto positionCookie = xcb_translate_coordinates(c, window, connection_->root(), 0, 0);
    const auto extentsCookie =
        xcb_get_property(c, 0, window, connection_->atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4);
    const X11Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookie, nullptr));
    const X11Reply<xcb_translate_coordinates_reply_t> position(
        xcb_translate_coordinates_reply(c, positionCookie, nullptr));
    const X11Reply<xcb_get_property_reply_t> extentsReply(xcb_get_property_reply(c, extentsCookie, nullptr));
    if (!geometry || !position) {
        return std::nullopt;
    }
    QRect frame(position->dst_x, position->dst_y, geometry->width, geometry->height);
    // left, right, top, bottom: the decorations the window manager draws around the client.
    const std::vector<std::uint32_t> extents = values<std::uint32_t>(extentsReply);
    if (extents.size() == 4) {
        frame.adjust(-int(extents[0]), -int(extents[2]), int(extents[1]), int(extents[3]));
    }
    return frame;
}

std::optional<QRect> X11DesktopInfo::workArea()
{
    xcb_connection_t* c = connection_->get();
    // x, y, width, height per virtual desktop; the first one serves (they agree in practice).
    const std::vector<std::uint32_t> area = values<std::uint32_t>(
        property(c, connection_->root(), connection_->atom("_NET_WORKAREA"), XCB_ATOM_CARDINAL, 4));
    if (area.size() < 4) {
        return std::nullopt;
    }
    return QRect(int(area[0]), int(area[1]), int(area[2]), int(area[3]));
}

std::vector<DesktopWindow> X11DesktopInfo::windows()
{
    xcb_connection_t* c = connection_->get();
    const std::uint32_t root = connection_->root();
    std::vector<std::uint32_t> stacking =
        values<std::uint32_t>(property(c, root, connection_->atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW));
    if (stacking.empty()) {
        // No window manager: the root's children are the windows, bottom to top.
        const X11Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
        if (tree) {
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            stacking.assign(children, children + xcb_query_tree_children_length(tree.get()));
        }
    }
    std::reverse(stacking.begin(), stacking.end());

    const std::uint32_t typeAtom = connection_->atom("_NET_WM_WINDOW_TYPE");
    const std::uint32_t normalType = connection_->atom("_NET_WM_WINDOW_TYPE_NORMAL");
    const std::uint32_t dialogType = connection_->atom("_NET_WM_WINDOW_TYPE_DIALOG");
    const std::uint32_t dockType = connection_->atom("_NET_WM_WINDOW_TYPE_DOCK");
    const std::uint32_t desktopType = connection_->atom("_NET_WM_WINDOW_TYPE_DESKTOP");
    const std::uint32_t stateAtom = connection_->atom("_NET_WM_STATE");
    const std::uint32_t hiddenState = connection_->atom("_NET_WM_STATE_HIDDEN");
    const std::uint32_t nameAtom = connection_->atom("_NET_WM_NAME");
    const std::uint32_t utf8Atom = connection_->atom("UTF8_STRING");
    const std::uint32_t pidAtom = connection_->atom("_NET_WM_PID");
    const std::uint32_t opacityAtom = connection_->atom("_NET_WM_WINDOW_OPACITY");

    std::vector<DesktopWindow> result;
    for (const std::uint32_t window : stacking) {
        const X11Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
            attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT || attributes->override_redirect) {
            continue;
        }
        const std::vector<std::uint32_t> states = values<std::uint32_t>(property(c, window, stateAtom, XCB_ATOM_ATOM));
        if (std::find(states.begin(), states.end(), hiddenState) != states.end()) {
            continue;
        }
        const std::optional<QRect> bounds = frameOf(window);
        if (!bounds) {
            continue;
        }
        DesktopWindow entry;
        entry.id = window;
        entry.bounds = *bounds;
        // The first type the window names decides; a window without one is a normal window.
        const std::vector<std::uint32_t> types = values<std::uint32_t>(property(c, window, typeAtom, XCB_ATOM_ATOM));
        if (!types.empty() && types.front() != normalType && types.front() != dialogType) {
            entry.role = types.front() == dockType      ? DesktopWindow::Role::panel
                         : types.front() == desktopType ? DesktopWindow::Role::desktop
                                                        : DesktopWindow::Role::other;
        }
        const std::vector<std::uint32_t> pids = values<std::uint32_t>(property(c, window, pidAtom, XCB_ATOM_CARDINAL));
        if (!pids.empty()) {
            entry.ownerPID = std::int32_t(pids.front());
        }
        const std::vector<std::uint32_t> opacity =
            values<std::uint32_t>(property(c, window, opacityAtom, XCB_ATOM_CARDINAL));
        if (!opacity.empty()) {
            entry.opacity = double(opacity.front()) / double(0xFFFFFFFFu);
        }
        QByteArray title = bytes(property(c, window, nameAtom, utf8Atom));
        if (title.isEmpty()) {
            title = bytes(property(c, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING));
        }
        entry.title = QString::fromUtf8(title);
        // WM_CLASS holds the instance and the class, each ending in a zero byte.
        const QList<QByteArray> wmClass = bytes(property(c, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING)).split('\0');
        entry.ownerName = wmClass.size() >= 2 ? QString::fromLocal8Bit(wmClass[1]) : QString();
        if (entry.ownerName.isEmpty() && entry.ownerPID) {
            entry.ownerName = processName(*entry.ownerPID);
        }
        result.push_back(std::move(entry));
    }
    return result;
}

std::vector<DesktopScreen> X11DesktopInfo::screens()
{
    xcb_connection_t* c = connection_->get();
    const QRect whole(0, 0, connection_->rootWidth(), connection_->rootHeight());
    std::vector<DesktopScreen> result;
    if (connection_->has(X11Extension::randr)) {
        const std::uint32_t root = connection_->root();
        const X11Reply<xcb_randr_get_screen_resources_current_reply_t> resources(
            xcb_randr_get_screen_resources_current_reply(c, xcb_randr_get_screen_resources_current(c, root), nullptr));
        const X11Reply<xcb_randr_get_output_primary_reply_t> primary(
            xcb_randr_get_output_primary_reply(c, xcb_randr_get_output_primary(c, root), nullptr));
        if (resources) {
            const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(resources.get());
            const xcb_randr_mode_info_t* modes = xcb_randr_get_screen_resources_current_modes(resources.get());
            const int modeCount = xcb_randr_get_screen_resources_current_modes_length(resources.get());
            for (int i = 0; i < xcb_randr_get_screen_resources_current_outputs_length(resources.get()); ++i) {
                const X11Reply<xcb_randr_get_output_info_reply_t> output(xcb_randr_get_output_info_reply(
                    c, xcb_randr_get_output_info(c, outputs[i], resources->config_timestamp), nullptr));
                if (!output || output->crtc == XCB_NONE || output->connection != XCB_RANDR_CONNECTION_CONNECTED) {
                    continue;
                }
                const X11Reply<xcb_randr_get_crtc_info_reply_t> crtc(xcb_randr_get_crtc_info_reply(
                    c, xcb_randr_get_crtc_info(c, output->crtc, resources->config_timestamp), nullptr));
                if (!crtc || crtc->mode == XCB_NONE || crtc->width == 0 || crtc->height == 0) {
                    continue;
                }
                DesktopScreen screen;
                screen.displayID = outputs[i];
                screen.name =
                    QString::fromUtf8(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(output.get())),
                                      xcb_randr_get_output_info_name_length(output.get()));
                screen.pixelRect = QRect(crtc->x, crtc->y, crtc->width, crtc->height);
                for (int m = 0; m < modeCount; ++m) {
                    if (modes[m].id == crtc->mode) {
                        screen.refreshRate = X11RandR::refreshOf(modes[m]);
                    }
                }
                screen.isPrimary = primary && primary->output == outputs[i];
                result.push_back(screen);
            }
        }
    }
    if (result.empty()) {
        result.push_back(DesktopScreen{0, QStringLiteral("Display"), whole, whole, 0, true});
    }
    // The primary screen first; without one named, the first listed counts as primary.
    std::stable_partition(result.begin(), result.end(), [](const DesktopScreen& s) { return s.isPrimary; });
    result.front().isPrimary = true;
    const std::optional<QRect> area = workArea();
    for (DesktopScreen& screen : result) {
        screen.workArea = area ? screen.pixelRect.intersected(*area) : screen.pixelRect;
        if (screen.workArea.isEmpty()) {
            screen.workArea = screen.pixelRect;
        }
    }
    return result;
}

} // namespace vorlen
