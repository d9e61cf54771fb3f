#pragma once

#include "Agent/Framework/AgentError.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace vorlen {

class AgentContext;

// The place where tools run: the running application with its editor windows (isApp true), or a command-line or
// protocol process without it. Tools reach a project only through the context the host gives them.
// Thread: main thread only.
class AgentHost {
public:
    virtual ~AgentHost() = default;

    // True inside the running application.
    virtual bool isApp() const = 0;
    // The bundles open in editor windows, front window first, in canonical form; empty when headless.
    virtual std::vector<QString> openProjects() const = 0;
    // The bundle of the editor window the user works in, else the first open one; absent when none is open.
    virtual std::optional<QString> frontmostProject() const = 0;
    // The context through which tools work on `bundleURL` (a bundle folder path). Fails when the bundle holds no
    // readable project; the message names it.
    [[nodiscard]] virtual AgentResult<std::shared_ptr<AgentContext>> context(const QString& bundleURL) = 0;
    // Opens an editor window for `bundleURL`, or brings its window forward; completes once the window shows the
    // bundle or the application gave up. Never waits on a dialog or a nested event loop. Headless:
    // AgentError::appRequired.
    [[nodiscard]] virtual QCoro::Task<AgentResult<void>> openEditor(QString bundleURL) = 0;
};

} // namespace vorlen
