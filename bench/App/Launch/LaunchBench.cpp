// The application launched as a person meets it: the `vorlen` launcher started on a private 1920 × 1080 X server
// with openbox, no tray host and the tests' PulseAudio daemon, in a home of its own (HOME, the XDG folders, default
// preferences) whose projects folder holds 500 small projects (as the library benchmark makes them) and beside it a
// one-hour project (60 copies of a 60 s 1080p60 take with system audio, as the player benchmark makes it). The clock
// runs from the spawn of the launcher to the `vorlen.launch` line (QT_LOGGING_RULES=vorlen.launch.info=true) on its
// standard error.
//   BM_LaunchToLibrary: `vorlen --background`, as the desktop starts it at login; without a tray it shows the
//       library. Until the library window has painted its grid with the scanned cards. Goal: 1 s.
//   BM_LaunchToOpenedHourProject: `vorlen <the hour's bundle>` until the editor's preview has painted the
//       project's first frame. Goal: 1.5 s.
// cold:1 drops the system's page cache before each launch (`sync`, then 3 into /proc/sys/vm/drop_caches; root
// only, else the benchmark skips saying so); cold:0 launches again right after. One launch before the timed ones
// leaves the files a first launch writes. Between launches the application gets SIGTERM, which it handles as Quit;
// a launch counts only when the application then exits 0 and leaves no socket behind.
// VORLEN_BENCH_LAUNCH_HOME=<folder> makes the home there once and keeps it for later runs (the hour's take takes
// about a minute to write).
// Counters: the median, fastest and slowest launch (`median_ms`, `best_ms`, `worst_ms`), the median time the
// application itself logged from its process start (`logged_ms`), the median time to its first painted window
// (`first_window_ms`), and the load average when the run ended (`load`).

#include "BuiltFile.h"
#include "Core/Bundle/ProjectBundle.h"
#include "LibraryProjects.h"
#include "MinuteTake.h"
#include "Platform/Capture/PulseServerFixture.h"
#include "Platform/Capture/XServer.h"
#include "SpawnArguments.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vorlen {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kProjects = 500;
constexpr int kHourCopies = 60;

// The one-hour project at `bundle`: the minute take cut into 60 clips of the whole take. Empty, or what failed.
QString makeHourProject(const QString& bundle)
{
    if (const QString failure = bench::writeMinuteTake(bundle); !failure.isEmpty()) {
        return failure;
    }
    if (const Result<void> saved =
            ProjectBundle::save(bench::minuteTakeProject(QStringLiteral("Hour"), kHourCopies), bundle);
        !saved) {
        return saved.error().message;
    }
    return {};
}

// The desktop and the home the launches share, made once per run.
struct LaunchDesktop {
    std::unique_ptr<test::XServer> server;
    std::unique_ptr<test::PulseServer> sound;
    QTemporaryDir madeHome;
    QDir home;
    QString hourBundle;
    QString failure;

    LaunchDesktop()
    {
        server = test::XServer::start({.width = 1920, .height = 1080, .windowManager = true}, &failure);
        if (!server) {
            return;
        }
        sound = test::PulseServer::start(&failure);
        if (!sound) {
            return;
        }
        const QString kept = qEnvironmentVariable("VORLEN_BENCH_LAUNCH_HOME");
        home = QDir(kept.isEmpty() ? madeHome.path() : kept);
        home.mkpath(QStringLiteral("."));
        ::chmod(QFile::encodeName(home.path()).constData(), 0700);
        hourBundle = home.filePath(QStringLiteral("Videos/Hour.vorlen"));
        if (QFile::exists(QDir(hourBundle).filePath(QStringLiteral("project.json")))) {
            return;
        }
        // The projects folder of the default preferences.
        if (!bench::makeLibraryProjects(home.filePath(QStringLiteral("VorlenProjects")), kProjects)) {
            failure = QStringLiteral("could not make the library's projects");
            return;
        }
        failure = makeHourProject(hourBundle);
    }

    std::vector<std::string> environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), server->display());
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("PULSE_SERVER"), sound->address());
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vorlen.launch.info=true"));
        environment.remove(QStringLiteral("QT_MESSAGE_PATTERN"));
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        environment.remove(QStringLiteral("VORLEN_AGENT_SOCKET"));
        std::vector<std::string> variables;
        for (const QString& variable : environment.toStringList()) {
            variables.push_back(variable.toStdString());
        }
        return variables;
    }
};

LaunchDesktop& launchDesktop()
{
    static LaunchDesktop desktop;
    return desktop;
}

// Empties the system's page cache, as after a boot; what failed otherwise.
QString dropPageCache()
{
    ::sync();
    QFile caches(QStringLiteral("/proc/sys/vm/drop_caches"));
    if (!caches.open(QIODevice::WriteOnly) || caches.write("3\n") != 2) {
        return QStringLiteral("cannot drop the page cache (%1): cold launches need root").arg(caches.errorString());
    }
    return {};
}

struct Launch {
    double seconds = 0;            // spawn to the milestone's line
    double loggedSeconds = 0;      // the process's own time to it, from its line
    double firstWindowSeconds = 0; // spawn to the first painted window's line
    QString failure;
};

// The milliseconds a `vorlen.launch` line gives; -1 without them.
double loggedMilliseconds(const QString& line)
{
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("after (-?\\d+) ms")).match(line);
    return match.hasMatch() ? match.captured(1).toDouble() : -1;
}

// Starts `vorlen <arguments>` on the desktop, waits for the line holding `milestone`, then ends the application as
// the session would (SIGTERM) and waits for its exit.
Launch launchUntil(const LaunchDesktop& desktop, const std::vector<std::string>& arguments, const QString& milestone)
{
    Launch launch;
    std::vector<std::string> strings{builtFile(VORLEN_BINARY).toStdString()};
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    std::vector<std::string> variables = desktop.environment();
    std::vector<char*> argv = bench::spawnArguments(strings);
    std::vector<char*> envp = bench::spawnArguments(variables);
    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
        launch.failure = QStringLiteral("no pipe");
        return launch;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errorPipe[1], STDERR_FILENO);
    pid_t child = 0;
    const auto start = Clock::now();
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(errorPipe[1]);
    if (spawned != 0) {
        ::close(errorPipe[0]);
        launch.failure = QStringLiteral("cannot start %1").arg(builtFile(VORLEN_BINARY));
        return launch;
    }
    const auto elapsed = [&start] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    QByteArray output;
    qsizetype scanned = 0;
    bool reached = false;
    bool isOpen = true;
    const auto deadline = start + std::chrono::seconds(120);
    std::optional<Clock::time_point> signalled;
    while (isOpen) {
        if (!signalled && (reached || Clock::now() > deadline)) {
            ::kill(child, SIGTERM);
            signalled = Clock::now();
        }
        // Saving an hour's analyses may take a while; a minute is more than any quit should.
        if (signalled && Clock::now() - *signalled > std::chrono::seconds(60)) {
            ::kill(child, SIGKILL);
            break;
        }
        pollfd readable{errorPipe[0], POLLIN, 0};
        if (::poll(&readable, 1, 1000) < 0 && errno != EINTR) {
            break;
        }
        char buffer[4096];
        const ssize_t count = readable.revents != 0 ? ::read(errorPipe[0], buffer, sizeof buffer) : -1;
        if (count == 0) {
            isOpen = false;
        }
        if (count <= 0) {
            continue;
        }
        output.append(buffer, count);
        for (qsizetype end = output.indexOf('\n', scanned); end >= 0; end = output.indexOf('\n', scanned)) {
            const QString line = QString::fromLocal8Bit(output.mid(scanned, end - scanned));
            scanned = end + 1;
            if (!line.startsWith(QLatin1String("vorlen.launch:"))) {
                continue;
            }
            if (line.contains(QLatin1String("first window painted")) && launch.firstWindowSeconds == 0) {
                launch.firstWindowSeconds = elapsed();
            }
            if (line.contains(milestone) && !reached) {
                launch.seconds = elapsed();
                launch.loggedSeconds = loggedMilliseconds(line) / 1000;
                reached = true;
            }
        }
    }
    ::close(errorPipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!reached) {
        launch.failure = QStringLiteral("no \"%1\" line within two minutes; standard error:\n%2")
                             .arg(milestone, QString::fromLocal8Bit(output.right(4000)));
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        launch.failure = QStringLiteral("the application did not quit cleanly (status %1); standard error:\n%2")
                             .arg(status)
                             .arg(QString::fromLocal8Bit(output.right(4000)));
    } else if (QFile::exists(desktop.home.filePath(QStringLiteral("vorlen/app.sock")))) {
        launch.failure = QStringLiteral("the application left its socket behind");
    }
    return launch;
}

double median(std::vector<double> values)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void runLaunches(benchmark::State& state, const std::vector<std::string>& arguments, const QString& milestone)
{
    const LaunchDesktop& desktop = launchDesktop();
    if (!desktop.failure.isEmpty()) {
        state.SkipWithError(desktop.failure.toStdString().c_str());
        return;
    }
    const bool isCold = state.range(0) == 1;
    if (const Launch first = launchUntil(desktop, arguments, milestone); !first.failure.isEmpty()) {
        state.SkipWithError(first.failure.toStdString().c_str());
        return;
    }
    std::vector<double> times;
    std::vector<double> logged;
    std::vector<double> firstWindows;
    for (auto _ : state) {
        if (isCold) {
            if (const QString failure = dropPageCache(); !failure.isEmpty()) {
                state.SkipWithError(failure.toStdString().c_str());
                return;
            }
        }
        const Launch launch = launchUntil(desktop, arguments, milestone);
        if (!launch.failure.isEmpty()) {
            state.SkipWithError(launch.failure.toStdString().c_str());
            return;
        }
        state.SetIterationTime(launch.seconds);
        times.push_back(launch.seconds);
        logged.push_back(launch.loggedSeconds);
        firstWindows.push_back(launch.firstWindowSeconds);
    }
    state.counters["median_ms"] = median(times) * 1000;
    state.counters["best_ms"] = *std::min_element(times.begin(), times.end()) * 1000;
    state.counters["worst_ms"] = *std::max_element(times.begin(), times.end()) * 1000;
    state.counters["logged_ms"] = median(logged) * 1000;
    state.counters["first_window_ms"] = median(firstWindows) * 1000;
    double load[1] = {0};
    if (::getloadavg(load, 1) == 1) {
        state.counters["load"] = load[0];
    }
}

void BM_LaunchToLibrary(benchmark::State& state)
{
    runLaunches(state, {"--background"}, QStringLiteral("library painted its cards"));
}
BENCHMARK(BM_LaunchToLibrary)
    ->ArgName("cold")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_LaunchToOpenedHourProject(benchmark::State& state)
{
    runLaunches(state, {launchDesktop().hourBundle.toStdString()}, QStringLiteral("preview painted its first frame"));
}
BENCHMARK(BM_LaunchToOpenedHourProject)
    ->ArgName("cold")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vorlen
