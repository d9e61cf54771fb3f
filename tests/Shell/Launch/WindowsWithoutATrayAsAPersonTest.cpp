#include "Core/Bundle/ProjectBundle.h"
#include "Editor/Model/EditorFixtures.h"
#include "Platform/Capture/AccessibilityBus.h"
#include "Platform/Capture/XServer.h"
#include "Shell/Launch/PersonDesktop.h"
#include "Shell/Launch/ScreenReader.h"

#include <QDir>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace vorlen {
namespace {

using editor_fixtures::recordedProject;
using test::Accessible;

// A person on a desktop without a tray, in the real program on a private X server with a window manager and an
// accessibility bus: the application always keeps a window up until the person quits it, and in the editor the
// clicks land where they are aimed and the ruler stays where it is reached. VORLEN_PERSON_SCREENS names a folder
// the screens are written to for looking at.
class WindowsWithoutATrayAsAPersonTest : public test::ScreenReaderSuite<WindowsWithoutATrayAsAPersonTest> {
protected:
    // The showing object of that role and name anywhere in the program (a menu is a window of its own).
    std::optional<Accessible> anywhere(const QString& role, const QString& name) const
    {
        std::optional<Accessible> found;
        test::waitUntil(
            [&] {
                for (const Accessible& each : tree_->all(*application_, role)) {
                    if (tree_->name(each).section(QLatin1Char('\t'), 0, 0) == name && tree_->isShowing(each)) {
                        found = each;
                        return true;
                    }
                }
                return false;
            },
            std::chrono::seconds(30));
        return found;
    }

    // A bundle of a recorded take in the home folder, named `name`.
    QString takeBundle(const QString& name) const
    {
        Project project = recordedProject();
        project.recording->microphoneFile = QStringLiteral("mic.m4a");
        project.recording->cameraFile = QStringLiteral("camera.mov");
        const QString bundle = home_.filePath(name + QStringLiteral(".vorlen"));
        EXPECT_TRUE(QDir().mkpath(bundle));
        EXPECT_TRUE(ProjectBundle::save(project, bundle).has_value());
        return bundle;
    }

    void keepScreen(const QString& name) const
    {
        const QString folder = qEnvironmentVariable("VORLEN_PERSON_SCREENS");
        if (!folder.isEmpty()) {
            screen().save(QDir(folder).filePath(name + QStringLiteral(".png")));
        }
    }

    bool stillRunning() const { return app_.state() == QProcess::Running; }
};

TEST_F(WindowsWithoutATrayAsAPersonTest, TheToolbarAndTheLibraryKeepTheApplicationUntilItIsQuit)
{
    ASSERT_NO_FATAL_FAILURE(launch({}, QStringLiteral("Recording toolbar")));
    // The toolbar's Close leaves the library up, not a process without a window.
    const std::optional<Accessible> close =
        control(QStringLiteral("Recording toolbar"), QStringLiteral("push button"), QStringLiteral("Close"));
    ASSERT_TRUE(close && tree_->press(*close)) << "the toolbar has no Close button";
    EXPECT_TRUE(waitForWindow(QStringLiteral("Library"), 30)) << "closing the toolbar left no window";
    EXPECT_TRUE(test::waitUntil([&] { return !windowNamed(QStringLiteral("Recording toolbar")); }));
    ASSERT_TRUE(stillRunning());
    keepScreen(QStringLiteral("no-tray-toolbar-closed"));

    // Back to the toolbar from the library; its Projects menu leads to the library and out.
    const std::optional<Accessible> record =
        control(QStringLiteral("Library"), QStringLiteral("push button"), QStringLiteral("New Recording"));
    ASSERT_TRUE(record && tree_->press(*record)) << "the library has no New Recording button";
    ASSERT_TRUE(waitForWindow(QStringLiteral("Recording toolbar"), 30));
    const std::optional<Accessible> projects =
        control(QStringLiteral("Recording toolbar"), QStringLiteral("push button"), QStringLiteral("Projects"));
    ASSERT_TRUE(projects) << "the toolbar has no Projects button";
    // The menu's last two items, reached from its end with the keys: Show Library, then Quit Vorlen.
    const auto chooseFromTheEnd = [&](int upPresses) {
        const qsizetype windowsBefore = shownWindows();
        tree_->pressWithoutWaiting(*projects);
        ASSERT_TRUE(test::waitUntil([&] { return shownWindows() > windowsBefore; })) << "the menu never showed";
        QThread::msleep(300);
        for (int press = 0; press < upPresses; ++press) {
            xdotool({"key", "Up"});
        }
        keepScreen(QStringLiteral("no-tray-projects-menu"));
        xdotool({"key", "Return"});
    };
    chooseFromTheEnd(2);
    EXPECT_TRUE(waitForWindow(QStringLiteral("Library"), 30)) << "the Projects menu leads to no library";
    chooseFromTheEnd(1);
    ASSERT_TRUE(app_.waitForFinished(30000)) << "Quit Vorlen left the program running";
    EXPECT_EQ(app_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app_.exitCode(), 0);
}

TEST_F(WindowsWithoutATrayAsAPersonTest, ClosingTheEditorBringsTheToolbarBack)
{
    const QString bundle = takeBundle(QStringLiteral("Closed Take"));
    ASSERT_NO_FATAL_FAILURE(launch({bundle}, QStringLiteral("Closed Take\\.vorlen.*")));
    std::optional<Accessible> closeWindow;
    ASSERT_TRUE(test::waitUntil([&] {
        const std::optional<Accessible> editor = tree_->window(*application_, QStringLiteral("Closed Take.vorlen"));
        if (!editor) {
            return false;
        }
        for (const Accessible& item : tree_->all(*editor, QStringLiteral("menu item"))) {
            if (tree_->name(item).section(QLatin1Char('\t'), 0, 0) == QStringLiteral("Close Window")) {
                closeWindow = item;
            }
        }
        return closeWindow.has_value();
    })) << "the editor's File menu has no Close Window";
    ASSERT_TRUE(tree_->press(*closeWindow));
    EXPECT_TRUE(waitForWindow(QStringLiteral("Recording toolbar"), 30)) << "closing the editor left no window";
    QThread::msleep(500);
    EXPECT_TRUE(stillRunning()) << "closing the editor quit the application";
    keepScreen(QStringLiteral("no-tray-editor-closed"));
}

TEST_F(WindowsWithoutATrayAsAPersonTest, TheClickThatClosesTheCommandPaletteAddsNoZoom)
{
    const QString bundle = takeBundle(QStringLiteral("Palette Take"));
    ASSERT_NO_FATAL_FAILURE(launch({bundle}, QStringLiteral("Palette Take\\.vorlen.*")));
    const QString window = QStringLiteral("Palette Take.vorlen");
    const std::optional<Accessible> lane = control(window, QStringLiteral("list"), QStringLiteral("Zoom lane"));
    ASSERT_TRUE(lane) << "the timeline has no zoom lane";
    const std::size_t zooms = tree_->children(*lane).size();
    const std::optional<Accessible> toggle =
        control(window, QStringLiteral("push button"), QStringLiteral("Command Palette"));
    ASSERT_TRUE(toggle && tree_->press(*toggle)) << "the top bar has no Command Palette button";
    ASSERT_TRUE(test::waitUntil([&] {
        const std::optional<Accessible> editor = tree_->window(*application_, window);
        const std::optional<Accessible> palette =
            editor ? tree_->find(*editor, QString(), QStringLiteral("Command Palette")) : std::nullopt;
        return palette && tree_->role(*palette) != QStringLiteral("push button");
    })) << "the palette never showed";
    keepScreen(QStringLiteral("palette-open"));

    // A person's click on the empty track of the zoom lane, below the palette.
    const std::optional<QRect> track = tree_->extents(*lane);
    ASSERT_TRUE(track && track->width() > 200);
    click(QPoint(track->left() + track->width() * 3 / 4, track->center().y()));
    QThread::msleep(800);
    const std::optional<Accessible> editor = tree_->window(*application_, window);
    ASSERT_TRUE(editor);
    for (const Accessible& each : tree_->all(*editor, QString())) {
        if (tree_->name(each) == QStringLiteral("Command Palette")) {
            EXPECT_EQ(tree_->role(each), QStringLiteral("push button")) << "the palette stayed open";
        }
    }
    EXPECT_EQ(tree_->children(*lane).size(), zooms) << "the click that closed the palette added a zoom";
    keepScreen(QStringLiteral("palette-closed"));
    EXPECT_TRUE(stillRunning());
}

TEST_F(WindowsWithoutATrayAsAPersonTest, TheRulerStaysInViewWhenTheLanesAreScrolledDown)
{
    const QString bundle = takeBundle(QStringLiteral("Ruler Take"));
    ASSERT_NO_FATAL_FAILURE(launch({bundle}, QStringLiteral("Ruler Take\\.vorlen.*")));
    const QString window = QStringLiteral("Ruler Take.vorlen");
    // The record row opened shows the take's sub-lanes: more lanes than the timeline has room for.
    const std::optional<Accessible> record = control(window, QStringLiteral("push button"), QStringLiteral("Record"));
    ASSERT_TRUE(record && tree_->press(*record)) << "the record row has no disclosure";
    const std::optional<Accessible> ruler = control(window, QStringLiteral("list"), QStringLiteral("Time ruler"));
    const std::optional<Accessible> lanes = control(window, QString(), QStringLiteral("Lanes"));
    ASSERT_TRUE(ruler && lanes);
    const std::optional<QRect> area = tree_->extents(*lanes);
    const std::optional<QRect> before = tree_->extents(*ruler);
    ASSERT_TRUE(area && before);
    EXPECT_EQ(before->top(), area->top());

    // The wheel turned down over the lanes, as a person scrolls.
    const std::optional<Accessible> zoom = control(window, QStringLiteral("list"), QStringLiteral("Zoom lane"));
    ASSERT_TRUE(zoom);
    const std::optional<QRect> zoomBefore = tree_->extents(*zoom);
    ASSERT_TRUE(zoomBefore);
    xdotool({"mousemove", QString::number(area->left() + 300), QString::number(zoomBefore->center().y())});
    QThread::msleep(150);
    for (int turn = 0; turn < 12; ++turn) {
        xdotool({"click", "5"});
        QThread::msleep(30);
    }
    EXPECT_TRUE(test::waitUntil([&] {
        const std::optional<QRect> moved = tree_->extents(*zoom);
        return moved && moved->top() < zoomBefore->top();
    })) << "the lanes did not scroll";
    const std::optional<QRect> after = tree_->extents(*ruler);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->top(), area->top()) << "the ruler scrolled away with the lanes";
    keepScreen(QStringLiteral("ruler-scrolled"));

    EXPECT_TRUE(stillRunning());
}

TEST_F(WindowsWithoutATrayAsAPersonTest, TheRulerZoomedToQuarterSecondsKeepsItsTicksTimes)
{
    const QString bundle = takeBundle(QStringLiteral("Quarter Take"));
    ASSERT_NO_FATAL_FAILURE(launch({bundle}, QStringLiteral("Quarter Take\\.vorlen.*")));
    const QString window = QStringLiteral("Quarter Take.vorlen");
    // Its name carries the shortcut: "Zoom timeline in (…)".
    std::optional<Accessible> zoomIn;
    ASSERT_TRUE(test::waitUntil([&] {
        const std::optional<Accessible> editor = tree_->window(*application_, window);
        for (const Accessible& button :
             editor ? tree_->all(*editor, QStringLiteral("push button")) : std::vector<Accessible>{}) {
            if (tree_->name(button).startsWith(QStringLiteral("Zoom timeline in"))) {
                zoomIn = button;
            }
        }
        return zoomIn.has_value();
    })) << "the timeline has no zoom in button";
    // The scale readout, "141.0%": points per second of the timeline.
    const auto scale = [&] {
        const std::optional<Accessible> editor = tree_->window(*application_, window);
        for (const Accessible& label :
             editor ? tree_->all(*editor, QStringLiteral("label")) : std::vector<Accessible>{}) {
            const QString text = tree_->name(label);
            if (text.endsWith(QLatin1Char('%'))) {
                return text.chopped(1).toDouble();
            }
        }
        return 0.0;
    };
    // Clicked in as a person does until the ruler's labelled ticks are a quarter second apart (280 … 700 %).
    for (int clicks = 0; clicks < 8 && scale() < 280; ++clicks) {
        const double before = scale();
        ASSERT_TRUE(clickControl(zoomIn));
        ASSERT_TRUE(test::waitUntil([&] { return scale() > before; })) << "the zoom in button did nothing";
    }
    ASSERT_GE(scale(), 280);
    ASSERT_LT(scale(), 700);
    const std::optional<Accessible> ruler = control(window, QStringLiteral("list"), QStringLiteral("Time ruler"));
    const std::optional<QRect> box = ruler ? tree_->extents(*ruler) : std::nullopt;
    ASSERT_TRUE(box);
    const QString folder = qEnvironmentVariable("VORLEN_PERSON_SCREENS");
    if (!folder.isEmpty()) {
        screen().copy(box->adjusted(0, 0, 0, 8)).save(QDir(folder).filePath(QStringLiteral("ruler-quarters.png")));
    }
    EXPECT_TRUE(stillRunning());
}

} // namespace
} // namespace vorlen
