#pragma once

#include "Base/Result.h"
#include "Editor/Window/EditorApplication.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QMainWindow;

namespace vorlen {

class EditorDialogs;
class EditorWindowController;

// The one way the application turns a request to open something into a window. It keeps one editor window per
// project bundle, keyed by the bundle's canonical path (a symbolic link, "x.vorlen/." and "a/../x.vorlen" all name
// one window), and routes any file or link handed to the application by its extension, compared exactly: a
// ".vorlen" bundle opens in an editor; a ".vorlenpreset" look joins the user's looks and is put on the key editor;
// anything else is imported as a movie into a new project in the projects folder, which then opens.
//
// An entry exists from the moment its window is made until it closes; a bundle being read counts as open, so a
// second request meanwhile makes no second window. Closing a window forgets it, so the next request makes a new
// one.
// Thread: main thread only.
class AppRouter : public QObject {
    Q_OBJECT
public:
    struct Parts {
        // Alerts for a person (a failed import, a look file that is none). Qt's dialogs unless set.
        std::shared_ptr<EditorDialogs> dialogs;
        // Gives each new editor window what every top-level window has (its menu bar); may be empty.
        std::function<void(QMainWindow& window)> windowMade;
        // Shows the recording toolbar (the recorder's); may be empty, then showRecorder() does nothing.
        std::function<void()> showRecorderToolbar;
        // Opens the settings window on a pane (empty: as it was); may be empty.
        std::function<void(const QString& pane)> showSettings;
        // Makes a project bundle in `folder` from a movie and returns its path. Runs on a worker thread. The
        // project importer (a copy of the movie, the new-project defaults of new recordings) unless set.
        std::function<Result<QString>(const QString& movie, const QString& folder)> importMovie;
        // The open dialog, starting in `startFolder`: a bundle folder, a look file or a movie, or none when
        // cancelled. Unset: OpenPanel::choose() over the desktop's dialogs, else the dialogs' chooseFile().
        std::function<std::optional<QString>(const QString& startFolder)> chooseToOpen;
    };

    // Opens editor windows with the installed editor parts (installEditorApplicationParts()).
    explicit AppRouter(Parts parts, QObject* parent = nullptr);
    ~AppRouter() override;

    // The parts, for hooks made after the router (the application's start wires them once).
    Parts& parts() { return parts_; }

    // The table's key for a bundle path: its canonical path when it exists, else the absolute, cleaned path.
    static QString keyFor(const QString& bundle);

    // Routes one path, file URL or link (see the class comment). Returns at once; results show as windows, an
    // editor's status message or an alert.
    void open(const QString& url);
    // Brings the bundle's editor window to the front, or opens one. A person gets an alert when it cannot open;
    // an agent's call is answered with the reason instead (EditorApplicationParts::openFailed).
    void openEditor(const QString& bundle, EditorOpenedBy by = EditorOpenedBy::person);
    // The open dialog on the projects folder: a bundle opens in its editor, a look file or a movie goes through
    // open(); a folder that is no bundle is refused with an alert that says why. Cancel does nothing.
    void openPanel();
    void showRecorder();
    void showSettings(const QString& pane = {});

    // The open editor windows, in the order they opened.
    std::vector<EditorWindowController*> editors() const;
    // Open windows and bundles being read: what the launch counts as an editor on screen.
    int editorCount() const;
    // The window of a bundle; null when none is open.
    EditorWindowController* editorFor(const QString& bundle) const;

signals:
    // An open request ended: a window opened (or came forward), or it could not open.
    void openEnded(const QString& key, bool opened);
    // A window was made or went.
    void editorsChanged();

private:
    void applyLook(const QString& path);
    void importMovie(const QString& movie);
    void show(EditorWindowController& window);
    EditorDialogs& dialogs();

    Parts parts_;
    // By key; each in opening order.
    std::map<QString, QPointer<EditorWindowController>> editors_;
    std::vector<QString> order_;
    std::set<QString> opening_;
};

} // namespace vorlen
