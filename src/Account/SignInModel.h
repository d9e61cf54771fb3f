#pragma once

#include "Base/Result.h"
#include "Services/Account/AuthClient.h"
#include "Services/Account/AuthError.h"
#include "Services/Account/AuthSession.h"
#include "Services/Account/PKCE.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <optional>

namespace vorlen {

// The state and actions behind the sign-in screen: an e-mail code (typed, or the link in the same e-mail) and a
// browser sign-in with an outside provider. It never keeps a session: every successful path hands the new one to
// `finished`. At most one networked operation runs at a time (`busy` is present meanwhile); loadProviders() may
// overlap with it. Failures end as the sentence in `error`, except a cancelled browser sign-in, which shows nothing.
//
//   start --sendCode() succeeds--> code --sendCode() again--> code (new verifier, cooldown restarted)
//   code --back()--> start
//   any --verify() / finishEmailLink() / signIn() succeed--> unchanged; `finished` is called
//
// The verifier of the last e-mail sent is kept in the keyring (service "Vorlen.Account", account
// "emailLinkVerifier") so that a link opened after a restart still completes; when the keyring refuses it, `error`
// says so on the code step.
// Thread: main thread only; operations return at once and run on its event loop. changed() follows every change
// of an observable field.
class SignInModel : public QObject {
    Q_OBJECT
public:
    enum class Step { start, code };
    static inline const QString verifierAccount = QStringLiteral("emailLinkVerifier");
    static constexpr int kResendSeconds = 60;

    explicit SignInModel(AuthClient client, QObject* parent = nullptr);
    ~SignInModel() override;

    Step step() const { return step_; }
    const QString& email() const { return email_; }
    const QString& code() const { return code_; }
    const std::optional<QString>& busy() const { return busy_; }
    const std::optional<QString>& error() const { return error_; }
    // The sign-in methods the backend has enabled; none until known.
    const std::optional<QSet<QString>>& providers() const { return providers_; }
    const QDateTime& resendAt() const { return resendAt_; }
    const QDateTime& now() const { return now_; }

    // Staging for developer snapshots and the screen's bindings.
    void setStep(Step step);
    void setEmail(const QString& email);
    void setCode(const QString& code);
    void setError(std::optional<QString> error);
    void setProviders(std::optional<QSet<QString>> providers);
    void setResendAt(const QDateTime& resendAt);

    // The typed address trimmed and lower-cased.
    QString normalizedEmail() const;
    // An "@" after at least one character, a domain holding a "." not at its end, no space anywhere.
    bool emailLooksValid() const;
    // The characters of code() that Unicode counts as numbers, in order.
    QString digits() const;
    // Whole seconds until the e-mail may be sent again; 0 when it may.
    int resendIn() const;
    bool isTicking() const { return ticker_.isActive(); }

    void loadProviders();
    void sendCode();
    void verify();
    void finishEmailLink(const QUrl& url);
    void signIn(AuthProvider provider);
    void back();

    // Runs a browser sign-in; nothing when there is nothing to finish. Set by the window.
    std::function<QCoro::Task<Result<std::optional<AuthSession>, AuthError>>(AuthProvider provider)> browserSignIn;
    // Receives the session of every successful sign-in. Set by the window.
    std::function<void(const AuthSession& session)> finished;

    // The clock behind now(), resendAt() and the ticker; for tests.
    void setClockForTesting(std::function<QDateTime()> clock) { clock_ = std::move(clock); }
    // Advances now() as a tick of the ticker does.
    void tickForTesting() { tick(); }

signals:
    void changed();

private:
    void setBusy(std::optional<QString> busy);
    void fail(const AuthError& error);
    void finish(const AuthSession& session);
    void startResendTimer();
    void tick();
    QCoro::Task<void> loadProvidersTask();
    QCoro::Task<void> sendCodeTask(QString email);
    QCoro::Task<void> verifyTask(QString email, QString digits);
    QCoro::Task<void> finishEmailLinkTask(QUrl url, QString verifier);
    QCoro::Task<void> signInTask(AuthProvider provider);

    Step step_ = Step::start;
    QString email_;
    QString code_;
    std::optional<QString> busy_;
    std::optional<QString> error_;
    std::optional<QSet<QString>> providers_;
    QDateTime resendAt_;
    QDateTime now_;
    AuthClient client_;
    std::optional<PKCE> emailPKCE_;
    QTimer ticker_;
    std::function<QDateTime()> clock_;
};

} // namespace vorlen
