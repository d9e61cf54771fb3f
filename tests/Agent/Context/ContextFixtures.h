#pragma once

// Stand-ins for contexts, and the edits tests apply through them.

#include "Agent/Context/AgentContext.h"

#include <optional>
#include <utility>

namespace vorlen::fixtures {

// An edit that renames the project.
inline AgentContext::Edit rename(const QString& name)
{
    return [name](Project& project) -> AgentResult<void> {
        project.name = name;
        return {};
    };
}

// A context that only reports its project and whether it is live: every action succeeds and changes nothing.
class FixedContext final : public AgentContext {
public:
    explicit FixedContext(Project project, bool live = false) : project_(std::move(project)), live_(live) {}
    QString bundleURL() const override { return {}; }
    Project project() const override { return project_; }
    AgentResult<RecordingEvents> events() const override { return RecordingEvents(); }
    bool isLive() const override { return live_; }
    std::optional<double> playhead() const override { return std::nullopt; }
    bool isPlaying() const override { return false; }
    AgentResult<void> seek(double) override { return {}; }
    AgentResult<bool> applyEdit(const QString&, const Edit&) override { return false; }
    AgentResult<void> save() override { return {}; }
    bool canUndo() const override { return false; }
    bool canRedo() const override { return false; }
    AgentResult<QString> undo(bool) override { return QString(); }
    AgentResult<QString> redo(bool) override { return QString(); }
    QCoro::Task<std::optional<Waveform>> waveform() override { co_return std::nullopt; }
    AgentResult<void> showExport() override { return {}; }

private:
    Project project_;
    bool live_;
};

} // namespace vorlen::fixtures
