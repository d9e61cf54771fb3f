#pragma once

#include "Platform/Files/CommandLineLink.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

namespace vorlen {

class EditorDialogs;

// The recorder toolbar's capture modes a menu item can pick.
enum class RecordMode { display, window, area };

// The parts of the application the commands forward to. Each is set by whoever owns that part; an unset one
// disables the menu items that need it.
struct AppCommandTargets {
    // The recorder: shows the recording toolbar (unless a take is running or starting), picks its capture mode
    // (which opens the matching picker), stops the take at once (only the pill asks first), pauses
    // or resumes, starts an area screenshot, shows the teleprompter.
    std::function<void()> showRecorder;
    std::function<void(RecordMode mode)> selectRecordMode;
    std::function<void()> stopRecording;
    std::function<void()> pauseResumeRecording;
    std::function<void()> takeScreenshot;
    std::function<void()> showTeleprompter;
    // The last screenshot in the screenshot editor, long after its toast has gone; `hasLastScreenshot` says
    // whether there is one (unset: there is).
    std::function<void()> editLastScreenshot;
    std::function<bool()> hasLastScreenshot;
    // Opens a file the way the desktop would hand it over: a bundle in its editor, a look file among the looks,
    // anything else imported as a movie into a new project.
    std::function<void(const QString& path)> open;
    // The router's own open dialog (bundles, look files and movies), routing what is chosen. Unset: a folder
    // dialog for bundles, then `open` (else `openEditor`).
    std::function<void()> openPanel;
    // Shows the bundle's editor window, bringing an open one forward.
    std::function<void(const QString& bundle)> openEditor;
    std::function<void()> showLibrary;
    // The settings window, on `pane` ("" for the one last shown, "keyboard" for the shortcuts).
    std::function<void(const QString& pane)> showSettings;
    // The screenshot editor on `image`; `file` is where it came from ("" for the clipboard).
    std::function<void(const QImage& image, const QString& file)> showScreenshotEditor;
    // Outside links.
    std::function<void()> checkForUpdates;
    std::function<void()> sendFeedback;
    std::function<void()> contactSupport;
    std::function<void()> openRoadmap;
    std::function<void()> followOnX;
    std::function<void()> followOnThreads;
    // The one connect-an-agent window, kept once made.
    std::function<void()> showConnectAgent;
    // The about window; unset, an alert with the name and version stands in.
    std::function<void()> showAbout;
    // Ends the application; unset, QCoreApplication::quit().
    std::function<void()> quit;
};

// The application's own menu commands, by selector ("newRecording:", "openRecent:", ...): thin forwards to the
// targets, plus the open dialogs, the projects folder, the clipboard image and the command-line link.
// Thread: main thread only; the dialogs block until answered.
class AppCommands {
public:
    // `dialogs` asks and tells (window nullptr: application-modal). `link` installs the command-line link.
    AppCommands(AppCommandTargets targets, std::shared_ptr<EditorDialogs> dialogs, CommandLineLink link);

    // Every selector answered here, in menu order.
    static const QStringList& selectors();
    // True when `selector` is answered and what it forwards to is set.
    bool canPerform(const QString& selector) const;
    // Runs it with the menu item's data; false when it cannot.
    bool perform(const QString& selector, const QVariant& data = {});

    AppCommandTargets& targets() { return targets_; }

    // ---- The actions the forwards do not cover.
    void recordIn(RecordMode mode);
    // `openPanel`, else the open dialog for project bundles (folders), starting in the projects folder, then `open`
    // (else `openEditor`).
    void openProject();
    // `data` is the bundle path the recent-projects item carries; nothing without one.
    void openRecent(const QVariant& data);
    void revealProjects();
    void createProjectFromVideo();
    void openImageToEdit();
    // The clipboard's image in the screenshot editor; a beep when the clipboard holds none.
    void pasteImageToEdit();
    void installCommandLineTool();
    void about();

    static inline const QString kCreateFromVideoMessage = QStringLiteral(
        "Choose a video: Vorlen makes a project from it (background, zooms, captions \u2014 everything works).");
    static inline const QString kCreateFromVideoPrompt = QStringLiteral("Create Project");
    static const QStringList& movieFilters();
    static QStringList imageFilters();

private:
    AppCommandTargets targets_;
    std::shared_ptr<EditorDialogs> dialogs_;
    CommandLineLink link_;
};

} // namespace vorlen
