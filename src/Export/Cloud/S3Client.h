#pragma once

#include "Base/Result.h"
#include "Export/Cloud/S3Config.h"
#include "Export/Cloud/S3Error.h"
#include "Export/Cloud/S3Signer.h"
#include "Platform/Network/CurlTransfer.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace vorlen {

// What a file upload reports and how it is stopped.
struct S3UploadControl {
    static constexpr std::chrono::seconds kStallLimit{30};
    // The upload fails when nothing moves for this long (reading the file for its hash excepted).
    std::chrono::milliseconds stallLimit = kStallLimit;
    // Bytes sent of the total, on the main thread, a few times a second and once at the end of the body.
    std::function<void(qint64 sent, qint64 total)> progress;
    // Stops the upload from any thread; it then fails with "Upload cancelled.".
    std::shared_ptr<CurlTransfer::Abort> abort;
};

// Speaks the small part of S3 the program needs: a bucket check, one object PUT (from memory, or streamed from a
// file without reading it into memory), a DELETE, and links (under the public base URL, else presigned). Every
// request is signed, its body included, follows no redirect (so a wrong region surfaces as its own sentence) and
// turns an answer outside 2xx or a failed transfer into an S3Error worded for a person; nothing is retried. Plain
// http is spoken only to this computer. Neither the secret nor a signature reaches an error text.
// Thread: main thread only; the asynchronous operations run on its event loop, except a file upload's body, which is
// hashed and sent on threads of their own. The client must outlive the tasks it returns; the network manager must
// outlive the client.
class S3Client {
public:
    // Time-outs of no progress per request.
    static constexpr std::chrono::seconds kHeadTimeout{20};
    static constexpr std::chrono::seconds kPutDataTimeout{120};
    // A file upload that moves nothing for this long fails.
    static constexpr std::chrono::seconds kStallLimit = S3UploadControl::kStallLimit;
    static constexpr std::chrono::seconds kDeleteTimeout{30};

    // Why make() refuses an http endpoint on another computer.
    static QString plainHttpRefusal();

    using UploadControl = S3UploadControl;

    // Fails, sending nothing, with "Enter a valid endpoint URL.", "Enter a bucket name.", "Enter the access key
    // ID and secret access key." or plainHttpRefusal(), in that order of checks.
    static Result<std::unique_ptr<S3Client>, S3Error> make(S3Config config, QNetworkAccessManager& network);

    const S3Config& config() const { return config_; }

    // The object's URL: virtual-host style where the provider and settings allow it and the bucket is a plain host
    // label, else path style under the endpoint's own path. One leading "/" of the key is dropped.
    QUrl url(const QString& key) const;

    // The status of the bucket's HEAD (200…299).
    QCoro::Task<Result<int, S3Error>> headBucket();
    QCoro::Task<Result<void, S3Error>> putObject(QString key, QByteArray data, QString contentType);
    // Streams the file at `filePath` from disk (S3FileUpload) after reading it once for its SHA-256, which the
    // request is signed with. The content type by extension when none is given. A failure part-way is marked
    // `partial`: the server may keep a piece of the object (deleteObject() removes it).
    QCoro::Task<Result<void, S3Error>> putObject(QString key, QString filePath, std::optional<QString> contentType,
                                                 UploadControl control = {});
    QCoro::Task<Result<void, S3Error>> deleteObject(QString key);

    // A GET link valid for `expires` seconds (the configured link expiry when absent), clamped to 1…604800.
    QUrl presignedGetURL(const QString& key, std::optional<std::int64_t> expires = std::nullopt) const;
    // The link to hand out: under the public base URL when one is set and usable, else presigned.
    QUrl shareURL(const QString& key) const;
    // Puts the file under `key` (uploadKey() of its name and now when absent) and returns its shareURL().
    QCoro::Task<Result<QUrl, S3Error>> upload(QString filePath, std::optional<QString> key, UploadControl control = {});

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
