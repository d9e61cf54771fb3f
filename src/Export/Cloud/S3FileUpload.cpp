#include "Export/Cloud/S3FileUpload.h"

#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <curl/curl.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace vorlen {
namespace {

// libcurl's own upload buffer: what one read of the file fills, and what one write to the socket sends.
constexpr long kS3FileUploadBuffer = 1024 * 1024;

struct S3FileUploadSource {
    int fd = -1;
    qint64 left = 0;
    // Why reading stopped early: errno, or -1 for a file shorter than announced.
    int failure = 0;
};

size_t s3FileUploadRead(char* buffer, size_t size, size_t count, void* user)
{
    auto& source = *static_cast<S3FileUploadSource*>(user);
    const size_t want = std::min<size_t>(size * count, size_t(source.left));
    size_t got = 0;
    while (got < want) {
        const ssize_t read = ::read(source.fd, buffer + got, want - got);
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read < 0) {
            source.failure = errno;
            return CURL_READFUNC_ABORT;
        }
        if (read == 0) {
            break;
        }
        got += size_t(read);
    }
    // A file that shrank since its size was announced: the server would wait for the rest until the time-out.
    if (got == 0 && want > 0) {
        source.failure = -1;
        return CURL_READFUNC_ABORT;
    }
    source.left -= qint64(got);
    return got;
}

size_t s3FileUploadKeepBody(char* data, size_t size, size_t count, void* user)
{
    auto& body = *static_cast<QByteArray*>(user);
    const size_t length = size * count;
    const qsizetype room = S3FileUpload::kMaxBody - body.size();
    if (room > 0) {
        body.append(data, std::min<qsizetype>(room, qsizetype(length)));
    }
    return length;
}

struct S3FileUploadEasyDeleter {
    void operator()(CURL* easy) const noexcept { curl_easy_cleanup(easy); }
};
struct S3FileUploadListDeleter {
    void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};

} // namespace

S3FileUpload::Outcome S3FileUpload::putBlocking(const S3Request& request, const QString& filePath, qint64 size,
                                                std::chrono::seconds stallTimeout)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    Outcome outcome;
    S3FileUploadSource source;
    source.fd = ::open(QFile::encodeName(filePath).constData(), O_RDONLY | O_CLOEXEC);
    if (source.fd < 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        outcome.transportError = QStringLiteral("Couldn't read %1: %2").arg(QFileInfo(filePath).fileName(), why);
        return outcome;
    }
    source.left = size;
    const std::unique_ptr<CURL, S3FileUploadEasyDeleter> easy(curl_easy_init());
    std::unique_ptr<curl_slist, S3FileUploadListDeleter> headers;
    for (const auto& [name, value] : request.headers) {
        curl_slist* grown = curl_slist_append(headers.get(), (name + ": " + value).constData());
        if (grown != nullptr) {
            (void)headers.release();
            headers.reset(grown);
        }
    }
    char errorText[CURL_ERROR_SIZE] = {};
    const QByteArray url = request.url.toString(QUrl::FullyEncoded).toUtf8();
    const long stallSeconds = long(stallTimeout.count());
    CURL* handle = easy.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.constData());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // The signature covers the path exactly as written.
    curl_easy_setopt(handle, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.isEmpty() ? "PUT" : request.method.constData());
    curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, curl_off_t(size));
    curl_easy_setopt(handle, CURLOPT_UPLOAD_BUFFERSIZE, kS3FileUploadBuffer);
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, &s3FileUploadRead);
    curl_easy_setopt(handle, CURLOPT_READDATA, &source);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &s3FileUploadKeepBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &outcome.body);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    // A private authority's certificates, as the rest of the program trusts them (beside the system's folder).
    const QByteArray authorities = qgetenv("SSL_CERT_FILE");
    if (!authorities.isEmpty()) {
        curl_easy_setopt(handle, CURLOPT_CAINFO, authorities.constData());
    }
    // Gives up when less than a byte a second moved for the whole time-out, or the connection took as long.
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, stallSeconds);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, stallSeconds);
    const CURLcode result = curl_easy_perform(handle);
    ::close(source.fd);

    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    // A server may answer (a refusal) before the whole body went out and close the connection: its answer counts.
    if (status >= 200 && (result == CURLE_OK || source.failure == 0)) {
        outcome.status = int(status);
        return outcome;
    }
    outcome.body.clear();
    if (source.failure != 0) {
        const QString why = source.failure > 0 ? QString::fromLocal8Bit(std::strerror(source.failure))
                                               : QStringLiteral("the file became shorter while it was sent");
        outcome.transportError = QStringLiteral("Couldn't read %1: %2").arg(QFileInfo(filePath).fileName(), why);
    } else if (result == CURLE_OPERATION_TIMEDOUT) {
        outcome.timedOut = true;
        outcome.transportError = QString::fromUtf8(curl_easy_strerror(result));
    } else {
        outcome.transportError =
            QString::fromUtf8(errorText[0] != '\0' ? errorText : curl_easy_strerror(result)).trimmed();
    }
    return outcome;
}

QCoro::Task<S3FileUpload::Outcome> S3FileUpload::put(S3Request request, QString filePath, qint64 size,
                                                     std::chrono::seconds stallTimeout)
{
    auto promise = std::make_shared<QPromise<Outcome>>();
    QFuture<Outcome> future = promise->future();
    promise->start();
    // Detached: the transfer ends by itself (answer, error or time-out) and only touches what it owns.
    std::thread([promise, request = std::move(request), filePath = std::move(filePath), size, stallTimeout] {
        promise->addResult(putBlocking(request, filePath, size, stallTimeout));
        promise->finish();
    }).detach();
    co_return co_await future;
}

} // namespace vorlen
