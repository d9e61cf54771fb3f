/*
 * Answers which projects are open and picks the context for a bundle, reading the window list
 * afresh for each question. Bundles are compared by canonical path on both sides, so different
 * spellings of one folder meet in the same editor. The window order decides which project counts
 * as frontmost, unless the key window belongs to an editor. Opening an editor is judged by the
 * window list after the wait, not by what the application reported.
 */
#include "Agent/Context/AppAgentHost.h"

#include "Agent/Context/EditorAgentContext.h"
#include "Agent/Context/FileContext.h"
#include "Agent/Context/ProjectResolver.h"

#include <QDir>
#include <QFileInfo>

#include <utility>

namespace vorlen {

namespace {

// Created on first use and null until setShared() fills it, so shared() can return null.
std::unique_ptr<AppAgentHost>& sharedHost()
{
    static std::unique_ptr<AppAgentHost> host;
    return host;
}

} // namespace

AppAgentHost::AppAgentHost(std::shared_ptr<LiveEditorWindows> windows) : windows_(std::move(windows)) {}

AppAgentHost* AppAgentHost::shared()
{
    return sharedHost().get();
}

// Replacing the host destroys the previous one, so a pointer taken earlier from shared() must not
// be kept across this call.
void AppAgentHost::setShared(std::unique_ptr<AppAgentHost> host)
{
    sharedHost() = std::move(host);
}

std::vector<LiveEditorWindows::Editor> AppAgentHost::orderedEditors() const
{
    std::vector<LiveEditorWindows::Editor> remaining = windows_->editors();
    std::vector<LiveEditorWindows::Editor> ordered;
    // Editors are moved out of `remaining` as their window comes up: editors in windows 4, 7 and 9
    // with the window order 9, 4 give 9, 4, 7. Window numbers without an editor are passed over.
    for (const int window : windows_->windowOrder()) {
        for (auto it = remaining.begin(); it != remaining.end(); ++it) {
            if (it->window == window) {
                ordered.push_back(std::move(*it));
                remaining.erase(it);
                // The erase has invalidated `it`, so the inner loop must end here.
                break;
            }
        }
    }
    ordered.insert(ordered.end(), std::make_move_iterator(remaining.begin()), std::make_move_iterator(remaining.end()));
    return ordered;
}

std::vector<QString> AppAgentHost::openProjects() const
{
    std::vector<QString> projects;
    for (const LiveEditorWindows::Editor& editor : orderedEditors()) {
        projects.push_back(ProjectResolver::canonical(editor.projectURL));
    }
    return projects;
}

std::optional<QString> AppAgentHost::frontmostProject() const
{
    const std::vector<LiveEditorWindows::Editor> ordered = orderedEditors();
    // The key window need not be an editor's; when no editor matches it, the front of the ordered
    // list answers instead.
    if (const std::optional<int> key = windows_->keyWindow()) {
        for (const LiveEditorWindows::Editor& editor : ordered) {
            if (editor.window == *key) {
                return ProjectResolver::canonical(editor.projectURL);
            }
        }
    }
    if (ordered.empty()) {
        return std::nullopt;
    }
    return ProjectResolver::canonical(ordered.front().projectURL);
}

std::optional<LiveEditorWindows::Editor> AppAgentHost::editor(const QString& bundleURL) const
{
    const QString wanted = ProjectResolver::canonical(bundleURL);
    for (const LiveEditorWindows::Editor& editor : windows_->editors()) {
        // The match is on the key the editor was opened under, whereas openProjects() reports
        // `projectURL`.
        if (ProjectResolver::canonical(editor.key) == wanted) {
            return editor;
        }
    }
    return std::nullopt;
}

AgentResult<std::shared_ptr<AgentContext>> AppAgentHost::context(const QString& bundleURL)
{
    if (const std::optional<LiveEditorWindows::Editor> found = editor(bundleURL)) {
        return std::shared_ptr<AgentContext>(std::make_shared<EditorAgentContext>(found->model, windows_));
    }
    AgentResult<std::shared_ptr<FileContext>> file = FileContext::open(bundleURL);
    if (!file) {
        return file.error();
    }
    return std::shared_ptr<AgentContext>(file.value());
}

QCoro::Task<AgentResult<void>> AppAgentHost::openEditor(QString bundleURL)
{
    // The windows outlive this call even when the host does not.
    const std::shared_ptr<LiveEditorWindows> windows = windows_;
    const std::optional<QString> problem = co_await windows->openEditor(bundleURL);
    const QString wanted = ProjectResolver::canonical(bundleURL);
    // Looked up again after the wait, since the windows may have changed meanwhile. An editor that
    // shows the bundle means success even when `problem` is set. From the wait on, only locals and
    // the by-value parameter are used, no member of the host.
    for (const LiveEditorWindows::Editor& editor : windows->editors()) {
        if (ProjectResolver::canonical(editor.key) == wanted) {
            co_return {};
        }
    }
    // cleanPath strips a trailing "/", without which fileName() of "/a/demo.vorlen/" would be
    // empty.
    QString message =
        QStringLiteral("The editor could not open %1.").arg(QFileInfo(QDir::cleanPath(bundleURL)).fileName());
    if (problem && !problem->isEmpty()) {
        message += QLatin1Char(' ') + *problem;
    }
    co_return AgentError::failed(message);
}

} // namespace vorlen
