#include "Account/SignInModel.h"

#include "Platform/Secrets/VorlenKeychain.h"
#include "Services/Account/SessionStore.h"

#include <QCoroCore>
#include <QPointer>

#include <cmath>

namespace vorlen {

namespace {

QString signInKeychainService()
{
    return KeychainSessionStore::service;
}

} // namespace

SignInModel::SignInModel(AuthClient client, QObject* parent)
    : QObject(parent), client_(std::move(client)), clock_([] { return QDateTime::currentDateTimeUtc(); })
{
    resendAt_ = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    now_ = clock_();
    ticker_.setInterval(1000);
    connect(&ticker_, &QTimer::timeout, this, &SignInModel::tick);
}

SignInModel::~SignInModel() = default;

void SignInModel::setStep(Step step)
{
    step_ = step;
    emit changed();
}

void SignInModel::setEmail(const QString& email)
{
    if (email_ == email) {
        return;
    }
    email_ = email;
    emit changed();
}

void SignInModel::setCode(const QString& code)
{
    if (code_ == code) {
        return;
    }
    code_ = code;
    emit changed();
}

void SignInModel::setError(std::optional<QString> error)
{
    error_ = std::move(error);
    emit changed();
}

void SignInModel::setProviders(std::optional<QSet<QString>> providers)
{
    providers_ = std::move(providers);
    emit changed();
}

void SignInModel::setResendAt(const QDateTime& resendAt)
{
    resendAt_ = resendAt;
    emit changed();
}

void SignInModel::setBusy(std::optional<QString> busy)
{
    busy_ = std::move(busy);
    emit changed();
}

QString SignInModel::normalizedEmail() const
{
    return email_.trimmed().toLower();
}

bool SignInModel::emailLooksValid() const
{
    const QString address = normalizedEmail();
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    if (at <= 0) {
        return false;
    }
    const QString domain = address.mid(at + 1);
    if (!domain.contains(QLatin1Char('.')) || domain.endsWith(QLatin1Char('.'))) {
        return false;
    }
    return !address.contains(QLatin1Char(' '));
}

QString SignInModel::digits() const
{
    QString kept;
    for (const QChar character : code_) {
        if (character.isNumber()) {
            kept.append(character);
        }
    }
    return kept;
}

int SignInModel::resendIn() const
{
    const double seconds = double(now_.msecsTo(resendAt_)) / 1000.0;
    return seconds <= 0 ? 0 : int(std::ceil(seconds));
}

void SignInModel::fail(const AuthError& error)
{
    if (error.kind == AuthError::Kind::cancelled) {
        return;
    }
    error_ = error.errorDescription();
}

void SignInModel::finish(const AuthSession& session)
{
    if (finished) {
        finished(session);
    }
}

void SignInModel::loadProviders()
{
    QCoro::connect(loadProvidersTask(), this, [] {});
}

QCoro::Task<void> SignInModel::loadProvidersTask()
{
    QPointer<SignInModel> self(this);
    const AuthClient client = client_;
    Result<QSet<QString>, AuthError> listed = co_await client.enabledProviders();
    if (!self) {
        co_return;
    }
    if (listed) {
        setProviders(std::move(listed).value());
    } else if (listed.error().kind == AuthError::Kind::offline) {
        setError(listed.error().errorDescription());
    }
}

void SignInModel::sendCode()
{
    if (!emailLooksValid() || busy_) {
        return;
    }
    error_.reset();
    setBusy(QStringLiteral("Sending code\u2026"));
    QCoro::connect(sendCodeTask(normalizedEmail()), this, [] {});
}

QCoro::Task<void> SignInModel::sendCodeTask(QString email)
{
    QPointer<SignInModel> self(this);
    const AuthClient client = client_;
    PKCE pkce;
    const Result<void, AuthError> sent = co_await client.sendCode(email, pkce);
    if (!self) {
        co_return;
    }
    if (sent) {
        emailPKCE_ = pkce;
        code_.clear();
        step_ = Step::code;
        startResendTimer();
        // The verifier stays in memory for this run; only a link opened after a restart needs the keyring.
        if (!VorlenKeychain::set(pkce.verifier(), signInKeychainService(), verifierAccount)) {
            error_ = QStringLiteral("The keyring refused to keep this sign-in, so the link in the email works only "
                                    "while Vorlen stays open. The code works either way.");
        }
    } else {
        fail(sent.error());
    }
    setBusy(std::nullopt);
}

void SignInModel::startResendTimer()
{
    now_ = clock_();
    resendAt_ = now_.addSecs(kResendSeconds);
    ticker_.start();
}

void SignInModel::tick()
{
    now_ = clock_();
    if (resendIn() == 0) {
        ticker_.stop();
    }
    emit changed();
}

void SignInModel::verify()
{
    const QString typed = digits();
    if (typed.size() < 6 || busy_) {
        return;
    }
    error_.reset();
    setBusy(QStringLiteral("Checking code\u2026"));
    QCoro::connect(verifyTask(normalizedEmail(), typed), this, [] {});
}

QCoro::Task<void> SignInModel::verifyTask(QString email, QString digits)
{
    QPointer<SignInModel> self(this);
    const AuthClient client = client_;
    const Result<AuthSession, AuthError> session = co_await client.verify(email, digits);
    if (!self) {
        co_return;
    }
    if (session) {
        finish(session.value());
    } else {
        fail(session.error());
    }
    setBusy(std::nullopt);
}

void SignInModel::finishEmailLink(const QUrl& url)
{
    if (busy_) {
        return;
    }
    const std::optional<QString> verifier = emailPKCE_
                                                ? std::optional<QString>(emailPKCE_->verifier())
                                                : VorlenKeychain::string(signInKeychainService(), verifierAccount);
    if (!verifier || verifier->isEmpty()) {
        setError(QStringLiteral("That link belongs to an older email. Send a new one."));
        return;
    }
    error_.reset();
    setBusy(QStringLiteral("Signing in\u2026"));
    QCoro::connect(finishEmailLinkTask(url, *verifier), this, [] {});
}

QCoro::Task<void> SignInModel::finishEmailLinkTask(QUrl url, QString verifier)
{
    QPointer<SignInModel> self(this);
    const AuthClient client = client_;
    const Result<QString, AuthError> code = AuthClient::code(url);
    if (!code) {
        fail(code.error());
        setBusy(std::nullopt);
        co_return;
    }
    const Result<AuthSession, AuthError> session = co_await client.exchange(code.value(), verifier);
    if (!self) {
        co_return;
    }
    if (session) {
        // A verifier left behind is spent: the backend takes each one once.
        if (!VorlenKeychain::set(std::nullopt, signInKeychainService(), verifierAccount)) {
            qWarning("sign-in: the keyring refused to delete the used link verifier");
        }
        finish(session.value());
    } else {
        fail(session.error());
    }
    setBusy(std::nullopt);
}

void SignInModel::signIn(AuthProvider provider)
{
    if (busy_) {
        return;
    }
    error_.reset();
    setBusy(QStringLiteral("Waiting for %1\u2026").arg(title(provider)));
    QCoro::connect(signInTask(provider), this, [] {});
}

QCoro::Task<void> SignInModel::signInTask(AuthProvider provider)
{
    QPointer<SignInModel> self(this);
    if (browserSignIn) {
        const auto run = browserSignIn;
        const Result<std::optional<AuthSession>, AuthError> session = co_await run(provider);
        if (!self) {
            co_return;
        }
        if (!session) {
            fail(session.error());
        } else if (session.value()) {
            finish(*session.value());
        }
    }
    setBusy(std::nullopt);
}

void SignInModel::back()
{
    step_ = Step::start;
    code_.clear();
    error_.reset();
    emit changed();
}

} // namespace vorlen
