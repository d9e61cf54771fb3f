#pragma once

#include "Agent/Bridge/BridgeServer.h"
#include "Agent/Context/AppAgentHost.h"
#include "Agent/Context/LiveEditor.h"

#include <QMetaObject>
#include <QString>

#include <memory>
#include <optional>

namespace vorlen {

// The running application's side of the agent: one host over the application's editor windows and the bridge
// server that runs the agent command line's and protocol server's tool calls with it, so an edit of a project
// open in an editor becomes a step of that editor and any other project is edited on disk as without the
// application.
// Thread: main thread only (a QCoreApplication must exist).
class AppAgentService {
public:
    // `socketPath` is where the agent's other processes look (AgentEnvironment::socketPath()).
    explicit AppAgentService(std::shared_ptr<LiveEditorWindows> windows, QString socketPath);
    ~AppAgentService(); // stops
    AppAgentService(const AppAgentService&) = delete;
    AppAgentService& operator=(const AppAgentService&) = delete;

    // Starts listening and stops again when the application is about to quit. False when the bridge could not
    // start (another instance of this user already serves the path, or the socket failed): the reason is in
    // problem() and on standard error, and the application goes on without the bridge; start() may be tried
    // again later.
    bool start();
    // Stops listening and removes the socket; calls in progress run to their end. Does nothing when stopped.
    void stop();

    bool isServing() const;
    // Why the last start failed; none after a successful start.
    std::optional<QString> problem() const;
    const QString& socketPath() const;

    // The host the bridge's calls run with; the in-app assistant may share it.
    const std::shared_ptr<AppAgentHost>& host() const { return host_; }

private:
    std::shared_ptr<AppAgentHost> host_;
    std::unique_ptr<AgentBridgeServer> server_;
    QMetaObject::Connection quitWatch_;
};

} // namespace vorlen
