#pragma once

#include "Export/Cloud/S3Signer.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace vorlen {

// Sends one signed PUT whose body is a file, streamed from disk in pieces of a megabyte on a thread of its own
// (libcurl), so a large export goes out at the speed of the link and the server rather than that of an event loop,
// and never sits in memory whole. Redirects are not followed; only http and https are spoken, and no proxy is used
// (as for the client's other requests).
// Thread: put() is called and resumes on the main thread; the transfer itself runs on its own thread.
class S3FileUpload {
public:
    struct Outcome {
        // The answer's HTTP status; absent when none came (then `transportError` says why).
        std::optional<int> status;
        // The start of the answer's body (at most kMaxBody bytes): enough for an S3 error document.
        QByteArray body;
        QString transportError;
        bool timedOut = false;
    };

    static constexpr qsizetype kMaxBody = 64 * 1024;

    // Sends `request` (URL, method and headers as signed) with the `size` bytes of the file at `filePath` as its
    // body. Gives up when nothing moves for `stallTimeout`. The file must be readable; a read failure on the way
    // ends the transfer as a transport error.
    static QCoro::Task<Outcome> put(S3Request request, QString filePath, qint64 size,
                                    std::chrono::seconds stallTimeout);

    // The same, blocking the calling thread.
    static Outcome putBlocking(const S3Request& request, const QString& filePath, qint64 size,
                               std::chrono::seconds stallTimeout);
};

} // namespace vorlen
