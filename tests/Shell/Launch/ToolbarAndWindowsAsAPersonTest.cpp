#include "Core/Bundle/ProjectBundle.h"
#include "Editor/Model/EditorFixtures.h"
#include "Platform/Capture/AccessibilityBus.h"
#include "Platform/Capture/XServer.h"
#include "Shell/Launch/PersonDesktop.h"
#include "Shell/Launch/ScreenReader.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>

#include <unistd.h>

namespace vorlen {
namespace {

using editor_fixtures::recordedProject;
using test::Accessible;

// A person with the recording toolbar and the program's windows on a private X server with a window manager and
// an accessibility bus, with a tray host (trayer) or without one. VORLEN_PERSON_SCREENS names a folder the screens
// are written to for looking at.
class ToolbarAndWindowsAsAPersonTest : public test::ScreenReaderSuite<ToolbarAndWindowsAsAPersonTest> {
public:
    // A desktop monitor's screen, with room for the editor above the toolbar.
    static test::XServer::Options serverOptions() { return {.width = 1920, .height = 1080, .windowManager = true}; }

protected:
    void TearDown() override
    {
        ScreenReaderSuite::TearDown();
        if (tray_.state() != QProcess::NotRunning) {
            tray_.kill();
            tray_.waitForFinished();
        }
    }

    void startTray()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty()) {
            GTEST_SKIP() << "trayer is missing (scripts/setup)";
        }
        ASSERT_TRUE(test::startTrayHost(*server_, tray_, environment_)) << "the tray host never showed";
    }

    // A bundle of a recorded take in the home folder, named `name`.
    QString takeBundle(const QString& name) const
    {
        Project project = recordedProject();
        const QString bundle = home_.filePath(name + QStringLiteral(".vorlen"));
        EXPECT_TRUE(QDir().mkpath(bundle));
        EXPECT_TRUE(ProjectBundle::save(project, bundle).has_value());
        return bundle;
    }

    // A later `vorlen <bundle>`, as a file manager starts one: it hands the bundle to the running program.
    void handOver(const QString& bundle) const
    {
        QProcess later;
        later.setProcessEnvironment(environment_);
        later.start(builtFile(VORLEN_BINARY), {bundle});
        ASSERT_TRUE(later.waitForFinished(60000) && later.exitCode() == 0);
    }

    // The item of that name in a menu of the window, pressed.
    bool pressMenuItem(const QString& window, const QString& name) const
    {
        std::optional<Accessible> found;
        test::waitUntil([&] {
            const std::optional<Accessible> shown = tree_->window(*application_, window);
            for (const Accessible& item :
                 shown ? tree_->all(*shown, QStringLiteral("menu item")) : std::vector<Accessible>{}) {
                if (tree_->name(item).section(QLatin1Char('\t'), 0, 0) == name) {
                    found = item;
                }
            }
            return found.has_value();
        });
        return found && tree_->press(*found);
    }

    // The toolbar's bar: the box around its buttons as the reader places them.
    std::optional<QRect> toolbarBar() const
    {
        std::optional<QRect> bar;
        for (const QString& name : {QStringLiteral("Close"), QStringLiteral("Settings")}) {
            const std::optional<Accessible> button =
                control(QStringLiteral("Recording toolbar"), QStringLiteral("push button"), name, 30);
            const std::optional<QRect> box = button ? tree_->extents(*button) : std::nullopt;
            if (!box) {
                return std::nullopt;
            }
            bar = bar ? bar->united(*box) : *box;
        }
        return bar;
    }

    // The timeline's lanes of the editor stay clear of the toolbar and take a person's click: one on the zoom
    // lane's empty track, at `along` of its width, adds a zoom there.
    void expectTheTimelineInReach(const QString& window, const QString& screenName, double along = 0.875)
    {
        const std::optional<Accessible> zoom = control(window, QStringLiteral("list"), QStringLiteral("Zoom lane"));
        const std::optional<Accessible> keys = control(window, QStringLiteral("list"), QStringLiteral("Keys lane"));
        ASSERT_TRUE(zoom && keys) << "the timeline has no zoom or keys lane";
        const std::optional<QRect> bar = toolbarBar();
        ASSERT_TRUE(bar) << "the toolbar's buttons have no place";
        std::optional<QRect> zoomBox;
        std::optional<QRect> keysBox;
        EXPECT_TRUE(test::waitUntil([&] {
            zoomBox = tree_->extents(*zoom);
            keysBox = tree_->extents(*keys);
            return zoomBox && keysBox && zoomBox->bottom() < bar->top() && keysBox->bottom() < bar->top();
        })) << "the toolbar covers the lanes";
        keepScreen(screenName);
        ASSERT_TRUE(zoomBox && zoomBox->width() > 200);
        const std::size_t zooms = tree_->children(*zoom).size();
        click(QPoint(zoomBox->left() + int(zoomBox->width() * along), zoomBox->center().y()));
        EXPECT_TRUE(test::waitUntil([&] { return tree_->children(*zoom).size() == zooms + 1; }))
            << "the click on the zoom lane added no zoom";
    }

    // The tray icon's place on the screen, once the tray host has embedded it.
    std::optional<QRect> trayIconPlace() const
    {
        std::optional<QString> icon;
        if (!test::waitUntil([&] { return (icon = test::embeddedTrayIcon(*server_)).has_value(); })) {
            return std::nullopt;
        }
        const QString geometry = xdotool({"getwindowgeometry", "--shell", *icon});
        const auto field = [&](const char* name) {
            return QRegularExpression(QStringLiteral("%1=(\\d+)").arg(QLatin1String(name)))
                .match(geometry)
                .captured(1)
                .toInt();
        };
        return QRect(field("X"), field("Y"), field("WIDTH"), field("HEIGHT"));
    }

    // Pixels of the icon's record mark (its red) in `place` of `picture`.
    static int redPixels(const QImage& picture, const QRect& place)
    {
        int count = 0;
        for (int y = place.top(); y <= place.bottom(); ++y) {
            for (int x = place.left(); x <= place.right(); ++x) {
                const QColor colour = picture.pixelColor(x, y);
                count += colour.red() > 200 && colour.green() < 110 && colour.blue() < 110 ? 1 : 0;
            }
        }
        return count;
    }

    void keepScreen(const QString& name) const
    {
        const QString folder = qEnvironmentVariable("VORLEN_PERSON_SCREENS");
        if (!folder.isEmpty()) {
            screen().save(QDir(folder).filePath(name + QStringLiteral(".png")));
        }
    }

    QProcess tray_;
};

TEST_F(ToolbarAndWindowsAsAPersonTest, WithoutATrayAnEditorOpenedUnderTheToolbarEndsAboveIt)
{
    ASSERT_NO_FATAL_FAILURE(launch({}, QStringLiteral("Recording toolbar")));
    const QString bundle = takeBundle(QStringLiteral("Under Take"));
    ASSERT_NO_FATAL_FAILURE(handOver(bundle));
    ASSERT_TRUE(waitForWindow(QStringLiteral("Under Take\\.vorlen.*")));
    ASSERT_TRUE(windowNamed(QStringLiteral("Recording toolbar"))) << "the toolbar went away";
    expectTheTimelineInReach(QStringLiteral("Under Take.vorlen"), QStringLiteral("toolbar-under-editor-no-tray"));
}

TEST_F(ToolbarAndWindowsAsAPersonTest, WithATrayTheToolbarShownOverAnEditorLeavesItsTimelineInReach)
{
    writePreferences(QStringLiteral(R"("shortcut.global.captureDisplay": "opt+cmd+1", "screenshots.folder": "%1")")
                         .arg(home_.filePath(QStringLiteral("shots"))));
    ASSERT_NO_FATAL_FAILURE(startTray());
    const QString bundle = takeBundle(QStringLiteral("Tray Take"));
    ASSERT_NO_FATAL_FAILURE(launch({bundle}, QStringLiteral("Tray Take\\.vorlen.*")));
    ASSERT_TRUE(pressMenuItem(QStringLiteral("Tray Take.vorlen"), QStringLiteral("Show Recording Toolbar")));
    ASSERT_TRUE(waitForWindow(QStringLiteral("Recording toolbar"), 30)) << "the menu showed no toolbar";
    expectTheTimelineInReach(QStringLiteral("Tray Take.vorlen"), QStringLiteral("toolbar-over-editor-tray"));

    // The person makes the editor tall again, under the bar, and takes a still: the toolbar steps aside for it
    // and comes back, and the editor makes room again.
    const QString editor = xdotool({"search", "--onlyvisible", "--name", "^Tray Take\\.vorlen.*"});
    ASSERT_FALSE(editor.isEmpty());
    xdotool({"windowsize", "--sync", editor.section(QLatin1Char('\n'), 0, 0), "1600", "1040"});
    xdotool({"key", "ctrl+alt+1"});
    ASSERT_TRUE(waitForWindow(QStringLiteral("Picker on .*"), 30)) << "the hot key opened no picker";
    QThread::msleep(300);
    click(QPoint(960, 500));
    ASSERT_TRUE(test::waitUntil([&] {
        return !QDir(home_.filePath(QStringLiteral("shots"))).entryList({QStringLiteral("*.png")}).isEmpty();
    })) << "no screenshot";
    ASSERT_TRUE(waitForWindow(QStringLiteral("Recording toolbar"), 30)) << "the toolbar did not come back";
    expectTheTimelineInReach(QStringLiteral("Tray Take.vorlen"), QStringLiteral("toolbar-over-editor-after-still"),
                             0.3);
}

TEST_F(ToolbarAndWindowsAsAPersonTest, WithoutATrayClosingTheLastWindowBringsTheToolbarBack)
{
    const QString bundle = takeBundle(QStringLiteral("Last Take"));
    ASSERT_NO_FATAL_FAILURE(launch({bundle}, QStringLiteral("Last Take\\.vorlen.*")));
    ASSERT_TRUE(pressMenuItem(QStringLiteral("Last Take.vorlen"), QStringLiteral("Library")));
    ASSERT_TRUE(waitForWindow(QStringLiteral("Library"), 30)) << "the Window menu showed no library";
    // The editor closed with the library open: the library is the front, the toolbar stays down.
    ASSERT_TRUE(pressMenuItem(QStringLiteral("Last Take.vorlen"), QStringLiteral("Close Window")));
    ASSERT_TRUE(test::waitUntil([&] { return !windowNamed(QStringLiteral("Last Take\\.vorlen.*")); }));
    EXPECT_FALSE(windowNamed(QStringLiteral("Recording toolbar")));

    // The library closed as a person does, with the window manager's Alt+F4.
    const QString library = xdotool({"search", "--onlyvisible", "--name", "^Library$"});
    ASSERT_FALSE(library.isEmpty());
    const QString front = library.section(QLatin1Char('\n'), 0, 0);
    ASSERT_TRUE(test::waitUntil([&] {
        xdotool({"windowactivate", front});
        return xdotool({"getactivewindow"}) == front;
    })) << "the library never took the focus";
    xdotool({"key", "alt+F4"});
    EXPECT_TRUE(waitForWindow(QStringLiteral("Recording toolbar"), 30)) << "closing the library left no window";
    EXPECT_FALSE(windowNamed(QStringLiteral("Library")));
    QThread::msleep(500);
    EXPECT_EQ(app_.state(), QProcess::Running) << "closing the library quit the application";
    keepScreen(QStringLiteral("no-tray-library-closed"));
}

TEST_F(ToolbarAndWindowsAsAPersonTest, WithATrayALeftClickOnTheIconBringsTheToolbarBack)
{
    ASSERT_NO_FATAL_FAILURE(startTray());
    ASSERT_NO_FATAL_FAILURE(launch({}, QStringLiteral("Recording toolbar")));
    std::optional<QString> icon;
    ASSERT_TRUE(test::waitUntil([&] { return (icon = test::embeddedTrayIcon(*server_)).has_value(); }))
        << "the tray did not embed Vorlen's icon";
    const std::optional<Accessible> close =
        control(QStringLiteral("Recording toolbar"), QStringLiteral("push button"), QStringLiteral("Close"));
    ASSERT_TRUE(close && tree_->press(*close)) << "the toolbar has no Close button";
    ASSERT_TRUE(test::waitUntil([&] { return !windowNamed(QStringLiteral("Recording toolbar")); }));

    const QString geometry = xdotool({"getwindowgeometry", "--shell", *icon});
    const auto field = [&](const char* name) {
        return QRegularExpression(QStringLiteral("%1=(\\d+)").arg(QLatin1String(name)))
            .match(geometry)
            .captured(1)
            .toInt();
    };
    click(QPoint(field("X") + field("WIDTH") / 2, field("Y") + field("HEIGHT") / 2));
    EXPECT_TRUE(waitForWindow(QStringLiteral("Recording toolbar"), 30))
        << "the left click on the tray icon did nothing";
    keepScreen(QStringLiteral("tray-left-click"));
}

// The tray icon lives inside the tray host's window: stills and takes leave it out as they do the program's other
// windows, and the tray host stays in the picture around it.
TEST_F(ToolbarAndWindowsAsAPersonTest, WithATrayTheIconIsLeftOutOfStillsAndTakes)
{
    const QString shots = home_.filePath(QStringLiteral("shots"));
    writePreferences(
        QStringLiteral(R"("shortcut.global.captureDisplay": "opt+cmd+1", "screenshots.folder": "%1")").arg(shots));
    ASSERT_NO_FATAL_FAILURE(startTray());
    ASSERT_NO_FATAL_FAILURE(launch({}, QStringLiteral("Recording toolbar")));
    const std::optional<QRect> icon = trayIconPlace();
    ASSERT_TRUE(icon) << "the tray did not embed Vorlen's icon";
    // The host's own pixel beside the icon, and the icon's mark on the screen.
    const QPoint beside(icon->left() - 1, icon->center().y());
    QImage live;
    ASSERT_TRUE(test::waitUntil([&] { return redPixels(live = screen(), *icon) > 20; })) << "the icon never showed";
    const QColor host = live.pixelColor(beside);

    // A still of the display.
    xdotool({"key", "ctrl+alt+1"});
    ASSERT_TRUE(waitForWindow(QStringLiteral("Picker on .*"), 30)) << "the hot key opened no picker";
    QThread::msleep(300);
    click(QPoint(960, 500));
    QStringList files;
    ASSERT_TRUE(test::waitUntil([&] {
        files = QDir(shots).entryList({QStringLiteral("Screenshot *.png")}, QDir::Files);
        return !files.isEmpty();
    })) << "no screenshot";
    const QImage still(QDir(shots).filePath(files.first()));
    ASSERT_EQ(still.size(), QSize(1920, 1080));
    EXPECT_EQ(redPixels(still, *icon), 0) << "the still shows the tray icon";
    EXPECT_EQ(still.pixelColor(icon->center()), host) << "the icon's place shows no tray host";
    EXPECT_EQ(still.pixelColor(beside), host) << "the still left the tray host out";

    // A take of the display, from the toolbar.
    const std::optional<Accessible> display =
        control(QStringLiteral("Recording toolbar"), QStringLiteral("push button"), QStringLiteral("Display"));
    ASSERT_TRUE(display && clickControl(display)) << "no Display button on the toolbar";
    ASSERT_TRUE(waitForWindow(QStringLiteral("Picker on .*"), 30)) << "no display picker";
    QThread::msleep(300);
    click(QPoint(960, 500));
    const std::optional<QRect> pill = waitForWindow(QStringLiteral("Recording controls"));
    ASSERT_TRUE(pill) << "no pill";
    const QString takes = home_.filePath(QStringLiteral("VorlenProjects/.vorlen-takes"));
    ASSERT_TRUE(test::waitUntilRecording(takes)) << "the take never recorded";
    QImage frame;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const std::map<QString, qint64> movies = test::takeMovies(takes);
            if (movies.empty()) {
                return false;
            }
            QProcess decoder;
            const QString into = home_.filePath(QStringLiteral("frame.png"));
            decoder.start(QStringLiteral("ffmpeg"),
                          {"-v", "error", "-y", "-ss", "0.5", "-i", movies.begin()->first, "-frames:v", "1", into});
            return decoder.waitForFinished(60000) && decoder.exitCode() == 0 && !(frame = QImage(into)).isNull();
        },
        std::chrono::seconds(60)))
        << "no frame of the take";
    keepScreen(QStringLiteral("tray-icon-take"));
    click(pill->topLeft() + QPoint(28 + 113 + 30 + 3 + 14, 50));
    ASSERT_EQ(frame.size(), QSize(1920, 1080));
    if (const QString folder = qEnvironmentVariable("VORLEN_PERSON_SCREENS"); !folder.isEmpty()) {
        still.save(QDir(folder).filePath(QStringLiteral("tray-icon-still.png")));
        frame.save(QDir(folder).filePath(QStringLiteral("tray-icon-frame.png")));
    }
    EXPECT_EQ(redPixels(frame, *icon), 0) << "the take shows the tray icon";
    const QColor inTake = frame.pixelColor(icon->center());
    EXPECT_LE(std::abs(inTake.red() - host.red()) + std::abs(inTake.green() - host.green()) +
                  std::abs(inTake.blue() - host.blue()),
              36)
        << "the icon's place in the take shows no tray host: " << inTake.name().toStdString();
}

TEST_F(ToolbarAndWindowsAsAPersonTest, TheDisplayPickerNamesTheDisplayAsAPersonKnowsIt)
{
    ASSERT_NO_FATAL_FAILURE(launch({}, QStringLiteral("Recording toolbar")));
    const std::optional<Accessible> display =
        control(QStringLiteral("Recording toolbar"), QStringLiteral("push button"), QStringLiteral("Display"));
    ASSERT_TRUE(display && clickControl(display)) << "no Display button on the toolbar";
    // The virtual server's output is called "screen": never a name for a person.
    EXPECT_TRUE(waitForWindow(QStringLiteral("Picker on Display 1"), 30)) << "the picker names the display otherwise";
    EXPECT_TRUE(test::waitUntil([&] {
        return tree_->window(*application_, QStringLiteral("Picker on Display 1")).has_value();
    })) << "the reader hears another name";
    keepScreen(QStringLiteral("display-picker"));
    xdotool({"key", "Escape"});
}

// Capture Text's hint offers arranging windows only when another program's window is there to arrange, and A
// then arranges; with none, the hint leaves it out and A does nothing.
TEST_F(ToolbarAndWindowsAsAPersonTest, CaptureTextOffersArrangingOnlyWithAWindowToArrange)
{
    ASSERT_NO_FATAL_FAILURE(launch({}, QStringLiteral("Recording toolbar")));
    const std::optional<Accessible> capture =
        control(QStringLiteral("Recording toolbar"), QStringLiteral("push button"), QStringLiteral("Capture Text"));
    ASSERT_TRUE(capture) << "no Capture Text button on the toolbar";
    // The width of the hint's pill along the line through its middle, 90 pixels under the screen's top.
    const auto hintWidth = [&](const QImage& shown) {
        const QColor dim = shown.pixelColor(20, 90);
        int left = -1;
        int right = -1;
        for (int x = 0; x < shown.width(); ++x) {
            if (shown.pixelColor(x, 90) != dim) {
                left = left < 0 ? x : left;
                right = x;
            }
        }
        return left < 0 ? 0 : right - left + 1;
    };
    const auto openPicker = [&] {
        ASSERT_TRUE(clickControl(capture));
        ASSERT_TRUE(waitForWindow(QStringLiteral("Picker on .*"), 30)) << "Capture Text opened no picker";
        QThread::msleep(300);
        xdotool({"mousemove", "960", "600"});
    };

    ASSERT_NO_FATAL_FAILURE(openPicker());
    QImage bare;
    ASSERT_TRUE(test::waitUntil([&] { return hintWidth(bare = screen()) > 100; })) << "no hint";
    keepScreen(QStringLiteral("capture-text-nothing-to-arrange"));
    xdotool({"key", "a"});
    QThread::msleep(500);
    EXPECT_EQ(hintWidth(screen()), hintWidth(bare)) << "A changed the picker with nothing to arrange";
    xdotool({"key", "Escape"});
    ASSERT_TRUE(test::waitUntil([&] { return !windowNamed(QStringLiteral("Picker on .*")); }));

    test::TestWindow other(server_->display(), QRect(200, 300, 400, 200), QColor(30, 160, 60), QStringLiteral("Other"));
    // Another program's window: this process stands for the program.
    other.setPID(std::uint32_t(getpid()));
    ASSERT_NO_FATAL_FAILURE(openPicker());
    QImage offered;
    ASSERT_TRUE(test::waitUntil([&] { return hintWidth(offered = screen()) > hintWidth(bare) + 60; }))
        << "the hint does not offer arranging the other window";
    keepScreen(QStringLiteral("capture-text-a-window-to-arrange"));
    xdotool({"key", "a"});
    EXPECT_TRUE(test::waitUntil([&] { return hintWidth(screen()) != hintWidth(offered); })) << "A did not arrange";
    keepScreen(QStringLiteral("capture-text-arranging"));
    xdotool({"key", "Escape"});
    xdotool({"key", "Escape"});
}

// The export's done page: Share… offers only the ways to send the file on, not again the buttons beside it.
TEST_F(ToolbarAndWindowsAsAPersonTest, TheDonePagesShareOffersWhatItsNeighboursDoNot)
{
    ASSERT_NO_FATAL_FAILURE(makeSample());
    const QString window = QStringLiteral("Demo Recording.vorlen");
    ASSERT_NO_FATAL_FAILURE(launch({home_.filePath(QStringLiteral("sample/Demo Recording.vorlen"))},
                                   QStringLiteral("Demo Recording\\.vorlen.*")));
    ASSERT_TRUE(pressMenuItem(window, QStringLiteral("Export\u2026")));
    const std::optional<Accessible> exportButton =
        control(QStringLiteral("Export"), QStringLiteral("push button"), QStringLiteral("Export to file"));
    ASSERT_TRUE(exportButton && clickControl(exportButton)) << "no export sheet with its Export to file button";
    // The file dialog is a second window named Export, over the sheet; Return keeps the name it offers.
    const auto dialogShown = [&] {
        return xdotool({"search", "--onlyvisible", "--name", "^Export$"}).split(QLatin1Char('\n')).size() >= 2;
    };
    ASSERT_TRUE(test::waitUntil(dialogShown)) << "no file dialog for the export";
    ASSERT_TRUE(test::waitUntil([&] {
        xdotool({"key", "Return"});
        return test::waitUntil([&] { return !dialogShown(); }, std::chrono::seconds(3));
    })) << "the file dialog never took Return";
    const std::optional<Accessible> share =
        control(QStringLiteral("Export"), QStringLiteral("push button"), QStringLiteral("Share\u2026"), 240);
    ASSERT_TRUE(share) << "no done page with Share…";
    for (const QString& beside : {QStringLiteral("Copy File"), QStringLiteral("Show in File Manager")}) {
        EXPECT_TRUE(control(QStringLiteral("Export"), QStringLiteral("push button"), beside, 5))
            << beside.toStdString();
    }
    const QStringList before = xdotool({"search", "--onlyvisible", "--classname", "vorlen"}).split(QLatin1Char('\n'));
    ASSERT_TRUE(clickControl(share));
    // The menu is a window of its own; the reader does not see into pop-up menus yet, so its size tells how many
    // items it holds: one row ("Email…"), not three.
    std::optional<QRect> menu;
    ASSERT_TRUE(test::waitUntil([&] {
        for (const QString& id :
             xdotool({"search", "--onlyvisible", "--classname", "vorlen"}).split(QLatin1Char('\n'))) {
            if (!id.isEmpty() && !before.contains(id)) {
                const QString geometry = xdotool({"getwindowgeometry", "--shell", id});
                const int height =
                    QRegularExpression(QStringLiteral("HEIGHT=(\\d+)")).match(geometry).captured(1).toInt();
                menu = QRect(0, 0, 1, height);
                return height > 0;
            }
        }
        return false;
    })) << "Share… showed no menu";
    keepScreen(QStringLiteral("export-share-menu"));
    EXPECT_LT(menu->height(), 50) << "the Share menu holds more than Email…";
    xdotool({"key", "Escape"});
}

// A screen reader hears the Auto Zoom slider by its name, and the screenshot editor as a window (a frame), not a
// filler.
TEST_F(ToolbarAndWindowsAsAPersonTest, TheReaderNamesTheIntensitySliderAndFramesTheScreenshotEditor)
{
    const QString shots = home_.filePath(QStringLiteral("shots"));
    writePreferences(
        QStringLiteral(R"("shortcut.global.captureDisplay": "opt+cmd+1", "screenshots.folder": "%1")").arg(shots));
    ASSERT_NO_FATAL_FAILURE(launch({}, QStringLiteral("Recording toolbar")));
    const std::optional<Accessible> settings =
        control(QStringLiteral("Recording toolbar"), QStringLiteral("push button"), QStringLiteral("Settings"));
    ASSERT_TRUE(settings && tree_->press(*settings)) << "the toolbar has no Settings button";
    ASSERT_TRUE(waitForWindow(QStringLiteral("Settings"))) << "the Settings button opened nothing";
    const std::optional<Accessible> recording =
        control(QStringLiteral("Settings"), QStringLiteral("push button"), QStringLiteral("Recording"));
    ASSERT_TRUE(recording && tree_->press(*recording)) << "the sidebar has no Recording row";
    EXPECT_TRUE(control(QStringLiteral("Settings"), QStringLiteral("slider"), QStringLiteral("Default intensity")))
        << "the Auto Zoom slider has no name";
    keepScreen(QStringLiteral("settings-recording"));
    xdotool({"key", "ctrl+w"});

    xdotool({"key", "ctrl+alt+1"});
    ASSERT_TRUE(waitForWindow(QStringLiteral("Picker on .*"), 30)) << "the hot key opened no picker";
    QThread::msleep(300);
    click(QPoint(960, 500));
    QStringList files;
    ASSERT_TRUE(test::waitUntil([&] {
        files = QDir(shots).entryList({QStringLiteral("Screenshot *.png")}, QDir::Files);
        return !files.isEmpty();
    })) << "no screenshot";
    // The toast says "Click to edit".
    const std::optional<QRect> toast = waitForWindow(QRegularExpression::escape(files.first()), 10);
    ASSERT_TRUE(toast) << "no toast named after the file";
    click(toast->center());
    std::optional<Accessible> editor;
    ASSERT_TRUE(test::waitUntil([&] {
        for (const Accessible& window : tree_->children(*application_)) {
            if (tree_->name(window) == files.first() && tree_->isShowing(window) &&
                tree_->role(window) != QStringLiteral("notification") && tree_->extents(window) &&
                tree_->extents(window)->width() > 600) {
                editor = window;
            }
        }
        return editor.has_value();
    })) << "the toast's click opened no screenshot editor";
    keepScreen(QStringLiteral("screenshot-editor"));
    EXPECT_EQ(tree_->role(*editor), QStringLiteral("frame"));
}

} // namespace
} // namespace vorlen
