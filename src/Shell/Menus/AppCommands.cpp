#include "Shell/Menus/AppCommands.h"

#include "Core/Settings/Prefs.h"
#include "Editor/Model/EditorDialogs.h"
#include "Platform/Files/FileManagerReveal.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFutureWatcher>
#include <QImageReader>
#include <QtConcurrent>

#include <vector>

namespace vorlen {

namespace {

struct Row {
    const char* selector;
    // Whether what it forwards to is there.
    bool (*available)(const AppCommandTargets& targets);
    void (*run)(AppCommands& commands, const QVariant& data);
};

bool always(const AppCommandTargets&)
{
    return true;
}

const std::vector<Row>& rows()
{
    using T = AppCommandTargets;
    using A = AppCommands;
    static const std::vector<Row> table{
        {"newRecording:", [](const T& t) { return bool(t.showRecorder); },
         [](A& a, const QVariant&) { a.targets().showRecorder(); }},
        {"recordDisplay:", [](const T& t) { return t.showRecorder && t.selectRecordMode; },
         [](A& a, const QVariant&) { a.recordIn(RecordMode::display); }},
        {"recordWindow:", [](const T& t) { return t.showRecorder && t.selectRecordMode; },
         [](A& a, const QVariant&) { a.recordIn(RecordMode::window); }},
        {"recordArea:", [](const T& t) { return t.showRecorder && t.selectRecordMode; },
         [](A& a, const QVariant&) { a.recordIn(RecordMode::area); }},
        {"stopRecording:", [](const T& t) { return bool(t.stopRecording); },
         [](A& a, const QVariant&) { a.targets().stopRecording(); }},
        {"pauseResumeRecording:", [](const T& t) { return bool(t.pauseResumeRecording); },
         [](A& a, const QVariant&) { a.targets().pauseResumeRecording(); }},
        {"takeScreenshot:", [](const T& t) { return bool(t.takeScreenshot); },
         [](A& a, const QVariant&) { a.targets().takeScreenshot(); }},
        {"showTeleprompter:", [](const T& t) { return bool(t.showTeleprompter); },
         [](A& a, const QVariant&) { a.targets().showTeleprompter(); }},
        {"editLastScreenshot:",
         [](const T& t) { return t.editLastScreenshot && (!t.hasLastScreenshot || t.hasLastScreenshot()); },
         [](A& a, const QVariant&) { a.targets().editLastScreenshot(); }},
        {"openProject:", [](const T& t) { return t.openPanel || t.open || t.openEditor; },
         [](A& a, const QVariant&) { a.openProject(); }},
        {"openRecent:", [](const T& t) { return bool(t.openEditor); },
         [](A& a, const QVariant& data) { a.openRecent(data); }},
        {"revealProjects:", always, [](A& a, const QVariant&) { a.revealProjects(); }},
        {"showLibrary:", [](const T& t) { return bool(t.showLibrary); },
         [](A& a, const QVariant&) { a.targets().showLibrary(); }},
        {"createProjectFromVideo:", [](const T& t) { return bool(t.open); },
         [](A& a, const QVariant&) { a.createProjectFromVideo(); }},
        {"openImageToEdit:", [](const T& t) { return bool(t.showScreenshotEditor); },
         [](A& a, const QVariant&) { a.openImageToEdit(); }},
        {"pasteImageToEdit:", [](const T& t) { return bool(t.showScreenshotEditor); },
         [](A& a, const QVariant&) { a.pasteImageToEdit(); }},
        {"showSettings:", [](const T& t) { return bool(t.showSettings); },
         [](A& a, const QVariant&) { a.targets().showSettings(QString()); }},
        {"showKeyboardShortcuts:", [](const T& t) { return bool(t.showSettings); },
         [](A& a, const QVariant&) { a.targets().showSettings(QStringLiteral("keyboard")); }},
        {"checkForUpdates:", [](const T& t) { return bool(t.checkForUpdates); },
         [](A& a, const QVariant&) { a.targets().checkForUpdates(); }},
        {"sendFeedback:", [](const T& t) { return bool(t.sendFeedback); },
         [](A& a, const QVariant&) { a.targets().sendFeedback(); }},
        {"contactSupport:", [](const T& t) { return bool(t.contactSupport); },
         [](A& a, const QVariant&) { a.targets().contactSupport(); }},
        {"openRoadmap:", [](const T& t) { return bool(t.openRoadmap); },
         [](A& a, const QVariant&) { a.targets().openRoadmap(); }},
        {"followOnX:", [](const T& t) { return bool(t.followOnX); },
         [](A& a, const QVariant&) { a.targets().followOnX(); }},
        {"followOnThreads:", [](const T& t) { return bool(t.followOnThreads); },
         [](A& a, const QVariant&) { a.targets().followOnThreads(); }},
        {"showConnectAgent:", [](const T& t) { return bool(t.showConnectAgent); },
         [](A& a, const QVariant&) { a.targets().showConnectAgent(); }},
        {"installCommandLineTool:", always, [](A& a, const QVariant&) { a.installCommandLineTool(); }},
        {"orderFrontStandardAboutPanel:", always, [](A& a, const QVariant&) { a.about(); }},
        {"terminate:", always,
         [](A& a, const QVariant&) {
             if (a.targets().quit) {
                 a.targets().quit();
             } else {
                 QCoreApplication::quit();
             }
         }},
    };
    return table;
}

const Row* rowOf(const QString& selector)
{
    for (const Row& row : rows()) {
        if (selector == QLatin1String(row.selector)) {
            return &row;
        }
    }
    return nullptr;
}

} // namespace

AppCommands::AppCommands(AppCommandTargets targets, std::shared_ptr<EditorDialogs> dialogs, CommandLineLink link)
    : targets_(std::move(targets)), dialogs_(std::move(dialogs)), link_(std::move(link))
{
    Q_ASSERT(dialogs_);
}

const QStringList& AppCommands::selectors()
{
    static const QStringList all = [] {
        QStringList names;
        for (const Row& row : rows()) {
            names << QString::fromLatin1(row.selector);
        }
        return names;
    }();
    return all;
}

bool AppCommands::canPerform(const QString& selector) const
{
    const Row* row = rowOf(selector);
    return row != nullptr && row->available(targets_);
}

bool AppCommands::perform(const QString& selector, const QVariant& data)
{
    if (!canPerform(selector)) {
        return false;
    }
    rowOf(selector)->run(*this, data);
    return true;
}

void AppCommands::recordIn(RecordMode mode)
{
    targets_.showRecorder();
    targets_.selectRecordMode(mode);
}

void AppCommands::openProject()
{
    if (targets_.openPanel) {
        targets_.openPanel();
        return;
    }
    const std::optional<QString> bundle =
        dialogs_->chooseFolder(QStringLiteral("Open a Project"), QStringLiteral("Open"), Prefs::projectsFolder());
    if (!bundle) {
        return;
    }
    if (targets_.open) {
        targets_.open(*bundle);
    } else if (targets_.openEditor) {
        targets_.openEditor(*bundle);
    }
}

void AppCommands::openRecent(const QVariant& data)
{
    const QString bundle = data.toString();
    if (!bundle.isEmpty() && targets_.openEditor) {
        targets_.openEditor(bundle);
    }
}

void AppCommands::revealProjects()
{
    const QString folder = Prefs::projectsFolder();
    const std::shared_ptr<EditorDialogs> dialogs = dialogs_;
    revealInFileManager(folder, qApp, [dialogs, folder](const QString& reason) {
        dialogs->alert(QStringLiteral("Couldn't show the projects folder"),
                       reason + QStringLiteral("\n\nThe projects are in %1").arg(folder));
    });
}

const QStringList& AppCommands::movieFilters()
{
    static const QStringList filters{QStringLiteral("Movies (*.mp4 *.mov *.m4v *.mkv *.webm *.avi)")};
    return filters;
}

QStringList AppCommands::imageFilters()
{
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    }
    return {QStringLiteral("Images (%1)").arg(patterns.join(QLatin1Char(' ')))};
}

void AppCommands::createProjectFromVideo()
{
    const std::optional<QString> movie =
        dialogs_->chooseFile(kCreateFromVideoMessage, movieFilters(), kCreateFromVideoPrompt);
    if (movie && targets_.open) {
        targets_.open(*movie);
    }
}

void AppCommands::openImageToEdit()
{
    const std::optional<QString> file =
        dialogs_->chooseFile(QStringLiteral("Open Image to Edit"), imageFilters(), QStringLiteral("Open"));
    if (!file || !targets_.showScreenshotEditor) {
        return;
    }
    QImageReader reader(*file);
    const QImage image = reader.read();
    // A file that is no image is let go without a word.
    if (!image.isNull()) {
        targets_.showScreenshotEditor(image, *file);
    }
}

void AppCommands::pasteImageToEdit()
{
    const QImage image = QGuiApplication::clipboard()->image();
    if (image.isNull() || !targets_.showScreenshotEditor) {
        QApplication::beep();
        return;
    }
    targets_.showScreenshotEditor(image, QString());
}

void AppCommands::installCommandLineTool()
{
    // Off the main thread: the privileged step waits for the person to answer the administrator prompt, and the
    // windows must keep drawing meanwhile.
    using Answer = std::optional<CommandLineLink::Report>;
    auto* watcher = new QFutureWatcher<Answer>(QCoreApplication::instance());
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, dialogs = dialogs_] {
        watcher->deleteLater();
        if (const Answer report = watcher->result()) {
            dialogs->alert(report->message, report->informative);
        }
    });
    watcher->setFuture(QtConcurrent::run([link = link_] { return link.install(); }));
}

void AppCommands::about()
{
    if (targets_.showAbout) {
        targets_.showAbout();
        return;
    }
    const QString version = QCoreApplication::applicationVersion();
    dialogs_->alert(QStringLiteral("Vorlen"),
                    QStringLiteral("Screen recorder and video editor%1")
                        .arg(version.isEmpty() ? QString() : QStringLiteral(", version ") + version));
}

} // namespace vorlen
