/*
 * Keeps the list of registered windows, their front-to-back order and the key window, and lets
 * coroutines wait for an editor that is still opening. Activation reports arrive directly or
 * through an event filter and change only the order and the key window. openEditor() brings a
 * matching editor forward, or queues a wait and calls the opener; addEditor(), openFailed(), the
 * time-out or the destructor then completes that wait. Filters and timers reach the registry
 * through a weak pointer to `self_`, so they find nothing once it is gone.
 */
#include "Editor/Live/EditorWindowRegistry.h"

#include "Agent/Context/ProjectResolver.h"
#include "Editor/Model/EditorModel.h"

#include <QEvent>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QTimer>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <utility>

namespace vorlen {

namespace {

// Reports the activation events of the object it filters to the registry, while the registry exists.
class RegistryActivationFilter final : public QObject {
public:
    // The target is the filter's parent and so deletes it; watch() keeps no pointer to it.
    RegistryActivationFilter(std::weak_ptr<EditorWindowRegistry*> registry, int window, QObject* target)
        : QObject(target), registry_(std::move(registry)), window_(window)
    {
        target->installEventFilter(this);
        // QObject emits destroyed() before it deletes its children, so this child filter is still
        // there to receive the signal and remove the window.
        QObject::connect(target, &QObject::destroyed, this, [this] {
            if (const auto registry = registry_.lock()) {
                (*registry)->removeWindow(window_);
            }
        });
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const auto registry = registry_.lock();
        if (registry && event->type() == QEvent::WindowActivate) {
            (*registry)->windowActivated(window_);
        } else if (registry && event->type() == QEvent::WindowDeactivate) {
            (*registry)->windowDeactivated(window_);
        }
        // The base implementation returns false, so the target still gets the events observed
        // here.
        return QObject::eventFilter(watched, event);
    }

private:
    std::weak_ptr<EditorWindowRegistry*> registry_;
    int window_ = 0;
};

} // namespace

// An openEditor() waiting for the application's window; completed once.
struct EditorWindowRegistry::OpenWait {
    QString path; // canonical
    QPromise<std::optional<QString>> promise;
    bool done = false;
    // Owns the time-out, so it goes with the wait.
    QObject timer;

    // The waiting coroutine also holds the wait, so the timer can still fire after endWaits() has
    // completed it and before the coroutine resumes. `done` makes the first answer stand and keeps
    // the promise from being finished twice.
    void complete(const std::optional<QString>& reason)
    {
        if (done) {
            return;
        }
        done = true;
        promise.addResult(reason);
        promise.finish();
    }
};

EditorWindowRegistry::EditorWindowRegistry(Opener opener)
    : opener_(std::move(opener)), self_(std::make_shared<EditorWindowRegistry*>(this))
{
}

EditorWindowRegistry::~EditorWindowRegistry()
{
    for (const std::shared_ptr<OpenWait>& wait : std::exchange(waits_, {})) {
        wait->complete(QStringLiteral("The application closed."));
    }
}

int EditorWindowRegistry::addEditor(const QString& key, const QString& projectURL, std::shared_ptr<EditorModel> model,
                                    AppWindowHandle handle)
{
    return add(Window{0, std::move(handle), key, projectURL, std::move(model)});
}

int EditorWindowRegistry::addWindow(AppWindowHandle handle)
{
    return add(Window{0, std::move(handle), {}, {}, nullptr});
}

int EditorWindowRegistry::add(Window window)
{
    window.id = nextID_++;
    // The id, the editor flag and the key are read before the move below, which empties `window`.
    const int id = window.id;
    const bool isEditor = window.model != nullptr;
    const QString key = window.key;
    windows_.push_back(std::move(window));
    order_.insert(order_.begin(), id);
    if (isEditor) {
        // Runs after the window is in the list, so a resumed openEditor() caller finds the editor
        // registered. nullopt means there is no failure to report.
        endWaits(key, std::nullopt);
    }
    return id;
}

void EditorWindowRegistry::openFailed(const QString& projectURL, const QString& reason)
{
    endWaits(projectURL, reason.isEmpty() ? std::nullopt : std::optional<QString>(reason));
}

void EditorWindowRegistry::endWaits(const QString& projectURL, const std::optional<QString>& reason)
{
    if (waits_.empty()) {
        return;
    }
    const QString path = ProjectResolver::canonical(projectURL);
    std::vector<std::shared_ptr<OpenWait>> ending;
    // Matching waits leave `waits_` before any is completed, so a later openEditor() for this
    // bundle doesn't take a finished wait for an opening in progress.
    std::erase_if(waits_, [&](const std::shared_ptr<OpenWait>& wait) {
        if (wait->path != path) {
            return false;
        }
        ending.push_back(wait);
        return true;
    });
    // Completing only queues the waiting calls' resumption, so nothing reaches back in here.
    for (const std::shared_ptr<OpenWait>& wait : ending) {
        wait->complete(reason);
    }
}

void EditorWindowRegistry::removeWindow(int window)
{
    // The model may be the last owner: it goes after the registry's state is consistent again.
    std::shared_ptr<EditorModel> released;
    const auto it = std::find_if(windows_.begin(), windows_.end(), [&](const Window& w) { return w.id == window; });
    if (it == windows_.end()) {
        return;
    }
    released = std::move(it->model);
    windows_.erase(it);
    std::erase(order_, window);
    if (key_ == window) {
        key_.reset();
    }
}

void EditorWindowRegistry::windowActivated(int window)
{
    // Without this check a late report for a removed window would put its id back into `order_`
    // and make it the key window.
    if (!find(window)) {
        return;
    }
    key_ = window;
    moveToFront(window);
}

void EditorWindowRegistry::windowDeactivated(int window)
{
    // Reports may come in either order. If window 2 is activated before window 1 reports its
    // deactivation, `key_` is already 2 and the late report for 1 leaves it alone.
    if (key_ == window) {
        key_.reset();
    }
}

void EditorWindowRegistry::watch(int window, QObject* target)
{
    if (target && find(window)) {
        new RegistryActivationFilter(self_, window, target);
    }
}

std::shared_ptr<EditorModel> EditorWindowRegistry::model(int window) const
{
    const Window* found = find(window);
    return found ? found->model : nullptr;
}

std::vector<LiveEditorWindows::Editor> EditorWindowRegistry::editors() const
{
    std::vector<Editor> editors;
    for (const Window& window : windows_) {
        if (window.model) {
            editors.push_back(Editor{window.key, window.projectURL, window.model, window.id});
        }
    }
    return editors;
}

std::vector<int> EditorWindowRegistry::windowOrder() const
{
    return order_;
}

std::optional<int> EditorWindowRegistry::keyWindow() const
{
    return key_;
}

QCoro::Task<std::optional<QString>> EditorWindowRegistry::openEditor(QString projectURL)
{
    const QString wanted = ProjectResolver::canonical(projectURL);
    for (const Window& window : windows_) {
        // Both sides are made canonical, so different spellings of one bundle's path match. The
        // comparison uses the key, as endWaits() does for a new editor.
        if (window.model && ProjectResolver::canonical(window.key) == wanted) {
            bringForward(window.id);
            co_return std::nullopt;
        }
    }
    if (!opener_) {
        co_return std::nullopt;
    }
    // The application opens windows asynchronously (the bundle is read on a worker thread); the agent's call
    // suspends until the window is there, so calls made meanwhile are answered in their own turn.
    const bool opening = std::any_of(waits_.begin(), waits_.end(),
                                     [&](const std::shared_ptr<OpenWait>& wait) { return wait->path == wanted; });
    auto wait = std::make_shared<OpenWait>();
    wait->path = wanted;
    wait->promise.start();
    QFuture<std::optional<QString>> answered = wait->promise.future();
    // Queued after `opening` was computed, which would otherwise count this very wait, and before
    // the opener runs, because an opener may register the window before it returns and addEditor()
    // must then find the wait.
    waits_.push_back(wait);
    // The wait's own QObject is the timer's context, so destroying the wait cancels the time-out.
    // The weak pointers keep the timer from extending the life of the wait or the registry.
    QTimer::singleShot(
        kOpenWaitMilliseconds, &wait->timer,
        [alive = std::weak_ptr<EditorWindowRegistry*>(self_), late = std::weak_ptr<OpenWait>(wait)] {
            const std::shared_ptr<OpenWait> wait = late.lock();
            if (!wait) {
                return;
            }
            // Once the wait is erased, the next call for the bundle asks the opener again, unless
            // another wait for it is still queued. With 45000 ms the message below reads "within
            // 45 s."
            if (const auto registry = alive.lock()) {
                std::erase((*registry)->waits_, wait);
            }
            wait->complete(QStringLiteral("Its window did not open within %1 s.").arg(kOpenWaitMilliseconds / 1000));
        });
    // A second call for a bundle already opening waits for the same window instead of opening another.
    if (!opening) {
        opener_(projectURL);
    }
    // `this` may be gone once this resumes: nothing of the registry is touched after it.
    co_return co_await answered;
}

void EditorWindowRegistry::bringForward(int window)
{
    const Window* found = find(window);
    if (!found) {
        return;
    }
    // The callbacks may reach back (an activation report); copy them first.
    const AppWindowHandle handle = found->handle;
    // The order changes at once, without waiting for the activation report; `key_` is left to that
    // report.
    moveToFront(window);
    if (handle.raise) {
        handle.raise();
    }
    if (handle.activate) {
        handle.activate();
    }
}

void EditorWindowRegistry::moveToFront(int window)
{
    // Erasing first keeps each id in the list once: moving 2 to the front of {3, 1, 2} gives {2,
    // 3, 1}.
    std::erase(order_, window);
    order_.insert(order_.begin(), window);
}

const EditorWindowRegistry::Window* EditorWindowRegistry::find(int window) const
{
    const auto it = std::find_if(windows_.begin(), windows_.end(), [&](const Window& w) { return w.id == window; });
    // The pointer goes into `windows_`, so it holds only until a window is added or removed.
    // Callers copy what they need beyond that.
    return it == windows_.end() ? nullptr : &*it;
}

} // namespace vorlen
