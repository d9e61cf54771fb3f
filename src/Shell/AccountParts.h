#pragma once

#include "Account/AccountPane.h"
#include "Shell/AppDelegate.h"

#include <functional>

namespace vorlen {

struct AuthSession;

// The launch's side of an account session.
AppSession appSession(const AuthSession& session);

// The account hooks of the launch over Account::shared() and SignInWindow::shared(), whose footer links to
// `privacyURL`. Usage sampling is left as it is.
void fillAccountHooks(AppAccountHooks& hooks, const QString& privacyURL);

// What the Account pane needs of the application; `isRecording` says whether a take runs.
AccountPaneHooks accountPaneHooks(std::function<bool()> isRecording);

} // namespace vorlen
