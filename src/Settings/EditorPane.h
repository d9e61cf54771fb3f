#pragma once

#include "Design/Settings/SettingsPage.h"

#include "Base/Result.h"

#include <QString>

namespace vorlen {

class VButton;

class SettingsContext;

// The Editor pane: how new recordings start, timeline aids, the agents' workspace folder with the command-line
// link, the agent entry points to copy, and the reset of the new-project defaults. Built anew on every show and
// after its own actions, so the status rows read the file system then.
// Thread: main thread only.
class EditorPane : public VForm {
    Q_OBJECT
public:
    explicit EditorPane(SettingsContext& context, QString copiedCommand = {}, QWidget* parent = nullptr);

    // Removes the new-project defaults (seven keys and every "project.defaults." entry) in one write.
    [[nodiscard]] static Result<void> resetProjectDefaults();

Q_SIGNALS:
    // The pane's rows are stale (after reveal, install or copying); the window builds it again.
    void rebuildRequested(const QString& copiedCommand);
    // The person asked for the template renderer's tool checks.
    void templateToolsRequested();

private:
    // Starts linking the command; the button shows the work until the answer arrives, the window staying usable
    // while the person answers the administrator prompt.
    void installCommand();

    SettingsContext& context_;
    VButton* install_ = nullptr;
};

} // namespace vorlen
