#pragma once

#include "Agent/Context/LiveEditor.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;

namespace vorlen {

class EditorModel;

// What the registry may do to one application window; either call may be empty.
struct AppWindowHandle {
    std::function<void()> raise;    // shows the window and puts it in front of the application's others
    std::function<void()> activate; // makes it key and brings the application to the front
};

// The application's open editors and windows as the agent host sees them: which editor shows which bundle, the
// windows front to back and the key window. The application registers every window it opens (editors and the
// others: settings, pickers) and reports activation changes; the registry never looks at a window itself, so it
// runs headless. Opening a new editor window is the application's, through the opener given at construction.
//
// Window order: a window is put in front when it is added, activated or brought forward. Key window: the last
// window reported activated, until it reports deactivation or goes.
// Thread: main thread only.
class EditorWindowRegistry final : public LiveEditorWindows {
public:
    // Starts opening an editor window for a bundle folder no editor shows yet; the window may be registered
    // before it returns or later (openFailed() when it cannot open). It must not wait on a dialog: an agent's
    // call is waiting for the answer.
    using Opener = std::function<void(const QString& projectURL)>;
    // How long openEditor() waits for a window the opener has not registered yet: less than the open tool's time
    // limit, so the call answers with this reason rather than a bare time-out.
    static constexpr int kOpenWaitMilliseconds = 45000;

    explicit EditorWindowRegistry(Opener opener = {});
    // Pending openEditor() calls complete with "The application closed."
    ~EditorWindowRegistry() override;
    EditorWindowRegistry(const EditorWindowRegistry&) = delete;
    EditorWindowRegistry& operator=(const EditorWindowRegistry&) = delete;

    // Registers an editor window over `model` (kept alive until the window is removed). `key` is the bundle URL
    // it was opened under, `projectURL` the bundle folder it shows. Returns the window's identity (never 0).
    int addEditor(const QString& key, const QString& projectURL, std::shared_ptr<EditorModel> model,
                  AppWindowHandle handle);
    // Registers a window that is not an editor; it takes part in the order and may be key.
    int addWindow(AppWindowHandle handle);
    // Forgets the window and its editor. Unknown identities are ignored.
    void removeWindow(int window);
    // The opener could not open `projectURL`: waiting openEditor() calls complete at once with `reason` (a
    // sentence for the agent; empty when there is none).
    void openFailed(const QString& projectURL, const QString& reason = {});

    // The window's activation reports.
    void windowActivated(int window);
    void windowDeactivated(int window);
    // Turns the activation events of `target` (a QWidget or QWindow of the window; QEvent::WindowActivate and
    // WindowDeactivate) into the reports above, and removes the window when `target` is destroyed. The watch lives
    // as long as `target` or the registry, whichever goes first.
    void watch(int window, QObject* target);

    // The editor of a window; null for other windows and unknown identities.
    std::shared_ptr<EditorModel> model(int window) const;

    // LiveEditorWindows. editors() lists them in the order they were added.
    std::vector<Editor> editors() const override;
    std::vector<int> windowOrder() const override;
    std::optional<int> keyWindow() const override;
    // Brings forward the editor whose bundle has the same canonical path, else asks the opener (once for calls
    // waiting on the same bundle) and completes when the editor is registered, the opener reports a failure or
    // kOpenWaitMilliseconds pass, whichever comes first. Suspends; never runs a nested event loop.
    QCoro::Task<std::optional<QString>> openEditor(QString projectURL) override;
    // Raises and activates the window and puts it in front; the key window follows the window's own report.
    void bringForward(int window) override;

private:
    struct Window {
        int id = 0;
        AppWindowHandle handle;
        // Editors only.
        QString key;
        QString projectURL;
        std::shared_ptr<EditorModel> model;
    };

    struct OpenWait;

    int add(Window window);
    // Completes the waits for the bundle with `reason`.
    void endWaits(const QString& projectURL, const std::optional<QString>& reason);
    void moveToFront(int window);
    const Window* find(int window) const;

    Opener opener_;
    std::vector<Window> windows_; // in the order they were added
    std::vector<int> order_;      // front to back
    std::optional<int> key_;
    std::vector<std::shared_ptr<OpenWait>> waits_;
    int nextID_ = 1;
    // Lets watches outlive the registry harmlessly.
    std::shared_ptr<EditorWindowRegistry*> self_;
};

} // namespace vorlen
