#pragma once

#include "Agent/Context/AgentHost.h"

namespace vorlen {

// The host of a process without the application (command line, protocol server): no editor windows, a new
// FileContext for every bundle asked for. Holds no state; one instance serves every call.
// Thread: main thread only.
class HeadlessAgentHost final : public AgentHost {
public:
    bool isApp() const override { return false; }
    std::vector<QString> openProjects() const override { return {}; }
    std::optional<QString> frontmostProject() const override { return std::nullopt; }
    // FileContext::open's result, errors unchanged.
    [[nodiscard]] AgentResult<std::shared_ptr<AgentContext>> context(const QString& bundleURL) override;
    // Always appRequired, naming the bundle's path.
    [[nodiscard]] QCoro::Task<AgentResult<void>> openEditor(QString bundleURL) override;

    // The one instance headless callers share.
    static HeadlessAgentHost& shared();
};

} // namespace vorlen
