#include "Agent/Assistant/AIAssistantKey.h"

#include "Agent/Assistant/LLMClient.h"
#include "Platform/Network/Loopback.h"

#include <QUrl>

namespace vorlen::AIAssistantKey {

namespace {

constexpr int kTestTimeoutMs = 12000;

QString strippedBaseURL(const QString& text)
{
    const auto strip = [](QChar c) { return c == QLatin1Char('/') || c == QLatin1Char(' '); };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && strip(text.at(start))) {
        ++start;
    }
    while (end > start && strip(text.at(end - 1))) {
        --end;
    }
    return text.mid(start, end - start);
}

} // namespace

QCoro::Task<std::optional<QString>> test(QString baseURL, QString key)
{
    const QString invalid = QStringLiteral("Enter a valid base URL.");
    const QString base = strippedBaseURL(baseURL);
    const QUrl models(base + QStringLiteral("/models"), QUrl::StrictMode);
    const QString scheme = models.scheme();
    if (!models.isValid() || models.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        co_return invalid;
    }
    LLMClient client(QUrl(base, QUrl::StrictMode), QString(),
                     key.isEmpty() ? std::nullopt : std::optional<QString>(key));
    if (client.hasKey() && scheme == QLatin1String("http") && !Loopback::isLoopbackURL(models)) {
        co_return QStringLiteral("Use an https address for a service on another computer, so the key does not "
                                 "travel unencrypted.");
    }
    client.setTransferTimeoutMs(kTestTimeoutMs);
    const Result<int, LLMClient::Failure> status = co_await client.modelsStatus();
    if (!status) {
        if (scheme == QLatin1String("https") && Loopback::isLoopbackURL(models)) {
            // A server that speaks plain http cannot answer https. On this computer it may be asked in plain http,
            // without the key, to tell the user what to write instead.
            QUrl plainBase(base, QUrl::StrictMode);
            plainBase.setScheme(QStringLiteral("http"));
            LLMClient plain(plainBase, QString());
            plain.setTransferTimeoutMs(kTestTimeoutMs);
            if ((co_await plain.modelsStatus()).has_value()) {
                co_return QStringLiteral("The server at %1 speaks plain http, not https: start its address with "
                                         "http://.")
                    .arg(base);
            }
        }
        co_return status.error().description();
    }
    const int code = *status;
    if (code >= 200 && code <= 299) {
        co_return std::nullopt;
    }
    if (code == 401 || code == 403) {
        co_return QStringLiteral("The server rejected the API key (HTTP %1).").arg(code);
    }
    co_return QStringLiteral("The server answered HTTP %1.").arg(code);
}

} // namespace vorlen::AIAssistantKey
