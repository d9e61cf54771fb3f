#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace vorlen {

// One HTTP request through libcurl, for requests that must not wait on the event loop or on Nagle's algorithm
// (libcurl sends with TCP_NODELAY, so a body written after its header goes out at once). Redirects are never
// followed (a credential in the headers must not reach another host), only http and https are spoken, no proxy is
// used, and TLS peers are verified against the system's authorities and the file named by SSL_CERT_FILE.
// Thread: perform() blocks the calling thread; start() runs the transfer on a thread of its own.
class CurlTransfer {
public:
    // Fills `buffer` with at most `capacity` bytes of the body; returns the count, or nothing to abort the transfer.
    using BodyReader = std::function<std::optional<size_t>(char* buffer, size_t capacity)>;

    struct Request {
        QUrl url;
        QByteArray method = QByteArrayLiteral("POST");
        std::vector<std::pair<QByteArray, QByteArray>> headers;
        // The body: `body` itself, or `bodySize` bytes from `reader` when one is set.
        QByteArray body;
        BodyReader reader;
        qint64 bodySize = 0;
        // Bytes libcurl reads from `reader` at once; 0 leaves libcurl's default.
        long readBufferBytes = 0;
        // Gives up when nothing moves (or no connection is made) for this long; whole seconds, at least one.
        std::chrono::milliseconds stallTimeout{120000};
        // Sends the path exactly as written (a signature covers it).
        bool pathAsIs = false;
        // The answer's body is kept up to this many bytes; the rest is read and dropped.
        qsizetype maxBody = std::numeric_limits<qsizetype>::max();
        // Leaves the connection (and its TLS session) open for the next request to the same server. Only for
        // bodies held in memory: a reused connection the server has closed is retried by sending the body again.
        bool keepConnection = false;
        // Told, on the transfer's thread, how many body bytes have gone out so far: often while they move, and
        // about once a second while they do not.
        std::function<void(qint64 sent)> sent;
    };

    // Why a transfer ended without a complete exchange, for callers that word it for a person.
    enum class Failure {
        none,
        resolve,        // the host name did not resolve
        connect,        // nothing accepted the connection
        timedOut,       // nothing moved for the stall time-out
        tls,            // the secure connection could not be made or its certificate was refused
        connectionLost, // the connection broke or closed before the answer was complete
        aborted,        // stopped through an Abort or by the reader
        other,
    };

    struct Outcome {
        // The answer's HTTP status; absent when none came.
        std::optional<int> status;
        QByteArray body;
        // libcurl's sentence for what went wrong; empty on success.
        QString error;
        bool completed = false; // the whole exchange finished without a transport error
        bool timedOut = false;
        bool aborted = false; // stopped through an Abort or by the reader
        Failure failure = Failure::none;
    };

    // Stops a transfer in flight promptly, from any thread. Aborting twice, or before the transfer starts, is fine.
    class Abort {
    public:
        void abort();
        bool isAborted() const { return aborted_.load(); }

    private:
        friend class CurlTransfer;
        std::atomic<bool> aborted_{false};
        std::mutex mutex_;
        void* waiting_ = nullptr; // the multi handle polling for this transfer, under mutex_
    };

    static Outcome perform(const Request& request, const std::shared_ptr<Abort>& abort = {});
    // The same on a thread of its own; the future is finished with the one outcome.
    static QFuture<Outcome> start(Request request, std::shared_ptr<Abort> abort = {});
};

} // namespace vorlen
