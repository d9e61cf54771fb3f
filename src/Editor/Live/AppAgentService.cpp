/*
 * Ties one agent host and one bridge server to the application's life. A tool call that reaches
 * the server becomes a coroutine with its own share of the host, which runs the toolbox against
 * it. A successful start() hooks the application's quit signal to stop(), and stop() drops that
 * hook before it stops the server.
 */
#include "Editor/Live/AppAgentService.h"

#include "Agent/Framework/AgentToolbox.h"

#include <QCoreApplication>

#include <utility>

namespace vorlen {

namespace {

// The bridge's handler keeps the host alive for the whole call, also past the service's end.
QCoro::Task<AgentResult<ToolOutput>> runServiceCall(std::shared_ptr<AppAgentHost> host, QString tool,
                                                    std::optional<JSONValue> arguments,
                                                    AgentBridgeServer::Progress progress)
{
    // `host` is a by-value parameter, so it lives in the coroutine frame and `*host` stays valid
    // across suspensions. A lambda coroutine would reach its captures through the lambda object,
    // which may be gone by then.
    co_return co_await AgentToolbox::execute(std::move(tool), std::move(arguments), *host, std::move(progress));
}

} // namespace

AppAgentService::AppAgentService(std::shared_ptr<LiveEditorWindows> windows, QString socketPath)
    : host_(std::make_shared<AppAgentHost>(std::move(windows)))
{
    server_ = std::make_unique<AgentBridgeServer>(
        std::move(socketPath),
        [host = host_](QString tool, std::optional<JSONValue> arguments, AgentBridgeServer::Progress progress) {
            return runServiceCall(host, std::move(tool), std::move(arguments), std::move(progress));
        });
}

AppAgentService::~AppAgentService()
{
    stop();
}

bool AppAgentService::start()
{
    if (!server_->start()) {
        return false;
    }
    // A repeated start() keeps the one connection. Its lambda holds `this`, so stop(), which the
    // destructor runs too, has to disconnect it.
    if (!quitWatch_ && QCoreApplication::instance()) {
        quitWatch_ = QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                                      QCoreApplication::instance(), [this] { stop(); });
    }
    return true;
}

void AppAgentService::stop()
{
    if (quitWatch_) {
        QObject::disconnect(quitWatch_);
        quitWatch_ = {};
    }
    server_->stop();
}

bool AppAgentService::isServing() const
{
    return server_->isRunning();
}

std::optional<QString> AppAgentService::problem() const
{
    return server_->lastError();
}

const QString& AppAgentService::socketPath() const
{
    return server_->path();
}

} // namespace vorlen
