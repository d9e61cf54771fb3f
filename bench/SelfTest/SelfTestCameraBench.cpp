#include "Platform/Capture/FFmpegCameraCapture.h"
#include "SelfTest/CameraRun.h"
#include "SelfTest/CaptureRigServers.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace vorlen {
namespace {

// The camera test end to end at the argument's frame rate, on a private X server and sound server with FFmpeg's
// lavfi source at 720p as the camera (paced to real time like a webcam). Needs a release build for 30 fps, so it
// runs with the matrix (VORLEN_BENCH_MATRIX=1). Reports the measured camera rate, the largest gap, the gap at the
// resume point and whether the test passed; the report goes to standard error.
void BM_SelfTestCamera(benchmark::State& state)
{
    if (qEnvironmentVariable("VORLEN_BENCH_MATRIX") != QLatin1String("1")) {
        state.SkipWithError("set VORLEN_BENCH_MATRIX=1 to run the camera self-test");
        return;
    }
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "vorlen_services_bench";
        static char* argv[] = {name, nullptr};
        // Lives for the program, as other benchmarks of this program may need one too.
        new QCoreApplication(argc, argv);
    }
    QString why;
    const test::CaptureRig rig = test::CaptureRig::start(&why);
    if (!rig.isRunning()) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    const auto fps = int(state.range(0));
    CaptureSelfTest::CameraEnvironment environment;
    environment.capture.display = rig.display->display();
    environment.capture.pulseServer = rig.sound->address();
    environment.capture.camera = [fps](const QString&, const QString&, int) -> Result<std::unique_ptr<CameraCapture>> {
        return std::unique_ptr<CameraCapture>(std::make_unique<FFmpegCameraCapture>(
            FFmpegCameraCapture::Source{QStringLiteral("lavfi"),
                                        QStringLiteral("testsrc2=size=1280x720:rate=%1,realtime").arg(fps),
                                        {},
                                        QStringLiteral("Test Camera")}));
    };
    environment.defaultCamera = [] {
        return std::optional<std::pair<QString, QString>>({QStringLiteral("test"), QStringLiteral("Test Camera")});
    };
    CaptureSelfTest::Config config;
    config.cameraFPS = fps;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const CaptureSelfTest::CameraReport report = CaptureSelfTest::runCamera(config, environment);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        std::fprintf(stderr, "%s\n", report.toJSON().pretty().constData());
        state.counters["cameraFPS"] = report.cameraFPS;
        state.counters["maxGapMs"] = report.maxGapMs;
        state.counters["gapAtResumeMs"] = report.gapAtResumeMs.value_or(-1);
        state.counters["passed"] = report.passed ? 1 : 0;
    }
}
BENCHMARK(BM_SelfTestCamera)->Arg(30)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
} // namespace vorlen
