#pragma once

#include "Base/Result.h"
#include "Export/Cloud/S3Config.h"
#include "Export/Cloud/S3Error.h"
#include "Export/Cloud/S3Signer.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace vorlen {

// Speaks the small part of S3 the program needs: a bucket check, one object PUT (from memory, or streamed from a
// file without reading it into memory), a DELETE, and links (under the public base URL, else presigned). Every
// request is signed, follows no redirect (so a wrong region surfaces as its own sentence) and turns an answer
// outside 2xx into an S3Error; nothing is retried. Neither the secret nor a signature reaches an error text.
// Thread: main thread only; the asynchronous operations run on its event loop, except the body of a file upload,
// which is sent from a thread of its own. The client must outlive the tasks it returns; the network manager must
// outlive the client.
class S3Client {
public:
    // Time-outs of no progress per request.
    static constexpr std::chrono::seconds kHeadTimeout{20};
    static constexpr std::chrono::seconds kPutDataTimeout{120};
    static constexpr std::chrono::seconds kPutFileTimeout{600};
    static constexpr std::chrono::seconds kDeleteTimeout{30};

    // Fails, sending nothing, with "Enter a valid endpoint URL.", "Enter a bucket name." or "Enter the access key
    // ID and secret access key.", in that order of checks.
    static Result<std::unique_ptr<S3Client>, S3Error> make(S3Config config, QNetworkAccessManager& network);

    // The program's one network manager for storage requests, made on first use and owned by the application
    // object. Main thread only, after the application object exists.
    static QNetworkAccessManager& sharedNetwork();

    const S3Config& config() const { return config_; }

    // The object's URL: virtual-host style where the provider and settings allow it and the bucket is a plain host
    // label, else path style under the endpoint's own path. One leading "/" of the key is dropped.
    QUrl url(const QString& key) const;

    // The status of the bucket's HEAD (200…299).
    QCoro::Task<Result<int, S3Error>> headBucket();
    QCoro::Task<Result<void, S3Error>> putObject(QString key, QByteArray data, QString contentType);
    // Streams the file at `filePath` from disk (S3FileUpload), sending its size as Content-Length; the body is not
    // hashed (UNSIGNED-PAYLOAD). The content type by extension when none is given.
    QCoro::Task<Result<void, S3Error>> putObject(QString key, QString filePath, std::optional<QString> contentType);
    QCoro::Task<Result<void, S3Error>> deleteObject(QString key);

    // A GET link valid for `expires` seconds (the configured link expiry when absent), clamped to 1…604800.
    QUrl presignedGetURL(const QString& key, std::optional<std::int64_t> expires = std::nullopt) const;
    // The link to hand out: under the public base URL when one is set and usable, else presigned.
    QUrl shareURL(const QString& key) const;
    // Puts the file under `key` (uploadKey() of its name and now when absent) and returns its shareURL().
    QCoro::Task<Result<QUrl, S3Error>> upload(QString filePath, std::optional<QString> key);

    // "vorlen/<date as ExportFileNaming writes it, spaces as _>-<file name>".
    static QString uploadKey(const QString& fileName, const QDateTime& now);
    static QString contentType(const QString& filePath);
    // The text between the first "<name>" and the "</name>" after it, undecoded; nothing when either is missing.
    static std::optional<QString> tag(const QString& name, const QString& xml);

private:
    S3Client(S3Config config, QNetworkAccessManager& network, QUrl endpoint);

    S3Config config_;
    QNetworkAccessManager* network_;
    S3Signer signer_;
    QUrl endpoint_;
};

} // namespace vorlen
