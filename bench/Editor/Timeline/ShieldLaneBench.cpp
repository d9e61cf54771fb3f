// The Secret Shield row of the editor's timeline.
//   BM_ShieldLaneDraws500: one full paint of the lane (layout from the project included) with 500 findings of a
//       ten-minute recording on screen at once, 1600 pixels wide and four rows high (goal: 4 ms).

#include "Core/Bundle/ProjectBundle.h"
#include "Editor/EditorBenchStubs.h"
#include "Editor/Model/EditorDialogs.h"
#include "Editor/Model/EditorModel.h"
#include "Editor/Model/EditorPlayer.h"
#include "Editor/Timeline/ShieldLane.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace vorlen {
// The one application of the timeline benchmarks (TimelineBench.cpp).
QApplication& timelineBenchApplication();
} // namespace vorlen

namespace {

using namespace vorlen;

// 500 findings of 0.5 to 3 s spread over 600 s of recording, every status and kind, overlapping in places.
Project laneBenchProject()
{
    // Every finding must end inside this length, because the start and end times below are derived
    // from it.
    constexpr double kSeconds = 600;
    Project project(QStringLiteral("Shield lane bench"));
    RecordingInfo recording(1920, 1080, QRectF(0, 0, 1920, 1080), kSeconds);
    recording.eventsFile.reset();
    project.recording = recording;
    project.clips.push_back(Clip(0, kSeconds, RecordingSource{}));
    project.autoZoom.enabled = false;
    const std::array<SecretKind, 6> kinds{SecretKind::apiKey, SecretKind::email,      SecretKind::envValue,
                                          SecretKind::phone,  SecretKind::creditCard, SecretKind::highEntropy};
    for (int index = 0; index < 500; ++index) {
        // Starts step by 1.37 s and wrap below 596 s, so even the longest finding ends before 600
        // s. Index 435 starts at 595.95 s, index 436 wraps to 1.32 s, and from there the findings
        // lie over the first ones.
        const double start = std::fmod(index * 1.37, kSeconds - 4);
        // Lengths cycle through 0.5 to 3 s. Index 5 runs from 6.85 to 9.85 s and so overlaps index
        // 6, which starts at 8.22 s.
        const double end = start + 0.5 + (index % 6) * 0.5;
        Redaction redaction(kinds[std::size_t(index) % kinds.size()], QStringLiteral("sk_live_••••••%1").arg(index),
                            QString::number(index), start, end,
                            {RedactionKey{start, CGRectCodable(QRectF(0.1, 0.1, 0.2, 0.05))}});
        // Kinds repeat every six findings and statuses every three, so a kind keeps one status
        // throughout: apiKey and phone always get 0.
        redaction.status = static_cast<RedactionStatus>(index % 3);
        Overlay overlay(Overlay::Kind::blur, start, end, QRectF(0.1, 0.1, 0.2, 0.05));
        overlay.redaction = redaction;
        project.overlays.push_back(overlay);
    }
    return project;
}

void BM_ShieldLaneDraws500(benchmark::State& state)
{
    // Qt's standard paths point to test locations from here on, so this must come before anything
    // looks them up.
    QStandardPaths::setTestModeEnabled(true);
    // Qt needs the application object before the first widget, here the lane.
    timelineBenchApplication();
    QTemporaryDir folder;
    const QString bundle = QDir(folder.path()).filePath(QStringLiteral("Lane.vorlen"));
    QDir().mkpath(bundle);
    const Project project = laneBenchProject();
    if (!ProjectBundle::save(project, bundle)) {
        state.SkipWithError("cannot write the project");
        return;
    }
    Result<EditorOpening> opening = EditorModel::load(bundle);
    if (!opening) {
        state.SkipWithError(qPrintable(opening.error().message));
        return;
    }
    EditorEnvironment environment =
        EditorEnvironment::standard(std::make_shared<BenchPlayer>(), std::make_shared<BenchDialogs>());
    environment.isHeadless = true;
    auto model = std::make_shared<EditorModel>(std::move(opening).value(), std::move(environment));
    constexpr int kWidth = 1600;
    // All 600 s fit the width at about 2.67 px/s, which makes a 0.5 s finding about 1.3 px wide
    // and a 3 s one 8 px.
    model->setPixelsPerSecond(kWidth / 600.0);
    model->setSelection(OverlaySelection{model->project().overlays[250].id});
    // Declared after the model it refers to, so it is destroyed first.
    ShieldLane lane(*model, nullptr);
    const int height = ShieldLane::height(model->project());
    lane.resize(kWidth, height);
    QImage canvas(kWidth, height, QImage::Format_ARGB32_Premultiplied);
    std::size_t bars = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The clear is part of the measured time. render() draws over what the image holds, so
        // translucent pixels would otherwise build up from pass to pass.
        canvas.fill(Qt::transparent);
        lane.render(&canvas);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    bars = ShieldLane::layout(model->project()).size();
    state.counters["bars"] = double(bars);
    state.counters["height"] = height;
}
// Manual time counts just the seconds given to SetIterationTime, and iterations go on until these
// reach about 2 s, some 500 paints at 4 ms.
BENCHMARK(BM_ShieldLaneDraws500)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
