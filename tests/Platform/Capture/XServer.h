#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include <sys/types.h>

struct xcb_connection_t;

namespace vorlen::test {

// A private X server for one test suite: Xvfb with the capture extensions on a free display number (it picks
// the number itself and reports it through -displayfd), optionally with openbox as window manager, torn down when
// the object ends. Start it in SetUpTestSuite; tests skip when Xvfb is not installed.
class XServer {
public:
    struct Options {
        int width = 1280;
        int height = 720;
        bool windowManager = false;     // openbox, for the window manager's frames and lists
        QStringList disabledExtensions; // e.g. "DAMAGE", to see what a server without it does
        // Xephyr inside an Xvfb of its own: its RandR can switch screen sizes, which Xvfb's cannot.
        bool nested = false;
        // A nested server whose screen takes the size of its window when that is resized (Xephyr -resizeable).
        bool resizeable = false;
    };

    // Empty on failure; `why` then says what went wrong.
    static std::unique_ptr<XServer> start(const Options& options, QString* why);
    ~XServer();

    // ":N".
    const QString& display() const { return display_; }
    // The server's process, for measuring what it costs.
    pid_t serverPID() const { return server_; }

    // Runs a tool (xdotool, xprop) against this display and waits for it; false when it fails.
    bool run(const QString& program, const QStringList& arguments, QString* output = nullptr) const;
    // The server a nested one shows in; null for one that is not nested.
    const XServer* host() const { return host_.get(); }

private:
    XServer() = default;
    std::unique_ptr<XServer> host_; // the Xvfb a nested server shows in
    pid_t server_ = -1;
    pid_t windowManager_ = -1;
    QString display_;
};

// A plain window of one colour on a test display, drawn by this process.
// Thread: one thread.
class TestWindow {
public:
    TestWindow(const QString& display, const QRect& geometry, const QColor& color, const QString& title = {});
    ~TestWindow();
    std::uint32_t id() const { return window_; }
    // Fills the window with `color` and waits until the server has done it.
    void fill(const QColor& color);
    void moveResize(const QRect& geometry);
    void setPID(std::uint32_t pid);
    void setType(const char* typeAtom);
    // Shows the core cursor font's `glyph` over the window, named `name` as cursor themes name it.
    void setCursor(int glyph, const char* name);

private:
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t window_ = 0;
    std::uint32_t gc_ = 0;
    QRect geometry_;
};

// Paints the root window `color` through a pixmap named as the desktop's wallpaper (_XROOTPMAP_ID), as wallpaper
// setters do; the pixmap stays after this returns.
void setWallpaper(const QString& display, const QColor& color);

// Gives the root window `tile` as its own background (one pixel: a colour), as xsetroot does, and names no
// wallpaper (_XROOTPMAP_ID is removed).
void setRootBackground(const QString& display, const QImage& tile);

// Keeps the whole screen changing from a thread of its own, as a scrolling document does: a tall picture of
// text-like lines is uploaded once and a screen-sized window shows it scrolled by 4 more pixels `frameRate` times
// a second, all copies done in the server.
class ScreenAnimator {
public:
    ScreenAnimator(const QString& display, QSize screenSize, int frameRate);
    ~ScreenAnimator();

private:
    struct Worker;
    std::unique_ptr<Worker> worker_;
};

// A 1920x1080 server whose whole screen an animator changes `frameRate` times a second, for the benchmarks.
struct AnimatedScreen {
    std::unique_ptr<XServer> server;
    std::unique_ptr<ScreenAnimator> animator;

    // Empty `server` on failure; `why` then says what went wrong.
    static AnimatedScreen start1080p(int frameRate, QString* why);
};

// Calls `condition` until it holds or `timeout` passes (a generous one: the machine may be busy), resting between
// calls at least 10 ms and as long as the last call took.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(15000));

} // namespace vorlen::test
