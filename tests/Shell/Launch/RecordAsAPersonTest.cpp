#include "Core/Bundle/ProjectBundle.h"
#include "Core/Bundle/RecordedEvents.h"
#include "Core/Document/Marker.h"
#include "Platform/Capture/PulseServerFixture.h"
#include "Platform/Capture/XServer.h"
#include "Platform/Process/FilledDisk.h"
#include "Shell/Launch/PersonDesktop.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace vorlen {
namespace {

using test::PulseServer;
using test::TestWindow;
using test::XServer;

// A person records an area with the real program: starts `vorlen`, picks Area on the toolbar, drags the area,
// starts with the control bar's Record button, pauses and resumes from the pill, flags a mistake with its hot key,
// stops, and lands in the editor with the take. On a private X server with a window manager and a private sound
// server; the pointer and keys come from xdotool, as from a person's hands.
class RecordAsAPersonTest : public test::PersonDesktopSuite<RecordAsAPersonTest> {
protected:
    void SetUp() override
    {
        PersonDesktopSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
    }

    // The on-screen window of this program with that title, as the X server places it.
    std::optional<QRect> windowNamed(const QString& title) const
    {
        const QString found = xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"});
        if (found.isEmpty()) {
            return std::nullopt;
        }
        const QString window = found.split(QLatin1Char('\n')).first();
        const QString geometry = xdotool({"getwindowgeometry", "--shell", window});
        const auto field = [&](const QString& name) {
            const QRegularExpressionMatch match =
                QRegularExpression(QStringLiteral("^%1=(-?\\d+)$").arg(name), QRegularExpression::MultilineOption)
                    .match(geometry);
            return match.hasMatch() ? match.captured(1).toInt() : 0;
        };
        return QRect(field(QStringLiteral("X")), field(QStringLiteral("Y")), field(QStringLiteral("WIDTH")),
                     field(QStringLiteral("HEIGHT")));
    }

    std::optional<QRect> waitForWindow(const QString& title) const
    {
        std::optional<QRect> found;
        test::waitUntil([&] { return (found = windowNamed(title)).has_value(); }, std::chrono::seconds(60));
        return found;
    }

    // A message box of the program on screen. It has no title of its own: the window manager shows the program's
    // name on it, which xdotool's name search does not read.
    std::optional<QString> messageBox() const
    {
        for (const QString& window :
             xdotool({"search", "--onlyvisible", "--classname", "vorlen"}).split(QLatin1Char('\n'))) {
            QString name;
            if (!window.isEmpty() && server_->run(QStringLiteral("xprop"), {"-id", window, "_NET_WM_NAME"}, &name) &&
                name.contains(QStringLiteral("= \"Vorlen\""))) {
                return window;
            }
        }
        return std::nullopt;
    }

    bool waitForMessageBox() const
    {
        return test::waitUntil([&] { return messageBox().has_value(); });
    }

    void click(const QPoint& point) const
    {
        xdotool({"mousemove", QString::number(point.x()), QString::number(point.y())});
        QThread::msleep(150);
        xdotool({"click", "1"});
    }

    QString projectsFolder() const { return home_.filePath(QStringLiteral("VorlenProjects")); }

    QString takesFolder() const { return QDir(projectsFolder()).filePath(QStringLiteral(".vorlen-takes")); }

    // The screen movies of the takes being recorded, with their sizes.
    std::map<QString, qint64> takeMovies() const
    {
        std::map<QString, qint64> movies;
        for (QDirIterator files(takesFolder(), {QStringLiteral("screen.mov")}, QDir::Files,
                                QDirIterator::Subdirectories);
             files.hasNext();) {
            const QString file = files.next();
            movies[file] = QFileInfo(file).size();
        }
        return movies;
    }

    // Starts `vorlen`; returns its toolbar, which comes up at the bottom of the screen.
    std::optional<QRect> launch()
    {
        app_.setProcessEnvironment(environment_);
        app_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app_.start(QStringLiteral(VORLEN_BINARY), {});
        EXPECT_TRUE(app_.waitForStarted());
        const std::optional<QRect> toolbar = waitForWindow(QStringLiteral("Recording toolbar"));
        EXPECT_TRUE(toolbar) << "no toolbar";
        if (toolbar) {
            EXPECT_EQ(toolbar->size(), QSize(1032, 120));
            EXPECT_NEAR(toolbar->center().x(), 640, 1);
        }
        return toolbar;
    }

    // Picks Area on the toolbar, drags an area of 400 x 300 at (200, 150) and starts the take with the control
    // bar's Record button. Returns the pill.
    std::optional<QRect> startAreaTake(const QRect& toolbar)
    {
        // Area is the third mode button.
        click(toolbar.topLeft() + QPoint(28 + 204, 28 + 32));

        // Drag an area of 400 x 300 on the overlay.
        EXPECT_TRUE(waitForWindow(QStringLiteral("Picker on .*"))) << "no picker";
        QThread::msleep(300);
        xdotool({"mousemove", "200", "150"});
        xdotool({"mousedown", "1"});
        for (const auto& [x, y] : {std::pair{300, 220}, std::pair{450, 350}, std::pair{600, 450}}) {
            QThread::msleep(60);
            xdotool({"mousemove", QString::number(x), QString::number(y)});
        }
        QThread::msleep(100);
        xdotool({"mouseup", "1"});

        // The control bar under the area; its Record button starts the take.
        const std::optional<QRect> bar = waitForWindow(QStringLiteral("Area controls"));
        EXPECT_TRUE(bar) << "no control bar";
        if (!bar) {
            return std::nullopt;
        }
        // Its card (24 points into the panel) starts under the area.
        EXPECT_GT(bar->top() + 24, 450);
        click(bar->topLeft() + QPoint(24 + 256 + 20, 48));

        // The pill, outside the area, shows while the take starts.
        const std::optional<QRect> pill = waitForWindow(QStringLiteral("Recording controls"));
        EXPECT_TRUE(pill) << "no pill";
        if (pill) {
            EXPECT_FALSE(QRect(200, 150, 400, 300).intersects(pill->adjusted(28, 28, -28, -28)));
            EXPECT_FALSE(windowNamed(QStringLiteral("Recording toolbar"))) << "the toolbar stays up during the take";
        }
        return pill;
    }

    // The pill shows from the click on, while the devices still open: a person waits for its time to run, this
    // test for the take's movie to grow past what its opening wrote (the first second's fragment). Controls used
    // before then do nothing: on a busy machine the first frame can come seconds after the pill.
    bool waitUntilRecording() const
    {
        std::map<QString, qint64> opened;
        return test::waitUntil(
            [&] {
                for (const auto& [movie, size] : takeMovies()) {
                    if (size == 0) {
                        continue;
                    }
                    const auto first = opened.emplace(movie, size).first;
                    if (size > first->second) {
                        return true;
                    }
                }
                return false;
            },
            std::chrono::seconds(60));
    }
};

TEST_F(RecordAsAPersonTest, AreaTakeFromToolbarToEditor)
{
    const std::optional<QRect> toolbar = launch();
    ASSERT_TRUE(toolbar);

    // The toolbar's gear opens the settings window; it is put away before the take.
    click(toolbar->topLeft() + QPoint(28 + 940, 28 + 32));
    ASSERT_TRUE(waitForWindow(QStringLiteral("Settings"))) << "the toolbar's Settings button opened nothing";
    xdotool({"search", "--onlyvisible", "--name", "^Settings$", "windowminimize"});
    ASSERT_TRUE(test::waitUntil([&] { return !windowNamed(QStringLiteral("Settings")); }));

    const std::optional<QRect> pill = startAreaTake(*toolbar);
    ASSERT_TRUE(pill);
    ASSERT_TRUE(waitUntilRecording()) << "the take never recorded";
    QThread::msleep(1000);
    const QPoint pause = pill->topLeft() + QPoint(28 + 113 + 15, 50);
    click(pause);
    QThread::msleep(800);
    click(pause);
    QThread::msleep(800);
    // The flag reaches the take's manifest.
    const auto flagged = [&] {
        for (QDirIterator manifests(takesFolder(), {QStringLiteral("take.json")}, QDir::Files,
                                    QDirIterator::Subdirectories);
             manifests.hasNext();) {
            QFile manifest(manifests.next());
            if (manifest.open(QIODevice::ReadOnly) && !QJsonDocument::fromJson(manifest.readAll())
                                                           .object()
                                                           .value(QStringLiteral("flags"))
                                                           .toArray()
                                                           .isEmpty()) {
                return true;
            }
        }
        return false;
    };
    xdotool({"key", "ctrl+alt+m"});
    ASSERT_TRUE(test::waitUntil(flagged, std::chrono::seconds(15))) << "the flag hot key never reached the take";
    QThread::msleep(300);
    click(pill->topLeft() + QPoint(28 + 113 + 30 + 3 + 14, 50));

    // The editor opens the saved take.
    std::vector<QString> bundles;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            bundles = ProjectBundle::list(projectsFolder());
            return !bundles.empty() && !xdotool({"search", "--onlyvisible", "--name", "Vorlen"}).isEmpty() &&
                   !windowNamed(QStringLiteral("Recording controls"));
        },
        std::chrono::seconds(60)));
    ASSERT_EQ(bundles.size(), 1u);
    EXPECT_TRUE(test::waitUntil([&] {
        const QString title =
            xdotool({"search", "--onlyvisible", "--name", QFileInfo(bundles.front()).completeBaseName()});
        return !title.isEmpty();
    })) << "no editor window for the take";

    QFile file(QDir(bundles.front()).filePath(QStringLiteral("project.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Result<Project> project = ProjectBundle::decode(file.readAll(), file.fileName());
    ASSERT_TRUE(project) << project.error().message.toStdString();
    EXPECT_GT(project->duration(), 2.5);
    // Each xdotool step takes its time on a busy machine.
    EXPECT_LT(project->duration(), 20.0);
    EXPECT_EQ(project->clips.size(), 2u) << "the pause splits the take";
    ASSERT_EQ(project->markers.size(), 1u) << "the flag's marker";
    EXPECT_EQ(project->markers.front().tag, QString(Marker::mistakeTag));
    // The flag's hot key is the person working the recorder, not typing in the take: no key of it, not even its
    // Ctrl and Alt, is among the take's keystrokes (the person typed nothing else).
    const Result<RecordingEvents> events = ProjectBundle::loadEvents(*project, bundles.front());
    ASSERT_TRUE(events) << events.error().message.toStdString();
    for (const KeyEvent& key : events->keys) {
        ADD_FAILURE() << "a keystroke of the flag's hot key was recorded: key code " << key.keyCode;
    }
    bool hasAudio = false;
    for (QDirIterator files(bundles.front(), QDir::Files, QDirIterator::Subdirectories); files.hasNext();) {
        const QFileInfo info(files.next());
        hasAudio = hasAudio || (info.suffix() == QStringLiteral("m4a") && info.size() > 1000);
    }
    EXPECT_TRUE(hasAudio) << "the take has no audio";
}

// The program dies mid-take (kill -9: no clean-up of its own runs). At the next start it offers the take, and
// Recover opens it in the editor with what was recorded; nothing is left behind in the takes folder.
TEST_F(RecordAsAPersonTest, ATakeCutOffByAKillIsOfferedAndRecoveredAtTheNextStart)
{
    std::optional<QRect> toolbar = launch();
    ASSERT_TRUE(toolbar);
    ASSERT_TRUE(startAreaTake(*toolbar));
    ASSERT_TRUE(waitUntilRecording()) << "the take never recorded";
    // A second fragment of the movie, so the take holds more than its first second.
    QThread::msleep(1500);
    app_.kill();
    ASSERT_TRUE(app_.waitForFinished());
    ASSERT_EQ(takeMovies().size(), 1u) << "the killed take left no movie";
    ASSERT_TRUE(ProjectBundle::list(projectsFolder()).empty());

    toolbar = launch();
    ASSERT_TRUE(toolbar);
    ASSERT_TRUE(waitForWindow(QStringLiteral("Unsaved Recordings"))) << "the interrupted take was not offered";
    // Recover is the offer's default button.
    xdotool({"search", "--onlyvisible", "--name", "^Unsaved Recordings$", "windowactivate", "--sync"});
    QThread::msleep(200);
    xdotool({"key", "Return"});

    std::vector<QString> bundles;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            bundles = ProjectBundle::list(projectsFolder());
            return bundles.size() == 1u &&
                   !xdotool({"search", "--onlyvisible", "--name", QFileInfo(bundles.front()).completeBaseName()})
                        .isEmpty();
        },
        std::chrono::seconds(60)))
        << "the recovered take did not open in the editor";
    EXPECT_FALSE(windowNamed(QStringLiteral("Unsaved Recordings")));
    QFile file(QDir(bundles.front()).filePath(QStringLiteral("project.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Result<Project> project = ProjectBundle::decode(file.readAll(), file.fileName());
    ASSERT_TRUE(project) << project.error().message.toStdString();
    EXPECT_GE(project->duration(), 1.0) << "what was recorded before the kill is lost";
    EXPECT_TRUE(takeMovies().empty()) << "the recovered take stays in the takes folder";
}

// A person records another program's window, and that program closes it mid-take: the take ends there with its
// message in front of the editor, and what was recorded is saved, not run on with the window's last picture.
TEST_F(RecordAsAPersonTest, ClosingTheRecordedWindowEndsTheTakeAndKeepsIt)
{
    // Another program's window: its own connection to the X server, with its own process named on it.
    auto other = std::make_unique<TestWindow>(server_->display(), QRect(180, 140, 420, 260), QColor(0x30, 0x90, 0xD0),
                                              QStringLiteral("Window to record"));
    other->setPID(std::uint32_t(getpid()));
    const QRect recorded(180, 140, 420, 260);
    ASSERT_TRUE(test::waitUntil([&] { return screen().pixelColor(recorded.center()) == QColor(0x30, 0x90, 0xD0); }))
        << "the other program's window never showed";

    const std::optional<QRect> toolbar = launch();
    ASSERT_TRUE(toolbar);
    // Window is the second mode button; the picker outlines the window under the pointer and a click records it.
    click(toolbar->topLeft() + QPoint(28 + 144, 28 + 32));
    ASSERT_TRUE(waitForWindow(QStringLiteral("Picker on .*"))) << "no window picker";
    QThread::msleep(300);
    click(recorded.center());
    ASSERT_TRUE(waitForWindow(QStringLiteral("Recording controls"))) << "no pill";
    ASSERT_TRUE(waitUntilRecording()) << "the take never recorded";
    QThread::msleep(1500);

    // The other program closes its window.
    other.reset();
    QElapsedTimer sinceClose;
    sinceClose.start();

    std::vector<QString> bundles;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            bundles = ProjectBundle::list(projectsFolder());
            return bundles.size() == 1u && !windowNamed(QStringLiteral("Recording controls"));
        },
        std::chrono::seconds(60)))
        << "the take ran on after its window closed";
    const double secondsAfterClose = double(sinceClose.elapsed()) / 1000;
    EXPECT_TRUE(test::waitUntil([&] {
        return !xdotool({"search", "--onlyvisible", "--name", QFileInfo(bundles.front()).completeBaseName()}).isEmpty();
    })) << "no editor window for the take";
    // "The recording was saved with problems", and why it ended.
    EXPECT_TRUE(waitForMessageBox()) << "the take ended without a word";

    QFile file(QDir(bundles.front()).filePath(QStringLiteral("project.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Result<Project> project = ProjectBundle::decode(file.readAll(), file.fileName());
    ASSERT_TRUE(project) << project.error().message.toStdString();
    EXPECT_GE(project->duration(), 1.0) << "what was recorded before the window closed is lost";
    // Whatever the picture grid holds after the close is the window's last picture repeated.
    EXPECT_LT(project->duration(), 1.5 + 3 + secondsAfterClose);
    EXPECT_TRUE(takeMovies().empty()) << "the saved take stays in the takes folder";
}

// The disk under the projects folder fills mid-take: the take stops at once, not at its planned end, says why, and
// what was written is kept: saved, or left for the offer of interrupted takes.
TEST_F(RecordAsAPersonTest, AFullDiskStopsTheTakeWithAMessageAndKeepsWhatWasWritten)
{
    FilledDisk disk("size=64m");
    if (!disk.isMounted()) {
        GTEST_SKIP() << disk.whyNot().toStdString();
    }
    ASSERT_TRUE(QFile::link(disk.path(), projectsFolder()));

    const std::optional<QRect> toolbar = launch();
    ASSERT_TRUE(toolbar);
    ASSERT_TRUE(startAreaTake(*toolbar));
    ASSERT_TRUE(waitUntilRecording()) << "the take never recorded";
    QThread::msleep(1500);
    disk.fill();

    ASSERT_TRUE(
        test::waitUntil([&] { return !windowNamed(QStringLiteral("Recording controls")); }, std::chrono::seconds(60)))
        << "the take ran on on a full disk";
    // "Recording failed", and where the take was kept.
    ASSERT_TRUE(waitForMessageBox()) << "the take stopped without a word";
    qint64 kept = 0;
    for (const auto& [movie, size] : takeMovies()) {
        kept += size;
    }
    for (const QString& bundle : ProjectBundle::list(projectsFolder())) {
        for (QDirIterator files(bundle, {QStringLiteral("*.mov")}, QDir::Files, QDirIterator::Subdirectories);
             files.hasNext();) {
            kept += QFileInfo(files.next()).size();
        }
    }
    EXPECT_GT(kept, 0) << "what was written before the disk filled is lost";

    // The person dismisses the alert, the last window on a desktop without a tray: the program stays, with its
    // toolbar back.
    const std::optional<QString> alert = messageBox();
    ASSERT_TRUE(alert);
    xdotool({"windowactivate", "--sync", *alert});
    QThread::msleep(200);
    xdotool({"key", "Return"});
    ASSERT_TRUE(test::waitUntil([&] { return !messageBox(); })) << "the alert stayed";
    // A take that was saved after all opens in the editor instead.
    if (ProjectBundle::list(projectsFolder()).empty()) {
        EXPECT_TRUE(waitForWindow(QStringLiteral("Recording toolbar"))) << "no toolbar after the failed take";
    }
    EXPECT_EQ(app_.state(), QProcess::Running) << "dismissing the alert ended the program";
}

} // namespace
} // namespace vorlen
