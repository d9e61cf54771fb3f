#include "Shell/UsageParts.h"

#include "Editor/Window/EditorWindowController.h"
#include "Services/Account/Account.h"
#include "Services/Usage/UsageSync.h"
#include "Shell/AppRouter.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>

#include <memory>

namespace vorlen {

InputIdleClock::InputIdleClock()
{
    lastInput_.start();
    qApp->installEventFilter(this);
}

bool InputIdleClock::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        lastInput_.restart();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void installUsage(AppAccountHooks& account, AppRouter& router, std::function<bool()> isRecording, UsageAccountLink link)
{
    auto idle = std::make_shared<InputIdleClock>();
    UsageProbes probes;
    probes.idleSeconds = [idle] { return idle->idleSeconds(); };
    probes.isApplicationActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    probes.isRecording = std::move(isRecording);
    probes.isEditorKey = [&router] {
        for (EditorWindowController* editor : router.editors()) {
            if (editor->isActiveWindow()) {
                return true;
            }
        }
        return false;
    };
    Usage::shared().setProbes(std::move(probes));
    Usage::shared().setAccountLink(std::move(link));

    account.startUsage = [](const AppSession& session) { Usage::shared().start(session.userID); };
    account.stopUsage = [] { Usage::shared().stop(); };
    account.recordUsage = [](const QString& kind, const JSONValue::Object& properties) {
        Usage::record(kind, properties);
    };
}

namespace {

QCoro::Task<Result<void, AuthError>> usagePartsSyncPass(std::shared_ptr<UsageStore> store)
{
    const UsageSync pass{Account::shared().rest(),
                         [](bool forceRefresh) { return Account::shared().accessToken(forceRefresh); },
                         Usage::deviceRow(),
                         {}};
    co_return co_await pass.run(std::move(store));
}

} // namespace

UsageAccountLink accountUsageLink()
{
    UsageAccountLink link;
    link.hasSession = [] { return Account::shared().session().has_value(); };
    link.runSync = usagePartsSyncPass;
    return link;
}

} // namespace vorlen
