/*
 * Lets a test run the agent tools against an editor that exists in memory. The test builds a
 * LiveContext from a bundle path and a project, adds it with AppHost::show and passes the host to
 * a tool. The host hands that same context back, so the test can afterwards read what the tool did
 * to it. Edits, undo and redo change the project in memory and write nothing to the bundle, while
 * seeks, saves and export sheets are counted.
 */
#pragma once

// Stand-ins for the running application: an editor window's context with a playhead and undo stacks held in
// memory, and a host that shows some bundles in editor windows. Only what the tools read is modelled.

#include "Agent/Context/AgentContext.h"
#include "Agent/Context/AgentHost.h"
#include "Agent/Context/FileContext.h"

#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vorlen::testing_app {

class LiveContext final : public AgentContext {
public:
    LiveContext(QString bundle, Project project) : bundle_(std::move(bundle)), project_(std::move(project)) {}

    QString bundleURL() const override { return bundle_; }
    Project project() const override { return project_; }
    AgentResult<RecordingEvents> events() const override { return RecordingEvents(); }
    bool isLive() const override { return true; }
    std::optional<double> playhead() const override { return playhead_; }
    bool isPlaying() const override { return playing_; }

    AgentResult<void> seek(double seconds) override
    {
        // A seek stops playback and stores the time as given. Nothing here clamps it, so a range
        // check has to happen in the caller.
        playing_ = false;
        playhead_ = seconds;
        ++seeks_;
        return {};
    }
    AgentResult<bool> applyEdit(const QString&, const Edit& edit) override
    {
        // The edit runs on a copy, so one that fails or changes nothing leaves project_ and both
        // stacks as they were.
        Project changed = project_;
        if (const AgentResult<void> done = edit(changed); !done) {
            return done.error();
        }
        if (changed == project_) {
            return false;
        }
        // The old state has to be pushed before project_ is overwritten. Redo entries belong to
        // the state being left, so a new edit drops them.
        undo_.push_back(project_);
        redo_.clear();
        project_ = std::move(changed);
        return true;
    }
    AgentResult<void> save() override
    {
        ++saves_;
        return {};
    }
    bool canUndo() const override { return !undo_.empty(); }
    bool canRedo() const override { return !redo_.empty(); }
    AgentResult<QString> undo(bool) override
    {
        if (undo_.empty()) {
            return AgentError::failed(QStringLiteral("Nothing to undo in the editor."));
        }
        // The stacks hold whole projects, so undo swaps complete states. The force flag is
        // ignored, and the returned text is fixed because applyEdit keeps no label.
        redo_.push_back(project_);
        project_ = undo_.back();
        undo_.pop_back();
        return QStringLiteral("editor undo");
    }
    AgentResult<QString> redo(bool) override
    {
        if (redo_.empty()) {
            return AgentError::failed(QStringLiteral("Nothing to redo in the editor."));
        }
        undo_.push_back(project_);
        project_ = redo_.back();
        redo_.pop_back();
        return QStringLiteral("editor redo");
    }
    QCoro::Task<std::optional<Waveform>> waveform() override
    {
        std::optional<Waveform> copy = waveform_; // co_return would move a member away
        co_return copy;
    }
    AgentResult<void> showExport() override
    {
        ++exportSheets_;
        return {};
    }

    // The user's side of the editor.
    void setPlayhead(std::optional<double> seconds, bool playing)
    {
        playhead_ = seconds;
        playing_ = playing;
    }

    int seeks_ = 0;
    int saves_ = 0;
    std::optional<Waveform> waveform_; // what the editor has measured; none by default
    int exportSheets_ = 0;

private:
    QString bundle_;
    Project project_;
    std::optional<double> playhead_ = 0.0;
    bool playing_ = false;
    std::vector<Project> undo_;
    std::vector<Project> redo_;
};

// The application with editor windows for the bundles added, front window first. Other bundles get a headless
// context, as in the application.
class AppHost final : public AgentHost {
public:
    void show(const QString& bundle, std::shared_ptr<LiveContext> context)
    {
        windows_.emplace_back(bundle, std::move(context));
    }

    bool isApp() const override { return true; }
    std::vector<QString> openProjects() const override
    {
        std::vector<QString> bundles;
        for (const auto& window : windows_) {
            bundles.push_back(window.first);
        }
        return bundles;
    }
    std::optional<QString> frontmostProject() const override
    {
        return windows_.empty() ? std::nullopt : std::optional<QString>(windows_.front().first);
    }
    AgentResult<std::shared_ptr<AgentContext>> context(const QString& bundle) override
    {
        // Paths are compared as plain strings and the first match wins. A second window added for
        // the same bundle is therefore never returned from here.
        for (const auto& window : windows_) {
            if (window.first == bundle) {
                return std::shared_ptr<AgentContext>(window.second);
            }
        }
        AgentResult<std::shared_ptr<FileContext>> opened = FileContext::open(bundle);
        if (!opened) {
            return opened.error();
        }
        return std::shared_ptr<AgentContext>(std::move(opened).value());
    }
    QCoro::Task<AgentResult<void>> openEditor(QString bundle) override
    {
        // Only the request is recorded. No window is added, so context() still opens this bundle
        // from disk afterwards.
        opened_.push_back(bundle);
        co_return {};
    }

    std::vector<QString> opened_;

private:
    std::vector<std::pair<QString, std::shared_ptr<LiveContext>>> windows_;
};

} // namespace vorlen::testing_app
