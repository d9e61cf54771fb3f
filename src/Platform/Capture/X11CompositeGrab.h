#pragma once

#include "Base/Result.h"

#include <QImage>
#include <QRect>
#include <QRegion>
#include <QString>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace vorlen {

class X11Connection;

// Pictures of the screen without some of its windows, as the magnifier shows what lies under itself and as
// recordings and stills leave out this program and the excluded windows: the top-level windows are kept off screen
// by the X server (Composite, automatic redirection: for this object's life when open(), on a connection attached
// only while compose() finds windows to leave out) and the picture is put together in
// the server from their own contents, bottom to top, leaving out the windows asked. Where no window lies the
// root's own pixels show; under a left-out window that covered bare root, the wallpaper of _XROOTPMAP_ID, else the
// root's own background (black only when the root has none). Without the Composite extension open() fails.
// Thread: one thread at a time.
class X11CompositeGrab {
public:
    [[nodiscard]] static Result<std::unique_ptr<X11CompositeGrab>> open(const QString& displayName = {});
    // On a connection the caller already has (a grabber's, whose shared-memory segments read the picture). Errors
    // of its unchecked requests then arrive among that connection's events.
    [[nodiscard]] static Result<std::unique_ptr<X11CompositeGrab>> attach(std::shared_ptr<X11Connection> connection);
    ~X11CompositeGrab();

    // The picture of `rect` (the X screen's pixels) at its own size, RGB32, leaving out `leaveOut` (client or
    // top-level windows; a client stands for the top-level that holds it). A window embedded in another program's
    // client (a tray icon in its tray) is left out alone: its place shows the colour of the host beside it. A null
    // image when the server refused.
    QImage grab(const QRect& rect, const std::set<std::uint32_t>& leaveOut);

    enum class Composed {
        nothingLeftOut, // no window of `leaveOut` shows over the rectangle: the root holds the picture as it is
        composed,       // pixmap() holds the picture
        refused,        // the server did not answer
    };
    // Puts the picture of `rect` less `leaveOut` together in pixmap(), at `rect`'s size, unless none of those
    // windows is mapped over `rect` and `always` is false. A few round trips, whatever the number of windows.
    Composed compose(const QRect& rect, const std::set<std::uint32_t>& leaveOut, bool always = false);
    // The server's pixmap of the last composed picture (depth of the root); 0 before the first.
    std::uint32_t pixmap() const { return pixmap_; }

private:
    // The windows to leave out, found from the asked ones: whole top-levels, and windows embedded in the clients
    // of other top-levels, by host top-level.
    struct LeftOut {
        std::set<std::uint32_t> topLevels;
        std::map<std::uint32_t, std::vector<std::uint32_t>> embedded;
    };

    X11CompositeGrab(std::shared_ptr<X11Connection> connection, bool ownsConnection);
    LeftOut leftOutOf(const std::set<std::uint32_t>& windows);
    // The shown parts of `windows` on the screen; windows that are not viewable have none.
    std::vector<QRect> placesOf(const std::vector<std::uint32_t>& windows);
    // Paints `places` (the screen's pixels) of the picture at `origin` with the colour of `host`'s contents
    // (whose outer rectangle is `hostOuter`) beside each, clipped to `within`.
    void coverEmbedded(const std::vector<QRect>& places, std::uint32_t hostContents, const QRect& hostOuter,
                       const QRect& within, const QPoint& origin);
    void redirect(bool on);
    bool preparePixmap(const QSize& size);
    // The root window's background over `region` (the screen's pixels) into pixmap(), whose top-left is `origin`.
    void drawRootBackground(const QRegion& region, const QPoint& origin);

    std::shared_ptr<X11Connection> connection_;
    bool ownsConnection_ = false;
    bool isRedirected_ = false;
    std::uint32_t pixmap_ = 0;
    std::uint32_t gc_ = 0;
    QSize pixmapSize_;
    // An unmapped window that shows the root's background when asked; 0 before the first need.
    std::uint32_t backdrop_ = 0;
    // The root's background over backdropRegion_ (from its bounding rectangle's top-left), made at backdropTime_.
    std::uint32_t backdropPixmap_ = 0;
    QRegion backdropRegion_;
    std::chrono::steady_clock::time_point backdropTime_;
};

} // namespace vorlen
