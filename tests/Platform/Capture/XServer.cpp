/*
 * Runs X servers as child processes and draws on their displays through xcb, so that tests have a
 * screen of their own. Starting a server forks it, reads the display number it chose from a pipe
 * and, if wanted, starts a window manager and proves it works with a probe window. The drawing
 * code knows a server just by its display name and opens its own connections to it. Requests are
 * queued, so drawing ends with a round trip that makes the result visible to other clients on
 * return. Windows and animators should end before the server they are connected to.
 */
#include "Platform/Capture/XServer.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vorlen::test {

namespace {

// Returns the child's pid, or -1 when fork fails. A program that cannot be executed still yields a
// pid; its child then exits with 127. `keepFd` names the one close-on-exec descriptor the program
// is to inherit.
pid_t spawn(const QStringList& command, const QString& display, int keepFd = -1)
{
    std::vector<QByteArray> storage;
    for (const QString& part : command) {
        storage.push_back(part.toLocal8Bit());
    }
    std::vector<char*> argv;
    // argv points into the bytes that storage owns, so storage has to live until execvp.
    for (QByteArray& part : storage) {
        argv.push_back(part.data());
    }
    argv.push_back(nullptr);
    const QByteArray displayValue = display.toLocal8Bit();
    const pid_t pid = fork();
    if (pid == 0) {
        // Descriptor flags belong to one process, so clearing close-on-exec here leaves the
        // parent's copy as it was, and children spawned later do not inherit it.
        if (keepFd >= 0) {
            fcntl(keepFd, F_SETFD, 0);
        }
        // An empty display keeps the inherited DISPLAY, as for a server that is not nested.
        if (!displayValue.isEmpty()) {
            setenv("DISPLAY", displayValue.constData(), 1);
        }
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execvp(argv[0], argv.data());
        // _exit skips the exit handlers and the stdio buffers copied from the parent, which would
        // otherwise run or be written twice.
        _exit(127);
    }
    return pid;
}

// Asks the child to end and blocks until it has, which also reaps it. The guard matters: kill with
// 0 or -1 would signal a whole process group or every process within reach. Setting the pid to -1
// makes a second call do nothing.
void endChild(pid_t& pid)
{
    if (pid <= 0) {
        return;
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
}

// Drops the alpha byte: opaque red, 0xFFFF0000, becomes 0xFF0000, the layout of a 24-bit pixel.
std::uint32_t pixelOf(const QColor& color)
{
    return std::uint32_t(color.rgb()) & 0xFFFFFFu;
}

// Costs a round trip for each call. The 0 (only_if_exists) makes the server create an atom it does
// not know yet; without a reply the result is XCB_NONE.
xcb_atom_t intern(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    free(reply);
    return atom;
}

// The server handles one connection's requests in order, so once this reply arrives the earlier
// ones have been processed. It does not wait for what a window manager does in response.
void sync(xcb_connection_t* connection)
{
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

} // namespace

// `why` is written without a check, so it must not be null. When a later step fails, returning
// drops `server`, whose destructor ends the processes already started.
std::unique_ptr<XServer> XServer::start(const Options& options, QString* why)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        *why = QStringLiteral("Xvfb is not installed (scripts/setup installs it)");
        return nullptr;
    }
    int pipeFds[2];
    // Close-on-exec keeps the write end out of unrelated children; one holding it open would hide
    // the end of file that tells us the server died.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        *why = QStringLiteral("pipe failed");
        return nullptr;
    }
    std::unique_ptr<XServer> server(new XServer);
    const QString size = QStringLiteral("%1x%2x24").arg(options.width).arg(options.height);
    QString hostDisplay;
    if (options.nested) {
        if (QStandardPaths::findExecutable(QStringLiteral("Xephyr")).isEmpty()) {
            *why = QStringLiteral("Xephyr is not installed (scripts/setup installs it)");
            return nullptr;
        }
        // The host has twice the size, so a 1280x720 nested screen shows in a 2560x1440 one with
        // room to grow. `nested` stays false in hostOptions, which ends the recursion after one
        // level; disabled extensions are not passed on either.
        Options hostOptions;
        hostOptions.width = options.width * 2;
        hostOptions.height = options.height * 2;
        server->host_ = start(hostOptions, why);
        if (!server->host_) {
            return nullptr;
        }
        hostDisplay = server->host_->display();
    }
    // With -noreset the server keeps its state when its last client disconnects; otherwise the
    // background that setRootBackground leaves behind would be lost on a server without other
    // clients.
    QStringList command{options.nested ? QStringLiteral("Xephyr") : QStringLiteral("Xvfb"),
                        QStringLiteral("-displayfd"),
                        QString::number(pipeFds[1]),
                        QStringLiteral("-screen"),
                        QStringLiteral("0"),
                        size,
                        QStringLiteral("-nolisten"),
                        QStringLiteral("tcp"),
                        QStringLiteral("-noreset"),
                        QStringLiteral("+extension"),
                        QStringLiteral("MIT-SHM"),
                        QStringLiteral("+extension"),
                        QStringLiteral("DAMAGE"),
                        QStringLiteral("+extension"),
                        QStringLiteral("Composite"),
                        QStringLiteral("+extension"),
                        QStringLiteral("RANDR"),
                        QStringLiteral("+extension"),
                        QStringLiteral("XInputExtension"),
                        QStringLiteral("+extension"),
                        QStringLiteral("XFIXES"),
                        QStringLiteral("+extension"),
                        QStringLiteral("XTEST")};
    // No autorepeat: a key held past its delay while xdotool waits for a busy core would type itself again.
    command << QStringLiteral("-r");
    // These follow the +extension arguments, so a name given in both is switched off.
    for (const QString& name : options.disabledExtensions) {
        command << QStringLiteral("-extension") << name;
    }
    if (options.nested) {
        // Xephyr takes the screen as "WxH", without a screen number or depth.
        const qsizetype at = command.indexOf(size);
        command[at] = QStringLiteral("%1x%2").arg(options.width).arg(options.height);
        // Turns "-screen 0 1280x720x24" into "-screen 1280x720". The size is replaced first, since
        // removing the "0" before it shifts its index.
        command.removeAt(at - 1);
        if (options.resizeable) {
            command << QStringLiteral("-resizeable");
        }
    }
    server->server_ = spawn(command, hostDisplay, pipeFds[1]);
    // With our copy of the write end closed, a server that exits early gives end of file at once
    // rather than a 30 second wait.
    close(pipeFds[1]);
    QByteArray number;
    pollfd wait{pipeFds[0], POLLIN, 0};
    // The number may come in pieces, say "9" and then "9\n", so the newline marks it as complete.
    // The 30 seconds apply to each wait, not to the sum. A timeout, an error or end of file leaves
    // the newline missing, which is reported as failure below.
    while (!number.endsWith('\n') && poll(&wait, 1, 30000) > 0) {
        char buffer[16];
        const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        number.append(buffer, got);
    }
    close(pipeFds[0]);
    if (!number.endsWith('\n')) {
        *why = QStringLiteral("Xvfb did not report a display");
        return nullptr;
    }
    // "99\n" becomes ":99".
    server->display_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    if (options.windowManager) {
        if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()) {
            *why = QStringLiteral("openbox is not installed (scripts/setup installs it)");
            return nullptr;
        }
        server->windowManager_ = spawn({QStringLiteral("openbox")}, server->display_);
        // openbox announces itself before it handles windows, and windows mapped during its start can stay
        // unmanaged; a probe window that it lists shows it is ready.
        bool ready = false;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Each round maps a new probe and gives it 2 seconds to be listed. One that was mapped too
        // early would never appear, so waiting longer on it would not help; it is destroyed at the
        // end of its round.
        while (!ready && std::chrono::steady_clock::now() < giveUp) {
            const TestWindow probe(server->display(), QRect(0, 0, 50, 50), Qt::black);
            // Written as xprop prints window ids: 2097153 becomes 0x200001.
            const QString id = QStringLiteral("0x%1").arg(probe.id(), 0, 16);
            ready = waitUntil(
                [&] {
                    QString output;
                    return server->run(QStringLiteral("xprop"),
                                       {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST")}, &output) &&
                           output.contains(id);
                },
                std::chrono::milliseconds(2000));
        }
        if (!ready) {
            *why = QStringLiteral("openbox did not start");
            return nullptr;
        }
    }
    return server;
}

XServer::~XServer()
{
    // The window manager is a client of the server, so it ends first. host_ is destroyed after
    // this body, when the nested server that shows in it is already gone.
    endChild(windowManager_);
    endChild(server_);
}

// Blocks for up to 30 seconds. A program that cannot start, takes longer, crashes or exits with a
// code other than 0 gives false. `output` gets standard output even when the exit code is not 0,
// but stays untouched on a timeout.
bool XServer::run(const QString& program, const QStringList& arguments, QString* output) const
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display_);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(30000)) {
        return false;
    }
    if (output) {
        *output = QString::fromLocal8Bit(process.readAllStandardOutput());
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void setWallpaper(const QString& display, const QColor& color)
{
    const QByteArray name = display.toLocal8Bit();
    xcb_connection_t* c = xcb_connect(name.constData(), nullptr);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, screen->root_depth, pixmap, screen->root, screen->width_in_pixels, screen->height_in_pixels);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    const std::uint32_t foreground = pixelOf(color);
    xcb_create_gc(c, gc, pixmap, XCB_GC_FOREGROUND, &foreground);
    const xcb_rectangle_t all{0, 0, screen->width_in_pixels, screen->height_in_pixels};
    xcb_poly_fill_rectangle(c, pixmap, gc, 1, &all);
    // Freed by hand, because the close-down mode set below would keep it in the server along with
    // the pixmap.
    xcb_free_gc(c, gc);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, intern(c, "_XROOTPMAP_ID"), XCB_ATOM_PIXMAP, 32, 1,
                        &pixmap);
    xcb_change_window_attributes(c, screen->root, XCB_CW_BACK_PIXMAP, &pixmap);
    // A new background does not repaint the window by itself. Clearing does, and a width and
    // height of 0 reach to the far edges, so the whole root is covered.
    xcb_clear_area(c, 0, screen->root, 0, 0, 0, 0);
    // Without this the server would free the pixmap at disconnect, and _XROOTPMAP_ID would name a
    // pixmap that no longer exists.
    xcb_set_close_down_mode(c, XCB_CLOSE_DOWN_RETAIN_PERMANENT);
    sync(c);
    xcb_disconnect(c);
}

void setRootBackground(const QString& display, const QImage& tile)
{
    const QByteArray name = display.toLocal8Bit();
    xcb_connection_t* c = xcb_connect(name.constData(), nullptr);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    // RGB32 has 4 bytes a pixel and rows without padding, so the rows can be sent as they are.
    const QImage pixels = tile.convertToFormat(QImage::Format_RGB32);
    if (pixels.size() == QSize(1, 1)) {
        const std::uint32_t pixel = pixelOf(pixels.pixelColor(0, 0));
        xcb_change_window_attributes(c, screen->root, XCB_CW_BACK_PIXEL, &pixel);
    } else {
        const xcb_pixmap_t pixmap = xcb_generate_id(c);
        xcb_create_pixmap(c, screen->root_depth, pixmap, screen->root, std::uint16_t(pixels.width()),
                          std::uint16_t(pixels.height()));
        const xcb_gcontext_t gc = xcb_generate_id(c);
        xcb_create_gc(c, gc, pixmap, 0, nullptr);
        // One request for each row keeps requests small: a row 1920 pixels wide is 7680 bytes.
        for (int y = 0; y < pixels.height(); ++y) {
            xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, std::uint16_t(pixels.width()), 1, 0,
                          std::int16_t(y), 0, screen->root_depth, std::uint32_t(pixels.bytesPerLine()),
                          pixels.constScanLine(y));
        }
        xcb_free_gc(c, gc);
        xcb_change_window_attributes(c, screen->root, XCB_CW_BACK_PIXMAP, &pixmap);
        // The server holds its own reference for the window background, so the id can go now and
        // nothing needs to outlive the connection.
        xcb_free_pixmap(c, pixmap);
    }
    xcb_delete_property(c, screen->root, intern(c, "_XROOTPMAP_ID"));
    xcb_clear_area(c, 0, screen->root, 0, 0, 0, 0);
    sync(c);
    xcb_disconnect(c);
}

// The window has a connection of its own, so to the server it is a separate client. Title, class
// and size hints are set before mapping, because a window manager reads them when it takes the
// window over. On return the server has processed the map request, but a window manager may not
// have framed the window yet; callers have to poll for that.
TestWindow::TestWindow(const QString& display, const QRect& geometry, const QColor& color, const QString& title)
    : geometry_(geometry)
{
    const QByteArray name = display.toLocal8Bit();
    connection_ = xcb_connect(name.constData(), nullptr);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    window_ = xcb_generate_id(connection_);
    // Values go in the order of their mask bits: background pixel before event mask.
    const std::uint32_t values[] = {pixelOf(color), XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, std::int16_t(geometry.x()),
                      std::int16_t(geometry.y()), std::uint16_t(geometry.width()), std::uint16_t(geometry.height()), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                      values);
    if (!title.isEmpty()) {
        const QByteArray utf8 = title.toUtf8();
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, intern(connection_, "_NET_WM_NAME"),
                            intern(connection_, "UTF8_STRING"), 8, std::uint32_t(utf8.size()), utf8.constData());
        // WM_CLASS holds two strings, instance and class, each ended by a zero byte: "Notes" gives
        // 12 bytes.
        const QByteArray wmClass = utf8 + '\0' + utf8 + '\0';
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            std::uint32_t(wmClass.size()), wmClass.constData());
    }
    // Ask the window manager to place it where asked.
    const std::uint32_t hints[18] = {1u | 2u | 4u | 8u, std::uint32_t(geometry.x()), std::uint32_t(geometry.y()),
                                     std::uint32_t(geometry.width()), std::uint32_t(geometry.height())};
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS,
                        32, 18, hints);
    gc_ = xcb_generate_id(connection_);
    const std::uint32_t foreground = pixelOf(color);
    xcb_create_gc(connection_, gc_, window_, XCB_GC_FOREGROUND, &foreground);
    xcb_map_window(connection_, window_);
    sync(connection_);
}

TestWindow::~TestWindow()
{
    // The round trip after this makes sure that the window is gone for other clients once the
    // destructor returns.
    xcb_destroy_window(connection_, window_);
    sync(connection_);
    xcb_disconnect(connection_);
}

void TestWindow::fill(const QColor& color)
{
    // The new background serves areas exposed later, which the server paints itself; the rectangle
    // changes what is visible now. It is larger than the window and gets clipped, so the current
    // size need not be known.
    const std::uint32_t values[] = {pixelOf(color)};
    xcb_change_window_attributes(connection_, window_, XCB_CW_BACK_PIXEL, values);
    xcb_change_gc(connection_, gc_, XCB_GC_FOREGROUND, values);
    const xcb_rectangle_t all{0, 0, 8192, 8192};
    xcb_poly_fill_rectangle(connection_, window_, gc_, 1, &all);
    sync(connection_);
}

// Under a window manager this is a request that it carries out itself, so the window may still
// have its old place on return.
void TestWindow::moveResize(const QRect& geometry)
{
    geometry_ = geometry;
    const std::uint32_t values[] = {std::uint32_t(geometry.x()), std::uint32_t(geometry.y()),
                                    std::uint32_t(geometry.width()), std::uint32_t(geometry.height())};
    xcb_configure_window(connection_, window_,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    sync(connection_);
}

// The pid is taken as given, so the window can claim to belong to another process.
void TestWindow::setPID(std::uint32_t pid)
{
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, intern(connection_, "_NET_WM_PID"),
                        XCB_ATOM_CARDINAL, 32, 1, &pid);
    sync(connection_);
}

// `typeAtom` is the atom's full name, such as _NET_WM_WINDOW_TYPE_DOCK. It replaces the type set
// before.
void TestWindow::setType(const char* typeAtom)
{
    const xcb_atom_t type = intern(connection_, typeAtom);
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, intern(connection_, "_NET_WM_WINDOW_TYPE"),
                        XCB_ATOM_ATOM, 32, 1, &type);
    sync(connection_);
}

void TestWindow::setCursor(int glyph, const char* name)
{
    // XFIXES expects a client to negotiate the version before it sends other requests of the
    // extension.
    free(xcb_xfixes_query_version_reply(connection_, xcb_xfixes_query_version(connection_, 5, 0), nullptr));
    const xcb_font_t font = xcb_generate_id(connection_);
    xcb_open_font(connection_, font, 6, "cursor");
    const xcb_cursor_t cursor = xcb_generate_id(connection_);
    // In the cursor font each shape is followed by its mask, so glyph 68 is drawn with 69 as mask,
    // here in black on white.
    xcb_create_glyph_cursor(connection_, cursor, font, font, std::uint16_t(glyph), std::uint16_t(glyph + 1), 0, 0, 0,
                            0xFFFF, 0xFFFF, 0xFFFF);
    xcb_xfixes_set_cursor_name(connection_, cursor, std::uint16_t(strlen(name)), name);
    xcb_change_window_attributes(connection_, window_, XCB_CW_CURSOR, &cursor);
    sync(connection_);
}

// The constructor fills this in before the thread starts. From then until the join the connection
// belongs to the thread, and `stopping` is the one field both sides touch, hence atomic.
struct ScreenAnimator::Worker {
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = 0;
    xcb_pixmap_t page = 0;
    xcb_gcontext_t gc = 0;
    QSize size;
    int frameRate = 60;
    std::atomic<bool> stopping{false};
    std::thread thread;

    void run()
    {
        const auto start = std::chrono::steady_clock::now();
        for (int frame = 0; !stopping; ++frame) {
            // At a height of 1080, frames 0 to 269 give offsets 0 to 1076 and frame 270 starts
            // over at 0. The page is two screens tall, so offset plus height stays inside it.
            const int offset = (frame * 4) % size.height();
            xcb_copy_area(connection, page, window, gc, 0, std::int16_t(offset), 0, 0, std::uint16_t(size.width()),
                          std::uint16_t(size.height()));
            // Waiting for the server in each frame keeps copies from piling up when it is slower
            // than the frame rate.
            sync(connection);
            // Deadlines count from the start, so one late frame does not delay those after it: at
            // 60 a second, frame 2 ends at 50000 µs. The LL matters, as an int product would
            // overflow after 2147 frames, about 36 seconds.
            std::this_thread::sleep_until(start + std::chrono::microseconds(1000000LL * (frame + 1) / frameRate));
        }
    }
};

// Uploads the page, shows the window and starts the thread last. The screen must be wider than 400
// pixels, because the line lengths are taken modulo the width less 400.
ScreenAnimator::ScreenAnimator(const QString& display, QSize screenSize, int frameRate)
    : worker_(std::make_unique<Worker>())
{
    Worker& w = *worker_;
    w.size = screenSize;
    w.frameRate = frameRate;
    const QByteArray name = display.toLocal8Bit();
    w.connection = xcb_connect(name.constData(), nullptr);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(w.connection)).data;
    w.window = xcb_generate_id(w.connection);
    const std::uint32_t values[] = {1}; // override-redirect: no window manager moves it
    xcb_create_window(w.connection, XCB_COPY_FROM_PARENT, w.window, screen->root, 0, 0,
                      std::uint16_t(screenSize.width()), std::uint16_t(screenSize.height()), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_OVERRIDE_REDIRECT, values);
    w.page = xcb_generate_id(w.connection);
    const int pageHeight = screenSize.height() * 2;
    xcb_create_pixmap(w.connection, screen->root_depth, w.page, w.window, std::uint16_t(screenSize.width()),
                      std::uint16_t(pageHeight));
    w.gc = xcb_generate_id(w.connection);
    xcb_create_gc(w.connection, w.gc, w.page, 0, nullptr);
    // A page of dark lines of varying length on white, sent in bands that stay well below the request limit.
    const int bandHeight = 64;
    std::vector<std::uint32_t> band(std::size_t(screenSize.width()) * bandHeight);
    // The last band may run past the page: for 2160 rows it starts at 2112 and ends at 2176, and
    // the server clips the 16 extra rows.
    for (int top = 0; top < pageHeight; top += bandHeight) {
        for (int y = 0; y < bandHeight; ++y) {
            const int line = (top + y) / 22;
            const bool isInk = (top + y) % 22 >= 6 && (top + y) % 22 < 16;
            const int inkEnd = 30 + 200 + (line * 137) % (screenSize.width() - 400);
            for (int x = 0; x < screenSize.width(); ++x) {
                // The paper is not flat: its blue falls by one every 8 pixels, from 0xFFFFFF to
                // 0xFFFFF0, and starts again after 128.
                band[std::size_t(y) * screenSize.width() + x] =
                    isInk && x >= 30 && x < inkEnd ? 0x282828u : 0xFFFFFFu - std::uint32_t((x / 8) & 0x0F);
            }
        }
        xcb_put_image(w.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, w.page, w.gc, std::uint16_t(screenSize.width()),
                      std::uint16_t(bandHeight), 0, std::int16_t(top), 0, screen->root_depth,
                      std::uint32_t(band.size() * 4), reinterpret_cast<const std::uint8_t*>(band.data()));
    }
    xcb_map_window(w.connection, w.window);
    // Last use of the connection here before the thread takes it over.
    sync(w.connection);
    w.thread = std::thread([&w] { w.run(); });
}

ScreenAnimator::~ScreenAnimator()
{
    // The order is fixed: stop, join, then disconnect, since the thread uses the connection until
    // it ends. Joining can take about one frame. Disconnecting also frees the window, page and
    // graphics context in the server.
    worker_->stopping = true;
    worker_->thread.join();
    xcb_disconnect(worker_->connection);
}

// Without a server the animator stays null too. `server` is declared before `animator` in the
// struct, so the animator is destroyed first, while its display still exists.
AnimatedScreen AnimatedScreen::start1080p(int frameRate, QString* why)
{
    XServer::Options options;
    options.width = 1920;
    options.height = 1080;
    AnimatedScreen screen;
    screen.server = XServer::start(options, why);
    if (screen.server) {
        screen.animator = std::make_unique<ScreenAnimator>(screen.server->display(), QSize(1920, 1080), frameRate);
    }
    return screen;
}

// The condition is tried at least once, and once more after the last rest, so a result that
// arrives during that rest still counts. The total can therefore exceed `timeout` by a rest and a
// call. A call of 200 ms is followed by 200 ms of rest, one of 2 ms by 10 ms.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto asked = std::chrono::steady_clock::now();
        if (condition()) {
            return true;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now > end) {
            return false;
        }
        // A condition that reads a program's accessibility tree keeps the program, its bus and us busy while it
        // runs: between such reads rest as long as the last one took, so a loaded machine has time for the rest.
        std::this_thread::sleep_for(
            std::max<std::chrono::steady_clock::duration>(std::chrono::milliseconds(10), now - asked));
    }
}

} // namespace vorlen::test
