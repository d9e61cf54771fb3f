#include "SelfTest/CaptureRigServers.h"
#include "SelfTest/MatrixRun.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace vorlen {
namespace {

// The self-test matrix end to end on a private X server (with a window manager and a window to record) and sound
// server: every capture configuration, then the single tests. Minutes long, so it runs only when
// VORLEN_BENCH_MATRIX=1 is set; argument 1 is the quick list, 0 the full one. Reports the wall time, the
// configurations that passed and whether the whole matrix passed; the table goes to standard error.
void BM_SelfTestMatrix(benchmark::State& state)
{
    if (qEnvironmentVariable("VORLEN_BENCH_MATRIX") != QLatin1String("1")) {
        state.SkipWithError("set VORLEN_BENCH_MATRIX=1 to run the self-test matrix (minutes long)");
        return;
    }
    // The recorder controller's takes answer through the Qt event loop; the draft export draws text.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "vorlen_services_bench";
        static char* argv[] = {name, nullptr};
        // Lives for the program, as other benchmarks of this program may need one too.
        new QGuiApplication(argc, argv);
    }
    QString why;
    test::CaptureRig rig = test::CaptureRig::start(&why, true);
    if (!rig.isRunning()) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    // The meter's test sound is played by a sound server client, which finds the server in the environment.
    qputenv("PULSE_SERVER", rig.sound->address().toUtf8());
    const test::TestWindow window(rig.display->display(), QRect(200, 120, 800, 500), QColor(40, 120, 200),
                                  QStringLiteral("Matrix"));
    const CaptureSelfTest::CaptureEnvironment environment{rig.display->display(), rig.sound->address(), {}};
    const bool quick = state.range(0) == 1;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const CaptureSelfTest::MatrixReport report =
            CaptureSelfTest::runMatrix(quick, CaptureSelfTest::platformMatrixTests(environment));
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        std::int64_t passed = 0;
        for (const CaptureSelfTest::CaptureReport& capture : report.reports) {
            passed += capture.passed ? 1 : 0;
        }
        state.counters["configs"] = double(report.reports.size());
        state.counters["configsPassed"] = double(passed);
        state.counters["matrixPassed"] = report.passed ? 1 : 0;
    }
}
BENCHMARK(BM_SelfTestMatrix)->Arg(1)->Arg(0)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
} // namespace vorlen
