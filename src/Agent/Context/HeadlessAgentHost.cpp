#include "Agent/Context/HeadlessAgentHost.h"

#include "Agent/Context/FileContext.h"

namespace vorlen {

AgentResult<std::shared_ptr<AgentContext>> HeadlessAgentHost::context(const QString& bundleURL)
{
    auto opened = FileContext::open(bundleURL);
    if (!opened.has_value()) {
        return opened.error();
    }
    return std::shared_ptr<AgentContext>(std::move(opened).value());
}

QCoro::Task<AgentResult<void>> HeadlessAgentHost::openEditor(QString bundleURL)
{
    // The path goes between the quotation marks as it stands.
    co_return AgentError::appRequired(
        QStringLiteral("Opening an editor window needs the Vorlen app. Launch it (vorlen, "
                       "or vorlen \"") +
        bundleURL +
        QStringLiteral("\") and call open_project again. Every other tool also works "
                       "without the app: edits are written to project.json."));
}

HeadlessAgentHost& HeadlessAgentHost::shared()
{
    static HeadlessAgentHost host;
    return host;
}

} // namespace vorlen
