#include "Agent/Assistant/AgentAskCLI.h"

#include "Agent/Assistant/AgentChatSession.h"
#include "Agent/Assistant/OnDeviceAgent.h"
#include "Agent/Context/AgentEnvironment.h"
#include "Agent/Context/AgentRouter.h"
#include "Core/Settings/Prefs.h"
#include "Platform/Process/ConsoleStream.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <qcoro/qcorosignal.h>

namespace vorlen::AgentAskCLI {

QString usageLine()
{
    return QStringLiteral("usage: Vorlen ask <project.vorlen> \"<what to change>\"   (local model on this computer, "
                          "offline)");
}

int run(const QStringList& arguments)
{
    AgentEnvironment::adoptAppPreferences();
    const int status = QCoro::waitFor(
        main(arguments, [](const QString& line) { ConsoleStream::standardOutput().write(line.toUtf8() + '\n'); }));
    // Network replies handed to deleteLater() on the way out go now: no event loop runs after this one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::fflush(stdout);
    return status;
}

QCoro::Task<int> main(QStringList arguments, std::function<void(const QString&)> print)
{
    if (arguments.size() < 2) {
        print(usageLine());
        co_return 2;
    }
    const OnDeviceAgent::Availability availability = co_await OnDeviceAgent::probe();
    if (!availability.available) {
        print(availability.detail);
        co_return 3;
    }
    AgentChatSession session(Prefs::expand(arguments.first()));
    // Through the router: when the application has the project open, the edits land in its editor, live and
    // undoable, instead of racing its saves on the file.
    session.setToolRunner([](QString name, JSONValue json) -> QCoro::Task<AgentResult<ToolOutput>> {
        ToolCall::Progress silent;
        co_return co_await AgentRouter::call(std::move(name), std::optional<JSONValue>(std::move(json)),
                                             std::move(silent));
    });
    QElapsedTimer elapsed;
    elapsed.start();
    session.sendOnDevice(arguments.mid(1).join(QLatin1Char(' ')));
    while (session.busy()) {
        co_await qCoro(&session, &AgentChatSession::busyChanged);
    }
    bool failed = false;
    for (const AgentChatSession::Entry& entry : session.entries()) {
        switch (entry.kind) {
        case AgentChatSession::Entry::Kind::user:
            break;
        case AgentChatSession::Entry::Kind::assistant:
            print(entry.text);
            break;
        case AgentChatSession::Entry::Kind::error:
            print(QStringLiteral("error: ") + entry.text);
            failed = true;
            break;
        case AgentChatSession::Entry::Kind::tool:
            print((entry.ok ? QStringLiteral("✓ ") : QStringLiteral("✗ ")) + entry.text);
            failed = failed || !entry.ok;
            break;
        }
    }
    print(QStringLiteral("(%1 s, on-device)").arg(QString::number(double(elapsed.elapsed()) / 1000.0, 'f', 1)));
    co_return failed ? 1 : 0;
}

} // namespace vorlen::AgentAskCLI
