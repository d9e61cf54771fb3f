// The snapshot launch as a script runs it: `vorlen --snapshot all <folder> <demo>`, every scene drawn into a file,
// the clock running from the start of the launcher to its end. The demo is made once by `make-sample`. Goal: 60 s
// on 2 cores (run under `taskset -c 0,1`).

#include "BuiltFile.h"
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

bool runSnapshotLauncher(const QStringList& arguments, const QString& home)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(home).filePath(QStringLiteral("config")));
    process.setProcessEnvironment(environment);
    process.start(vorlen::builtFile(VORLEN_BINARY), arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void BM_SnapshotAll(benchmark::State& state)
{
    QTemporaryDir root;
    if (!runSnapshotLauncher({QStringLiteral("make-sample"), root.path()}, root.path())) {
        state.SkipWithError("make-sample failed");
        return;
    }
    const QString demo = QDir(root.path()).filePath(QStringLiteral("Demo Recording.vorlen"));
    for (auto _ : state) {
        QTemporaryDir out;
        const auto start = std::chrono::steady_clock::now();
        if (!runSnapshotLauncher({QStringLiteral("--snapshot"), QStringLiteral("all"), out.path(), demo},
                                 root.path())) {
            state.SkipWithError("--snapshot all failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.counters["scenes"] = static_cast<double>(QDir(out.path()).entryList({QStringLiteral("*.png")}).size());
    }
}
BENCHMARK(BM_SnapshotAll)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
