#pragma once

#include "BuiltFile.h"
#include "Platform/Capture/PulseServerFixture.h"
#include "Platform/Capture/XServer.h"
#include "Shell/Launch/TreeWalker.h"

#include <QColor>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>

#include <sys/stat.h>

namespace vorlen::test {

// The environment the real program runs in for a person on `server`: its display over XCB, `home` made private
// and standing for the home, runtime and XDG folders, no agent socket from the outer session, and no leak report
// from the sanitizer of a program that is killed at the end.
inline QProcessEnvironment personEnvironment(const XServer& server, const QTemporaryDir& home)
{
    ::chmod(QFile::encodeName(home.path()).constData(), 0700);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), server.display());
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    environment.remove(QStringLiteral("VORLEN_AGENT_SOCKET"));
    return environment;
}

// The preferences the program starts with in `home`: `members` is the body of a JSON object.
inline void writePreferences(const QTemporaryDir& home, const QString& members)
{
    QDir().mkpath(home.filePath(QStringLiteral("config/vorlen")));
    QFile preferences(home.filePath(QStringLiteral("config/vorlen/preferences.json")));
    ASSERT_TRUE(preferences.open(QIODevice::WriteOnly));
    preferences.write(("{" + members + "}").toUtf8());
}

// xdotool on `server`, its output trimmed.
inline QString xdotool(const XServer& server, const QStringList& arguments)
{
    QString output;
    server.run(QStringLiteral("xdotool"), arguments, &output);
    return output.trimmed();
}

// The on-screen window with that title (a regular expression matching all of it), as the X server places it.
inline std::optional<QRect> windowNamed(const XServer& server, const QString& title)
{
    const QString found = xdotool(server, {"search", "--onlyvisible", "--name", "^" + title + "$"});
    if (found.isEmpty()) {
        return std::nullopt;
    }
    const QString geometry = xdotool(server, {"getwindowgeometry", "--shell", found.split(QLatin1Char('\n')).first()});
    const auto field = [&](const QString& name) {
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("^%1=(-?\\d+)$").arg(name), QRegularExpression::MultilineOption)
                .match(geometry);
        return match.hasMatch() ? match.captured(1).toInt() : 0;
    };
    return QRect(field(QStringLiteral("X")), field(QStringLiteral("Y")), field(QStringLiteral("WIDTH")),
                 field(QStringLiteral("HEIGHT")));
}

// Starts an XEmbed tray host (trayer) along the top right of the screen in `tray` and waits for its window; false
// when it never showed.
inline bool startTrayHost(const XServer& server, QProcess& tray, const QProcessEnvironment& environment)
{
    tray.setProcessEnvironment(environment);
    tray.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                          QStringLiteral("right"), QStringLiteral("--widthtype"),
                                          QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("24")});
    return tray.waitForStarted() && waitUntil([&] {
               return !xdotool(server, {"search", "--class", "trayer"}).isEmpty();
           });
}

// The window of the program's tray icon once the tray host has embedded it: a window of the program that has a
// window of the tray host among its ancestors. The ancestors are asked of the X server directly: a helper process
// per window would take seconds with every window of the editors open.
inline std::optional<QString> embeddedTrayIcon(const XServer& server)
{
    const QStringList trayWindows = xdotool(server, {"search", "--class", "trayer"}).split(QLatin1Char('\n'));
    const QByteArray name = server.display().toLocal8Bit();
    xcb_connection_t* connection = xcb_connect(name.constData(), nullptr);
    const auto parentOf = [&](std::uint32_t window) -> std::uint32_t {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
        const std::uint32_t parent = tree != nullptr ? tree->parent : 0;
        std::free(tree);
        return parent;
    };
    std::optional<QString> icon;
    for (const QString& window : xdotool(server, {"search", "--classname", "vorlen"}).split(QLatin1Char('\n'))) {
        if (window.isEmpty()) {
            continue;
        }
        std::uint32_t ancestor = parentOf(window.toUInt());
        for (int depth = 0; ancestor != 0 && depth < 8 && !icon; ++depth) {
            if (trayWindows.contains(QString::number(ancestor))) {
                icon = window;
            }
            ancestor = parentOf(ancestor);
        }
        if (icon) {
            break;
        }
    }
    xcb_disconnect(connection);
    return icon;
}

// The screen movies of the takes being recorded under `takesFolder`, with their sizes.
inline std::map<QString, qint64> takeMovies(const QString& takesFolder)
{
    std::map<QString, qint64> movies;
    for (QDirIterator files(takesFolder, {QStringLiteral("screen.mov")}, QDir::Files, QDirIterator::Subdirectories);
         files.hasNext();) {
        const QString file = files.next();
        movies[file] = QFileInfo(file).size();
    }
    return movies;
}

// Whether a take being recorded under `takesFolder` carries a flag in its manifest.
inline bool takeIsFlagged(const QString& takesFolder)
{
    for (QDirIterator manifests(takesFolder, {QStringLiteral("take.json")}, QDir::Files, QDirIterator::Subdirectories);
         manifests.hasNext();) {
        QFile manifest(manifests.next());
        if (manifest.open(QIODevice::ReadOnly) &&
            !QJsonDocument::fromJson(manifest.readAll()).object().value(QStringLiteral("flags")).toArray().isEmpty()) {
            return true;
        }
    }
    return false;
}

// Waits until the movie of the take being recorded under `takesFolder` has grown for `span`: it grows a short
// fragment at a time, so that is a growth `span` after the first one seen past what it held when the wait began.
// False when that did not happen within a minute.
inline bool waitForMovieGrowth(const QString& takesFolder, std::chrono::milliseconds span)
{
    std::map<QString, qint64> sizes;
    std::optional<std::chrono::steady_clock::time_point> firstGrowth;
    return waitUntil(
        [&] {
            for (const auto& [movie, size] : takeMovies(takesFolder)) {
                if (size == 0) {
                    continue;
                }
                const auto [known, isNew] = sizes.emplace(movie, size);
                if (isNew || size <= known->second) {
                    continue;
                }
                known->second = size;
                const auto now = std::chrono::steady_clock::now();
                if (!firstGrowth) {
                    firstGrowth = now;
                } else if (now - *firstGrowth >= span) {
                    return true;
                }
            }
            return false;
        },
        std::chrono::seconds(60));
}

// The pill shows from the click on, while the devices still open: a person waits for its time to run, a test for
// the take's movie to hold a second of it. Controls used before then do nothing: on a busy machine the first frame
// can come seconds after the pill.
inline bool waitUntilRecording(const QString& takesFolder)
{
    return waitForMovieGrowth(takesFolder, std::chrono::seconds(1));
}

// Frames that ffprobe decodes in the first video stream of `movie`; -1 when it cannot read the file.
inline int decodedFrames(const QString& movie)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                                            "stream=nb_read_frames", "-of", "csv=p=0", movie});
    if (!probe.waitForFinished(120000) || probe.exitCode() != 0) {
        return -1;
    }
    bool isNumber = false;
    const int frames = QString::fromUtf8(probe.readAllStandardOutput()).trimmed().toInt(&isNumber);
    return isNumber ? frames : -1;
}

// A suite of a person's tests in the real program on one private X server with a window manager and one sound
// server, started for the suite; each test gets its own home (`home_`), the program's environment there
// (`environment_`) and the program's process (`app_`, killed after the test). The suite skips when xdotool, the X
// server or the sound server is missing. A test's SetUp() calls this one first and stops when it skipped. `Base`
// is testing::TestWithParam<...> for a parameterised suite.
template <class Suite, class Base = testing::Test> class PersonDesktopSuite : public Base {
protected:
    static void SetUpTestSuite()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
            skipReason_ = new QString(QStringLiteral("xdotool is missing (scripts/setup)"));
            return;
        }
        QString why;
        server_ = XServer::start(Suite::serverOptions(), &why).release();
        if (server_ == nullptr) {
            skipReason_ = new QString(why);
            return;
        }
        pulse_ = PulseServer::start(&why).release();
        if (pulse_ == nullptr) {
            skipReason_ = new QString(why);
        }
    }
    // The suite's X server; a suite hides this for another screen.
    static XServer::Options serverOptions() { return {.windowManager = true}; }

    static void TearDownTestSuite()
    {
        delete pulse_;
        pulse_ = nullptr;
        delete server_;
        server_ = nullptr;
        delete skipReason_;
        skipReason_ = nullptr;
    }

    void SetUp() override
    {
        if (skipReason_ != nullptr) {
            GTEST_SKIP() << skipReason_->toStdString();
        }
        ASSERT_TRUE(home_.isValid());
        environment_ = personEnvironment(*server_, home_);
        environment_.insert(QStringLiteral("PULSE_SERVER"), pulse_->address());
        environment_.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    }

    // Finishes the tree walker when the test started one (test::startScreenReader): a crash of the program fails
    // the test, and a passing test must have had its program read.
    void TearDown() override
    {
        if (walker_.isWalking()) {
            for (const QString& problem :
                 walker_.finish(app_, !testing::Test::IsSkipped() && !testing::Test::HasFailure())) {
                ADD_FAILURE() << problem.toStdString();
            }
            std::fprintf(stderr, "%s\n", qPrintable(walker_.summary()));
        }
        if (app_.state() != QProcess::NotRunning) {
            app_.kill();
            app_.waitForFinished();
        }
    }

    QString xdotool(const QStringList& arguments) const { return vorlen::test::xdotool(*server_, arguments); }

    // The preferences the program starts with: `members` is the body of a JSON object.
    void writePreferences(const QString& members) const { vorlen::test::writePreferences(home_, members); }

    // The program's sample project, made by the program in `sample` of the home.
    void makeSample() const
    {
        QProcess sample;
        sample.setProcessEnvironment(environment_);
        sample.start(builtFile(VORLEN_BINARY),
                     {QStringLiteral("make-sample"), home_.filePath(QStringLiteral("sample"))});
        ASSERT_TRUE(sample.waitForFinished(120000) && sample.exitCode() == 0)
            << sample.readAllStandardError().toStdString();
    }

    // The desktop in one `colour` (the root's own background, no wallpaper named), once the windows of earlier
    // tests are gone, so that the window manager takes the next one for itself.
    void showPlainDesktop(const QColor& colour) const
    {
        QImage background(1, 1, QImage::Format_RGB32);
        background.fill(colour);
        setRootBackground(server_->display(), background);
        QImage bare(1280, 720, QImage::Format_RGB32);
        bare.fill(colour);
        ASSERT_TRUE(waitUntil([&] { return screen() == bare; })) << "an earlier test's window stays";
    }

    std::optional<QRect> windowNamed(const QString& title) const { return vorlen::test::windowNamed(*server_, title); }

    std::optional<QRect> waitForWindow(const QString& title, int seconds = 60) const
    {
        std::optional<QRect> found;
        waitUntil([&] { return (found = windowNamed(title)).has_value(); }, std::chrono::seconds(seconds));
        return found;
    }

    // The pointer goes there, rests a moment as a hand does, and clicks.
    void click(const QPoint& point) const
    {
        xdotool({"mousemove", QString::number(point.x()), QString::number(point.y())});
        QThread::msleep(150);
        xdotool({"click", "1"});
    }

    // A drag with the left button in four steps.
    void drag(const QPoint& from, const QPoint& to) const
    {
        xdotool({"mousemove", QString::number(from.x()), QString::number(from.y())});
        QThread::msleep(100);
        xdotool({"mousedown", "1"});
        for (int step = 1; step <= 4; ++step) {
            QThread::msleep(60);
            const QPoint at = from + (to - from) * step / 4;
            xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
        }
        QThread::msleep(100);
        xdotool({"mouseup", "1"});
    }

    // What the screen shows now, as a person sees it.
    QImage screen() const
    {
        const QByteArray name = server_->display().toLocal8Bit();
        xcb_connection_t* connection = xcb_connect(name.constData(), nullptr);
        const xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        xcb_get_image_reply_t* reply =
            xcb_get_image_reply(connection,
                                xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root->root, 0, 0,
                                              root->width_in_pixels, root->height_in_pixels, ~0u),
                                nullptr);
        QImage image;
        if (reply != nullptr) {
            image = QImage(xcb_get_image_data(reply), root->width_in_pixels, root->height_in_pixels,
                           root->width_in_pixels * 4, QImage::Format_RGB32)
                        .copy();
            std::free(reply);
        }
        xcb_disconnect(connection);
        return image;
    }

    static inline XServer* server_ = nullptr;
    static inline PulseServer* pulse_ = nullptr;
    static inline QString* skipReason_ = nullptr;
    QTemporaryDir home_;
    QProcessEnvironment environment_;
    QProcess app_;
    TreeWalker walker_;
};

} // namespace vorlen::test
