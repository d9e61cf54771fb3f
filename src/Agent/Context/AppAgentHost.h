#pragma once

#include "Agent/Context/AgentHost.h"
#include "Agent/Context/LiveEditor.h"

#include <memory>
#include <optional>
#include <vector>

namespace vorlen {

// The host of tool calls inside the running application (the bridge server's and the in-app assistant's): a
// bundle open in an editor window gets an EditorAgentContext over that editor, any other bundle a headless
// FileContext. Holds nothing but the application's window access; every answer is computed at the moment of the
// call.
// Thread: main thread only.
class AppAgentHost final : public AgentHost {
public:
    explicit AppAgentHost(std::shared_ptr<LiveEditorWindows> windows);

    // The application's one host, installed by the application at start-up (absent in other processes).
    static AppAgentHost* shared();
    static void setShared(std::unique_ptr<AppAgentHost> host);

    bool isApp() const override { return true; }
    // Canonical bundle folders of orderedEditors(), in that order.
    std::vector<QString> openProjects() const override;
    // The editor owning the key window, else the first open project; absent when no editor is open.
    std::optional<QString> frontmostProject() const override;
    // A new EditorAgentContext for a bundle an editor shows, else a new FileContext (whose errors pass on).
    [[nodiscard]] AgentResult<std::shared_ptr<AgentContext>> context(const QString& bundleURL) override;
    // Asks the application to open or raise the editor and waits for it without blocking the event loop; fails
    // "The editor could not open <name>." (followed by the application's reason, when it gave one) when none
    // shows the bundle afterwards.
    [[nodiscard]] QCoro::Task<AgentResult<void>> openEditor(QString bundleURL) override;

    // The editors, front window first; editors whose window is not in the window list follow.
    std::vector<LiveEditorWindows::Editor> orderedEditors() const;
    // The editor opened under a key with the same canonical path as `bundleURL` (links and ".." resolved).
    std::optional<LiveEditorWindows::Editor> editor(const QString& bundleURL) const;

private:
    std::shared_ptr<LiveEditorWindows> windows_;
};

} // namespace vorlen
