#include "Shell/AppRouter.h"

#include "Core/Bundle/ProjectBundle.h"
#include "Core/Settings/Prefs.h"
#include "Core/Settings/PrefsDefaults.h"
#include "Editor/Looks/LookActions.h"
#include "Editor/Window/EditorWindowController.h"
#include "Editor/Window/QtEditorDialogs.h"
#include "Shell/OpenPanel.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QUrl>
#include <QtConcurrent>

#include <algorithm>

namespace vorlen {

namespace {

QString pathOf(const QString& url)
{
    return url.startsWith(QLatin1String("file:")) ? QUrl(url).toLocalFile() : url;
}

} // namespace

AppRouter::AppRouter(Parts parts, QObject* parent) : QObject(parent), parts_(std::move(parts))
{
    if (!parts_.importMovie) {
        // The new-project defaults are the preferences' as the import starts, read here on the main thread.
        parts_.importMovie = [](const QString& movie, const QString& folder) {
            return ProjectBundle::importMovie(movie, true, folder, readNewProjectDefaults(true));
        };
    }
}

AppRouter::~AppRouter() = default;

QString AppRouter::keyFor(const QString& bundle)
{
    QString cleaned = QDir::cleanPath(QFileInfo(pathOf(bundle)).absoluteFilePath());
    const QString canonical = QFileInfo(cleaned).canonicalFilePath();
    return canonical.isEmpty() ? cleaned : canonical;
}

EditorDialogs& AppRouter::dialogs()
{
    if (!parts_.dialogs) {
        parts_.dialogs = std::make_shared<QtEditorDialogs>();
    }
    return *parts_.dialogs;
}

void AppRouter::open(const QString& url)
{
    // Links of our own scheme are the application's (sign-in), never files.
    if (url.startsWith(QLatin1String("vorlen:"))) {
        return;
    }
    // Kinds go by the extension of the cleaned path, so "x.vorlen/." is the bundle it names.
    const QString path = QDir::cleanPath(QFileInfo(pathOf(url)).absoluteFilePath());
    if (isLookFileArgument(path) && !pathOf(url).endsWith(QLatin1Char('/'))) {
        applyLook(path);
    } else if (isBundleArgument(path)) {
        openEditor(path);
    } else {
        importMovie(path);
    }
}

void AppRouter::openEditor(const QString& bundle, EditorOpenedBy by)
{
    const QString key = keyFor(bundle);
    if (EditorWindowController* open = editorFor(key)) {
        show(*open);
        emit openEnded(key, true);
        return;
    }
    if (!opening_.insert(key).second) {
        return;
    }
    const QPointer<AppRouter> self(this);
    makeEditorWindow(key, by, [self, key](EditorWindowController* window) {
        if (!self) {
            if (window != nullptr) {
                window->close();
            }
            return;
        }
        self->opening_.erase(key);
        if (window == nullptr) {
            emit self->openEnded(key, false);
            return;
        }
        self->editors_[key] = window;
        self->order_.push_back(key);
        window->onClose = [self, key] {
            if (self) {
                self->editors_.erase(key);
                std::erase(self->order_, key);
                emit self->editorsChanged();
            }
        };
        window->openEditor = [self](const QString& other) {
            if (self) {
                self->openEditor(other);
            }
        };
        if (self->parts_.windowMade) {
            self->parts_.windowMade(*window);
        }
        if (installedEditorApplicationParts().windowShown) {
            installedEditorApplicationParts().windowShown(key, *window);
        }
        self->show(*window);
        emit self->editorsChanged();
        emit self->openEnded(key, true);
    });
}

void AppRouter::show(EditorWindowController& window)
{
    window.show();
    window.raise();
    window.activateWindow();
}

void AppRouter::applyLook(const QString& path)
{
    EditorWindowController* target = nullptr;
    for (EditorWindowController* editor : editors()) {
        if (editor->isActiveWindow()) {
            target = editor;
            break;
        }
    }
    if (target == nullptr && !editors().empty()) {
        target = editors().front();
    }
    if (target != nullptr) {
        // Stored among the user's looks and put on the project as one undo step, with the editor's message.
        LookActions::importFile(target->model(), path);
        return;
    }
    const LookFileOutcome outcome = addLookFileToUserLooks(path);
    if (!outcome.isAdded) {
        dialogs().alert(outcome.message, outcome.detail);
    }
}

void AppRouter::importMovie(const QString& movie)
{
    auto* watcher = new QFutureWatcher<Result<QString>>(this);
    connect(watcher, &QFutureWatcher<Result<QString>>::finished, this, [this, watcher, movie] {
        const Result<QString> imported = watcher->result();
        watcher->deleteLater();
        if (!imported) {
            dialogs().alert(QStringLiteral("Could not open project"),
                            QStringLiteral("%1: %2").arg(QFileInfo(movie).fileName(), imported.error().message));
            return;
        }
        openEditor(imported.value());
    });
    // The projects folder as the import starts.
    watcher->setFuture(QtConcurrent::run(parts_.importMovie, movie, Prefs::projectsFolder()));
}

void AppRouter::openPanel()
{
    const QString start = Prefs::projectsFolder();
    std::optional<QString> chosen;
    if (parts_.chooseToOpen) {
        chosen = parts_.chooseToOpen(start);
    } else if (dynamic_cast<QtEditorDialogs*>(&dialogs()) != nullptr) {
        chosen = OpenPanel::choose(nullptr, start);
    } else {
        // Dialogs of another kind (a script) answer as for any file.
        chosen = dialogs().chooseFile(QStringLiteral("Open"), OpenPanel::filters(), QStringLiteral("Open"));
    }
    if (!chosen || chosen->isEmpty()) {
        return;
    }
    if (QFileInfo(*chosen).isDir()) {
        if (const QString why = OpenPanel::whyNoBundle(*chosen); !why.isEmpty()) {
            dialogs().alert(QStringLiteral("Couldn't open \u201C%1\u201D").arg(QFileInfo(*chosen).fileName()), why);
            return;
        }
        openEditor(*chosen);
        return;
    }
    open(*chosen);
}

void AppRouter::showRecorder()
{
    if (parts_.showRecorderToolbar) {
        parts_.showRecorderToolbar();
    }
}

void AppRouter::showSettings(const QString& pane)
{
    if (parts_.showSettings) {
        parts_.showSettings(pane);
    }
}

std::vector<EditorWindowController*> AppRouter::editors() const
{
    std::vector<EditorWindowController*> open;
    for (const QString& key : order_) {
        if (EditorWindowController* window = editorFor(key)) {
            open.push_back(window);
        }
    }
    return open;
}

int AppRouter::editorCount() const
{
    return static_cast<int>(editors().size() + opening_.size());
}

EditorWindowController* AppRouter::editorFor(const QString& bundle) const
{
    const auto found = editors_.find(bundle);
    if (found != editors_.end() && found->second) {
        return found->second.data();
    }
    const auto byKey = editors_.find(keyFor(bundle));
    return byKey != editors_.end() ? byKey->second.data() : nullptr;
}

} // namespace vorlen
