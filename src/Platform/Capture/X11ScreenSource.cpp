#include "Platform/Capture/X11ScreenSource.h"

#include "Platform/Capture/ScreenFrameHandOff.h"
#include "Platform/Capture/X11CompositeGrab.h"
#include "Platform/Capture/X11Connection.h"
#include "Platform/Capture/X11RandR.h"
#include "Platform/Capture/X11Reply.h"
#include "Platform/Process/HostClock.h"
#include "Platform/Process/ThreadName.h"

#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <QMargins>
#include <QPoint>
#include <QRect>

#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace vorlen {

namespace {

// Segments that pictures may hold at once: those waiting to be handed over, the one the writer converts and a margin.
constexpr int kMaxSegments = 16;
// A change reported between two slots is read this long after its report (or at the slot, if sooner), so a paint
// made of a few drawing requests in a row is whole in the picture.
constexpr double kSettleSeconds = 0.001;
// A slot that comes without a change while the screen had a new picture in each of the last kSteadySlots slots (a
// window painting at the take's rate) waits up to half a period for one before it repeats the picture: a change
// reported in that half lies nearer this slot than the next, and a paint a moment late for its slot keeps a slot of
// its own. A screen changing at a lower rate (a 30 fps video) keeps its even pace.
constexpr double kLateChangeShare = 0.5;
constexpr int kSteadySlots = 4;

// Shared-memory segments attached to the X server. A delivered QImage borrows one and gives it back when its last
// copy is gone, on whatever thread that is; the pool lives until then.
class SegmentPool : public std::enable_shared_from_this<SegmentPool> {
public:
    struct Segment {
        std::uint32_t id = 0; // the server's name for it
        std::uint8_t* data = nullptr;
        std::size_t size = 0;
    };

    explicit SegmentPool(std::shared_ptr<X11Connection> connection) : connection_(std::move(connection)) {}
    ~SegmentPool()
    {
        for (const Segment& segment : free_) {
            release(segment);
        }
    }

    // A segment of at least `size` bytes; nullptr when kMaxSegments are out or the system refuses.
    Segment* take(std::size_t size)
    {
        {
            const std::scoped_lock lock(mutex_);
            while (!free_.empty()) {
                Segment segment = free_.back();
                free_.pop_back();
                if (segment.size >= size) {
                    ++inUse_;
                    return new Segment(segment);
                }
                release(segment); // left from before a resize
            }
            if (inUse_ >= kMaxSegments) {
                return nullptr;
            }
            ++inUse_;
        }
        Segment* made = make(size);
        if (!made) {
            const std::scoped_lock lock(mutex_);
            --inUse_;
        }
        return made;
    }

    void give(Segment* segment)
    {
        const std::scoped_lock lock(mutex_);
        free_.push_back(*segment);
        --inUse_;
        delete segment;
    }

    // A picture over `segment`'s pixels that returns the segment when released.
    QImage image(Segment* segment, int width, int height)
    {
        struct Loan {
            std::shared_ptr<SegmentPool> pool;
            Segment* segment;
        };
        auto* loan = new Loan{shared_from_this(), segment};
        return QImage(
            segment->data, width, height, width * 4, QImage::Format_RGB32,
            [](void* info) {
                auto* done = static_cast<Loan*>(info);
                done->pool->give(done->segment);
                delete done;
            },
            loan);
    }

private:
    Segment* make(std::size_t size)
    {
        const int shmID = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        if (shmID < 0) {
            return nullptr;
        }
        void* address = shmat(shmID, nullptr, 0);
        if (address == reinterpret_cast<void*>(-1)) {
            shmctl(shmID, IPC_RMID, nullptr);
            return nullptr;
        }
        xcb_connection_t* connection = connection_->get();
        const std::uint32_t id = xcb_generate_id(connection);
        X11Reply<xcb_generic_error_t> error(
            xcb_request_check(connection, xcb_shm_attach_checked(connection, id, std::uint32_t(shmID), 0)));
        // Once the server holds it, the segment can be marked for removal: it then goes away with the last
        // detach, even when this process dies.
        shmctl(shmID, IPC_RMID, nullptr);
        if (error) {
            shmdt(address);
            return nullptr;
        }
        return new Segment{id, static_cast<std::uint8_t*>(address), size};
    }

    void release(const Segment& segment)
    {
        if (connection_->isAlive()) {
            xcb_shm_detach(connection_->get(), segment.id);
            xcb_flush(connection_->get());
        }
        shmdt(segment.data);
    }

    std::shared_ptr<X11Connection> connection_;
    std::mutex mutex_;
    // Guarded by mutex_:
    std::vector<Segment> free_;
    int inUse_ = 0;
};

struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

std::optional<Geometry> windowGeometry(xcb_connection_t* connection, std::uint32_t window)
{
    const X11Reply<xcb_get_geometry_reply_t> reply(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    if (!reply) {
        return std::nullopt;
    }
    // A window pixmap includes the border.
    return Geometry{reply->x, reply->y, reply->width + 2 * reply->border_width,
                    reply->height + 2 * reply->border_width};
}

// Where `output` shows on the X screen now; absent when it is off, unplugged or unknown.
std::optional<QRect> outputRect(xcb_connection_t* connection, std::uint32_t root, std::uint32_t output)
{
    const X11Reply<xcb_randr_get_screen_resources_current_reply_t> resources(
        xcb_randr_get_screen_resources_current_reply(
            connection, xcb_randr_get_screen_resources_current(connection, root), nullptr));
    if (!resources) {
        return std::nullopt;
    }
    const X11Reply<xcb_randr_get_output_info_reply_t> info(xcb_randr_get_output_info_reply(
        connection, xcb_randr_get_output_info(connection, output, resources->config_timestamp), nullptr));
    if (!info || info->crtc == XCB_NONE || info->connection != XCB_RANDR_CONNECTION_CONNECTED) {
        return std::nullopt;
    }
    const X11Reply<xcb_randr_get_crtc_info_reply_t> crtc(xcb_randr_get_crtc_info_reply(
        connection, xcb_randr_get_crtc_info(connection, info->crtc, resources->config_timestamp), nullptr));
    if (!crtc || crtc->mode == XCB_NONE || crtc->width == 0 || crtc->height == 0) {
        return std::nullopt;
    }
    return QRect(crtc->x, crtc->y, crtc->width, crtc->height);
}

// The child of the root that holds `window`: the window manager's frame, or the window itself without one.
std::optional<std::uint32_t> topLevel(xcb_connection_t* connection, std::uint32_t root, std::uint32_t window)
{
    std::uint32_t current = window;
    for (int depth = 0; depth < 64; ++depth) {
        const X11Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, current), nullptr));
        if (!tree) {
            return std::nullopt;
        }
        if (tree->parent == root || tree->parent == XCB_NONE) {
            return current;
        }
        current = tree->parent;
    }
    return std::nullopt;
}

// Whether an event numbered `eventSequence` (the last request of ours the server had handled when it made the event)
// was made before the server handled `request`.
bool isBefore(std::uint16_t eventSequence, unsigned int request)
{
    return std::int16_t(std::uint16_t(eventSequence - std::uint16_t(request))) < 0;
}

} // namespace

struct X11ScreenSource::Grabber {
    std::shared_ptr<X11Connection> connection;
    std::shared_ptr<SegmentPool> pool;
    ScreenSourceRequest request;

    std::uint32_t drawable = 0; // the root, or the window's pixmap
    std::uint32_t window = 0;   // the captured top-level window, 0 for the screen
    std::uint32_t damage = 0;
    Geometry area;
    // A followed display: its RandR output (0: the whole screen), and the area's margins inside it.
    std::optional<std::uint32_t> followedOutput;
    QMargins followedMargins;
    // The followed display's rectangle and the screen's size at the last look.
    QRect followedDisplay;
    QSize screenSize;
    bool isMapped = true;
    // A new picture is due whatever the damage says: the first, a resize, a display that moved, a refused grab.
    bool changed = true;
    // Changes of the screen since the last grab: each damage report, the report then asked for again at once, so a
    // second change before the next slot is one more report.
    std::int64_t changes = 0;
    // Changes the last grab holds, counted as their reports come in.
    std::int64_t grabbedChanges = 0;
    // A change came between the last grab's clearing of the damage and the grab: later ones went unreported until
    // it was asked for again, so the next slot grabs.
    bool isUnsure = false;
    // The last grab's requests: the damage cleared, then the picture read.
    unsigned int subtractSequence = 0;
    unsigned int grabSequence = 0;
    // Puts a picture together without request.leaveOut's windows while one of them lies over the area.
    std::unique_ptr<X11CompositeGrab> composite;
    bool lastComposed = false;
    // What the last look at the window tree found: a window to leave out over the area, for these windows. The tree
    // is looked at again when a top-level window maps, unmaps, moves, restacks or goes, or the windows change.
    bool isLeavingOut = false;
    bool treeChanged = true;
    std::set<std::uint32_t> lastLeaveOut;
    // Grabs in a row the server refused (the area left the screen).
    int refusedGrabs = 0;
    // A picture already delivered: later slots repeat it while nothing changes.
    bool delivered = false;
    // The picture read for the coming slot on the first change reported since the slot before, and its changes: a
    // window that paints at the slots' own rate, a little before or after each slot, then has each of its pictures in
    // a slot of its own. Read at the slot, a paint a moment late for one slot would repeat the picture before it
    // while the next slot's read skipped one.
    std::optional<QImage> held;
    std::int64_t heldChanges = 0;
    // When the changes not yet read were first reported (below 0: none), and whether this slot's early read was tried.
    double reportedAt = -1;
    bool triedEarly = false;
    // Deliveries in a row, up to the last, that were new pictures.
    int newInARow = 0;

    std::thread thread;
    // Pictures and idle notes go to the handler on a thread of their own, so a slow handler (the writer's first
    // picture, a busy moment) never makes the grabs miss their slots.
    std::unique_ptr<ScreenFrameHandOff> handOff;

    std::atomic<bool> stopping{false};
    bool isStopped = false;
    mutable std::mutex countersMutex;
    // Guarded by countersMutex:
    ScreenSourceCounters counters;

    Result<void> prepare();
    bool nameWindowPixmap();
    // The followed display's rectangle now: its output's, or the whole screen's without RandR.
    std::optional<QRect> followedRect();
    // Moves the area onto the followed display where it shows now. False when the display is gone and the area
    // left the screen; `error` then says why.
    bool followDisplay(std::optional<Error>& error);
    void run();
    // Waits for `deadline` on the host clock, taking the server's events as they come and reading the screen into
    // `held` once a change was reported and has settled; with `endsOnRead`, returns as soon as it has read. False
    // when the source must end (`error` then says why) or is stopping.
    bool waitUntil(double deadline, std::optional<Error>& error, bool endsOnRead = false);
    // Whether the next slot needs a read: a change was reported, or a picture is due for another reason.
    bool isPending() const { return changed || changes > 0 || isUnsure || !delivered; }
    // Reads the picture for a slot into `image` with the changes it holds. False when the source must end.
    bool grabFor(std::optional<QImage>& image, std::int64_t& pictureChanges, std::optional<Error>& error);
    // False when the source must end; `error` then says why.
    bool handleEvents(std::optional<Error>& error);
    void noteDamage(std::uint16_t sequence, bool& rearm);
    std::optional<QImage> grab();
    void release();
};

Result<void> X11ScreenSource::Grabber::prepare()
{
    xcb_connection_t* c = connection->get();
    if (request.windowID != 0) {
        if (auto ready =
                connection->require({X11Extension::sharedMemory, X11Extension::damage, X11Extension::composite},
                                    QStringLiteral("recording a window"));
            !ready) {
            return ready.error();
        }
        const auto top = topLevel(c, connection->root(), request.windowID);
        if (!top) {
            return Error::make(Error::Code::notFound, QStringLiteral("The window is no longer available."),
                               QStringLiteral("window 0x%1").arg(request.windowID, 0, 16));
        }
        window = *top;
        // Automatic redirection keeps the window on screen as before while its contents also land in a pixmap of
        // its own; several clients may ask for it at once.
        xcb_composite_redirect_window(c, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &events);
        if (!nameWindowPixmap()) {
            return Error::make(Error::Code::notFound,
                               QStringLiteral("The window cannot be recorded because it is not on screen."));
        }
    } else {
        if (auto ready = connection->require({X11Extension::sharedMemory, X11Extension::damage},
                                             QStringLiteral("recording the screen"));
            !ready) {
            return ready.error();
        }
        const QRect screen(0, 0, connection->rootWidth(), connection->rootHeight());
        const QRect wanted = request.area.value_or(screen).intersected(screen);
        if (wanted.width() < 2 || wanted.height() < 2) {
            return Error::make(Error::Code::invalidArgument,
                               QStringLiteral("The selected area is outside the display."));
        }
        drawable = connection->root();
        area = Geometry{wanted.x(), wanted.y(), wanted.width(), wanted.height()};
        if (!request.leaveOut.empty() || request.leaveOutNow) {
            Result<std::unique_ptr<X11CompositeGrab>> opened = X11CompositeGrab::attach(connection);
            if (!opened) {
                return opened.error();
            }
            composite = std::move(*opened);
        }
        // The root's size follows the displays: a display unplugged or switched to a smaller mode shrinks it. Its
        // children's comings and goings say when a window to leave out may lie over the area.
        const std::uint32_t events = std::uint32_t(XCB_EVENT_MASK_STRUCTURE_NOTIFY) |
                                     (composite ? std::uint32_t(XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY) : 0u);
        xcb_change_window_attributes(c, drawable, XCB_CW_EVENT_MASK, &events);
        if (request.followedDisplay) {
            followedOutput = connection->has(X11Extension::randr) ? *request.followedDisplay : 0;
            const QRect display = followedRect().value_or(screen);
            followedDisplay = display;
            screenSize = screen.size();
            followedMargins = QMargins(
                std::max(0, wanted.left() - display.left()), std::max(0, wanted.top() - display.top()),
                std::max(0, display.right() - wanted.right()), std::max(0, display.bottom() - wanted.bottom()));
            if (connection->has(X11Extension::randr)) {
                // A display changing mode or place without the screen changing size moves only its CRTC.
                xcb_randr_select_input(c, drawable,
                                       XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE);
            }
        }
    }
    damage = xcb_generate_id(c);
    xcb_damage_create(c, damage, window ? window : connection->root(), XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    xcb_flush(c);
    return {};
}

bool X11ScreenSource::Grabber::nameWindowPixmap()
{
    xcb_connection_t* c = connection->get();
    if (drawable != 0) {
        xcb_free_pixmap(c, drawable);
        drawable = 0;
    }
    const auto geometry = windowGeometry(c, window);
    if (!geometry) {
        return false;
    }
    const std::uint32_t pixmap = xcb_generate_id(c);
    X11Reply<xcb_generic_error_t> error(
        xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, window, pixmap)));
    if (error) {
        isMapped = false; // an unmapped window has no pixmap; it gets one when mapped again
        return false;
    }
    drawable = pixmap;
    area = Geometry{0, 0, geometry->width, geometry->height};
    isMapped = true;
    return true;
}

std::optional<QRect> X11ScreenSource::Grabber::followedRect()
{
    xcb_connection_t* c = connection->get();
    if (followedOutput && *followedOutput != 0) {
        return outputRect(c, connection->root(), *followedOutput);
    }
    const auto root = windowGeometry(c, connection->root());
    return root ? std::optional<QRect>(QRect(0, 0, root->width, root->height)) : std::nullopt;
}

bool X11ScreenSource::Grabber::followDisplay(std::optional<Error>& error)
{
    std::optional<QRect> display = followedRect();
    const auto root = windowGeometry(connection->get(), connection->root());
    const QSize screenNow = root ? QSize(root->width, root->height) : screenSize;
    if (followedOutput && *followedOutput != 0 && display && *display == followedDisplay && screenNow != screenSize) {
        // The screen changed size and the display seems not to have: Xephyr's emulated output takes the size of
        // its resized window only once the server is asked to look at its displays again.
        X11RandR::pollOutputs(connection->get(), connection->root());
        display = followedRect();
    }
    screenSize = screenNow;
    if (display) {
        followedDisplay = *display;
    }
    const QRect wanted = display ? display->marginsRemoved(followedMargins) : QRect();
    if (!display || wanted.width() < 2 || wanted.height() < 2) {
        // Off or unplugged, perhaps only for a moment within a change: the last place stands while it is on screen.
        if (root && area.x + area.width <= root->width && area.y + area.height <= root->height) {
            return true;
        }
        error = Error::make(Error::Code::notFound, QStringLiteral("The recorded display is no longer available."));
        return false;
    }
    if (wanted != QRect(area.x, area.y, area.width, area.height)) {
        area = Geometry{wanted.x(), wanted.y(), wanted.width(), wanted.height()};
        changed = true;
    }
    return true;
}

bool X11ScreenSource::Grabber::handleEvents(std::optional<Error>& error)
{
    xcb_connection_t* c = connection->get();
    bool renamePixmap = false;
    bool displayChanged = false;
    const bool hasRandR = connection->has(X11Extension::randr);
    bool rearm = false;
    while (X11Reply<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
        const std::uint8_t type = event->response_type & 0x7F;
        if (type == XCB_MAP_NOTIFY || type == XCB_UNMAP_NOTIFY || type == XCB_CONFIGURE_NOTIFY ||
            type == XCB_REPARENT_NOTIFY || type == XCB_DESTROY_NOTIFY || type == XCB_CIRCULATE_NOTIFY ||
            type == XCB_GRAVITY_NOTIFY) {
            treeChanged = true;
        }
        if (type == connection->damageFirstEvent() + XCB_DAMAGE_NOTIFY) {
            noteDamage(event->sequence, rearm);
        } else if (hasRandR && (type == connection->randrFirstEvent() + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                                type == connection->randrFirstEvent() + XCB_RANDR_NOTIFY)) {
            displayChanged = true;
        } else if (type == XCB_CONFIGURE_NOTIFY) {
            const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event.get());
            const int width = configure->width + 2 * configure->border_width;
            const int height = configure->height + 2 * configure->border_width;
            if (window != 0 && configure->window == window && (width != area.width || height != area.height)) {
                renamePixmap = true;
            }
            if (window == 0 && configure->window == drawable && followedOutput) {
                displayChanged = true;
            } else if (window == 0 && configure->window == drawable &&
                       (area.x + area.width > configure->width || area.y + area.height > configure->height)) {
                error = Error::make(Error::Code::notFound,
                                    QStringLiteral("The recorded display changed and the recorded area is no longer "
                                                   "on screen."));
                return false;
            }
        } else if (type == XCB_MAP_NOTIFY) {
            const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event.get());
            renamePixmap = renamePixmap || (window != 0 && map->window == window);
        } else if (type == XCB_UNMAP_NOTIFY) {
            const auto* unmap = reinterpret_cast<const xcb_unmap_notify_event_t*>(event.get());
            if (window != 0 && unmap->window == window) {
                isMapped = false;
            }
        } else if (type == XCB_DESTROY_NOTIFY) {
            const auto* destroy = reinterpret_cast<const xcb_destroy_notify_event_t*>(event.get());
            if (destroy->window == window) {
                error = Error::make(Error::Code::notFound, QStringLiteral("The window is no longer available."));
                return false;
            }
        }
    }
    if (rearm) {
        // The damage reports again only once cleared: cleared now, the next change is a report of its own.
        xcb_damage_subtract(c, damage, XCB_NONE, XCB_NONE);
        xcb_flush(c);
    }
    if (!connection->isAlive()) {
        error = Error::make(Error::Code::io,
                            QStringLiteral("The X server at %1 went away.").arg(connection->displayName()));
        return false;
    }
    if (renamePixmap && window != 0) {
        nameWindowPixmap();
        changed = true;
    }
    if (displayChanged && followedOutput) {
        return followDisplay(error);
    }
    return true;
}

void X11ScreenSource::Grabber::noteDamage(std::uint16_t sequence, bool& rearm)
{
    if (isBefore(sequence, subtractSequence)) {
        ++grabbedChanges; // reported late: the grab cleared it and holds it
        return;
    }
    rearm = true;
    if (isBefore(sequence, grabSequence)) {
        ++grabbedChanges;
        isUnsure = true;
        return;
    }
    // A change left for the next slot is read as soon as that slot begins: it has long been whole by then.
    reportedAt = changes == 0 ? hostTimeNow() : reportedAt;
    ++changes;
}

bool X11ScreenSource::Grabber::waitUntil(double deadline, std::optional<Error>& error, bool endsOnRead)
{
    const int fd = xcb_get_file_descriptor(connection->get());
    while (true) {
        if (!handleEvents(error)) {
            return false;
        }
        if (stopping.load(std::memory_order_relaxed)) {
            return false;
        }
        const double now = hostTimeNow();
        if (deadline - now <= 0) {
            return true;
        }
        double wakeAt = deadline;
        // Only reported changes are read early, once a slot: a source due for a picture for another reason (its first,
        // a resize, a refused grab) or unsure of its reports is read at the slot itself.
        if (delivered && !held && !triedEarly && changes > 0) {
            reportedAt = reportedAt < 0 ? now : reportedAt;
            if (now >= reportedAt + kSettleSeconds) {
                triedEarly = true;
                if (!grabFor(held, heldChanges, error)) {
                    return false;
                }
                if (endsOnRead && held) {
                    return true;
                }
                continue;
            }
            wakeAt = std::min(deadline, reportedAt + kSettleSeconds);
        }
        const double remaining = wakeAt - now;
        const auto whole = std::int64_t(remaining);
        const timespec timeout{whole, long((remaining - double(whole)) * 1e9)};
        pollfd readable{fd, POLLIN, 0};
        ppoll(&readable, 1, &timeout, nullptr);
    }
}

std::optional<QImage> X11ScreenSource::Grabber::grab()
{
    if (drawable == 0 || !isMapped) {
        return std::nullopt;
    }
    xcb_connection_t* c = connection->get();
    const std::size_t size = std::size_t(area.width) * std::size_t(area.height) * 4;
    SegmentPool::Segment* segment = pool->take(size);
    if (!segment) {
        return std::nullopt;
    }
    // Cleared before the grab, so a change during the grab marks the next slot.
    subtractSequence = xcb_damage_subtract(c, damage, XCB_NONE, XCB_NONE).sequence;
    std::uint32_t source = drawable;
    QPoint from(area.x, area.y);
    lastComposed = false;
    if (composite) {
        std::set<std::uint32_t> leaveOut = request.leaveOut;
        if (request.leaveOutNow) {
            leaveOut.merge(request.leaveOutNow());
        }
        // While nothing to leave out lies over the area, the screen is read as it is, at the plain grab's cost, and
        // the window tree only when it changed.
        if (isLeavingOut || treeChanged || leaveOut != lastLeaveOut) {
            treeChanged = false;
            const X11CompositeGrab::Composed composed =
                composite->compose(QRect(area.x, area.y, area.width, area.height), leaveOut);
            lastLeaveOut = std::move(leaveOut);
            isLeavingOut = composed == X11CompositeGrab::Composed::composed;
            if (composed == X11CompositeGrab::Composed::refused) {
                treeChanged = true;
                pool->give(segment);
                ++refusedGrabs;
                return std::nullopt;
            }
        }
        if (isLeavingOut) {
            source = composite->pixmap();
            from = QPoint(0, 0);
            lastComposed = true;
        }
    }
    xcb_generic_error_t* rawError = nullptr;
    const xcb_shm_get_image_cookie_t cookie =
        xcb_shm_get_image(c, source, std::int16_t(from.x()), std::int16_t(from.y()), std::uint16_t(area.width),
                          std::uint16_t(area.height), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment->id, 0);
    grabSequence = cookie.sequence;
    const X11Reply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(c, cookie, &rawError));
    const X11Reply<xcb_generic_error_t> error(rawError);
    if (!reply || error) {
        pool->give(segment);
        ++refusedGrabs;
        return std::nullopt;
    }
    refusedGrabs = 0;
    return pool->image(segment, area.width, area.height);
}

bool X11ScreenSource::Grabber::grabFor(std::optional<QImage>& image, std::int64_t& pictureChanges,
                                       std::optional<Error>& error)
{
    const bool isDue = changed || !delivered;
    const double before = hostTimeNow();
    grabbedChanges = changes;
    changes = 0;
    reportedAt = -1;
    isUnsure = false;
    image = grab();
    // Cleared before the events that came in during the grab are taken: a resize or a display change among them
    // asks for the next picture.
    if (image) {
        changed = false;
    }
    // The reports that came in during the grab say which changes it holds and which came after it.
    if (!handleEvents(error)) {
        return false;
    }
    if (image) {
        pictureChanges = grabbedChanges + (isDue ? 1 : 0);
        const std::scoped_lock lock(countersMutex);
        counters.grabSeconds += hostTimeNow() - before;
    } else {
        changed = true;
        changes += grabbedChanges;
    }
    grabbedChanges = 0;
    return true;
}

void X11ScreenSource::Grabber::run()
{
    nameCurrentThread("vorlen-x11-grab");
    const int frameRate = std::max(1, request.frameRate);
    const double period = 1.0 / frameRate;
    const double start = hostTimeNow();
    std::int64_t slot = 0;
    std::optional<Error> error;
    while (waitUntil(start + double(slot) * period, error)) {
        std::optional<QImage> image = std::exchange(held, std::nullopt);
        std::int64_t pictureChanges = std::exchange(heldChanges, 0);
        triedEarly = false;
        if (!image) {
            // A late wake-up or a slow grab takes the picture for the slot the clock is in: the slots passed repeat
            // the picture before them. Each picture is stamped with its slot's time, so the writer puts it in that
            // slot. A picture read before its slot came belongs to that slot however late this is.
            const auto current = std::max(slot, std::int64_t(std::floor((hostTimeNow() - start) / period)));
            if (current > slot) {
                const std::scoped_lock lock(countersMutex);
                counters.missedSlots += current - slot;
            }
            slot = current;
            if (!isPending() && newInARow >= kSteadySlots) {
                // A change that comes a moment after the slot, as one late for it does, is this slot's picture
                // rather than the next one's, which would leave this slot repeating the picture before it.
                if (!waitUntil(start + (double(slot) + kLateChangeShare) * period, error, true)) {
                    break;
                }
                image = std::exchange(held, std::nullopt);
                pictureChanges = std::exchange(heldChanges, 0);
                triedEarly = false;
            }
            if (!image && isPending()) {
                if (!grabFor(image, pictureChanges, error)) {
                    break;
                }
            }
        }
        if (refusedGrabs > 2 * frameRate) {
            // Two seconds without a picture of a mapped source: the display is gone, and its last picture must not
            // stand in for it.
            error = Error::make(Error::Code::notFound, QStringLiteral("The recorded display is no longer available."));
            break;
        }
        const double slotTime = start + double(slot) * period;
        if (image) {
            handOff->deliver(ScreenFrame{ScreenFrame::Status::complete, std::move(*image), slotTime, pictureChanges});
            delivered = true;
            newInARow = std::min(newInARow + 1, kSteadySlots);
            const std::scoped_lock lock(countersMutex);
            ++counters.complete;
            counters.composed += lastComposed ? 1 : 0;
        } else if (delivered) {
            newInARow = 0;
            handOff->deliver(ScreenFrame{ScreenFrame::Status::idle, QImage(), slotTime});
            const std::scoped_lock lock(countersMutex);
            ++counters.idle;
        }
        ++slot;
    }
    held.reset();
    handOff->end(error);
}

void X11ScreenSource::Grabber::release()
{
    xcb_connection_t* c = connection->get();
    if (!connection->isAlive()) {
        return;
    }
    composite.reset();
    if (damage) {
        xcb_damage_destroy(c, damage);
    }
    if (window) {
        if (drawable) {
            xcb_free_pixmap(c, drawable);
        }
        xcb_composite_unredirect_window(c, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    }
    xcb_flush(c);
}

X11ScreenSource::X11ScreenSource(QString displayName) : displayName_(std::move(displayName)) {}

X11ScreenSource::~X11ScreenSource()
{
    stop();
}

Result<void> X11ScreenSource::start(const ScreenSourceRequest& request, FrameHandler onFrame, StopHandler onStop)
{
    Q_ASSERT(!grabber_);
    auto connection = X11Connection::open(displayName_);
    if (!connection) {
        return connection.error();
    }
    auto grabber = std::make_unique<Grabber>();
    grabber->connection = std::shared_ptr<X11Connection>(std::move(*connection));
    grabber->pool = std::make_shared<SegmentPool>(grabber->connection);
    grabber->request = request;
    if (auto prepared = grabber->prepare(); !prepared) {
        grabber->release();
        return prepared.error();
    }
    // The first grab into a new segment pays for setting it up and for the server's first touch of its pages: tens
    // of milliseconds, hundreds on a busy machine. Paid here, before the take's first slot.
    (void)grabber->grab();
    grabber->refusedGrabs = 0;
    grabber_ = std::move(grabber);
    grabber_->handOff = std::make_unique<ScreenFrameHandOff>(std::move(onFrame), std::move(onStop), "vorlen-x11-hand");
    grabber_->thread = std::thread([grabber = grabber_.get()] { grabber->run(); });
    return {};
}

void X11ScreenSource::stop()
{
    if (!grabber_ || grabber_->isStopped) {
        return;
    }
    grabber_->isStopped = true;
    grabber_->stopping = true;
    if (grabber_->thread.joinable()) {
        grabber_->thread.join();
    }
    grabber_->handOff->join();
    grabber_->release();
}

ScreenSourceCounters X11ScreenSource::counters() const
{
    if (!grabber_) {
        return {};
    }
    const std::scoped_lock lock(grabber_->countersMutex);
    return grabber_->counters;
}

} // namespace vorlen
