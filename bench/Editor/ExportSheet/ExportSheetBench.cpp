// The editor's export sheet over the demo project (12 s, 1920 × 1080, 30 fps, as `vorlen make-sample` makes it).
//   BM_SheetOpens: from the request to a shown sheet with its form laid out and painted once (goal: 200 ms).
//   BM_EstimateAppears: from a new sheet to the measured size in its summary line, the 0.6 s wait after the last
//       change included (goal: 2 s).
//   BM_SheetExportVsVerb: the same H.264 export of the demo through the export verb's code (ExportCommand::run)
//       and from the sheet (its state's run, awaited on the main loop as the window does), in alternating order.
//       Counters: both wall times of the last iteration and their ratio sheet ÷ verb (goal: at most 1.05).

#include "Core/Bundle/ProjectBundle.h"
#include "Core/Settings/Prefs.h"
#include "Editor/ExportSheet/ExportSheet.h"
#include "Editor/Model/EditorDialogs.h"
#include "Editor/Model/EditorModel.h"
#include "Editor/Model/EditorPlayer.h"
#include "Export/ExportCommand.h"
#include "Platform/Media/MediaLog.h"
#include "Services/SampleProject.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>

namespace {

using namespace vorlen;
using Clock = std::chrono::steady_clock;

class SheetBenchPlayer final : public EditorPlayer {
public:
    void replaceCurrentItem(Item) override {}
    bool hasCurrentItem() const override { return false; }
    void setPitchAlgorithm(PitchAlgorithm) override {}
    void playImmediately(float) override {}
    void pause() override {}
    void setRate(float) override {}
    void setDefaultRate(float) override {}
    void setMuted(bool) override {}
    void setVolume(float) override {}
    float volume() const override { return 1; }
    void seek(double, double, std::function<void(bool)> completion) override
    {
        if (completion) {
            completion(true);
        }
    }
    void refreshFrame() override {}
    void setObservers(std::function<void(double)>, std::function<void(Status)>) override {}
};

class SheetBenchDialogs final : public EditorDialogs {
public:
    bool confirm(const QString&, const QString&, const QString&) override { return true; }
    void alert(const QString&, const QString&) override {}
    std::optional<QString> askText(const QString&, const QString&, const QString&, const QString&) override
    {
        return std::nullopt;
    }
    std::optional<QStringList> chooseFiles(const QString&, const QStringList&, bool) override { return std::nullopt; }
    std::optional<QString> chooseFolder(const QString&, const QString&, const QString&) override
    {
        return std::nullopt;
    }
    std::optional<QString> chooseSaveFile(const QString&, const QString&, const QStringList&) override
    {
        return std::nullopt;
    }
};

QApplication& sheetBenchApplication()
{
    static int argc = 1;
    static char name[] = "vorlen_editor_exportsheet_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        QStandardPaths::setTestModeEnabled(true);
        quietMediaLogging();
        return new QApplication(argc, argv);
    }();
    return *application;
}

struct SheetBenchDemo {
    QTemporaryDir folder;
    QString bundle;
    std::shared_ptr<EditorModel> model;
};

SheetBenchDemo& sheetBenchDemo()
{
    static SheetBenchDemo* demo = [] {
        sheetBenchApplication();
        auto* made = new SheetBenchDemo;
        // The preferences of a fresh user, in the test-mode folders.
        static_cast<void>(Prefs::set(Prefs::exportEncoder, QStringLiteral("h264")));
        static_cast<void>(Prefs::set(Prefs::revealAfterExport, false));
        const Result<QString> bundle = SampleProject::create(made->folder.path(), QStringLiteral("Demo"), 12,
                                                             QSizeF(1920, 1080), 30, false, false);
        if (!bundle) {
            qFatal("%s", qPrintable(bundle.error().message));
        }
        made->bundle = *bundle;
        Result<EditorOpening> opening = EditorModel::load(made->bundle);
        if (!opening) {
            qFatal("%s", qPrintable(opening.error().message));
        }
        EditorEnvironment environment =
            EditorEnvironment::standard(std::make_shared<SheetBenchPlayer>(), std::make_shared<SheetBenchDialogs>());
        environment.isHeadless = true;
        made->model = std::make_shared<EditorModel>(std::move(opening).value(), std::move(environment));
        return made;
    }();
    return *demo;
}

void waitOnMainLoop(const std::function<bool()>& done)
{
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
}

void BM_SheetOpens(benchmark::State& state)
{
    SheetBenchDemo& demo = sheetBenchDemo();
    QWidget window;
    window.resize(1100, 700);
    window.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        const auto start = Clock::now();
        auto* sheet = new ExportSheet(*demo.model, &window);
        sheet->setWindowModality(Qt::WindowModal);
        sheet->open();
        sheet->repaint();
        QCoreApplication::processEvents();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        state.counters["open_ms"] = seconds * 1000;
        delete sheet;
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_SheetOpens)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_EstimateAppears(benchmark::State& state)
{
    SheetBenchDemo& demo = sheetBenchDemo();
    for (auto _ : state) {
        const auto start = Clock::now();
        auto sheet = std::make_unique<ExportSheet>(*demo.model);
        waitOnMainLoop([&] { return sheet->state().measuredBytes().has_value(); });
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        state.counters["estimate_s"] = seconds;
        state.counters["estimate_MB"] = *sheet->state().measuredBytes() / 1e6;
    }
}
BENCHMARK(BM_EstimateAppears)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SheetExportVsVerb(benchmark::State& state)
{
    SheetBenchDemo& demo = sheetBenchDemo();
    QTemporaryDir out;
    const auto runVerb = [&]() -> std::optional<double> {
        const auto start = Clock::now();
        ExportCommand::Stop stop;
        const int status = ExportCommand::run(
            {demo.bundle, out.filePath(QStringLiteral("verb.mp4")), QStringLiteral("--format"), QStringLiteral("h264")},
            ExportCommand::Output{[](const QString&) {}, [](const QString&) {}}, stop);
        if (status != 0) {
            return std::nullopt;
        }
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    const auto runSheet = [&]() -> std::optional<double> {
        ExportSheetState sheet(ExportSheetSource{demo.model->project(), demo.bundle, demo.model->events(),
                                                 demo.model->canvasSize(), demo.model->duration()},
                               false, std::nullopt);
        sheet.setFormat(ExportFormat::mp4H264);
        const auto start = Clock::now();
        if (!sheet.startFileRun(out.filePath(QStringLiteral("sheet.mp4")), {})) {
            return std::nullopt;
        }
        waitOnMainLoop([&] { return !sheet.isRunning(); });
        if (sheet.error()) {
            return std::nullopt;
        }
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    int iteration = 0;
    for (auto _ : state) {
        // Alternate which goes first, so neither gains from the other's warm caches.
        std::optional<double> verbSeconds;
        std::optional<double> sheetSeconds;
        if (iteration++ % 2 == 0) {
            verbSeconds = runVerb();
            sheetSeconds = runSheet();
        } else {
            sheetSeconds = runSheet();
            verbSeconds = runVerb();
        }
        if (!verbSeconds || !sheetSeconds) {
            state.SkipWithError("an export failed");
            return;
        }
        state.SetIterationTime(*sheetSeconds);
        state.counters["verb_s"] = *verbSeconds;
        state.counters["sheet_s"] = *sheetSeconds;
        state.counters["ratio"] = *sheetSeconds / *verbSeconds;
    }
}
BENCHMARK(BM_SheetExportVsVerb)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

} // namespace
