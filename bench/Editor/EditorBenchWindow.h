#pragma once

#include "Editor/EditorBenchStubs.h"
#include "Editor/Model/EditorModel.h"
#include "Editor/Window/EditorWindowController.h"
#include "Editor/Window/StandardEditorParts.h"
#include "Platform/Media/MediaLog.h"
#include "Platform/Process/HeapArenas.h"
#include "Services/SampleProject.h"
#include "Shell/Menus/ApplicationMenus.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <list>
#include <memory>

namespace vorlen {

// A home folder of the benchmark's own for the whole process: preferences, wallpapers and caches go there, so the
// user's own are never read or changed.
inline const QTemporaryDir& benchHomeFolder()
{
    static const QTemporaryDir home;
    return home;
}

// The widget benchmarks' application: on the X server named by DISPLAY (Xvfb with a window manager), with
// benchHomeFolder() as home and Qt's test-mode folders inside it.
inline QApplication& editorWindowBenchApplication()
{
    static int argc = 1;
    static char name[] = "vorlen_editor_window_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            std::fprintf(stderr, "These benchmarks run on an X server: set DISPLAY (Xvfb with a window manager).\n");
            std::exit(2);
        }
        if (!benchHomeFolder().isValid()) {
            std::fprintf(stderr, "No temporary folder for the benchmark's home.\n");
            std::exit(2);
        }
        const QByteArray home = QFile::encodeName(benchHomeFolder().path());
        qputenv("HOME", home);
        qputenv("XDG_CONFIG_HOME", home + "/config");
        qputenv("XDG_DATA_HOME", home + "/data");
        qputenv("XDG_CACHE_HOME", home + "/cache");
        qputenv("QT_QPA_PLATFORM", "xcb");
        QStandardPaths::setTestModeEnabled(true);
        quietMediaLogging();
        HeapArenas::limit(HeapArenas::kEditorMost);
        return new QApplication(argc, argv);
    }();
    return *application;
}

// Runs the event loop until `done` holds, or `timeoutMs` has passed; false on the timeout.
inline bool benchWaitUntil(const std::function<bool()>& done, int timeoutMs = 120000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

// Notes the moment a widget has finished painting: its paint events are watched, and the time is taken when the
// event loop returns from one.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* widget) : widget_(widget) { widget->installEventFilter(this); }
    bool painted() const { return painted_; }
    void reset() { painted_ = false; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == widget_ && event->type() == QEvent::Paint) {
            // The paint itself runs after the filter; the next event-loop pass sees it done.
            painted_ = true;
        }
        return false;
    }

private:
    QWidget* widget_;
    bool painted_ = false;
};

// The demo project as `vorlen make-sample` makes it (12 s, 1920 × 1200, 30 fps, with the camera) open in the
// editor window as the application builds it: the real preview player, panels, export sheet and menu bar; the
// dialogs are answered by BenchDialogs. Made once per process on first use.
struct BenchEditorWindow {
    // The demo's folder, removed at exit (the window over it is never destroyed).
    QString folder;
    QString bundle;
    std::shared_ptr<BenchDialogs> dialogs = std::make_shared<BenchDialogs>();
    std::shared_ptr<EditorModel> model;
    std::unique_ptr<ApplicationMenus> menus;
    EditorWindowController* window = nullptr;
    // From the preview's first picture to the end of the window's own analysis of the recording.
    double analysisSeconds = 0;
};

// Makes the demo, lets `prepare` change its bundle, then opens the window; it lives as long as the process.
inline BenchEditorWindow& openBenchEditorWindow(const std::function<void(const QString& bundle)>& prepare)
{
    {
        editorWindowBenchApplication();
        static std::list<QTemporaryDir> folders;
        auto* bench = new BenchEditorWindow;
        bench->folder = folders.emplace_back().path();
        const Result<QString> bundle = SampleProject::create(bench->folder, QStringLiteral("Demo Recording"), 12,
                                                             QSizeF(1920, 1200), 30, true, false);
        if (!bundle) {
            qFatal("%s", qPrintable(bundle.error().message));
        }
        bench->bundle = *bundle;
        if (prepare) {
            prepare(bench->bundle);
        }
        Result<EditorOpening> opening = EditorModel::load(bench->bundle);
        if (!opening) {
            qFatal("%s", qPrintable(opening.error().message));
        }
        EditorApplicationParts parts = standardEditorParts();
        bench->model = std::make_shared<EditorModel>(std::move(opening).value(),
                                                     EditorEnvironment::standard(parts.makePlayer(), bench->dialogs));
        bench->menus = std::make_unique<ApplicationMenus>(AppCommandTargets{}, MenuLinks{}, bench->dialogs,
                                                          CommandLineLink(QString(), {}, nullptr));
        EditorPanels panels = parts.panels;
        panels.installMenuBar = bench->menus->installer();
        bench->window = new EditorWindowController(bench->model, bench->dialogs, panels);
        bench->window->resize(1920, 1050);
        bench->window->show();
        QApplication::setActiveWindow(bench->window);
        if (!QTest::qWaitForWindowExposed(bench->window)) {
            qFatal("the editor window was not shown");
        }
        // The first build of the preview, as a person waits for the picture before working, and the window's own
        // analysis of the recording (filmstrip, waveform, thumbnails), which a person does not wait for but which
        // is over within a few seconds of opening.
        benchWaitUntil([bench] { return bench->model->built() != nullptr; });
        QElapsedTimer analysis;
        analysis.start();
        benchWaitUntil([bench] { return bench->model->backgroundJobsForTesting() == 0; });
        bench->analysisSeconds = double(analysis.nsecsElapsed()) / 1e9;
        QTest::qWait(500);
        return *bench;
    }
}

// The demo's window, opened on first use.
inline BenchEditorWindow& benchEditorWindow()
{
    static BenchEditorWindow& made = openBenchEditorWindow({});
    return made;
}

} // namespace vorlen
