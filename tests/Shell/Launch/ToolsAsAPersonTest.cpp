#include "BuiltFile.h"
#include "Core/Bundle/ProjectBundle.h"
#include "Platform/Capture/PulseServerFixture.h"
#include "Platform/Capture/X11WindowMover.h"
#include "Platform/Capture/XServer.h"
#include "Platform/Media/VideoReader.h"
#include "Shell/Launch/PersonDesktop.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>

#include <unistd.h>

namespace vorlen {
namespace {

using test::PulseServer;
using test::TestWindow;
using test::XServer;

// A person's reading and pointing tools in the real program: the teleprompter from its hot key, a script typed
// into it and played; the magnifier from a hot key the person bound, following the pointer over two coloured
// windows; and the area picker's arrange mode dragging an application's window against the screen's edge. On a
// private X server with a window manager; pointer and keys from xdotool. With VORLEN_TOOLS_SHOTS set to a folder,
// the screen is saved there at each step, for looking at.
class ToolsAsAPersonTest : public test::PersonDesktopSuite<ToolsAsAPersonTest> {
protected:
    void SetUp() override
    {
        PersonDesktopSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // The magnifier has no key of its own: the person bound Ctrl+Alt+Z in the settings.
        QDir().mkpath(home_.filePath(QStringLiteral("config/vorlen")));
        QFile preferences(home_.filePath(QStringLiteral("config/vorlen/preferences.json")));
        ASSERT_TRUE(preferences.open(QIODevice::WriteOnly));
        preferences.write(R"({"shortcut.global.toggleMagnifier": "opt+cmd+z"})");
    }

    void startProgram()
    {
        app_.setProcessEnvironment(environment_);
        app_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app_.start(builtFile(VORLEN_BINARY), {});
        ASSERT_TRUE(app_.waitForStarted());
    }

    // The client area of this program's window with that title, in the screen's pixels (xdotool's position of a
    // decorated window counts the decorations twice).
    std::optional<QRect> clientNamed(const QString& title) const
    {
        const QString found = xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"});
        if (found.isEmpty()) {
            return std::nullopt;
        }
        const std::uint32_t window = found.split(QLatin1Char('\n')).first().toUInt();
        const QByteArray name = server_->display().toLocal8Bit();
        xcb_connection_t* connection = xcb_connect(name.constData(), nullptr);
        const xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
        xcb_translate_coordinates_reply_t* position = xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, window, root->root, 0, 0), nullptr);
        std::optional<QRect> rect;
        if (geometry != nullptr && position != nullptr) {
            rect = QRect(position->dst_x, position->dst_y, geometry->width, geometry->height);
        }
        std::free(geometry);
        std::free(position);
        xcb_disconnect(connection);
        return rect;
    }

    void keep(const QImage& image, const char* name) const
    {
        const QString folder = qEnvironmentVariable("VORLEN_TOOLS_SHOTS");
        if (!folder.isEmpty()) {
            image.save(QDir(folder).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
        }
    }

    QJsonObject preferences() const
    {
        QFile file(home_.filePath(QStringLiteral("config/vorlen/preferences.json")));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }
};

TEST_F(ToolsAsAPersonTest, TeleprompterMagnifierAndArrangedWindow)
{
    // An application's windows: red on the left, blue on the right of x = 640.
    TestWindow red(server_->display(), QRect(340, 150, 300, 360), Qt::red, QStringLiteral("Left"));
    TestWindow blue(server_->display(), QRect(640, 150, 300, 360), Qt::blue, QStringLiteral("Right"));
    // Listed as an application's windows (by their process, as toolkits mark them).
    red.setPID(std::uint32_t(getpid()));
    blue.setPID(std::uint32_t(getpid()));
    startProgram();
    ASSERT_TRUE(waitForWindow(QStringLiteral("Recording toolbar"))) << "no toolbar";
    // The windows' frames as the X server has them.
    auto frames = X11WindowMover::open(server_->display());
    ASSERT_TRUE(frames);
    const auto frameOf = [&](const TestWindow& window) { return (*frames)->frame(window.id()); };
    ASSERT_TRUE(test::waitUntil([&] { return frameOf(blue) && frameOf(blue)->x() >= 630; }));

    // ---- teleprompter: its hot key (Ctrl+Alt+period) shows it, 520 x 300, centred near the top.
    xdotool({"key", "ctrl+alt+period"});
    ASSERT_TRUE(waitForWindow(QStringLiteral("Teleprompter"))) << "the teleprompter's hot key showed nothing";
    const std::optional<QRect> prompter = clientNamed(QStringLiteral("Teleprompter"));
    ASSERT_TRUE(prompter);
    EXPECT_EQ(prompter->size(), QSize(520, 300));
    EXPECT_NEAR(prompter->center().x(), 640, 2);
    // The last control is "Edit script"; Play is the first.
    const QPoint edit = prompter->bottomRight() + QPoint(-12 - 14, -20);
    const QPoint play = prompter->bottomLeft() + QPoint(12 + 14, -20);
    click(edit);
    QThread::msleep(400);
    click(prompter->topLeft() + QPoint(100, 60));
    xdotool({"key", "ctrl+a"});
    xdotool({"type", "--delay", "20", "Good morning. Today we record the new release. Read slowly and smile."});
    EXPECT_TRUE(test::waitUntil([&] {
        return preferences().value(QStringLiteral("tools.teleprompter.text")).toString().startsWith("Good morning.");
    })) << "the typed script was not stored";
    keep(screen(), "1-teleprompter-editing");
    click(play);
    QThread::msleep(300);
    const QImage first = screen();
    keep(first, "2-teleprompter-playing");
    QThread::msleep(1500);
    const QImage later = screen();
    keep(later, "3-teleprompter-scrolled");
    const QRect script = prompter->adjusted(0, 0, 0, -40);
    EXPECT_NE(first.copy(script), later.copy(script)) << "the script did not scroll";

    // ---- magnifier: follows the pointer and shows what lies under it, twice as large.
    xdotool({"mousemove", "620", "330"});
    QThread::msleep(200);
    xdotool({"key", "ctrl+alt+z"});
    std::optional<QRect> loupe = waitForWindow(QStringLiteral("Magnifier"));
    ASSERT_TRUE(loupe) << "the magnifier's hot key showed nothing";
    EXPECT_EQ(loupe->size(), QSize(224, 224));
    EXPECT_TRUE(test::waitUntil([&] {
        loupe = windowNamed(QStringLiteral("Magnifier"));
        return loupe && (loupe->center() - QPoint(620, 330)).manhattanLength() <= 2;
    })) << "not centred on the pointer";
    // The red-blue edge lies 20 points right of the pointer: in the loupe, 40 points right of its middle.
    const auto colourAt = [&](const QImage& image, int dx) {
        return QColor(image.pixel(loupe->center() + QPoint(dx, 20)));
    };
    QImage magnified;
    EXPECT_TRUE(test::waitUntil([&] {
        magnified = screen();
        return colourAt(magnified, 30) == QColor(Qt::red) && colourAt(magnified, 50) == QColor(Qt::blue);
    })) << "the loupe does not show the screen under it twice as large";
    keep(magnified, "4-magnifier");
    xdotool({"mousemove", "700", "250"});
    EXPECT_TRUE(test::waitUntil([&] {
        loupe = windowNamed(QStringLiteral("Magnifier"));
        return loupe && (loupe->center() - QPoint(700, 250)).manhattanLength() <= 2;
    })) << "the loupe did not follow the pointer";
    EXPECT_TRUE(test::waitUntil([&] { return colourAt(screen(), 0) == QColor(Qt::blue); }));
    keep(screen(), "5-magnifier-moved");
    xdotool({"key", "ctrl+alt+z"});
    EXPECT_TRUE(test::waitUntil([&] { return !windowNamed(QStringLiteral("Magnifier")); }));
    xdotool({"key", "ctrl+alt+period"});
    EXPECT_TRUE(test::waitUntil([&] { return !windowNamed(QStringLiteral("Teleprompter")); }));

    // ---- arranger: the toolbar's Area mode, A, and the blue window dragged left until it snaps to x = 0.
    const std::optional<QRect> toolbar = windowNamed(QStringLiteral("Recording toolbar"));
    ASSERT_TRUE(toolbar);
    click(toolbar->topLeft() + QPoint(28 + 204, 28 + 32));
    ASSERT_TRUE(waitForWindow(QStringLiteral("Picker on .*")));
    QThread::msleep(500);
    xdotool({"key", "a"});
    QThread::msleep(500);
    keep(screen(), "6-arrange-mode");
    const std::optional<QRect> before = frameOf(blue);
    ASSERT_TRUE(before);
    const QPoint grab(790, 330);
    xdotool({"mousemove", QString::number(grab.x()), QString::number(grab.y())});
    xdotool({"mousedown", "1"});
    // 630 points to the left brings the frame's left edge within snapping distance of the screen's.
    const int distance = before->x() - 10;
    for (const int step : {100, 300, 500, distance}) {
        QThread::msleep(80);
        xdotool({"mousemove", QString::number(grab.x() - step), QString::number(grab.y() + 40)});
    }
    QThread::msleep(400);
    keep(screen(), "7-arrange-dragging");
    xdotool({"mouseup", "1"});
    std::optional<QRect> after;
    // Dragged 40 points down too, where it may snap to a horizontal guide within 24 points.
    EXPECT_TRUE(test::waitUntil([&] {
        after = frameOf(blue);
        return after && after->x() == 0 && std::abs(after->y() - (before->y() + 40)) <= 24;
    })) << "the blue window's frame is at "
        << (after ? after->x() : -1) << "," << (after ? after->y() : -1);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->size(), before->size()) << "arranging never resizes";
    QThread::msleep(300);
    keep(screen(), "8-arranged");
    xdotool({"key", "Escape"});
    QThread::msleep(300);
    xdotool({"key", "Escape"});
    EXPECT_TRUE(test::waitUntil([&] { return !windowNamed(QStringLiteral("Picker on .*")); }));
    const std::optional<QRect> settled = frameOf(blue);
    ASSERT_TRUE(settled);
    EXPECT_EQ(settled->topLeft(), after->topLeft()) << "the window stays where it was put";
    keep(screen(), "9-after-picker");
}

// The teleprompter goes on scrolling through a take of the whole display, and the take's frames leave it out: they
// show the window under where it stood.
TEST_F(ToolsAsAPersonTest, TeleprompterScrollsThroughADisplayTakeThatLeavesItOut)
{
    TestWindow green(server_->display(), QRect(300, 80, 700, 400), Qt::green, QStringLiteral("Backdrop"));
    green.setPID(std::uint32_t(getpid()));
    startProgram();
    const std::optional<QRect> toolbar = waitForWindow(QStringLiteral("Recording toolbar"));
    ASSERT_TRUE(toolbar) << "no toolbar";
    xdotool({"key", "ctrl+alt+period"});
    ASSERT_TRUE(waitForWindow(QStringLiteral("Teleprompter")));
    const std::optional<QRect> prompter = clientNamed(QStringLiteral("Teleprompter"));
    ASSERT_TRUE(prompter);
    click(prompter->bottomLeft() + QPoint(12 + 14, -20));

    // Display mode, then a click on the display picks it; no countdown by default.
    click(toolbar->topLeft() + QPoint(28 + 84, 28 + 32));
    ASSERT_TRUE(waitForWindow(QStringLiteral("Picker on .*")));
    QThread::msleep(300);
    click(QPoint(1200, 300));
    const std::optional<QRect> pill = waitForWindow(QStringLiteral("Recording controls"));
    ASSERT_TRUE(pill) << "no pill";
    ASSERT_TRUE(windowNamed(QStringLiteral("Teleprompter"))) << "the take put the teleprompter away";
    const QRect script = prompter->adjusted(0, 0, 0, -40);
    const QImage first = screen().copy(script);
    QThread::msleep(1500);
    const QImage later = screen();
    keep(later, "10-teleprompter-during-take");
    EXPECT_NE(first, later.copy(script)) << "the script stopped scrolling during the take";
    QThread::msleep(500);
    click(pill->topLeft() + QPoint(28 + 113 + 30 + 3 + 14, 50));

    std::vector<QString> bundles;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            bundles = ProjectBundle::list(home_.filePath(QStringLiteral("VorlenProjects")));
            return !bundles.empty() && !windowNamed(QStringLiteral("Recording controls"));
        },
        std::chrono::seconds(60)));
    Result<VideoReader> movie = VideoReader::open(QDir(bundles.front()).filePath(QStringLiteral("screen.mov")));
    ASSERT_TRUE(movie) << movie.error().message.toStdString();
    std::optional<VideoFrame> frame;
    for (int index = 0; index < 30; ++index) {
        Result<std::optional<VideoFrame>> next = movie->nextFrame();
        ASSERT_TRUE(next);
        if (!*next) {
            break;
        }
        frame = std::move(*next);
    }
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->image.size(), QSize(1280, 720));
    keep(frame->image, "11-take-frame");
    // Over the green window: the green window where the teleprompter stood, and beside it.
    const QColor inPanel(frame->image.pixel(prompter->left() + 8, prompter->center().y()));
    EXPECT_GT(inPanel.green(), 200) << "the frame shows what lies under the teleprompter";
    EXPECT_GT(QColor(frame->image.pixel(prompter->right() + 40, prompter->center().y())).green(), 200);
}

} // namespace
} // namespace vorlen
