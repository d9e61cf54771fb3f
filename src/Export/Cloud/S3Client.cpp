#include "Export/Cloud/S3Client.h"

#include "Export/Cloud/S3FileUpload.h"
#include "Export/ExportFileNaming.h"
#include "Platform/Network/Loopback.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <atomic>

namespace vorlen {
namespace {

struct S3ClientReplyDeleter {
    void operator()(QNetworkReply* reply) const noexcept { reply->deleteLater(); }
};
using S3ClientReplyPtr = std::unique_ptr<QNetworkReply, S3ClientReplyDeleter>;

// A lower-case DNS label of 3 to 63 characters: what a bucket name must be to lead a host name.
bool s3ClientIsHostLabel(const QString& bucket)
{
    if (bucket.size() < 3 || bucket.size() > 63 || bucket.startsWith(QLatin1Char('-')) ||
        bucket.endsWith(QLatin1Char('-'))) {
        return false;
    }
    for (const QChar c : bucket) {
        if (!((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              c == QLatin1Char('-'))) {
            return false;
        }
    }
    return true;
}

QNetworkRequest s3ClientNetworkRequest(const S3Request& request, std::chrono::seconds timeout)
{
    QNetworkRequest networkRequest(request.url);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    networkRequest.setTransferTimeout(int(std::chrono::milliseconds(timeout).count()));
    for (const auto& [name, value] : request.headers) {
        networkRequest.setRawHeader(name, value);
    }
    return networkRequest;
}

// The server as a person knows it from the endpoint: "host" or "host:port".
QString s3ClientServerName(const QUrl& url)
{
    const QString host = url.host();
    return url.port() > 0 ? host + QLatin1Char(':') + QString::number(url.port()) : host;
}

// A transfer that got no answer, as a sentence: the network library's own words never reach the user.
S3Error s3ClientTransportError(CurlTransfer::Failure failure, const QUrl& url, std::chrono::milliseconds stallLimit,
                               bool partial)
{
    const QString server = s3ClientServerName(url);
    switch (failure) {
    case CurlTransfer::Failure::resolve:
        return S3Error::transport(
            QStringLiteral("Couldn't find the storage server %1. Check the endpoint URL and the network connection.")
                .arg(server));
    case CurlTransfer::Failure::connect:
        return S3Error::transport(QStringLiteral("Couldn't connect to the storage server at %1. Check the endpoint "
                                                 "URL and that the server is running.")
                                      .arg(server));
    case CurlTransfer::Failure::timedOut: {
        const auto seconds = std::max<qint64>(1, (stallLimit.count() + 999) / 1000);
        return S3Error::transport(
            QStringLiteral("The storage server at %1 stopped responding: nothing moved for %2.")
                .arg(server, seconds == 1 ? QStringLiteral("a second") : QStringLiteral("%1 seconds").arg(seconds)),
            partial);
    }
    case CurlTransfer::Failure::tls:
        return S3Error::transport(
            QStringLiteral("Couldn't make a secure connection to %1: its certificate was not accepted.").arg(server));
    case CurlTransfer::Failure::connectionLost:
        return S3Error::transport(
            QStringLiteral("The connection to the storage server at %1 broke off before it answered.").arg(server),
            partial);
    case CurlTransfer::Failure::aborted:
        return S3Error::transport(QStringLiteral("Upload cancelled."), partial);
    case CurlTransfer::Failure::none:
    case CurlTransfer::Failure::other:
        break;
    }
    return S3Error::transport(QStringLiteral("Couldn't reach the storage server at %1.").arg(server), partial);
}

CurlTransfer::Failure s3ClientFailure(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::HostNotFoundError:
        return CurlTransfer::Failure::resolve;
    case QNetworkReply::ConnectionRefusedError:
        return CurlTransfer::Failure::connect;
    // A transfer time-out aborts the reply as cancelled; nothing else here cancels one.
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        return CurlTransfer::Failure::timedOut;
    case QNetworkReply::SslHandshakeFailedError:
        return CurlTransfer::Failure::tls;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return CurlTransfer::Failure::connectionLost;
    default:
        return CurlTransfer::Failure::other;
    }
}

// The outcome of an answer: its status when 2xx, else the error with the S3 error document's code and message.
Result<int, S3Error> s3ClientCheck(int status, const QByteArray& body)
{
    if (status >= 200 && status <= 299) {
        return status;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(body);
    if (decoder.hasError()) {
        text.clear();
    }
    return S3Error::http(status, S3Client::tag(QStringLiteral("Code"), text),
                         S3Client::tag(QStringLiteral("Message"), text));
}

QCoro::Task<Result<int, S3Error>> s3ClientFinish(QNetworkReply* rawReply, std::chrono::seconds timeout)
{
    const S3ClientReplyPtr reply(rawReply);
    if (!reply->isFinished()) {
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        co_return s3ClientTransportError(s3ClientFailure(reply->error()), reply->url(), timeout, false);
    }
    co_return s3ClientCheck(status.toInt(), reply->readAll());
}

} // namespace

QString S3Client::plainHttpRefusal()
{
    return QStringLiteral("Plain http is used only for a storage server on this computer. Enter an https:// "
                          "endpoint URL.");
}

Result<std::unique_ptr<S3Client>, S3Error> S3Client::make(S3Config config, QNetworkAccessManager& network)
{
    const std::optional<QUrl> endpoint = config.resolvedEndpoint();
    if (!endpoint) {
        return S3Error::invalidConfiguration(QStringLiteral("Enter a valid endpoint URL."));
    }
    if (config.bucket.isEmpty()) {
        return S3Error::invalidConfiguration(QStringLiteral("Enter a bucket name."));
    }
    if (config.accessKeyID.isEmpty() || config.secretAccessKey.isEmpty()) {
        return S3Error::invalidConfiguration(QStringLiteral("Enter the access key ID and secret access key."));
    }
    // The signature does not hide the body, and presigned links travel in the clear: only this computer.
    if (endpoint->scheme() == QLatin1String("http") && !Loopback::isLoopbackURL(*endpoint)) {
        return S3Error::invalidConfiguration(plainHttpRefusal());
    }
    return std::unique_ptr<S3Client>(new S3Client(std::move(config), network, *endpoint));
}

S3Client::S3Client(S3Config config, QNetworkAccessManager& network, QUrl endpoint)
    : config_(std::move(config)), network_(&network),
      signer_(config_.accessKeyID, config_.secretAccessKey, config_.effectiveRegion(), QStringLiteral("s3")),
      endpoint_(std::move(endpoint))
{
}

QUrl S3Client::url(const QString& key) const
{
    const QString trimmedKey = key.startsWith(QLatin1Char('/')) ? key.mid(1) : key;
    const QString encodedKey = S3Signer::uriEncode(trimmedKey, true);
    QString basePath = endpoint_.path(QUrl::FullyEncoded);
    if (basePath.endsWith(QLatin1Char('/'))) {
        basePath.chop(1);
    }
    QUrl result = endpoint_;
    const bool hostStyle = !config_.pathStyle && !S3Providers::prefersPathStyle(config_.provider) &&
                           !config_.bucket.contains(QLatin1Char('.')) && s3ClientIsHostLabel(config_.bucket);
    if (hostStyle) {
        result.setHost(config_.bucket + QLatin1Char('.') + endpoint_.host());
        result.setPath(basePath + QLatin1Char('/') + encodedKey, QUrl::TolerantMode);
    } else {
        QString path = basePath + QLatin1Char('/') + S3Signer::uriEncode(config_.bucket, false);
        if (!key.isEmpty()) {
            path += QLatin1Char('/') + encodedKey;
        }
        result.setPath(path, QUrl::TolerantMode);
    }
    return result;
}

QCoro::Task<Result<int, S3Error>> S3Client::headBucket()
{
    S3Request request{url(QString()), "HEAD", {}};
    signer_.sign(request, QString::fromLatin1(S3Signer::emptyPayloadHash), QDateTime::currentDateTimeUtc());
    co_return co_await s3ClientFinish(network_->head(s3ClientNetworkRequest(request, kHeadTimeout)), kHeadTimeout);
}

QCoro::Task<Result<void, S3Error>> S3Client::putObject(QString key, QByteArray data, QString contentType)
{
    S3Request request{url(key), "PUT", {}};
    request.setHeader("Content-Type", contentType.toUtf8());
    signer_.sign(request, S3Signer::sha256Hex(data), QDateTime::currentDateTimeUtc());
    const Result<int, S3Error> sent =
        co_await s3ClientFinish(network_->put(s3ClientNetworkRequest(request, kPutDataTimeout), data), kPutDataTimeout);
    if (!sent) {
        co_return sent.error();
    }
    co_return {};
}

QCoro::Task<Result<void, S3Error>> S3Client::putObject(QString key, QString filePath,
                                                       std::optional<QString> contentType, UploadControl control)
{
    const QString fileName = QFileInfo(filePath).fileName();
    const Result<S3FileUpload::Digest, QString> digest = co_await S3FileUpload::digest(filePath, control.abort);
    if (control.abort && control.abort->isAborted()) {
        co_return S3Error::transport(QStringLiteral("Upload cancelled."));
    }
    if (!digest) {
        co_return S3Error::transport(QStringLiteral("Couldn't read %1: %2").arg(fileName, digest.error()));
    }
    S3Request request{url(key), "PUT", {}};
    request.setHeader("Content-Type", contentType.value_or(S3Client::contentType(filePath)).toUtf8());
    signer_.sign(request, digest->sha256, QDateTime::currentDateTimeUtc());

    // Progress hops to the main thread at most every tenth of a second; calls still queued when the upload has
    // ended are dropped.
    const qint64 total = digest->size;
    auto live = std::make_shared<std::atomic<bool>>(true);
    S3FileUpload::Control transfer{control.stallLimit, {}, control.abort};
    if (control.progress) {
        struct Reported {
            std::chrono::steady_clock::time_point at;
            qint64 sent = 0;
        };
        auto reported = std::make_shared<Reported>();
        transfer.sent = [progress = control.progress, total, live, reported](qint64 sent) {
            const auto now = std::chrono::steady_clock::now();
            if (sent == reported->sent || (sent < total && now - reported->at < std::chrono::milliseconds(100))) {
                return;
            }
            *reported = Reported{now, sent};
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [progress, total, live, sent] {
                    if (live->load()) {
                        progress(sent, total);
                    }
                },
                Qt::QueuedConnection);
        };
    }
    // Streamed from disk on a thread of its own, never read whole into memory.
    const S3FileUpload::Outcome sent =
        co_await S3FileUpload::put(std::move(request), filePath, *digest, std::move(transfer));
    live->store(false);
    if (sent.status) {
        const Result<int, S3Error> checked = s3ClientCheck(*sent.status, sent.body);
        if (!checked) {
            co_return checked.error();
        }
        co_return {};
    }
    const bool partial = sent.sent > 0;
    if (sent.changed) {
        co_return S3Error::transport(
            QStringLiteral("%1 changed while it was being uploaded, so the upload was stopped. Export it again.")
                .arg(fileName),
            partial);
    }
    if (sent.readFailed) {
        co_return S3Error::transport(QStringLiteral("Couldn't read %1: %2").arg(fileName, sent.readError), partial);
    }
    co_return s3ClientTransportError(sent.failure, url(key), control.stallLimit, partial);
}

QCoro::Task<Result<void, S3Error>> S3Client::deleteObject(QString key)
{
    S3Request request{url(key), "DELETE", {}};
    signer_.sign(request, QString::fromLatin1(S3Signer::emptyPayloadHash), QDateTime::currentDateTimeUtc());
    const Result<int, S3Error> sent = co_await s3ClientFinish(
        network_->deleteResource(s3ClientNetworkRequest(request, kDeleteTimeout)), kDeleteTimeout);
    if (!sent) {
        co_return sent.error();
    }
    co_return {};
}

QUrl S3Client::presignedGetURL(const QString& key, std::optional<std::int64_t> expires) const
{
    return signer_.presign(url(key), QStringLiteral("GET"), expires.value_or(config_.linkExpiry),
                           QDateTime::currentDateTimeUtc());
}

QUrl S3Client::shareURL(const QString& key) const
{
    QString base = config_.publicBaseURL.trimmed();
    if (!base.isEmpty()) {
        if (!base.endsWith(QLatin1Char('/'))) {
            base += QLatin1Char('/');
        }
        const QUrl baseUrl(base, QUrl::StrictMode);
        if (baseUrl.isValid() && !baseUrl.isRelative() && !baseUrl.host().isEmpty()) {
            const QUrl resolved = baseUrl.resolved(QUrl(S3Signer::uriEncode(key, true), QUrl::TolerantMode));
            if (resolved.isValid()) {
                return resolved;
            }
        }
    }
    return presignedGetURL(key, config_.linkExpiry);
}

QCoro::Task<Result<QUrl, S3Error>> S3Client::upload(QString filePath, std::optional<QString> key, UploadControl control)
{
    const QString objectKey = key.value_or(uploadKey(QFileInfo(filePath).fileName(), QDateTime::currentDateTime()));
    const Result<void, S3Error> put = co_await putObject(objectKey, filePath, std::nullopt, std::move(control));
    if (!put) {
        co_return put.error();
    }
    co_return shareURL(objectKey);
}

QString S3Client::uploadKey(const QString& fileName, const QDateTime& now)
{
    return QStringLiteral("vorlen/") + ExportFileNaming::dateString(now).replace(QLatin1Char(' '), QLatin1Char('_')) +
           QLatin1Char('-') + fileName;
}

QString S3Client::contentType(const QString& filePath)
{
    static const std::pair<const char*, const char*> kTypes[] = {
        {"mp4", "video/mp4"},
        {"m4v", "video/mp4"},
        {"mov", "video/quicktime"},
        {"gif", "image/gif"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"heic", "image/heic"},
        {"srt", "application/x-subrip"},
        {"vtt", "text/vtt"},
        {"txt", "text/plain; charset=utf-8"},
        {"m4a", "audio/mp4"},
    };
    const QString suffix = QFileInfo(filePath).suffix().toLower();
    for (const auto& [extension, type] : kTypes) {
        if (suffix == QLatin1String(extension)) {
            return QString::fromLatin1(type);
        }
    }
    return QStringLiteral("application/octet-stream");
}

std::optional<QString> S3Client::tag(const QString& name, const QString& xml)
{
    const QString open = QLatin1Char('<') + name + QLatin1Char('>');
    const qsizetype start = xml.indexOf(open);
    if (start < 0) {
        return std::nullopt;
    }
    const qsizetype contentStart = start + open.size();
    const qsizetype end = xml.indexOf(QStringLiteral("</") + name + QLatin1Char('>'), contentStart);
    if (end < 0) {
        return std::nullopt;
    }
    return xml.mid(contentStart, end - contentStart);
}

} // namespace vorlen
