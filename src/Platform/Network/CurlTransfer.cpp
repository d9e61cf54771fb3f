#include "Platform/Network/CurlTransfer.h"

#include <QPromise>

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <thread>

namespace vorlen {
namespace {

struct CurlTransferEasyDeleter {
    void operator()(CURL* easy) const noexcept { curl_easy_cleanup(easy); }
};
struct CurlTransferMultiDeleter {
    void operator()(CURLM* multi) const noexcept { curl_multi_cleanup(multi); }
};
struct CurlTransferListDeleter {
    void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};

struct CurlTransferSink {
    QByteArray* body = nullptr;
    qsizetype maxBody = 0;
};

struct CurlTransferSource {
    const CurlTransfer::BodyReader* reader = nullptr;
    bool failed = false;
};

struct CurlTransferMeter {
    const std::function<void(qint64)>* sent = nullptr;
};

// libcurl calls this often while data moves and about once a second while nothing does; every call passes the
// count on, so a caller that skips some still sees the last one.
int curlTransferProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded)
{
    const auto& meter = *static_cast<CurlTransferMeter*>(user);
    if (uploaded > 0) {
        (*meter.sent)(qint64(uploaded));
    }
    return 0;
}

CurlTransfer::Failure curlTransferFailure(CURLcode code)
{
    switch (code) {
    case CURLE_OK:
        return CurlTransfer::Failure::none;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return CurlTransfer::Failure::resolve;
    case CURLE_COULDNT_CONNECT:
        return CurlTransfer::Failure::connect;
    case CURLE_OPERATION_TIMEDOUT:
        return CurlTransfer::Failure::timedOut;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return CurlTransfer::Failure::tls;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return CurlTransfer::Failure::connectionLost;
    case CURLE_ABORTED_BY_CALLBACK:
    case CURLE_READ_ERROR:
        return CurlTransfer::Failure::aborted;
    default:
        return CurlTransfer::Failure::other;
    }
}

size_t curlTransferKeepBody(char* data, size_t size, size_t count, void* user)
{
    auto& sink = *static_cast<CurlTransferSink*>(user);
    const size_t length = size * count;
    const qsizetype room = sink.maxBody - sink.body->size();
    if (room > 0) {
        sink.body->append(data, std::min<qsizetype>(room, qsizetype(length)));
    }
    return length;
}

size_t curlTransferRead(char* buffer, size_t size, size_t count, void* user)
{
    auto& source = *static_cast<CurlTransferSource*>(user);
    const std::optional<size_t> got = (*source.reader)(buffer, size * count);
    if (!got) {
        source.failed = true;
        return CURL_READFUNC_ABORT;
    }
    return *got;
}

// Connections and TLS sessions kept between requests that ask for it, shared by every thread.
class CurlTransferShare {
public:
    static CURLSH* handle()
    {
        static CurlTransferShare shared;
        return shared.share_;
    }

private:
    CurlTransferShare() : share_(curl_share_init())
    {
        curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &CurlTransferShare::lock);
        curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CurlTransferShare::unlock);
        curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user)
    {
        static_cast<CurlTransferShare*>(user)->mutexes_.at(size_t(data)).lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user)
    {
        static_cast<CurlTransferShare*>(user)->mutexes_.at(size_t(data)).unlock();
    }

    std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes_;
    CURLSH* share_;
};

void curlTransferInitialise()
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

void CurlTransfer::Abort::abort()
{
    aborted_ = true;
    const std::scoped_lock lock(mutex_);
    if (waiting_ != nullptr) {
        curl_multi_wakeup(static_cast<CURLM*>(waiting_));
    }
}

CurlTransfer::Outcome CurlTransfer::perform(const Request& request, const std::shared_ptr<Abort>& abort)
{
    curlTransferInitialise();
    Outcome outcome;
    const std::unique_ptr<CURL, CurlTransferEasyDeleter> easy(curl_easy_init());
    const std::unique_ptr<CURLM, CurlTransferMultiDeleter> multi(curl_multi_init());
    if (!easy || !multi) {
        outcome.error = QString::fromUtf8(curl_easy_strerror(CURLE_OUT_OF_MEMORY));
        return outcome;
    }
    std::unique_ptr<curl_slist, CurlTransferListDeleter> headers;
    for (const auto& [name, value] : request.headers) {
        // "Name:" with nothing after it removes a header libcurl would add by itself.
        const QByteArray line = value.isEmpty() ? name + ':' : name + ": " + value;
        curl_slist* grown = curl_slist_append(headers.get(), line.constData());
        if (grown != nullptr) {
            (void)headers.release();
            headers.reset(grown);
        }
    }
    char errorText[CURL_ERROR_SIZE] = {};
    const QByteArray url = request.url.toString(QUrl::FullyEncoded).toUtf8();
    const auto stallMs = std::max<long long>(request.stallTimeout.count(), 1000);
    const long stallSeconds = long((stallMs + 999) / 1000);
    CurlTransferSink sink{&outcome.body, request.maxBody};
    CurlTransferSource source{&request.reader};
    CurlTransferMeter meter{&request.sent};
    CURL* handle = easy.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.constData());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_PATH_AS_IS, request.pathAsIs ? 1L : 0L);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &curlTransferKeepBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    if (request.reader) {
        curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, curl_off_t(request.bodySize));
        curl_easy_setopt(handle, CURLOPT_READFUNCTION, &curlTransferRead);
        curl_easy_setopt(handle, CURLOPT_READDATA, &source);
        if (request.readBufferBytes > 0) {
            curl_easy_setopt(handle, CURLOPT_UPLOAD_BUFFERSIZE, request.readBufferBytes);
        }
    } else {
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.constData());
    }
    if (request.method != "POST" || request.reader) {
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.constData());
    }
    if (request.sent) {
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &curlTransferProgress);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &meter);
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    }
    if (request.keepConnection) {
        curl_easy_setopt(handle, CURLOPT_SHARE, CurlTransferShare::handle());
    } else {
        curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, 1L);
    }
    // A private authority's certificates, as the rest of the program trusts them (beside the system's folder).
    const QByteArray authorities = qgetenv("SSL_CERT_FILE");
    if (!authorities.isEmpty()) {
        curl_easy_setopt(handle, CURLOPT_CAINFO, authorities.constData());
    }
    // Gives up when less than a byte a second moved for the whole time-out, or the connection took as long.
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, long(stallMs));
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, stallSeconds);

    curl_multi_add_handle(multi.get(), handle);
    if (abort) {
        const std::scoped_lock lock(abort->mutex_);
        abort->waiting_ = multi.get();
    }
    std::optional<CURLcode> result;
    while (!(abort && abort->isAborted())) {
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0) {
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
                if (message->msg == CURLMSG_DONE) {
                    result = message->data.result;
                }
            }
            break;
        }
        // Woken early by data, by the time-outs or by abort().
        curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
    }
    if (abort) {
        const std::scoped_lock lock(abort->mutex_);
        abort->waiting_ = nullptr;
    }
    curl_multi_remove_handle(multi.get(), handle);

    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    if (status > 0) {
        outcome.status = int(status);
    }
    if (!result) {
        outcome.aborted = true;
        outcome.failure = Failure::aborted;
        outcome.error = QString::fromUtf8(curl_easy_strerror(CURLE_ABORTED_BY_CALLBACK));
        return outcome;
    }
    outcome.completed = *result == CURLE_OK;
    outcome.aborted = source.failed;
    outcome.timedOut = *result == CURLE_OPERATION_TIMEDOUT;
    outcome.failure = source.failed ? Failure::aborted : curlTransferFailure(*result);
    if (outcome.timedOut) {
        outcome.error = QString::fromUtf8(curl_easy_strerror(*result));
    } else if (!outcome.completed) {
        outcome.error = QString::fromUtf8(errorText[0] != '\0' ? errorText : curl_easy_strerror(*result)).trimmed();
    }
    return outcome;
}

QFuture<CurlTransfer::Outcome> CurlTransfer::start(Request request, std::shared_ptr<Abort> abort)
{
    auto promise = std::make_shared<QPromise<Outcome>>();
    QFuture<Outcome> future = promise->future();
    promise->start();
    // Detached: the transfer ends by itself (answer, error, time-out or abort) and only touches what it owns.
    std::thread([promise, request = std::move(request), abort = std::move(abort)] {
        promise->addResult(perform(request, abort));
        promise->finish();
    }).detach();
    return future;
}

} // namespace vorlen
