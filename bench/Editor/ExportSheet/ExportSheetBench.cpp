// The editor's export sheet as a person uses it, in the editor window with the application's menu bar, on an X
// server (run under Xvfb with a window manager: DISPLAY=:N), over the demo project as `vorlen make-sample` makes it
// (12 s, 1920 × 1200 recording on a 1920 × 1080 canvas, 30 fps, with the camera), with a fresh user's preferences
// (HEVC, quality Best) except that the exported file is not revealed.
//   BM_SheetOpens/<way>: from the shortcut (0, Ctrl+E) or the File menu's "Export…" (1) to the sheet painted
//       (goal: 200 ms). first_ms is the first opening in the process, once the window has finished its own
//       analysis of the recording (filmstrip, waveform, thumbnails; analysis_s after the first picture).
//   BM_EstimateAppears: from the shortcut to the first measured size in the summary line ("≈ …"; goal: 2 s on a
//       quiet machine, 3 s under load), each opening measuring afresh. Counters: first_s and final_s (the
//       measurement's result replacing the first figure), medians of the openings; first_MB and final_MB; and
//       first_error_pct and final_error_pct, both against the file the sheet then exports with the same settings.
//   BM_SheetExportVsVerb: the same export of the demo from the sheet (Export clicked, the save panel answered, until
//       the file is delivered) and by the export verb (`vorlen export <bundle> <file>`, the real program), in
//       alternating order. Counters: median and spread of each, and the median ratio sheet ÷ verb of the pairs
//       (goal: at most 1.05).

#include "BuiltFile.h"
#include "Core/Settings/Prefs.h"
#include "Editor/EditorBenchWindow.h"
#include "Editor/ExportSheet/ExportSheet.h"
#include "Editor/Window/EditorView.h"

#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace vorlen {
namespace {

using Clock = std::chrono::steady_clock;

BenchEditorWindow& sheetBenchWindow()
{
    static BenchEditorWindow& window =
        openBenchEditorWindow([](const QString&) { static_cast<void>(Prefs::set(Prefs::revealAfterExport, false)); });
    return window;
}

ExportSheet* openSheet(BenchEditorWindow& bench)
{
    return qobject_cast<ExportSheet*>(bench.window->view()->exportSheet());
}

QAction* fileMenuExport(BenchEditorWindow& bench)
{
    for (QAction* top : bench.window->menuBar()->actions()) {
        if (top->menu() == nullptr) {
            continue;
        }
        emit top->menu()->aboutToShow();
        for (QAction* action : top->menu()->actions()) {
            if (action->text().section(QLatin1Char('\t'), 0, 0) == QStringLiteral("Export\u2026")) {
                return action;
            }
        }
    }
    qFatal("no Export… item in the menu bar");
}

// Asks for the sheet by the shortcut or the menu item and returns the seconds until it has painted.
double requestSheetUntilPainted(BenchEditorWindow& bench, bool byMenu)
{
    bench.window->activateWindow();
    QApplication::setActiveWindow(bench.window);
    QAction* menuItem = byMenu ? fileMenuExport(bench) : nullptr;
    const auto start = Clock::now();
    if (menuItem != nullptr) {
        menuItem->trigger();
    } else {
        QTest::keyClick(bench.window, Qt::Key_E, Qt::ControlModifier);
    }
    ExportSheet* sheet = openSheet(bench);
    if (sheet == nullptr) {
        qFatal("the sheet did not open");
    }
    PaintWatch painted(sheet);
    benchWaitUntil([&] { return painted.painted(); }, 10000);
    QCoreApplication::processEvents();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void closeSheet(BenchEditorWindow& bench)
{
    if (ExportSheet* sheet = openSheet(bench)) {
        sheet->reject();
    }
    benchWaitUntil([&] { return openSheet(bench) == nullptr && !bench.model->showExport(); }, 60000);
    QTest::qWait(100);
}

void BM_SheetOpens(benchmark::State& state)
{
    static bool openedBefore = false;
    BenchEditorWindow& bench = sheetBenchWindow();
    const bool byMenu = state.range(0) == 1;
    std::vector<double> times;
    for (auto _ : state) {
        const double seconds = requestSheetUntilPainted(bench, byMenu);
        if (!openedBefore) {
            state.counters["first_ms"] = seconds * 1000;
            state.counters["analysis_s"] = bench.analysisSeconds;
            openedBefore = true;
        }
        times.push_back(seconds);
        state.SetIterationTime(seconds);
        closeSheet(bench);
    }
    state.counters["worst_ms"] = *std::max_element(times.begin(), times.end()) * 1000;
}
BENCHMARK(BM_SheetOpens)->Arg(0)->Arg(1)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

QLabel* summaryLine(ExportSheet* sheet)
{
    for (auto* label : sheet->findChildren<QLabel*>()) {
        if (label->accessibleName() == QStringLiteral("Summary")) {
            return label;
        }
    }
    qFatal("no summary line in the sheet");
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Clicks the open sheet's export button with the save panel answered by `path`; the seconds until the file is
// delivered, or none when it was not. Closes the sheet.
std::optional<double> exportFromSheet(BenchEditorWindow& bench, const QString& path)
{
    ExportSheet* sheet = openSheet(bench);
    QPushButton* button = nullptr;
    for (auto* candidate : sheet->findChildren<QPushButton*>()) {
        if (candidate->text() == sheet->state().exportButtonTitle() && candidate->isVisible()) {
            button = candidate;
        }
    }
    if (button == nullptr) {
        closeSheet(bench);
        return std::nullopt;
    }
    bench.dialogs->savePath = path;
    const auto start = Clock::now();
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    benchWaitUntil([&] { return !sheet->state().isRunning() && sheet->state().progress() == std::nullopt; }, 600000);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const bool delivered = sheet->state().result().has_value();
    closeSheet(bench);
    if (!delivered) {
        return std::nullopt;
    }
    return seconds;
}

void BM_EstimateAppears(benchmark::State& state)
{
    BenchEditorWindow& bench = sheetBenchWindow();
    std::vector<double> firstTimes;
    std::vector<double> finalTimes;
    double firstBytes = 0;
    double finalBytes = 0;
    int iteration = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        requestSheetUntilPainted(bench, false);
        ExportSheet* sheet = openSheet(bench);
        QLabel* summary = summaryLine(sheet);
        if (!benchWaitUntil([&] { return summary->text().startsWith(QStringLiteral("\u2248 ")); }, 300000)) {
            state.SkipWithError("no estimate");
            return;
        }
        const double firstSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        const double shownBytes = sheet->state().measuredBytes().value_or(0);
        if (!benchWaitUntil([&] { return !sheet->state().measuring(); }, 300000) || !sheet->state().measuredBytes()) {
            state.SkipWithError("the measurement did not end with a size");
            return;
        }
        const double finalSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(firstSeconds);
        firstTimes.push_back(firstSeconds);
        finalTimes.push_back(finalSeconds);
        firstBytes = shownBytes;
        finalBytes = *sheet->state().measuredBytes();
        if (++iteration < int(state.max_iterations)) {
            closeSheet(bench);
        }
    }
    // The last opening exports with the settings it measured.
    const QString path = QDir(bench.folder).filePath(QStringLiteral("estimated.mp4"));
    if (!exportFromSheet(bench, path)) {
        state.SkipWithError("the export failed");
        return;
    }
    const double exported = double(QFileInfo(path).size());
    state.counters["first_s"] = median(firstTimes);
    state.counters["first_worst_s"] = *std::max_element(firstTimes.begin(), firstTimes.end());
    state.counters["final_s"] = median(finalTimes);
    state.counters["first_MB"] = firstBytes / 1e6;
    state.counters["final_MB"] = finalBytes / 1e6;
    state.counters["export_MB"] = exported / 1e6;
    state.counters["first_error_pct"] = (firstBytes / exported - 1) * 100;
    state.counters["final_error_pct"] = (finalBytes / exported - 1) * 100;
}
BENCHMARK(BM_EstimateAppears)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SheetExportVsVerb(benchmark::State& state)
{
    BenchEditorWindow& bench = sheetBenchWindow();
    const QString outputs = bench.folder;
    const auto runVerb = [&]() -> std::optional<double> {
        QProcess verb;
        verb.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const auto start = Clock::now();
        verb.start(builtFile(VORLEN_BINARY),
                   {QStringLiteral("export"), bench.bundle, QDir(outputs).filePath(QStringLiteral("verb.mp4"))});
        if (!verb.waitForFinished(600000) || verb.exitStatus() != QProcess::NormalExit || verb.exitCode() != 0) {
            return std::nullopt;
        }
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    const auto runSheet = [&]() -> std::optional<double> {
        requestSheetUntilPainted(bench, false);
        return exportFromSheet(bench, QDir(outputs).filePath(QStringLiteral("sheet.mp4")));
    };
    std::vector<double> verbTimes;
    std::vector<double> sheetTimes;
    std::vector<double> ratios;
    int iteration = 0;
    for (auto _ : state) {
        // Alternate which goes first, so neither gains from the other's warm caches or a quieter moment.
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
        verbTimes.push_back(*verbSeconds);
        sheetTimes.push_back(*sheetSeconds);
        ratios.push_back(*sheetSeconds / *verbSeconds);
    }
    const auto spread = [](const std::vector<double>& values) {
        return *std::max_element(values.begin(), values.end()) - *std::min_element(values.begin(), values.end());
    };
    state.counters["verb_median_s"] = median(verbTimes);
    state.counters["verb_spread_s"] = spread(verbTimes);
    state.counters["sheet_median_s"] = median(sheetTimes);
    state.counters["sheet_spread_s"] = spread(sheetTimes);
    state.counters["ratio_median"] = median(ratios);
    state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
}
BENCHMARK(BM_SheetExportVsVerb)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vorlen
