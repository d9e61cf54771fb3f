#pragma once

#include "Base/Result.h"
#include "Export/Cloud/S3Signer.h"
#include "Platform/Network/CurlTransfer.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vorlen {

// Sends one signed PUT whose body is a file, streamed from disk in pieces of a megabyte on a thread of its own
// (libcurl), so a large export goes out at the speed of the link and the server rather than that of an event loop,
// and never sits in memory whole. The body is signed: digest() reads the file once for its length and SHA-256,
// and put() hashes what it sends again, holding back the last piece until both agree, so a file that changed in
// between is never sent whole (and a server that checks the hash would refuse it anyway). Redirects are not
// followed; only http and https are spoken, and no proxy is used (as for the client's other requests).
// Thread: digest() and put() are called and resume on the main thread; the reading and sending run on threads of
// their own.
class S3FileUpload {
public:
    struct Digest {
        qint64 size = 0;
        // 64 lower-case hexadecimal digits.
        QString sha256;
    };

    struct Control {
        // Gives up when nothing moves for this long.
        std::chrono::milliseconds stallTimeout{30000};
        // Told, on the transfer's thread, how many bytes of the body have gone out.
        std::function<void(qint64 sent)> sent;
        // Stops the hashing or the transfer from any thread.
        std::shared_ptr<CurlTransfer::Abort> abort;
    };

    struct Outcome {
        // The answer's HTTP status; absent when none came (then `failure` and `transportError` say why).
        std::optional<int> status;
        // The start of the answer's body (at most kMaxBody bytes): enough for an S3 error document.
        QByteArray body;
        // libcurl's own words, for the log; never shown as they are.
        QString transportError;
        CurlTransfer::Failure failure = CurlTransfer::Failure::none;
        bool timedOut = false;
        // The file could not be read on the way (`readError` says why).
        bool readFailed = false;
        QString readError;
        // The file's content differs from the digest the request was signed with.
        bool changed = false;
        // Some of the body had gone out when the transfer ended.
        qint64 sent = 0;
    };

    static constexpr qsizetype kMaxBody = 64 * 1024;

    // The file's length and SHA-256, read once in pieces; the failure is the reason in a person's words
    // ("No such file or directory"). An abort ends it early with "cancelled".
    static QCoro::Task<Result<Digest, QString>> digest(QString filePath, std::shared_ptr<CurlTransfer::Abort> abort);
    static Result<Digest, QString> digestBlocking(const QString& filePath, const CurlTransfer::Abort* abort);

    // Sends `request` (URL, method and headers as signed with `digest`) with the `digest.size` bytes of the file
    // at `filePath` as its body.
    static QCoro::Task<Outcome> put(S3Request request, QString filePath, Digest digest, Control control);

    // The same, blocking the calling thread.
    static Outcome putBlocking(const S3Request& request, const QString& filePath, const Digest& digest,
                               const Control& control);
};

} // namespace vorlen
