#include "Core/Bundle/ProjectBundle.h"
#include "Core/Document/Marker.h"
#include "Core/Document/RepeatedFrames.h"
#include "Platform/Capture/AccessibilityBus.h"
#include "Platform/Capture/PulseServerFixture.h"
#include "Platform/Capture/XServer.h"
#include "Shell/Launch/PersonDesktop.h"
#include "Shell/Launch/ScreenReader.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>

#include <unistd.h>

namespace vorlen {
namespace {

using test::Accessible;
using test::TestWindow;

// The alert in front of a take saved with problems.
const QString kTakeSavedWithProblems = QStringLiteral("The recording was saved with problems");

// The whole recorder journey of a person in the real program, with a tray host on the desktop or without one: it
// starts `vorlen`; records the display, then another program's window, then an area, each from the toolbar with the
// start countdown, pausing, flagging and resuming on the pill and stopping there, and each take lands in the
// editor; in the first take's editor it splits with the key, changes the look and exports from the export sheet;
// takes a screenshot from the toolbar, marks it up in the screenshot editor and saves it; quits; starts again and
// finds every take in the library, and the movie and the pictures still there. On a private X server with a window
// manager, a sound server and an accessibility bus; pointer and keys come from xdotool, and controls are found in
// the accessibility tree as a screen reader finds them, listening for its events.
class RecorderJourneyAsAPersonTest
    : public test::ScreenReaderSuite<RecorderJourneyAsAPersonTest, testing::TestWithParam<bool>> {
protected:
    RecorderJourneyAsAPersonTest() : ScreenReaderSuite({.programChannels = QProcess::ForwardedErrorChannel}) {}

    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty() ||
            (withTray() && QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty())) {
            GTEST_SKIP() << "ffprobe or trayer is missing (scripts/setup)";
        }
        ScreenReaderSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        if (withTray()) {
            ASSERT_TRUE(test::startTrayHost(*server_, tray_, environment_)) << "the tray host never showed";
        }
        // A two-second countdown before each take.
        writePreferences(QStringLiteral(R"("recording.countdown": 2)"));
    }

    void TearDown() override
    {
        ScreenReaderSuite::TearDown();
        if (tray_.state() != QProcess::NotRunning) {
            tray_.kill();
            tray_.waitForFinished();
        }
    }

    bool withTray() const { return GetParam(); }

    QString projectsFolder() const { return home_.filePath(QStringLiteral("VorlenProjects")); }
    QString takesFolder() const { return QDir(projectsFolder()).filePath(QStringLiteral(".vorlen-takes")); }

    // Starts `vorlen` and waits for its toolbar, for it on the accessibility bus and for its tray icon.
    void launch()
    {
        ASSERT_NO_FATAL_FAILURE(ScreenReaderSuite::launch({}, QStringLiteral("Recording toolbar")));
        if (withTray()) {
            ASSERT_TRUE(test::waitUntil([&] { return (trayIcon_ = test::embeddedTrayIcon(*server_)).has_value(); },
                                        std::chrono::seconds(60)))
                << "the tray host did not embed the program's icon";
        }
    }

    // Gives the keyboard to the window whose title matches `pattern`, as a person's click on it would.
    void activate(const QString& pattern) const
    {
        xdotool({"search", "--onlyvisible", "--name", "^" + pattern + "$", "windowactivate", "--sync"});
        QThread::msleep(200);
    }

    // A menu item of a window's menu bar, pressed as a screen reader presses it (its menu need not be open).
    bool pressMenuItem(const QString& window, const QString& title) const
    {
        const std::optional<Accessible> top = tree_->window(*application_, window);
        const std::optional<Accessible> bar =
            top ? tree_->find(*top, QStringLiteral("menu bar"), QStringLiteral("Menu Bar")) : std::nullopt;
        if (!bar) {
            return false;
        }
        for (const Accessible& item : tree_->all(*bar, QStringLiteral("menu item"))) {
            if (tree_->name(item).section(QLatin1Char('\t'), 0, 0) == title) {
                return tree_->press(item);
            }
        }
        return false;
    }

    // Pop-up menus are not in the accessibility tree until they show, and then not under the application: a menu
    // is seen as one more window of the program on screen, and worked with its keys.
    bool waitForPopUp(qsizetype windowsBefore) const
    {
        const bool shown = test::waitUntil([&] { return shownWindows() > windowsBefore; });
        QThread::msleep(400);
        return shown;
    }

    // The texts of the alert that follows a take saved with problems, while it shows: its name and its labels.
    QStringList alerts() const
    {
        const std::optional<Accessible> alert = tree_->window(*application_, kTakeSavedWithProblems);
        if (!alert) {
            return {};
        }
        QStringList texts{tree_->name(*alert)};
        for (const Accessible& label : tree_->all(*alert, QStringLiteral("label"))) {
            texts << tree_->name(label);
        }
        return texts;
    }

    // A take on a machine too busy to record every picture says so once: over the editor's preview, until the person
    // puts it away with its Dismiss button; no alert repeats it. Any alert after the take fails.
    void dismissBusyNote(const std::optional<RecordingInfo>& recording, const QString& editor) const
    {
        const std::optional<QString> busy =
            recording && recording->frameCount && recording->repeatedFrames
                ? repeatedFramesWarning(*recording->repeatedFrames, *recording->frameCount, recording->frameRate)
                : std::nullopt;
        EXPECT_TRUE(alerts().isEmpty()) << alerts().join(QLatin1Char(' ')).toStdString();
        if (!busy) {
            return;
        }
        EXPECT_TRUE(control(editor, QStringLiteral("label"), *busy).has_value())
            << "the editor does not say the computer was too busy";
        EXPECT_TRUE(clickControl(control(editor, QStringLiteral("push button"), QStringLiteral("Dismiss"))));
        EXPECT_TRUE(test::waitUntil([&] { return !control(editor, QStringLiteral("label"), *busy, 1).has_value(); }))
            << "Dismiss did not put the note away";
    }

    // The take being recorded carries a flag in its manifest.
    bool takeIsFlagged() const { return test::takeIsFlagged(takesFolder()); }

    // Picks the mode on the toolbar and `pick` picks the target on its picker; then the countdown runs, and on the
    // pill the person pauses, flags, resumes and stops. Returns the saved take, open in the editor.
    std::optional<QString> recordTake(const QString& mode, const std::function<void()>& pick)
    {
        const std::vector<QString> before = ProjectBundle::list(projectsFolder());
        EXPECT_TRUE(clickControl(control(QStringLiteral("Recording toolbar"), QStringLiteral("push button"), mode)))
            << "no " << mode.toStdString() << " button on the toolbar";
        if (!waitForWindow(QStringLiteral("Picker on .*"))) {
            ADD_FAILURE() << "no picker for " << mode.toStdString();
            return std::nullopt;
        }
        QThread::msleep(300);
        pick();
        EXPECT_TRUE(waitForWindow(QStringLiteral("Countdown"), 30)) << "no countdown before the take";
        const std::optional<Accessible> pause =
            control(QStringLiteral("Recording controls"), QStringLiteral("push button"), QStringLiteral("Pause"));
        if (!pause) {
            ADD_FAILURE() << "no pill with its Pause button";
            return std::nullopt;
        }
        EXPECT_FALSE(windowNamed(QStringLiteral("Countdown"))) << "the countdown stayed through the take";
        EXPECT_TRUE(test::waitUntilRecording(takesFolder())) << "the take never recorded";

        clickControl(pause);
        EXPECT_TRUE(
            control(QStringLiteral("Recording controls"), QStringLiteral("push button"), QStringLiteral("Resume")))
            << "Pause did not pause the take";
        EXPECT_TRUE(clickControl(control(QStringLiteral("Recording controls"), QStringLiteral("push button"),
                                         QStringLiteral("Flag a mistake"))));
        EXPECT_TRUE(test::waitUntil([&] { return takeIsFlagged(); }, std::chrono::seconds(20)))
            << "the pill's flag never reached the take";
        clickControl(
            control(QStringLiteral("Recording controls"), QStringLiteral("push button"), QStringLiteral("Resume")));
        EXPECT_TRUE(
            control(QStringLiteral("Recording controls"), QStringLiteral("push button"), QStringLiteral("Pause")))
            << "Resume did not resume the take";
        // A second of the take after the pause.
        EXPECT_TRUE(test::waitUntilRecording(takesFolder())) << "the take did not record after the pause";
        EXPECT_TRUE(clickControl(control(QStringLiteral("Recording controls"), QStringLiteral("push button"),
                                         QStringLiteral("Stop Recording"))));

        std::optional<QString> saved;
        EXPECT_TRUE(test::waitUntil(
            [&] {
                for (const QString& bundle : ProjectBundle::list(projectsFolder())) {
                    if (std::find(before.begin(), before.end(), bundle) == before.end()) {
                        saved = bundle;
                    }
                }
                return saved && !windowNamed(QStringLiteral("Recording controls"));
            },
            std::chrono::seconds(90)))
            << "the " << mode.toStdString() << " take was not saved";
        if (!saved) {
            return std::nullopt;
        }
        EXPECT_TRUE(waitForWindow(editorPattern(*saved)))
            << "no editor window for the " << mode.toStdString() << " take";
        EXPECT_TRUE(test::waitUntil([&] { return tree_->window(*application_, editorTitle(*saved)).has_value(); }));
        const Result<Project> project = ProjectBundle::load(*saved);
        EXPECT_TRUE(project) << (project ? "" : project.error().message.toStdString());
        dismissBusyNote(project ? project->recording : std::nullopt, editorTitle(*saved));
        if (project) {
            EXPECT_GT(project->duration(), 1.0) << mode.toStdString();
            EXPECT_EQ(project->clips.size(), 2u) << "the pause splits the " << mode.toStdString() << " take";
            EXPECT_EQ(project->markers.size(), 1u) << "the flag's marker of the " << mode.toStdString() << " take";
            if (!project->markers.empty()) {
                EXPECT_EQ(project->markers.front().tag, QString(Marker::mistakeTag));
            }
        }
        EXPECT_GT(test::decodedFrames(QDir(*saved).filePath(QStringLiteral("screen.mov"))), 0);
        EXPECT_TRUE(test::takeMovies(takesFolder()).empty()) << "the take stays in the takes folder";
        return saved;
    }

    // The editor window's title: the bundle's name.
    static QString editorTitle(const QString& bundle) { return QFileInfo(bundle).fileName(); }
    // As windowNamed() matches it.
    static QString editorPattern(const QString& bundle)
    {
        return QString(editorTitle(bundle)).replace(QLatin1Char('.'), QStringLiteral("\\.")) + QStringLiteral(".*");
    }
    // What lists name a take by.
    static QString takeName(const QString& bundle) { return QFileInfo(bundle).completeBaseName(); }

    // From an editor window the person asks for the recording toolbar again (Record > Show Recording Toolbar).
    void showToolbarFrom(const QString& editor)
    {
        ASSERT_TRUE(pressMenuItem(editor, QStringLiteral("Show Recording Toolbar")));
        ASSERT_TRUE(waitForWindow(QStringLiteral("Recording toolbar"))) << "the toolbar did not come back";
    }

    static std::optional<Project> loaded(const QString& bundle)
    {
        Result<Project> project = ProjectBundle::load(bundle);
        return project ? std::optional<Project>(std::move(*project)) : std::nullopt;
    }

    // The length in seconds ffprobe reads in a movie's container; -1 when it cannot read it.
    static double probedDuration(const QString& movie)
    {
        QProcess probe;
        probe.start(QStringLiteral("ffprobe"),
                    {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", movie});
        if (!probe.waitForFinished(60000) || probe.exitCode() != 0) {
            return -1;
        }
        bool isNumber = false;
        const double seconds = QString::fromUtf8(probe.readAllStandardOutput()).trimmed().toDouble(&isNumber);
        return isNumber ? seconds : -1;
    }

    // In the take's editor: a split with its key, a look from the presets menu, and an export from the export
    // sheet. Returns the exported movie.
    std::optional<QString> editAndExport(const QString& bundle)
    {
        const QString title = editorTitle(bundle);
        const QString pattern = editorPattern(bundle);
        const std::optional<Project> before = loaded(bundle);
        if (!before) {
            ADD_FAILURE() << "the take does not load";
            return std::nullopt;
        }

        // A second in, Ctrl+B splits the clip under the playhead. Keys given while a busy machine had not yet
        // made the editor the active window are lost: a person who sees no split gives them again.
        const auto split = [&] {
            const std::optional<Project> now = loaded(bundle);
            return now && now->clips.size() > before->clips.size();
        };
        bool isSplit = false;
        for (int attempt = 0; attempt < 2 && !isSplit; ++attempt) {
            activate(pattern);
            xdotool({"key", "Home"});
            xdotool({"key", "--repeat", "30", "--delay", "15", "Right"});
            xdotool({"key", "ctrl+b"});
            isSplit = test::waitUntil(split, std::chrono::seconds(30));
        }
        EXPECT_TRUE(isSplit) << "the split never reached project.json";

        // The look presets menu opens under its button; its first look has the "bigsur" gradient, the second
        // "midnight". A new take's gradient is drawn at random, so the look picked is one the take does not have.
        const bool startsAtMidnight = before->background.gradientID == QStringLiteral("midnight");
        const QString picked = startsAtMidnight ? QStringLiteral("bigsur") : QStringLiteral("midnight");
        const qsizetype windows = shownWindows();
        bool menuShown = false;
        for (int attempt = 0; attempt < 2 && !menuShown; ++attempt) {
            EXPECT_TRUE(clickControl(control(title, QString(), QStringLiteral("Presets"))));
            menuShown = waitForPopUp(windows);
        }
        EXPECT_TRUE(menuShown) << "the presets menu did not open";
        xdotool(startsAtMidnight ? QStringList{"key", "Down", "Return"} : QStringList{"key", "Down", "Down", "Return"});
        EXPECT_TRUE(test::waitUntil([&] {
            const std::optional<Project> now = loaded(bundle);
            return now && now->background.gradientID == picked;
        })) << "the look never reached project.json";

        // Export…: the sheet's Export to file asks where, in the projects folder; Return keeps what it offers.
        const std::set<QString> moviesBefore = exportedMovies();
        activate(pattern);
        xdotool({"key", "ctrl+e"});
        const std::optional<Accessible> exportButton =
            control(QStringLiteral("Export"), QStringLiteral("push button"), QStringLiteral("Export to file"));
        if (!exportButton) {
            ADD_FAILURE() << "no export sheet with its Export to file button";
            return std::nullopt;
        }
        EXPECT_TRUE(clickControl(exportButton));
        // The file dialog is a second window named Export, over the sheet.
        const auto dialogShown = [&] {
            return xdotool({"search", "--onlyvisible", "--name", "^Export$"}).split(QLatin1Char('\n')).size() >= 2;
        };
        EXPECT_TRUE(test::waitUntil(dialogShown)) << "no file dialog for the export";
        // Return until the dialog takes it: one pressed before the dialog has the keyboard (a busy or stopped
        // machine) is lost.
        EXPECT_TRUE(test::waitUntil([&] {
            xdotool({"key", "Return"});
            return test::waitUntil([&] { return !dialogShown(); }, std::chrono::seconds(3));
        })) << "the file dialog never took Return";
        std::optional<QString> movie;
        EXPECT_TRUE(test::waitUntil(
            [&] {
                for (const QString& file : exportedMovies()) {
                    if (!moviesBefore.contains(file) && probedDuration(file) > 0) {
                        movie = file;
                    }
                }
                return movie.has_value();
            },
            std::chrono::seconds(240)))
            << "the export never finished";
        // Escape puts the sheet away.
        activate(QStringLiteral("Export"));
        xdotool({"key", "Escape"});
        EXPECT_TRUE(test::waitUntil([&] { return !windowNamed(QStringLiteral("Export")); })) << "the sheet stayed";
        if (movie) {
            const std::optional<Project> edited = loaded(bundle);
            EXPECT_TRUE(edited);
            if (edited) {
                EXPECT_NEAR(probedDuration(*movie), edited->duration(), 0.5);
            }
            EXPECT_GT(test::decodedFrames(*movie), 0) << "the export holds no picture";
        }
        return movie;
    }

    std::set<QString> exportedMovies() const
    {
        std::set<QString> movies;
        for (const QString& name : QDir(projectsFolder()).entryList({QStringLiteral("*.mp4")}, QDir::Files)) {
            movies.insert(QDir(projectsFolder()).filePath(name));
        }
        return movies;
    }

    QStringList screenshots() const
    {
        return QDir(projectsFolder()).entryList({QStringLiteral("Screenshot *.png")}, QDir::Files, QDir::Name);
    }

    // The toolbar's screenshot mode, an area dragged on its picker; the toast opens the screenshot editor. Returns
    // the shot's file name and the editor's Arrow tool; `missedToast` says the click on the toast opened nothing.
    std::optional<std::pair<QString, Accessible>> takeAScreenshotAndOpenItsEditor(bool lastTry, bool* missedToast)
    {
        *missedToast = false;
        const QStringList before = screenshots();
        EXPECT_TRUE(clickControl(
            control(QStringLiteral("Recording toolbar"), QStringLiteral("push button"), QStringLiteral("Screenshot"))));
        if (!waitForWindow(QStringLiteral("Picker on .*"))) {
            ADD_FAILURE() << "the toolbar's screenshot mode opened no picker";
            return std::nullopt;
        }
        QThread::msleep(300);
        drag(QPoint(150, 120), QPoint(650, 420));
        QString shot;
        EXPECT_TRUE(test::waitUntil([&] {
            for (const QString& name : screenshots()) {
                if (!before.contains(name)) {
                    shot = name;
                }
            }
            return !shot.isEmpty();
        })) << "no screenshot file";
        if (shot.isEmpty()) {
            return std::nullopt;
        }
        // Its edges may snap to a window's nearby.
        const QSize size = QImage(QDir(projectsFolder()).filePath(shot)).size();
        EXPECT_NEAR(size.width(), 500, 40);
        EXPECT_NEAR(size.height(), 300, 40);
        // The toast, named after the file, opens the editor; it stays a few seconds only.
        const std::optional<QRect> toast =
            waitForWindow(QString(shot).replace(QLatin1Char('.'), QStringLiteral("\\.")), 10);
        if (!toast) {
            ADD_FAILURE() << "no toast for the screenshot";
            return std::nullopt;
        }
        click(toast->center());
        const std::optional<Accessible> arrowButton =
            control(shot, QString(), QStringLiteral("Arrow"), lastTry ? 60 : 20);
        if (!arrowButton) {
            *missedToast = true;
            if (lastTry) {
                ADD_FAILURE() << "no screenshot editor with its Arrow tool";
            }
            return std::nullopt;
        }
        return std::pair{shot, *arrowButton};
    }

    // A screenshot opened in its editor from the toast, where an arrow is drawn on the picture and it is saved
    // beside the shot. Returns the saved picture.
    std::optional<QString> markUpAScreenshot()
    {
        // On a busy machine the five-second toast may be gone before the click reaches it: a person then takes
        // the shot again.
        std::optional<std::pair<QString, Accessible>> opened;
        bool missed = true;
        for (int attempt = 1; attempt <= 3 && !opened && missed; ++attempt) {
            opened = takeAScreenshotAndOpenItsEditor(attempt == 3, &missed);
        }
        if (!opened) {
            return std::nullopt;
        }
        const QString shot = opened->first;
        const Accessible arrowButton = opened->second;
        clickControl(arrowButton);
        const std::optional<Accessible> canvas = control(shot, QString(), QStringLiteral("Screenshot preview"), 10);
        const std::optional<QRect> box = canvas ? tree_->extents(*canvas) : std::nullopt;
        if (!box) {
            ADD_FAILURE() << "no preview in the screenshot editor";
            return std::nullopt;
        }
        drag(box->center() - QPoint(60, 30), box->center() + QPoint(60, 30));
        activate(QString(shot).replace(QLatin1Char('.'), QStringLiteral("\\.")));
        xdotool({"key", "ctrl+s"});
        if (!waitForWindow(QStringLiteral("Save Screenshot"), 30)) {
            ADD_FAILURE() << "no save dialog";
            return std::nullopt;
        }
        QThread::msleep(500);
        xdotool({"key", "Return"});
        const QString saved =
            QDir(projectsFolder()).filePath(QFileInfo(shot).completeBaseName() + QStringLiteral(" (beautified).png"));
        EXPECT_TRUE(test::waitUntil([&] { return QImageReader(saved).canRead(); }))
            << "the marked-up screenshot was not saved";
        return saved;
    }

    QProcess tray_;
    std::optional<QString> trayIcon_;
};

TEST_P(RecorderJourneyAsAPersonTest, RecordsEditsExportsShootsQuitsAndFindsEverythingAgain)
{
    QElapsedTimer journey;
    journey.start();
    // Another program's window for the window take.
    TestWindow other(server_->display(), QRect(760, 160, 420, 260), QColor(0x30, 0x90, 0xD0),
                     QStringLiteral("Window to record"));
    other.setPID(std::uint32_t(getpid()));
    ASSERT_TRUE(test::waitUntil([&] { return screen().pixelColor(970, 290) == QColor(0x30, 0x90, 0xD0); }))
        << "the other program's window never showed";

    ASSERT_NO_FATAL_FAILURE(launch());

    // ---- the display: a click on its picker.
    const std::optional<QString> displayTake = recordTake(QStringLiteral("Display"), [&] { click(QPoint(400, 300)); });
    ASSERT_TRUE(displayTake);
    const std::optional<QString> movie = editAndExport(*displayTake);
    ASSERT_TRUE(movie);

    // ---- the other program's window, brought over the editor: the picker outlines it under the pointer and a
    // click takes it.
    activate(QStringLiteral("Window to record"));
    ASSERT_NO_FATAL_FAILURE(showToolbarFrom(editorTitle(*displayTake)));
    const std::optional<QString> windowTake = recordTake(QStringLiteral("Window"), [&] { click(QPoint(970, 290)); });
    ASSERT_TRUE(windowTake);

    // ---- an area dragged on the picker, started with its control bar's Record button.
    ASSERT_NO_FATAL_FAILURE(showToolbarFrom(editorTitle(*windowTake)));
    const std::optional<QString> areaTake = recordTake(QStringLiteral("Area"), [&] {
        drag(QPoint(200, 150), QPoint(600, 450));
        EXPECT_TRUE(clickControl(
            control(QStringLiteral("Area controls"), QStringLiteral("push button"), QStringLiteral("Record"))))
            << "no Record button under the area";
    });
    ASSERT_TRUE(areaTake);

    // ---- a screenshot, marked up and saved.
    ASSERT_NO_FATAL_FAILURE(showToolbarFrom(editorTitle(*areaTake)));
    const std::optional<QString> markedUp = markUpAScreenshot();
    ASSERT_TRUE(markedUp);
    const QStringList shots = screenshots();

    // ---- quit: from the tray icon's menu, its last item; without a tray, Ctrl+Q in an editor window.
    if (withTray()) {
        // The icon embedded at the start: with the editors' windows open, finding it again costs a walk up from
        // every window of the program.
        const std::optional<QString> icon = trayIcon_;
        ASSERT_TRUE(icon);
        const QString geometry = xdotool({"getwindowgeometry", "--shell", *icon});
        const int x = QRegularExpression(QStringLiteral("X=(\\d+)")).match(geometry).captured(1).toInt();
        const int y = QRegularExpression(QStringLiteral("Y=(\\d+)")).match(geometry).captured(1).toInt();
        const qsizetype windows = shownWindows();
        xdotool({"mousemove", QString::number(x + 8), QString::number(y + 8), "click", "3"});
        ASSERT_TRUE(waitForPopUp(windows)) << "the tray icon's menu did not open";
        xdotool({"key", "Up", "Return"});
    } else {
        activate(editorPattern(*areaTake));
        xdotool({"key", "ctrl+q"});
    }
    ASSERT_TRUE(app_.waitForFinished(60000)) << "the program did not quit";
    EXPECT_EQ(app_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app_.exitCode(), 0);

    // ---- again: the toolbar's Projects menu lists the takes; one opens, and its Window menu leads to the library.
    ASSERT_NO_FATAL_FAILURE(launch());
    EXPECT_FALSE(windowNamed(QStringLiteral("Unsaved Recordings"))) << "a saved take was offered for recovery";
    const std::vector<QString> bundles = ProjectBundle::list(projectsFolder());
    EXPECT_EQ(bundles.size(), 3u);
    // Its first items open the projects folder and the open panel; the recent takes follow under their header.
    const qsizetype windows = shownWindows();
    ASSERT_TRUE(clickControl(
        control(QStringLiteral("Recording toolbar"), QStringLiteral("push button"), QStringLiteral("Projects"))));
    ASSERT_TRUE(waitForPopUp(windows)) << "the Projects menu did not open";
    xdotool({"key", "Down", "Down", "Down", "Return"});
    std::optional<QString> opened;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            for (const QString& take : {*displayTake, *windowTake, *areaTake}) {
                if (tree_->window(*application_, editorTitle(take))) {
                    opened = take;
                }
            }
            return opened.has_value();
        },
        std::chrono::seconds(60)))
        << "no take opened from the Projects menu";
    ASSERT_TRUE(pressMenuItem(editorTitle(*opened), QStringLiteral("Library")));
    ASSERT_TRUE(waitForWindow(QStringLiteral("Library"))) << "no library window";
    QStringList inLibrary;
    const QStringList expected{takeName(*displayTake), takeName(*windowTake), takeName(*areaTake)};
    EXPECT_TRUE(test::waitUntil([&] {
        inLibrary.clear();
        const std::optional<Accessible> library = tree_->window(*application_, QStringLiteral("Library"));
        const std::optional<Accessible> grid =
            library ? tree_->find(*library, QStringLiteral("list"), QStringLiteral("Projects")) : std::nullopt;
        if (grid) {
            for (const Accessible& item : tree_->children(*grid)) {
                inLibrary << tree_->name(item);
            }
        }
        return std::all_of(expected.begin(), expected.end(), [&](const QString& take) {
            return std::any_of(inLibrary.begin(), inLibrary.end(),
                               [&](const QString& name) { return name.contains(take); });
        });
    })) << "the library lists "
        << inLibrary.join(QStringLiteral(", ")).toStdString();

    EXPECT_GT(test::decodedFrames(*movie), 0) << "the exported movie is gone";
    EXPECT_TRUE(QImageReader(*markedUp).canRead()) << "the marked-up screenshot is gone";
    EXPECT_EQ(screenshots(), shots);
    for (const QString& shot : shots) {
        EXPECT_TRUE(QImageReader(QDir(projectsFolder()).filePath(shot)).canRead()) << shot.toStdString();
    }
    std::fprintf(stderr, "the journey took %.0f s\n", double(journey.elapsed()) / 1000);
}

INSTANTIATE_TEST_SUITE_P(Desktops, RecorderJourneyAsAPersonTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("WithATrayHost") : std::string("WithoutATray");
                         });

} // namespace
} // namespace vorlen
