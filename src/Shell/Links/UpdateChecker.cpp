#include "Shell/Links/UpdateChecker.h"

#include "Editor/Model/EditorDialogs.h"
#include "Shell/Links/UpdateFeed.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>

#include <charconv>
#include <cstdint>
#include <utility>
#include <vector>

namespace vorlen {

namespace {

const QString kCheckFailed = QStringLiteral("Couldn't check for updates");
constexpr int kMaxRedirects = 5;

// The first run of ASCII digits in a piece; 0 without one or beyond the signed 64-bit range.
std::int64_t pieceNumber(const QString& piece)
{
    qsizetype start = 0;
    while (start < piece.size() && !(piece.at(start) >= QLatin1Char('0') && piece.at(start) <= QLatin1Char('9'))) {
        ++start;
    }
    qsizetype end = start;
    while (end < piece.size() && piece.at(end) >= QLatin1Char('0') && piece.at(end) <= QLatin1Char('9')) {
        ++end;
    }
    if (start == end) {
        return 0;
    }
    const QByteArray digits = piece.mid(start, end - start).toLatin1();
    std::int64_t value = 0;
    const auto [last, error] = std::from_chars(digits.constData(), digits.constData() + digits.size(), value);
    return error == std::errc() && last == digits.constData() + digits.size() ? value : 0;
}

std::vector<std::int64_t> versionNumbers(const QString& version)
{
    std::vector<std::int64_t> numbers;
    for (const QString& piece : version.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        numbers.push_back(pieceNumber(piece));
    }
    return numbers;
}

bool isHttps(const QUrl& url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

// Scheme, host and port: a redirect elsewhere could hand the check to another party.
bool isSameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port(443) == b.port(443);
}

QString secondsText(std::chrono::milliseconds duration)
{
    return QString::number(double(duration.count()) / 1000.0);
}

} // namespace

UpdateChecker::Options UpdateChecker::standardOptions()
{
    Options options;
    options.feedURL = AppLinks::builtInSettings().updateFeedURL;
    options.runningVersion = QCoreApplication::applicationVersion();
    return options;
}

UpdateChecker::UpdateChecker(EditorDialogs& dialogs, Options options, QObject* parent)
    : QObject(parent), dialogs_(dialogs), options_(std::move(options))
{
    if (options_.runningVersion.isEmpty()) {
        options_.runningVersion = QStringLiteral("0");
    }
    if (!options_.openDownload) {
        options_.openDownload = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    }
}

bool UpdateChecker::check()
{
    const QUrl feed(options_.feedURL, QUrl::StrictMode);
    if (!isHttps(feed)) {
        return false;
    }
    ask(feed, 0, options_.runningVersion);
    return true;
}

void UpdateChecker::ask(const QUrl& url, int redirects, const QString& runningVersion)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(int(options_.timeout.count()));
    // Followed here, so a refused one can be named.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!options_.caCertificatesForTesting.isEmpty()) {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificates(options_.caCertificatesForTesting);
        request.setSslConfiguration(configuration);
    }
    QNetworkReply* reply = network_.get(request);
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, redirects, runningVersion] { finish(reply, redirects, runningVersion); });
}

void UpdateChecker::finish(QNetworkReply* reply, int redirects, const QString& runningVersion)
{
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QVariant target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    QString failure;
    if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError) {
        failure =
            QStringLiteral("The update server did not answer within %1 seconds.").arg(secondsText(options_.timeout));
    } else if (status.isValid() && status.toInt() >= 300 && status.toInt() <= 399 && target.isValid()) {
        const QUrl next = reply->url().resolved(target.toUrl());
        if (!isSameOrigin(next, reply->url())) {
            failure = QStringLiteral("The update server sent the request on to another site (%1), which is not "
                                     "followed.")
                          .arg(next.toDisplayString());
        } else if (redirects >= kMaxRedirects) {
            failure = QStringLiteral("The update server sent the request on more than %1 times.").arg(kMaxRedirects);
        } else {
            ask(next, redirects + 1, runningVersion);
            return;
        }
    } else if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
        // An error page may well be JSON with the expected keys; it is no feed.
        const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        failure = QStringLiteral("The update server answered with HTTP status %1%2.")
                      .arg(status.toInt())
                      .arg(reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(reason));
    } else if (error != QNetworkReply::NoError) {
        failure = reply->errorString();
    }
    if (failure.isEmpty()) {
        const Result<UpdateFeed> feed = UpdateFeed::decode(reply->readAll());
        if (feed) {
            presentFeed(*feed, runningVersion);
            emit checkFinished();
            return;
        }
        failure = feed.error().message;
        if (!feed.error().detail.isEmpty()) {
            failure += QLatin1Char(' ') + feed.error().detail;
        }
    }
    dialogs_.alert(kCheckFailed, failure);
    emit checkFinished();
}

void UpdateChecker::presentFeed(const UpdateFeed& feed, const QString& runningVersion)
{
    const QUrl download(feed.url, QUrl::StrictMode);
    const bool isNewer = compare(feed.version, runningVersion) == 1;
    if (isNewer && !isHttps(download)) {
        // The update exists; only its link is not trusted, so nothing is opened.
        dialogs_.alert(QStringLiteral("Vorlen ") + feed.version + QStringLiteral(" is available"),
                       QStringLiteral("Its download link (%1) was refused: updates are downloaded only over https. "
                                      "You have %2.")
                           .arg(feed.url, runningVersion));
        return;
    }
    if (isNewer) {
        const QString informative = (feed.notes ? *feed.notes + QStringLiteral("\n\n") : QString()) +
                                    QStringLiteral("You have ") + runningVersion + QLatin1Char('.');
        if (dialogs_.offer(QStringLiteral("Vorlen ") + feed.version + QStringLiteral(" is available"), informative,
                           QStringLiteral("Download"), QStringLiteral("Later"))) {
            options_.openDownload(download);
        }
        return;
    }
    dialogs_.inform(QStringLiteral("Vorlen is up to date"),
                    QStringLiteral("You have the latest version (") + runningVersion + QStringLiteral(")."));
}

int UpdateChecker::compare(const QString& a, const QString& b)
{
    const std::vector<std::int64_t> first = versionNumbers(a);
    const std::vector<std::int64_t> second = versionNumbers(b);
    for (std::size_t i = 0; i < std::max(first.size(), second.size()); ++i) {
        const std::int64_t x = i < first.size() ? first[i] : 0;
        const std::int64_t y = i < second.size() ? second[i] : 0;
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return 0;
}

} // namespace vorlen
