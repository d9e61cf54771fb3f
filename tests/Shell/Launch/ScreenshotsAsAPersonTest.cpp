#include "BuiltFile.h"
#include "Platform/Capture/AccessibilityBus.h"
#include "Platform/Capture/PulseServerFixture.h"
#include "Platform/Capture/X11WindowMover.h"
#include "Platform/Capture/XServer.h"
#include "Shell/Launch/PersonDesktop.h"
#include "Shell/Launch/ScreenReader.h"

#include <QDir>
#include <QFont>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include <unistd.h>

namespace vorlen {
namespace {

using test::PulseServer;
using test::TestWindow;
using test::XServer;

// A window showing two lines of dark text on white, kept as its background so that the server redraws it after
// an overlay covered it.
class ShotsTextWindow {
public:
    ShotsTextWindow(const QString& display, const QRect& geometry, const QStringList& lines)
    {
        const QByteArray name = display.toLocal8Bit();
        connection_ = xcb_connect(name.constData(), nullptr);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        QImage picture(geometry.size(), QImage::Format_RGB32);
        picture.fill(Qt::white);
        {
            QPainter painter(&picture);
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setPixelSize(26);
            painter.setFont(font);
            painter.setPen(QColor(20, 20, 20));
            int y = 50;
            for (const QString& line : lines) {
                painter.drawText(24, y, line);
                y += 50;
            }
        }
        const xcb_pixmap_t pixmap = xcb_generate_id(connection_);
        xcb_create_pixmap(connection_, screen->root_depth, pixmap, screen->root, std::uint16_t(geometry.width()),
                          std::uint16_t(geometry.height()));
        const xcb_gcontext_t gc = xcb_generate_id(connection_);
        xcb_create_gc(connection_, gc, pixmap, 0, nullptr);
        // Row by row keeps each request small.
        for (int y = 0; y < picture.height(); ++y) {
            xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, std::uint16_t(picture.width()), 1, 0,
                          std::int16_t(y), 0, screen->root_depth, std::uint32_t(picture.bytesPerLine()),
                          picture.constScanLine(y));
        }
        window_ = xcb_generate_id(connection_);
        const std::uint32_t values[] = {pixmap};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, std::int16_t(geometry.x()),
                          std::int16_t(geometry.y()), std::uint16_t(geometry.width()), std::uint16_t(geometry.height()),
                          0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXMAP, values);
        const QByteArray title("Notes");
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            std::uint32_t(title.size()), title.constData());
        // Placed where asked, not where the window manager would choose.
        const std::uint32_t hints[18] = {1u | 2u | 4u | 8u, std::uint32_t(geometry.x()), std::uint32_t(geometry.y()),
                                         std::uint32_t(geometry.width()), std::uint32_t(geometry.height())};
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NORMAL_HINTS,
                            XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
        xcb_map_window(connection_, window_);
        xcb_free_gc(connection_, gc);
        xcb_free_pixmap(connection_, pixmap);
        xcb_flush(connection_);
    }
    ~ShotsTextWindow() { xcb_disconnect(connection_); }
    std::uint32_t id() const { return window_; }
    // Where its contents show on the screen now.
    QRect client() const
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        xcb_translate_coordinates_reply_t* place = xcb_translate_coordinates_reply(
            connection_, xcb_translate_coordinates(connection_, window_, screen->root, 0, 0), nullptr);
        xcb_get_geometry_reply_t* size =
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window_), nullptr);
        QRect rect;
        if (place != nullptr && size != nullptr) {
            rect = QRect(place->dst_x, place->dst_y, size->width, size->height);
        }
        std::free(place);
        std::free(size);
        return rect;
    }

private:
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t window_ = 0;
};

// A person taking screenshots in the real program: a display, a window, an area and the text of an area through
// hot keys they bound, an area through the toolbar's screenshot mode, then the last shot pinned and dragged. Each
// file is checked (size, format, its own name). On a private X server with a window manager; pointer and keys
// from xdotool. With VORLEN_SHOTS_SHOTS set to a folder, the screen is saved there at each step, for looking at.
class ScreenshotsAsAPersonTest : public test::PersonDesktopSuite<ScreenshotsAsAPersonTest> {
protected:
    void SetUp() override
    {
        PersonDesktopSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        writePreferences(QStringLiteral(R"("shortcut.global.captureDisplay": "opt+cmd+1",
            "shortcut.global.captureWindow": "opt+cmd+2", "shortcut.global.captureArea": "opt+cmd+3",
            "shortcut.global.captureText": "opt+cmd+t", "shortcut.global.pinLastScreenshot": "opt+cmd+p",
            "screenshots.folder": "%1")")
                             .arg(shotsFolder()));
    }

    QString shotsFolder() const { return home_.filePath(QStringLiteral("shots")); }
    QStringList shots() const
    {
        return QDir(shotsFolder()).entryList({QStringLiteral("Screenshot *")}, QDir::Files, QDir::Name);
    }
    // Waits for the `count`th screenshot file and returns its name.
    QString waitForShot(qsizetype count)
    {
        if (!test::waitUntil([&] { return shots().size() >= count; }, std::chrono::seconds(20))) {
            return {};
        }
        for (const QString& name : shots()) {
            if (!seen_.contains(name)) {
                seen_ << name;
                return name;
            }
        }
        return {};
    }
    QImage shotImage(const QString& name) const
    {
        QImageReader reader(QDir(shotsFolder()).filePath(name));
        return reader.format() == "png" ? reader.read() : QImage();
    }

    // Presses a hot key and waits for the picker it opens.
    bool openPicker(const QString& keys) const
    {
        xdotool({"key", keys});
        if (!waitForWindow(QStringLiteral("Picker on .*"), 15)) {
            return false;
        }
        QThread::msleep(300);
        return true;
    }

    void keep(const QImage& image, const char* name) const
    {
        const QString folder = qEnvironmentVariable("VORLEN_SHOTS_SHOTS");
        if (!folder.isEmpty()) {
            image.save(QDir(folder).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
        }
    }

    QStringList seen_;
};

TEST_F(ScreenshotsAsAPersonTest, DisplayWindowAreaTextShotsThenAPinDragged)
{
    TestWindow green(server_->display(), QRect(760, 120, 360, 240), QColor(30, 160, 60), QStringLiteral("Green"));
    green.setPID(std::uint32_t(getpid()));
    ShotsTextWindow notes(server_->display(), QRect(120, 120, 520, 160),
                          {QStringLiteral("Invoice number 4471"), QStringLiteral("Due on the first of May")});
    auto frames = X11WindowMover::open(server_->display());
    ASSERT_TRUE(frames);
    app_.setProcessEnvironment(environment_);
    app_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app_.start(builtFile(VORLEN_BINARY), {});
    ASSERT_TRUE(app_.waitForStarted());
    const std::optional<QRect> toolbar = waitForWindow(QStringLiteral("Recording toolbar"), 60);
    ASSERT_TRUE(toolbar) << "no toolbar";

    // ---- the whole display, twice in a row: two files, the second never over the first.
    ASSERT_TRUE(openPicker(QStringLiteral("ctrl+alt+1"))) << "the display hot key opened no picker";
    click(QPoint(640, 500));
    const QString first = waitForShot(1);
    ASSERT_FALSE(first.isEmpty()) << "no display screenshot";
    const QImage display = shotImage(first);
    EXPECT_EQ(display.size(), QSize(1280, 720));
    // The chrome stepped aside: the toolbar's place shows the desktop, not the toolbar's dark card.
    EXPECT_NE(display.pixelColor(toolbar->center()), QColor(0x22, 0x23, 0x23));
    EXPECT_EQ(display.pixelColor(900, 250), QColor(30, 160, 60));
    const std::optional<QRect> toast =
        waitForWindow(QString(first).replace(QLatin1Char('.'), QStringLiteral("\\.")), 5);
    ASSERT_TRUE(toast) << "no toast named after the file";
    keep(screen(), "1-toast");
    // The card sits 20 points from the screen's bottom-right corner.
    EXPECT_EQ(toast->right() - 24, 1280 - 20 - 1);

    ASSERT_TRUE(openPicker(QStringLiteral("ctrl+alt+1")));
    click(QPoint(640, 500));
    const QString second = waitForShot(2);
    ASSERT_NE(second, first);
    // Within one second the second file takes the number 2.
    if (second.left(QStringLiteral("Screenshot 2025-03-07 14.05.09").size()) ==
        first.left(QStringLiteral("Screenshot 2025-03-07 14.05.09").size())) {
        EXPECT_TRUE(second.endsWith(QStringLiteral(" 2.png"))) << second.toStdString();
    }
    EXPECT_EQ(shotImage(first).size(), QSize(1280, 720)) << "the first file was overwritten";

    // ---- a window: its own pixels, decorations included, even with the text window partly over it.
    ASSERT_TRUE(openPicker(QStringLiteral("ctrl+alt+2"))) << "the window hot key opened no picker";
    click(QPoint(940, 300));
    const QString windowShot = waitForShot(3);
    ASSERT_FALSE(windowShot.isEmpty()) << "no window screenshot";
    const std::optional<QRect> greenFrame = (*frames)->frame(green.id());
    ASSERT_TRUE(greenFrame);
    const QImage window = shotImage(windowShot);
    EXPECT_EQ(window.size(), greenFrame->size());
    EXPECT_EQ(window.pixelColor(window.width() / 2, window.height() - 20), QColor(30, 160, 60));

    // ---- an area of 400 x 200, away from the windows' edges that a drawn area snaps to.
    ASSERT_TRUE(openPicker(QStringLiteral("ctrl+alt+3"))) << "the area hot key opened no picker";
    drag(QPoint(700, 460), QPoint(1100, 660));
    const QString areaShot = waitForShot(4);
    ASSERT_FALSE(areaShot.isEmpty()) << "no area screenshot";
    EXPECT_EQ(shotImage(areaShot).size(), QSize(400, 200));

    // ---- the text of an area goes to the clipboard; the toast says how many lines.
    ASSERT_TRUE(openPicker(QStringLiteral("ctrl+alt+t"))) << "the text hot key opened no picker";
    const QRect text = notes.client();
    ASSERT_FALSE(text.isEmpty());
    drag(text.topLeft() + QPoint(4, 4), text.bottomRight() - QPoint(4, 4));
    const std::optional<QRect> copied = waitForWindow(QStringLiteral("Copied 2 lines"), 20);
    EXPECT_TRUE(copied) << "no toast for the copied text";
    keep(screen(), "2-text-toast");
    EXPECT_EQ(shots().size(), 4) << "text capture saves no file";

    // ---- the toolbar's screenshot mode: a drag on its picker takes an area.
    const std::optional<QRect> bar = waitForWindow(QStringLiteral("Recording toolbar"), 5);
    ASSERT_TRUE(bar);
    click(bar->topLeft() + QPoint(28 + 264, 28 + 32));
    ASSERT_TRUE(waitForWindow(QStringLiteral("Picker on .*"), 15)) << "the toolbar's screenshot mode opened nothing";
    QThread::msleep(300);
    drag(QPoint(200, 400), QPoint(500, 600));
    const QString toolbarShot = waitForShot(5);
    ASSERT_FALSE(toolbarShot.isEmpty()) << "no screenshot from the toolbar";
    EXPECT_EQ(shotImage(toolbarShot).size(), QSize(300, 200));

    // ---- pin the last shot and drag it by 150 x 100.
    xdotool({"key", "ctrl+alt+p"});
    const std::optional<QRect> pin = waitForWindow(QStringLiteral("Pinned screenshot"), 15);
    ASSERT_TRUE(pin) << "the pin hot key showed nothing";
    EXPECT_EQ(pin->size(), QSize(300, 200));
    keep(screen(), "3-pin");
    drag(pin->center(), pin->center() + QPoint(150, 100));
    EXPECT_TRUE(test::waitUntil([&] {
        const std::optional<QRect> moved = windowNamed(QStringLiteral("Pinned screenshot"));
        return moved && std::abs(moved->x() - (pin->x() + 150)) <= 2 && std::abs(moved->y() - (pin->y() + 100)) <= 2;
    })) << "the pin did not follow the drag";
    keep(screen(), "4-pin-dragged");
    // A double click closes it.
    const std::optional<QRect> moved = windowNamed(QStringLiteral("Pinned screenshot"));
    ASSERT_TRUE(moved);
    xdotool({"mousemove", QString::number(moved->center().x()), QString::number(moved->center().y())});
    xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
    EXPECT_TRUE(test::waitUntil([&] { return !windowNamed(QStringLiteral("Pinned screenshot")); }));
}

// The program's own editor, left out of screenshots, covers another program's window and the desktop: an area
// shot taken over the editor shows that window and the desktop's own colour (the root's background, no wallpaper
// named), not the editor and not black.
TEST_F(ScreenshotsAsAPersonTest, AnAreaShotOverTheEditorShowsTheWindowAndTheDesktopUnderIt)
{
    const QColor desktop(46, 94, 138);
    ASSERT_NO_FATAL_FAILURE(showPlainDesktop(desktop));
    const TestWindow beneath(server_->display(), QRect(200, 200, 300, 200), QColor(200, 40, 40),
                             QStringLiteral("Beneath"));
    ASSERT_TRUE(test::waitUntil([&] { return screen().pixelColor(350, 300) == QColor(200, 40, 40); }))
        << "the window beneath never showed";
    ASSERT_NO_FATAL_FAILURE(makeSample());
    // A screen reader beside the person sees the editor.
    test::AccessibilityBus bus;
    std::unique_ptr<test::AccessibleTree> tree;
    // Stopped before its bus goes.
    test::TreeWalker walker;
    test::startScreenReader(*server_, bus, environment_, tree, walker, false);
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    app_.setProcessEnvironment(environment_);
    app_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app_.start(builtFile(VORLEN_BINARY), {home_.filePath(QStringLiteral("sample/Demo Recording.vorlen"))});
    ASSERT_TRUE(app_.waitForStarted());
    std::optional<test::Accessible> application;
    test::waitForProgramOnTheBus(*tree, app_, application);
    ASSERT_TRUE(application);
    EXPECT_TRUE(test::waitUntil([&] {
        return tree->window(*application, QStringLiteral("Demo Recording.vorlen")).has_value();
    })) << "no editor in the tree";
    const QString title = QStringLiteral("Demo Recording\\.vorlen.*");
    ASSERT_TRUE(waitForWindow(title)) << "no editor window";
    xdotool({"search", "--onlyvisible", "--name", "^" + title + "$", "windowactivate", "--sync"});
    // The editor covers the whole window beneath and the desktop around it.
    ASSERT_TRUE(test::waitUntil([&] {
        const std::optional<QRect> editor = windowNamed(title);
        const QImage shown = screen();
        return editor && editor->contains(QRect(120, 120, 520, 340)) &&
               shown.pixelColor(350, 300) != QColor(200, 40, 40);
    })) << "the editor does not cover the window beneath";
    keep(screen(), "5-editor-over-a-window");

    ASSERT_TRUE(openPicker(QStringLiteral("ctrl+alt+3"))) << "the area hot key opened no picker";
    drag(QPoint(130, 120), QPoint(630, 460));
    const QString shot = waitForShot(1);
    ASSERT_FALSE(shot.isEmpty()) << "no area screenshot";
    const QImage area = shotImage(shot);
    keep(area, "6-area-over-the-editor");
    ASSERT_EQ(area.size(), QSize(500, 340));
    EXPECT_EQ(area.pixelColor(350 - 130, 300 - 120).name(), QColor(200, 40, 40).name()) << "the window beneath";
    for (const QPoint& point : {QPoint(5, 5), QPoint(480, 320), QPoint(30, 300), QPoint(450, 40)}) {
        EXPECT_EQ(area.pixelColor(point).name(), desktop.name())
            << "the desktop at " << point.x() << "," << point.y() << " of the shot";
    }
    // The toast says once that the editor was left out: the first such shot's, not the next one's.
    const auto toastSays = [&](const QString& file) {
        QString said;
        test::waitUntil([&] {
            for (const test::Accessible& window : tree->children(*application)) {
                if (tree->name(window) == file) {
                    said = tree->description(window);
                }
            }
            return !said.isEmpty();
        });
        return said;
    };
    EXPECT_TRUE(toastSays(shot).contains(QStringLiteral("Vorlen's own windows are left out")))
        << "the toast does not say the editor was left out: " << toastSays(shot).toStdString();
    keep(screen(), "7-toast-own-windows-left-out");
    ASSERT_TRUE(openPicker(QStringLiteral("ctrl+alt+3")));
    drag(QPoint(130, 120), QPoint(630, 460));
    const QString again = waitForShot(2);
    ASSERT_FALSE(again.isEmpty()) << "no second area screenshot";
    const QString saidAgain = toastSays(again);
    EXPECT_FALSE(saidAgain.isEmpty());
    EXPECT_FALSE(saidAgain.contains(QStringLiteral("left out"))) << "the toast says it again";
}

} // namespace
} // namespace vorlen
