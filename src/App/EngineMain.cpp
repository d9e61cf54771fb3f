// `vorlen-engine`: the full program, every verb. Users start it through the `vorlen` launcher (src/main.cpp).

#include "App/LaunchRequest.h"
#include "App/Verbs/CommandLine.h"
#include "Editor/Window/StandardEditorParts.h"
#include "Export/PrivateExports.h"
#include "Platform/Desktop/DesktopSession.h"
#include "Platform/Media/MediaLog.h"
#include "Platform/Process/AtomicFile.h"
#include "Platform/Process/ConsoleStream.h"
#include "Platform/Process/HeapArenas.h"
#include "Shell/AppDelegate.h"
#include "Shell/StandardShellParts.h"
#include "Snapshot/SnapshotRunner.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QStringList>
#include <QStyleHints>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

// libx265 3.5 leaks its copied parameters once per encoder it opens; nothing of ours can free them, and a
// sanitized build must still exit with the verb's own status. Not behind __SANITIZE_ADDRESS__: clang's sanitized
// builds do not define it. LeakSanitizer reads this when the build has it; otherwise nothing calls it.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libx265.so\n";
}

namespace {

QtMessageHandler qtHandler = nullptr;

// The offscreen platform asks Qt for the runtime folder, and Qt warns when XDG_RUNTIME_DIR is unset (a root shell, a
// service, CI). Nothing of ours needs that folder then, so a user's terminal is spared the line.
void dropRuntimeFolderWarning(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) {
        return;
    }
    // The offscreen platform of a snapshot run cannot pass a window's minimum size on and says so for each.
    if (message.startsWith(QLatin1String("This plugin does not support propagateSizeHints"))) {
        return;
    }
    if (qtHandler != nullptr) {
        qtHandler(type, context, message);
    }
}

bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

int printHelp()
{
    std::fputs(vorlen::CommandLine::helpText().toUtf8().append('\n').constData(), stdout);
    return 2;
}

void nameApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Vorlen"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VORLEN_VERSION));
    QCoreApplication::setOrganizationDomain(QStringLiteral("vorlen.app"));
}

// Look files without a display: stored among the user's looks, one line each on standard output (added) or
// standard error (refused, with the reason).
int addLookFilesWithoutEditor(int& qtArgumentCount, char** argv, const QStringList& looks)
{
    QCoreApplication application(qtArgumentCount, argv);
    nameApplication();
    int status = 0;
    for (const QString& look : looks) {
        const vorlen::LookFileOutcome outcome = vorlen::addLookFileToUserLooks(look);
        std::FILE* stream = outcome.isAdded ? stdout : stderr;
        std::fprintf(stream, "%s%s %s\n", outcome.isAdded ? "" : "error: ", qPrintable(outcome.message),
                     qPrintable(outcome.detail));
        status = outcome.isAdded ? status : 1;
    }
    return status;
}

int startApplication(int& qtArgumentCount, char** argv, const QStringList& arguments,
                     const vorlen::LaunchRequest& launch)
{
    const QStringList& files = launch.open;
    if (!hasDisplay()) {
        if (!files.isEmpty() && std::all_of(files.begin(), files.end(), vorlen::isLookFileArgument)) {
            return addLookFilesWithoutEditor(qtArgumentCount, argv, files);
        }
        if (files.isEmpty()) {
            // No window could open: a bare `vorlen` on a headless machine gets the list of verbs.
            return printHelp();
        }
        std::fprintf(stderr, "error: no display to open %s in the editor on (DISPLAY is not set)\n",
                     qPrintable(files.first()));
        return 1;
    }
    vorlen::quietMediaLogging();
    // The editor runs for hours while decoder and drawing threads come and go: before any of them, their heaps
    // are limited to a few shared ones.
    vorlen::HeapArenas::limit(vorlen::HeapArenas::kEditorMost);
    // On Wayland the windows run through XWayland when it is there: the recording toolbar, the area frame and the
    // countdown are placed at screen positions and kept above other windows, which Wayland lets no client do.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY") &&
        vorlen::DesktopSession::current() == vorlen::DesktopSession::Kind::wayland) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QApplication application(qtArgumentCount, argv);
    nameApplication();
    // One application runs per user: what an earlier run exported for the clipboard or to share is of no more use.
    vorlen::PrivateExports::removeLeftovers();
    // The desktop entry data/applications installs, so the desktop groups the windows under it.
    QGuiApplication::setDesktopFileName(QStringLiteral("app.vorlen.Vorlen"));
    return vorlen::runApplication({launch.open, launch.isBackground}, arguments, vorlen::standardEditorParts(),
                                  vorlen::standardShellParts);
}

// A "--snapshot" launch: the application's windows drawn off screen into files. It runs on preferences of its own
// (the defaults) in a home folder of its own, with an empty projects folder, so the pictures are the same on every
// machine and no setting or project of the person running it changes or shows. It always draws on the offscreen
// platform with one fixed screen, whatever display or platform the person's session has: scenes that place panels by
// the screen's geometry, read the pointer or grab the screen then come out alike everywhere.
bool isSnapshotLaunch(const QStringList& arguments)
{
    return !arguments.isEmpty() && arguments.first().startsWith(QLatin1Char('-')) &&
           vorlen::AppDelegate::isHeadlessLaunch(arguments);
}

int startSnapshots(int& qtArgumentCount, char** argv, const QStringList& arguments)
{
    QTemporaryDir settings;
    if (!settings.isValid()) {
        std::fprintf(stderr, "error: no temporary folder for the snapshot's settings: %s\n",
                     qPrintable(settings.errorString()));
        return 1;
    }
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
    const QString screens = QDir(settings.path()).filePath(QStringLiteral("screens.json"));
    if (const vorlen::Result<void> written = vorlen::AtomicFile::write(
            screens, R"({"screens": [{"name": "Snapshot", "x": 0, "y": 0, "width": 800, "height": 600,
                                "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        !written) {
        std::fprintf(stderr, "error: cannot write the snapshot's screen settings: %s\n",
                     qPrintable(written.error().message));
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", (QStringLiteral("offscreen:configfile=") + screens).toLocal8Bit());
    // One scale and one font family, whatever the machine's, for pictures that compare.
    qputenv("QT_SCALE_FACTOR", "1");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    qputenv("QT_FONT_DPI", "96");
    vorlen::quietMediaLogging();
    QApplication application(qtArgumentCount, argv);
    nameApplication();
    // A text cursor that blinks would be caught on or off by chance.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    // Only the runner: no recorder, tray, hot keys or agent bridge come up for a snapshot.
    return vorlen::runApplication({}, arguments, vorlen::standardEditorParts(), [](vorlen::AppRouter&) {
        vorlen::AppShellParts parts;
        parts.runSnapshot = vorlen::SnapshotRunner::run;
        parts.startAgentBridge = [] { return true; };
        parts.stopAgentBridge = [] {};
        return parts;
    });
}

} // namespace

int main(int argc, char** argv)
{
    // Taken before Qt sees them, and Qt is given none: it would otherwise act on and remove options of its own
    // ("-platform", "-reverse", "-session" ...) that here are file names or values of a verb.
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    static int qtArgumentCount = 1;
    qtHandler = qInstallMessageHandler(dropRuntimeFolderWarning);
    // No verb: the application itself, for the files and links given (a running one is handed them).
    if (const std::optional<vorlen::LaunchRequest> launch =
            vorlen::LaunchRequest::parse(arguments, QDir::currentPath())) {
        return startApplication(qtArgumentCount, argv, arguments, *launch);
    }
    if (isSnapshotLaunch(arguments)) {
        return startSnapshots(qtArgumentCount, argv, arguments);
    }
    // Verbs draw text and pictures without a display: Qt Gui on the offscreen platform gives them fonts and
    // QPainter. Always that one: a platform named for the person's windows (xcb, wayland) aborts where its display
    // is missing, and no verb shows a window.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    vorlen::quietMediaLogging();
    // A verb piped into `head` keeps working (and cleans up) once the reader has gone: its writes fail instead.
    vorlen::ConsoleStream::ignoreBrokenPipe();
    QGuiApplication application(qtArgumentCount, argv);
    nameApplication();

    if (const auto status = vorlen::CommandLine::handle(arguments)) {
        std::fflush(stdout);
        return *status;
    }
    // A first word that is no verb.
    return printHelp();
}
