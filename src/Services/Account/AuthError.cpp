#include "Services/Account/AuthError.h"

namespace vorlen {
namespace {

const QString kAuthErrorTooMany = QStringLiteral("Too many attempts. Wait a minute and try again.");

QString authErrorRejectedSentence(const AuthError& error)
{
    const QString code = error.code.value_or(QString());
    if (code == QLatin1String("otp_expired")) {
        return QStringLiteral("That code is wrong or has expired. Use the newest email, or send a new code.");
    }
    if (code == QLatin1String("email_address_invalid") || code == QLatin1String("validation_failed")) {
        return QStringLiteral("Enter a valid email address.");
    }
    if (code == QLatin1String("over_email_send_rate_limit") || code == QLatin1String("over_request_rate_limit")) {
        return error.message.isEmpty() ? kAuthErrorTooMany : error.message;
    }
    if (code == QLatin1String("email_provider_disabled") || code == QLatin1String("provider_disabled")) {
        return QStringLiteral("This sign-in method isn't available yet. Try another one.");
    }
    if (!error.message.isEmpty()) {
        return error.message;
    }
    if (error.status == 429) {
        return kAuthErrorTooMany;
    }
    return QStringLiteral("Sign-in failed (%1).").arg(error.status);
}

} // namespace

AuthError AuthError::rejected(int status, std::optional<QString> code, QString message)
{
    return AuthError{Kind::rejected, status, std::move(code), std::move(message)};
}

QString AuthError::errorDescription() const
{
    switch (kind) {
    case Kind::rejected:
        return authErrorRejectedSentence(*this);
    case Kind::notConfigured:
        return QStringLiteral("Accounts aren't set up in this build.");
    case Kind::offline:
        return QStringLiteral("Vorlen can't reach its server. Check your connection and try again.");
    case Kind::cancelled:
        return QStringLiteral("Sign-in was cancelled.");
    case Kind::sessionEnded:
        return QStringLiteral("You were signed out. Sign in again to keep using Vorlen.");
    case Kind::badResponse:
        break;
    }
    return QStringLiteral("The server sent something unexpected. Try again in a moment.");
}

} // namespace vorlen
