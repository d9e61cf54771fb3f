// Verbs timed as a user runs them: the real `vorlen-engine` program started with the verb's arguments, the clock
// running from the start of the process to its end (start-up, the work, writing the file, exit).
//   BM_MakeMusicVerb/cached:0: `make-music lofi 1 out.m4a` with an empty music cache (render, encode, cache, copy).
//       Goal: 1.5 s.
//   BM_MakeMusicVerb/cached:1: the same call again: the cached file is copied.
//   BM_DefaultExportVerb: `export <demo> out.mp4` with no options (HEVC, 1080p, "Best") of the 12-second demo made
//       once by `make-sample` beforehand. The counter is the real-time multiple (12 s / wall time). Goal: 1.5×.
// Each run has its own home, data, configuration and runtime folders.

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kDemoSeconds = 12;

struct Sandbox {
    QTemporaryDir root;

    QString path(const QString& relative) const { return QDir(root.path()).filePath(relative); }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* folder : {"home", "data", "config", "runtime"}) {
            QDir().mkpath(path(QString::fromLatin1(folder)));
        }
        QFile::setPermissions(path(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
        return environment;
    }

    // Runs the engine to its end; false when it failed.
    bool run(const QStringList& arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.setWorkingDirectory(root.path());
        process.start(QStringLiteral(VORLEN_ENGINE_BINARY), arguments);
        return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
};

void BM_MakeMusicVerb(benchmark::State& state)
{
    const bool cached = state.range(0) != 0;
    const QStringList arguments{QStringLiteral("make-music"), QStringLiteral("lofi"), QStringLiteral("1"),
                                QStringLiteral("out.m4a")};
    for (auto _ : state) {
        state.PauseTiming();
        Sandbox sandbox;
        if (cached && !sandbox.run(arguments)) {
            state.SkipWithError("make-music failed");
            break;
        }
        state.ResumeTiming();
        const auto start = Clock::now();
        if (!sandbox.run(arguments)) {
            state.SkipWithError("make-music failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}
BENCHMARK(BM_MakeMusicVerb)->ArgName("cached")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DefaultExportVerb(benchmark::State& state)
{
    Sandbox sandbox;
    if (!sandbox.run({QStringLiteral("make-sample"), sandbox.root.path()})) {
        state.SkipWithError("make-sample failed");
        return;
    }
    const QString bundle = sandbox.path(QStringLiteral("Demo Recording.vorlen"));
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!sandbox.run({QStringLiteral("export"), bundle, sandbox.path(QStringLiteral("out.mp4"))})) {
            state.SkipWithError("export failed");
            break;
        }
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        seconds += elapsed;
        state.SetIterationTime(elapsed);
    }
    if (seconds > 0) {
        state.counters["realtime"] = kDemoSeconds * double(state.iterations()) / seconds;
    }
}
BENCHMARK(BM_DefaultExportVerb)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
