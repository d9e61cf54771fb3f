// A second launch as a person makes it: `vorlen <bundle>` (the launcher a desktop starts) while the application
// already runs, timed from the start of the process to its end, by which time the running application has the
// request. Goal: 150 ms.
//   BM_SecondLaunchHandsOver: the application runs offscreen with one bundle open; each iteration starts
//       `vorlen <the same bundle>` and waits for it to exit 0.
// The application has its own home, data, configuration and runtime folders.

#include "BuiltFile.h"
#include "SpawnArguments.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

namespace {

using Clock = std::chrono::steady_clock;

// Starts `vorlen <bundle>` and waits for its end, as a desktop would; false unless it exited 0. (QProcess adds
// more than the launcher itself costs.)
bool launch(const QProcessEnvironment& environment, const QString& bundle)
{
    std::vector<std::string> strings{vorlen::builtFile(VORLEN_BINARY).toStdString(), bundle.toStdString()};
    std::vector<std::string> variables;
    for (const QString& variable : environment.toStringList()) {
        variables.push_back(variable.toStdString());
    }
    std::vector<char*> argv = vorlen::bench::spawnArguments(strings);
    std::vector<char*> envp = vorlen::bench::spawnArguments(variables);
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) {
        return false;
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_SecondLaunchHandsOver(benchmark::State& state)
{
    QTemporaryDir root;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* folder : {"home", "data", "config", "runtime", "projects"}) {
        QDir().mkpath(root.filePath(QString::fromLatin1(folder)));
    }
    QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));
    environment.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));

    QProcess sample;
    sample.setProcessEnvironment(environment);
    sample.start(vorlen::builtFile(VORLEN_BINARY),
                 {QStringLiteral("make-sample"), root.filePath(QStringLiteral("projects"))});
    if (!sample.waitForFinished(600000) || sample.exitCode() != 0) {
        state.SkipWithError("make-sample failed");
        return;
    }
    const QString bundle = QString::fromUtf8(sample.readAllStandardOutput()).trimmed().split(QLatin1Char('\n')).last();

    QProcess application;
    application.setProcessEnvironment(environment);
    application.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    application.start(vorlen::builtFile(VORLEN_BINARY), {bundle});
    const QString socket = root.filePath(QStringLiteral("runtime/vorlen/app.sock"));
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    while (!QFile::exists(socket) && Clock::now() < deadline) {
        QThread::msleep(20);
    }
    if (!QFile::exists(socket)) {
        state.SkipWithError("the application did not start");
        return;
    }

    for (auto _ : state) {
        const auto start = Clock::now();
        if (!launch(environment, bundle)) {
            state.SkipWithError("the second launch failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    application.terminate();
    application.waitForFinished(60000);
}
BENCHMARK(BM_SecondLaunchHandsOver)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
