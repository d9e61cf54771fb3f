// The Captions tab over a project of 2,000 caption lines, as the editor shows it: scrolling the list (each step
// scrolls and paints the inspector, what one display frame must fit in: 16.7 ms at 60 Hz) and an edit typed into
// a row (the write-back through the editor model, the tab following the new document, and the preview's caption
// line drawn for the edited line on a 1920 × 1080 frame: the edit must reach the preview within one frame).

#include "Core/Bundle/ProjectBundle.h"
#include "Editor/EditorBenchStubs.h"
#include "Editor/EditorBenchWindow.h"
#include "Editor/Inspectors/CaptionRow.h"
#include "Editor/Inspectors/CaptionsInspector.h"
#include "Editor/Inspectors/InspectorPanel.h"
#include "Editor/Model/EditorModel.h"
#include "Render/CaptionLayer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace vorlen {
namespace {

// An hour and six minutes of speech in 2,000 lines of eight words, one clip.
struct CaptionBenchEditor {
    QTemporaryDir folder;
    std::shared_ptr<EditorModel> model;
    std::unique_ptr<InspectorPanel> panel;

    CaptionBenchEditor()
    {
        editorWindowBenchApplication();
        const QString bundle = QDir(folder.path()).filePath(QStringLiteral("Captions.vorlen"));
        QDir().mkpath(bundle);
        Project project(QStringLiteral("Captions"));
        RecordingInfo recording(1920, 1080, QRectF(0, 0, 960, 540), 4000);
        recording.eventsFile.reset();
        project.recording = recording;
        project.clips.push_back(Clip(0, 4000, RecordingSource{}));
        project.autoZoom.enabled = false;
        for (int line = 0; line < 2000; ++line) {
            const double start = line * 2.0;
            const QString text = QStringLiteral("line %1 says a few words of speech here").arg(line);
            const QStringList words = text.split(QLatin1Char(' '));
            std::vector<CaptionWord> timed;
            for (qsizetype k = 0; k < words.size(); ++k) {
                timed.push_back({start + 0.2 * double(k), start + 0.2 * double(k + 1), words[k]});
            }
            project.captions.segments.push_back(CaptionSegment(start, start + 1.8, text, timed));
        }
        (void)ProjectBundle::save(project, bundle);
        EditorEnvironment environment = EditorEnvironment::standard(std::make_shared<BenchPlayer>(), nullptr);
        environment.clock = std::make_shared<BenchClock>();
        environment.buildComposition = [](const Project&, const QString&, std::shared_ptr<RenderContext>,
                                          QSizeF) -> Result<Composition> {
            return Error::make(Error::Code::cancelled, QStringLiteral("not built in benchmarks"));
        };
        environment.makeFilmstrip = [](const QString&, double, const QString&, int) {
            return std::vector<ThumbnailStrip::Frame>{};
        };
        environment.loadWaveform = [](const std::optional<QString>&, const std::optional<QString>&, const QString&) {
            return std::optional<Waveform>();
        };
        model = std::make_shared<EditorModel>(EditorModel::load(bundle).value(), environment);
        model->setInspectorTab(InspectorTab::captions);
        panel = std::make_unique<InspectorPanel>(*model, nullptr);
        panel->resize(376, 900);
        panel->show();
        for (int turn = 0; turn < 5; ++turn) {
            QCoreApplication::processEvents();
        }
    }
    CaptionsInspector& form() const { return *qobject_cast<CaptionsInspector*>(panel->form()); }
    QScrollBar& scrollBar() const { return *form().findChild<QScrollArea*>()->verticalScrollBar(); }
};

// One scroll step of 120 pixels (a wheel notch) and the paint of the inspector, down the whole list and back.
void BM_CaptionListScrollStep(benchmark::State& state)
{
    CaptionBenchEditor editor;
    QScrollBar& bar = editor.scrollBar();
    int direction = 1;
    double worst = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        if ((direction > 0 && bar.value() >= bar.maximum()) || (direction < 0 && bar.value() <= 0)) {
            direction = -direction;
        }
        bar.setValue(bar.value() + direction * 120);
        editor.panel->repaint();
        worst = std::max(worst, double(timer.nsecsElapsed()) / 1e6);
    }
    state.counters["worst_ms"] = worst;
    state.counters["list_px"] = bar.maximum();
}
BENCHMARK(BM_CaptionListScrollStep)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(600);

// A changed word written back from a row in the middle of the list: the edit, the tab following it, and the
// preview's caption line for that moment drawn on a frame.
void BM_CaptionRowEditToPreviewLine(benchmark::State& state)
{
    CaptionBenchEditor editor;
    const CaptionSegment line = editor.model->project().captions.segments[1000];
    // Rows are made only near the visible part of the list: scroll down to the line first.
    CaptionRow* row = editor.form().row(line.id);
    for (int value = 0; row == nullptr && value <= editor.scrollBar().maximum(); value += 120) {
        editor.scrollBar().setValue(value);
        QCoreApplication::processEvents();
        row = editor.form().row(line.id);
    }
    if (row == nullptr) {
        state.SkipWithError("the list never made a row for the edited line");
        return;
    }
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    int round = 0;
    // The slowest edit, and where its time went: the write-back and the tab following it, the preview's line,
    // the inspector's paint.
    double worst = 0;
    double worstEdit = 0;
    double worstLine = 0;
    double worstPaint = 0;
    int worstRound = -1;
    double editTotal = 0;
    double lineTotal = 0;
    double paintTotal = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        state.PauseTiming();
        frame.fill(Qt::black);
        const QString text = line.text + QStringLiteral(" %1").arg(round % 2);
        state.ResumeTiming();
        timer.start();
        row->textField()->setPlainText(text);
        row->commit();
        const double edited = double(timer.nsecsElapsed()) / 1e6;
        RenderState render;
        render.project = std::make_shared<const Project>(editor.model->project());
        CaptionLayer::captionOverlay(frame, render, line.start + 1.0, frame.size(), 1.0);
        const double drawn = double(timer.nsecsElapsed()) / 1e6;
        editor.panel->repaint();
        const double total = double(timer.nsecsElapsed()) / 1e6;
        editTotal += edited;
        lineTotal += drawn - edited;
        paintTotal += total - drawn;
        if (total > worst) {
            worst = total;
            worstEdit = edited;
            worstLine = drawn - edited;
            worstPaint = total - drawn;
            worstRound = round;
        }
        ++round;
    }
    state.counters["worst_ms"] = worst;
    state.counters["worst_edit_ms"] = worstEdit;
    state.counters["worst_line_ms"] = worstLine;
    state.counters["worst_paint_ms"] = worstPaint;
    state.counters["worst_round"] = worstRound;
    const double rounds = std::max(1, round);
    state.counters["edit_ms"] = editTotal / rounds;
    state.counters["line_ms"] = lineTotal / rounds;
    state.counters["paint_ms"] = paintTotal / rounds;
}
BENCHMARK(BM_CaptionRowEditToPreviewLine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

// Opening the tab on the 2,000 lines (the rows are made when the tab is chosen).
void BM_CaptionTabOpen(benchmark::State& state)
{
    CaptionBenchEditor editor;
    for (auto _ : state) {
        editor.panel->clickTab(InspectorTab::audio);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        editor.panel->clickTab(InspectorTab::captions);
        benchmark::DoNotOptimize(editor.panel->form());
        state.PauseTiming();
        editor.panel->clickTab(InspectorTab::audio);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        editor.panel->clickTab(InspectorTab::captions);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CaptionTabOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
} // namespace vorlen
