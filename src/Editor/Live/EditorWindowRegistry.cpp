#include "Editor/Live/EditorWindowRegistry.h"

#include "Agent/Context/ProjectResolver.h"
#include "Editor/Model/EditorModel.h"

#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace vorlen {

namespace {

// Reports the activation events of the object it filters to the registry, while the registry exists.
class RegistryActivationFilter final : public QObject {
public:
    RegistryActivationFilter(std::weak_ptr<EditorWindowRegistry*> registry, int window, QObject* target)
        : QObject(target), registry_(std::move(registry)), window_(window)
    {
        target->installEventFilter(this);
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
        return QObject::eventFilter(watched, event);
    }

private:
    std::weak_ptr<EditorWindowRegistry*> registry_;
    int window_ = 0;
};

} // namespace

EditorWindowRegistry::EditorWindowRegistry(Opener opener)
    : opener_(std::move(opener)), self_(std::make_shared<EditorWindowRegistry*>(this))
{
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
    const int id = window.id;
    const bool isEditor = window.model != nullptr;
    const QString key = window.key;
    windows_.push_back(std::move(window));
    order_.insert(order_.begin(), id);
    if (isEditor) {
        endWaits(key);
    }
    return id;
}

void EditorWindowRegistry::openFailed(const QString& projectURL)
{
    endWaits(projectURL);
}

void EditorWindowRegistry::endWaits(const QString& projectURL)
{
    if (waits_.empty()) {
        return;
    }
    const QString path = ProjectResolver::canonical(projectURL);
    for (OpenWait* wait : waits_) {
        if (wait->path == path && !wait->done) {
            wait->done = true;
            wait->quit();
        }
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
    if (!find(window)) {
        return;
    }
    key_ = window;
    moveToFront(window);
}

void EditorWindowRegistry::windowDeactivated(int window)
{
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

void EditorWindowRegistry::openEditor(const QString& projectURL)
{
    const QString wanted = ProjectResolver::canonical(projectURL);
    for (const Window& window : windows_) {
        if (window.model && ProjectResolver::canonical(window.key) == wanted) {
            bringForward(window.id);
            return;
        }
    }
    if (!opener_) {
        return;
    }
    // The application opens windows asynchronously (the bundle is read on a worker thread); the agent's call
    // answers once the window is there.
    QEventLoop loop;
    OpenWait wait{wanted, false, [&loop] { loop.quit(); }};
    waits_.push_back(&wait);
    const std::weak_ptr<EditorWindowRegistry*> alive = self_;
    opener_(projectURL);
    if (!wait.done) {
        QTimer::singleShot(kOpenWaitMilliseconds, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (alive.lock()) {
        std::erase(waits_, &wait);
    }
}

void EditorWindowRegistry::bringForward(int window)
{
    const Window* found = find(window);
    if (!found) {
        return;
    }
    // The callbacks may reach back (an activation report); copy them first.
    const AppWindowHandle handle = found->handle;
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
    std::erase(order_, window);
    order_.insert(order_.begin(), window);
}

const EditorWindowRegistry::Window* EditorWindowRegistry::find(int window) const
{
    const auto it = std::find_if(windows_.begin(), windows_.end(), [&](const Window& w) { return w.id == window; });
    return it == windows_.end() ? nullptr : &*it;
}

} // namespace vorlen
