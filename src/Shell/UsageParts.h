#pragma once

#include "Services/Usage/Usage.h"
#include "Shell/AppDelegate.h"

#include <QElapsedTimer>
#include <QObject>

#include <functional>

namespace vorlen {

class AppRouter;

// The time since the person last used the keyboard or mouse in any of the application's windows. The X server
// tells no idle time without an extension we do not link, and Wayland tells none at all, so the application's
// own input stands in: while it is the active application, that is all the input there is.
// Thread: main thread only.
class InputIdleClock final : public QObject {
    Q_OBJECT
public:
    // Watches the input of the whole application from now on.
    InputIdleClock();
    double idleSeconds() const { return lastInput_.elapsed() / 1000.0; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QElapsedTimer lastInput_;
};

// Fills the usage side of the account hooks (start, stop, events) with the shared usage recorder, probing the
// application for activity, a running recording (`isRecording`) and a key editor window. `link` is the account's
// side of synchronisation; without it usage is recorded and never uploaded.
void installUsage(AppAccountHooks& account, AppRouter& router, std::function<bool()> isRecording,
                  UsageAccountLink link);

// The signed-in account's side of usage synchronisation: its session, REST client and tokens.
UsageAccountLink accountUsageLink();

} // namespace vorlen
