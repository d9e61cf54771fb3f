#include "Snapshot/EditorSnapshots.h"

#include "Editor/ExportSheet/ExportSheet.h"
#include "Editor/Inspectors/AudioInspector.h"
#include "Editor/Model/EditorModel.h"
#include "Editor/Window/ConnectAgentSheet.h"
#include "Editor/Window/EditorApplication.h"
#include "Editor/Window/EditorWindowController.h"
#include "Editor/Window/QtEditorDialogs.h"
#include "Editor/Window/StandInPlayer.h"
#include "Export/ExportSheetState.h"
#include "Export/ExportSizeMeasure.h"
#include "ScreenshotEditor/ScreenshotEditorView.h"
#include "Services/SampleProject.h"
#include "Services/Shield/SecretDetector.h"
#include "Shell/Library/LibraryModel.h"
#include "Shell/Library/LibraryView.h"
#include "Snapshot/SnapshotRunner.h"

#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>

namespace vorlen {

namespace EditorSnapshots {

namespace {

const QSize kEditorSize(1760, 1120);
// The export size the export sheet's scene shows: 1.2 Mbit/s.
constexpr double kStandInBytesPerSecond = 150'000;
constexpr int kPinningPasses = 25;
constexpr int kPinningMilliseconds = 100;

// The projects folder of a snapshot run without a project: an empty one of the run's own, never the person's, whose
// projects would make the picture differ from machine to machine.
QString emptyProjectsFolder()
{
    static const QTemporaryDir folder;
    return folder.path();
}

// A window that shows one sentence, for an editor scene without a project.
QWidget* hint()
{
    auto* widget = new QWidget;
    auto* layout = new QVBoxLayout(widget);
    layout->addWidget(
        new QLabel(QStringLiteral("Pass a project path: Vorlen --snapshot editor.background <out> <project.vorlen>")));
    return widget;
}

// Puts the playhead at `seconds` once the composition is built (a seek before lands at 0) and, when `holds`, keeps
// it there for 25 passes of 100 ms after the build. The window stays pending for the runner until the poster of
// that moment is drawn and the timeline's filmstrip and waveform are in, however long the machine takes for them.
void placePlayhead(QWidget* window, const std::shared_ptr<EditorModel>& model, double seconds, bool holds)
{
    window->setProperty(SnapshotRunner::kPendingProperty, true);
    const QPointer<QWidget> guard(window);
    struct Arrived {
        bool poster = false;
        bool thumbnails = false;
        bool waveform = false;
    };
    auto arrived = std::make_shared<Arrived>();
    const std::optional<RecordingInfo>& recording = model->project().recording;
    arrived->thumbnails = !recording || !model->thumbnails().empty();
    arrived->waveform =
        !recording || (!recording->microphoneFile && !recording->systemAudioFile) || model->waveform().has_value();
    auto settleWhenArrived = [guard, arrived] {
        if (guard && arrived->poster && arrived->thumbnails && arrived->waveform) {
            guard->setProperty(SnapshotRunner::kPendingProperty, false);
        }
    };
    auto target = [model, seconds] { return std::clamp(seconds, 0.0, std::max(model->duration() - 0.001, 0.0)); };
    auto seekNow = [model, seconds, target] {
        if (model->built() && std::abs(model->currentTime() - seconds) > 0.01) {
            model->seek(target(), true);
        }
    };
    QObject::connect(model.get(), &EditorModel::changed, window,
                     [guard, model, seekNow, target, holds, arrived, settleWhenArrived](EditorModel::Field field) {
                         if (field == EditorModel::Field::duration) {
                             seekNow();
                         }
                         // The player's first report of its time, after the build, would take the playhead back to 0.
                         if (field == EditorModel::Field::currentTime && guard &&
                             guard->property(SnapshotRunner::kPendingProperty).toBool() && model->built() &&
                             std::abs(model->currentTime() - target()) > 0.01) {
                             model->seek(target(), true);
                         }
                         if (field == EditorModel::Field::built && model->built()) {
                             seekNow();
                             if (holds) {
                                 auto passes = std::make_shared<int>(0);
                                 auto* timer = new QTimer(guard);
                                 QObject::connect(timer, &QTimer::timeout, timer, [timer, passes, seekNow] {
                                     seekNow();
                                     if (++*passes >= kPinningPasses) {
                                         timer->stop();
                                     }
                                 });
                                 timer->start(kPinningMilliseconds);
                             }
                         }
                         if (field == EditorModel::Field::posterFrame &&
                             std::abs(model->currentTime() - target()) < 0.01) {
                             arrived->poster = true;
                         }
                         arrived->thumbnails = arrived->thumbnails || field == EditorModel::Field::thumbnails;
                         arrived->waveform = arrived->waveform || field == EditorModel::Field::waveform;
                         settleWhenArrived();
                     });
    seekNow();
}

using Configure = std::function<void(EditorModel& model)>;

QWidget* editorView(const std::optional<QString>& project, const Configure& configure)
{
    std::shared_ptr<EditorModel> model = makeModel(project);
    if (!model) {
        return hint();
    }
    auto dialogs = std::make_shared<QtEditorDialogs>();
    auto* window = new EditorWindowController(model, dialogs, installedEditorApplicationParts().panels);
    configure(*model);
    model->seek(1.6, true);
    bool isNumber = false;
    const double pinned = qEnvironmentVariable("VORLEN_SNAPSHOT_TIME").toDouble(&isNumber);
    placePlayhead(window, model, isNumber ? pinned : 1.6, isNumber);
    return window;
}

void addEditor(const QString& name, Configure configure)
{
    SnapshotRunner::add(name, kEditorSize, [configure = std::move(configure)](const std::optional<QString>& project) {
        return editorView(project, configure);
    });
}

QString tabName(InspectorTab tab)
{
    static const char* const names[] = {"background", "screen", "cursor",     "zoom",    "camera",
                                        "captions",   "audio",  "keystrokes", "markers", "shield"};
    return QString::fromLatin1(names[static_cast<int>(tab)]);
}

void splitTimeline(EditorModel& model)
{
    model.edit(std::nullopt, [](Project& project) {
        project.split(3.0);
        project.split(4.2);
        // A project of fewer clips keeps its splits only.
        if (project.clips.size() >= 3) {
            project.setSpeed(2.0, project.clips[2].id);
            project.clips[1].volume = 0.4;
        }
    });
}

QWidget* exportSheet(const std::optional<QString>& project, bool startsInHandOff)
{
    std::shared_ptr<EditorModel> model = makeModel(project);
    if (!model) {
        return new QWidget;
    }
    model->setExportToNLE(startsInHandOff);
    auto* sheet = new ExportSheet(*model);
    // The sheet keeps its model as long as it lives.
    QObject::connect(sheet, &QObject::destroyed, [model] {});
    if (!startsInHandOff) {
        // A real measurement encodes samples, and what it finds depends on the machine and its load: the scene
        // measures a fixed byte rate over the exported span instead.
        sheet->state().setMeasureForTesting(
            [](const Project& measured, const QString&, const RecordingEvents&, const ExportOptions& options,
               const std::atomic<bool>*, const std::function<void(double)>&) -> Result<std::optional<double>> {
                const double start = options.useInOut ? measured.inPoint.value_or(0) : 0;
                const double end =
                    options.useInOut ? measured.outPoint.value_or(measured.duration()) : measured.duration();
                return std::optional<double>(kStandInBytesPerSecond * std::max(end - start, 0.0));
            },
            ExportSizeMeasure::kMeasureDelayMs);
        // The footer's size comes after the sheet opens: the picture waits for it, however long the machine takes.
        sheet->setProperty(SnapshotRunner::kPendingProperty, true);
        const QPointer<ExportSheet> guard(sheet);
        QObject::connect(&sheet->state(), &ExportSheetState::changed, sheet, [guard] {
            ExportSheetState& state = guard->state();
            // A measurement started again (the source changed) makes the picture wait again.
            guard->setProperty(SnapshotRunner::kPendingProperty, state.measuring() || !state.measuredBytes());
        });
    }
    return sheet;
}

} // namespace

std::shared_ptr<EditorModel> makeModel(const std::optional<QString>& project)
{
    if (!project || !QFileInfo(*project).isDir()) {
        return nullptr;
    }
    EditorEnvironment environment =
        EditorEnvironment::standard(std::make_shared<StandInPlayer>(), std::make_shared<QtEditorDialogs>());
    environment.isHeadless = true;
    // A real scan's progress when the picture is taken depends on the machine: the scene shows one that stands at a
    // third until the model goes (which cancels it).
    environment.scanSecrets = [](const Project&, const QString&, const SecretScanOptions&,
                                 const SecretScanner::Progress& progress,
                                 const std::atomic<bool>* cancel) -> Result<SecretScanResult> {
        progress(1.0 / 3);
        QDeadlineTimer deadline(std::chrono::minutes(2));
        while (!*cancel && !deadline.hasExpired()) {
            QThread::msleep(20);
        }
        return Error::make(Error::Code::cancelled, QStringLiteral("The scan was cancelled."));
    };
    std::optional<Result<std::shared_ptr<EditorModel>>> model;
    QEventLoop loop;
    QCoro::connect(EditorModel::open(*project, std::move(environment)), &loop,
                   [&model, &loop](Result<std::shared_ptr<EditorModel>> opened) {
                       model = std::move(opened);
                       loop.quit();
                   });
    if (!model) {
        loop.exec();
    }
    // The loop also ends when the application is told to quit (a signal) before the project has opened.
    if (!model || !*model) {
        return nullptr;
    }
    // Nothing of a snapshot reaches the bundle.
    (**model)->isDiscarded = true;
    return std::move(*model).value();
}

void add()
{
    for (int index = 0; index <= static_cast<int>(InspectorTab::shield); ++index) {
        const auto tab = static_cast<InspectorTab>(index);
        addEditor(QStringLiteral("editor.") + tabName(tab), [tab](EditorModel& model) { model.setInspectorTab(tab); });
    }
    addEditor(QStringLiteral("editor.audio.add"), [](EditorModel& model) {
        AudioInspector::initialTab = 1;
        model.setInspectorTab(InspectorTab::audio);
    });
    const std::pair<BackgroundKind, const char*> backgrounds[] = {{BackgroundKind::wallpaper, "wallpaper"},
                                                                  {BackgroundKind::color, "color"},
                                                                  {BackgroundKind::none, "transparent"}};
    for (const auto& background : backgrounds) {
        const BackgroundKind kind = background.first;
        const char* suffix = background.second;
        addEditor(QStringLiteral("editor.background.") + QString::fromLatin1(suffix), [kind](EditorModel& model) {
            model.setInspectorTab(InspectorTab::background);
            model.edit(std::nullopt, [kind](Project& project) {
                project.background.kind = kind;
                if (kind == BackgroundKind::color) {
                    project.background.colorHex = QStringLiteral("#6497F9");
                }
            });
        });
    }
    addEditor(QStringLiteral("editor.agent"), [](EditorModel& model) {
        model.setShowAIAgent(true);
        model.setInspectorTab(InspectorTab::markers);
    });
    addEditor(QStringLiteral("editor.timeline"), [](EditorModel& model) {
        model.setRecordLaneExpanded(true);
        QSet<QString> lanes = model.visibleLanes();
        lanes.insert(QStringLiteral("audio"));
        model.setVisibleLanes(lanes);
        splitTimeline(model);
        model.applyLayout(2);
    });
    addEditor(QStringLiteral("editor.shield.finding"), [](EditorModel& model) {
        model.setInspectorTab(InspectorTab::shield);
        const std::vector<Overlay> overlays = model.project().redactionOverlays();
        if (!overlays.empty()) {
            model.setSelection(OverlaySelection{overlays.front().id});
        }
    });
    addEditor(QStringLiteral("editor.shield.scanning"), [](EditorModel& model) {
        model.setInspectorTab(InspectorTab::shield);
        SecretScanOptions options;
        options.kinds = SecretDetector::defaultKinds();
        model.secretScan().start(options);
    });
    addEditor(QStringLiteral("editor.clip"), [](EditorModel& model) {
        if (!model.project().clips.empty()) {
            model.setSelection(ClipsSelection{{model.project().clips.front().id}});
        }
    });
    SnapshotRunner::add(QStringLiteral("editor.export"), QSize(700, 760),
                        [](const std::optional<QString>& project) { return exportSheet(project, false); });
    SnapshotRunner::add(QStringLiteral("editor.export-nle"), QSize(700, 820),
                        [](const std::optional<QString>& project) { return exportSheet(project, true); });
    SnapshotRunner::add(QStringLiteral("screenshot.editor"), QSize(1180, 760), [](const std::optional<QString>&) {
        const std::optional<QImage> still = SampleProject::fakeScreenshot(QSizeF(1600, 1000));
        if (!still) {
            return new QWidget;
        }
        auto* view = new ScreenshotEditorView(*still, QString(), [] {});
        // Drawn once the styled picture is rendered, however long a busy machine takes for it.
        view->setProperty(SnapshotRunner::kPendingProperty, !view->rendered().has_value());
        const QPointer<ScreenshotEditorView> guard(view);
        QObject::connect(view, &ScreenshotEditorView::renderedChanged, view, [guard] {
            if (guard && guard->rendered()) {
                guard->setProperty(SnapshotRunner::kPendingProperty, false);
            }
        });
        return static_cast<QWidget*>(view);
    });
    SnapshotRunner::add(QStringLiteral("library"), QSize(1100, 720), [](const std::optional<QString>& project) {
        LibraryModel& library = LibraryModel::shared();
        auto* view = new LibraryView(library);
        // Drawn once the scan and every card's picture are in, however long a busy machine takes for them.
        view->setProperty(SnapshotRunner::kPendingProperty, true);
        const QPointer<QWidget> guard(view);
        auto scanned = std::make_shared<bool>(false);
        const auto settleWhenLoaded = [guard, scanned, &library] {
            if (guard && *scanned && library.thumbnailsLoading() == 0) {
                guard->setProperty(SnapshotRunner::kPendingProperty, false);
            }
        };
        QObject::connect(&library, &LibraryModel::itemsChanged, view, [scanned, settleWhenLoaded] {
            *scanned = true;
            settleWhenLoaded();
        });
        QObject::connect(&library, &LibraryModel::thumbnailArrived, view, settleWhenLoaded);
        library.reload(project ? QFileInfo(*project).absolutePath() : emptyProjectsFolder());
        return static_cast<QWidget*>(view);
    });
    SnapshotRunner::add(QStringLiteral("editor.connect"), QSize(740, 1000),
                        [](const std::optional<QString>&) { return new ConnectAgentSheet(); });
}

} // namespace EditorSnapshots

} // namespace vorlen
