// A trim on the timeline as the preview shows it: a 20 s take at 1920 × 1080 and 60 fps in two clips (0–10 s and
// 10–20 s) played by the real preview player, the playhead at 12 s, the timeline at 60 px/s.
//   BM_TrimToPreviewFrame: the first clip's end dragged 1 s earlier with the pointer; from the release to the
//       preview's first frame after it, which shows the frame 1 s later in the recording (goal: within 2 frames,
//       33.3 ms at 60 Hz). Each run is undone, untimed, before the next. Counter builtMs: from the release to the
//       new composition handed to the player; otherFrames: frames of other times shown on the way.

#include "Core/Bundle/ProjectBundle.h"
#include "Editor/Model/EditorModel.h"
#include "Editor/Model/PreviewFrameSink.h"
#include "Editor/Player/PreviewPlayer.h"
#include "Editor/Timeline/RecordLane.h"
#include "Editor/Timeline/TimelinePanel.h"
#include "MediaFixtures.h"
#include "Platform/Process/HostClock.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <memory>

namespace vorlen {

QApplication& timelineBenchApplication();

namespace {

class TrimBenchSink final : public PreviewFrameSink {
public:
    void showFrame(const QImage&, double seconds) override
    {
        ++shown;
        lastShownAt = hostTimeNow();
        if (std::abs(seconds - watchedSeconds) < 0.001) {
            ++shownAtWatched;
            lastAtWatchedAt = lastShownAt;
        }
    }
    std::int64_t shown = 0;
    double lastShownAt = 0;
    // Frames shown at the playhead (others, such as the start, may come first).
    double watchedSeconds = -1;
    std::int64_t shownAtWatched = 0;
    double lastAtWatchedAt = 0;
};

bool trimBenchWait(const std::function<bool()>& done, double seconds)
{
    const double deadline = hostTimeNow() + seconds;
    while (!done()) {
        if (hostTimeNow() > deadline) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

void trimBenchMouse(QWidget* lane, QEvent::Type type, QPointF at)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, lane->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                      Qt::NoModifier);
    QApplication::sendEvent(lane, &event);
}

void BM_TrimToPreviewFrame(benchmark::State& state)
{
    timelineBenchApplication();
    QTemporaryDir folder;
    const QString bundle = QDir(folder.path()).filePath(QStringLiteral("Take.vorlen"));
    QDir().mkpath(bundle);
    fixtures::VideoSpec video;
    video.width = 1920;
    video.height = 1080;
    video.frameRateNumerator = 60;
    video.frameCount = 1200;
    video.gopSize = 60;
    video.content = fixtures::FrameContent::screenLike;
    if (const auto written = fixtures::writeTestMovie(QDir(bundle).filePath(QStringLiteral("screen.mov")),
                                                      fixtures::MovieSpec{video, std::nullopt, 0});
        !written) {
        state.SkipWithError(written.error().message.toStdString().c_str());
        return;
    }
    Project project(QStringLiteral("Take"));
    RecordingInfo recording(1920, 1080, QRectF(0, 0, 1920, 1080), 20);
    recording.frameRate = 60;
    recording.eventsFile.reset();
    project.recording = recording;
    project.autoZoom.enabled = false;
    project.clips = {Clip(0, 10, RecordingSource{}), Clip(10, 20, RecordingSource{})};
    (void)ProjectBundle::save(project, bundle);

    auto player = std::make_shared<PreviewPlayer>();
    TrimBenchSink sink;
    player->attachFrameSink(&sink);
    auto opening = EditorModel::load(bundle);
    auto model =
        std::make_shared<EditorModel>(std::move(opening).value(), EditorEnvironment::standard(player, nullptr));
    QWidget window;
    auto* panel = new TimelinePanel(*model, &window);
    window.resize(1600, 420);
    panel->setGeometry(window.rect());
    window.show();
    if (!trimBenchWait([&] { return sink.shown > 0; }, 60)) {
        state.SkipWithError("no first frame within a minute");
        return;
    }
    model->setPixelsPerSecond(60);
    model->seek(12, true);
    trimBenchWait([] { return false; }, 1.0);
    panel->scrollArea()->horizontalScrollBar()->setValue(0);
    QCoreApplication::processEvents();

    double builtAt = 0;
    QObject::connect(model.get(), &EditorModel::changed, model.get(), [&builtAt](EditorModel::Field field) {
        if (field == EditorModel::Field::built) {
            builtAt = hostTimeNow();
        }
    });
    double builtTotal = 0;
    double othersTotal = 0;
    sink.watchedSeconds = model->currentTime();
    auto* record = dynamic_cast<RecordLane*>(panel->lane(TimelineRow::Kind::record));
    const QUuid first = model->project().clips[0].id;
    for (auto _ : state) {
        const QRectF block = *record->blockRect(first);
        const QPointF from(block.right() - 2, block.center().y());
        trimBenchMouse(record, QEvent::MouseButtonPress, from);
        for (int step = 1; step <= 6; ++step) {
            trimBenchMouse(record, QEvent::MouseMove, from - QPointF(10.0 * step, 0));
            QCoreApplication::processEvents();
        }
        const std::int64_t before = sink.shown;
        const std::int64_t beforeAtPlayhead = sink.shownAtWatched;
        const double released = hostTimeNow();
        trimBenchMouse(record, QEvent::MouseButtonRelease, from - QPointF(60, 0));
        if (!trimBenchWait([&] { return sink.shownAtWatched > beforeAtPlayhead; }, 20)) {
            state.SkipWithError("no frame at the playhead after the trim");
            return;
        }
        state.SetIterationTime(sink.lastAtWatchedAt - released);
        othersTotal += static_cast<double>(sink.shown - before - (sink.shownAtWatched - beforeAtPlayhead));
        builtTotal += builtAt - released;
        state.counters["clipEnd"] = model->project().clips[0].sourceEnd;
        model->undo();
        const std::int64_t undone = sink.shown;
        trimBenchWait([&] { return sink.shown > undone; }, 20);
        trimBenchWait([] { return false; }, 0.2);
    }
    // The share of the wait spent building the new composition on a worker.
    state.counters["builtMs"] = benchmark::Counter(builtTotal * 1000, benchmark::Counter::kAvgIterations);
    // Frames of other times shown before it (the new composition's first frame is drawn at its start).
    state.counters["otherFrames"] = benchmark::Counter(othersTotal, benchmark::Counter::kAvgIterations);
    player->detachFrameSink(&sink);
}
BENCHMARK(BM_TrimToPreviewFrame)->Iterations(20)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
} // namespace vorlen
