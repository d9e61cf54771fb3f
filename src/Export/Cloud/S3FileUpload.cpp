#include "Export/Cloud/S3FileUpload.h"

#include "Platform/Network/CurlTransfer.h"

#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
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

std::optional<size_t> s3FileUploadRead(S3FileUploadSource& source, char* buffer, size_t capacity)
{
    const size_t want = std::min<size_t>(capacity, size_t(source.left));
    size_t got = 0;
    while (got < want) {
        const ssize_t read = ::read(source.fd, buffer + got, want - got);
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read < 0) {
            source.failure = errno;
            return std::nullopt;
        }
        if (read == 0) {
            break;
        }
        got += size_t(read);
    }
    // A file that shrank since its size was announced: the server would wait for the rest until the time-out.
    if (got == 0 && want > 0) {
        source.failure = -1;
        return std::nullopt;
    }
    source.left -= qint64(got);
    return got;
}

} // namespace

S3FileUpload::Outcome S3FileUpload::putBlocking(const S3Request& request, const QString& filePath, qint64 size,
                                                std::chrono::seconds stallTimeout)
{
    Outcome outcome;
    S3FileUploadSource source;
    source.fd = ::open(QFile::encodeName(filePath).constData(), O_RDONLY | O_CLOEXEC);
    if (source.fd < 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        outcome.transportError = QStringLiteral("Couldn't read %1: %2").arg(QFileInfo(filePath).fileName(), why);
        return outcome;
    }
    source.left = size;
    CurlTransfer::Request transfer;
    transfer.url = request.url;
    transfer.method = request.method.isEmpty() ? QByteArrayLiteral("PUT") : request.method;
    for (const auto& [name, value] : request.headers) {
        transfer.headers.emplace_back(name, value);
    }
    transfer.reader = [&source](char* buffer, size_t capacity) { return s3FileUploadRead(source, buffer, capacity); };
    transfer.bodySize = size;
    transfer.readBufferBytes = kS3FileUploadBuffer;
    transfer.stallTimeout = stallTimeout;
    // The signature covers the path exactly as written.
    transfer.pathAsIs = true;
    transfer.maxBody = kMaxBody;
    CurlTransfer::Outcome sent = CurlTransfer::perform(transfer);
    ::close(source.fd);

    // A server may answer (a refusal) before the whole body went out and close the connection: its answer counts.
    if (sent.status && *sent.status >= 200 && (sent.completed || source.failure == 0)) {
        outcome.status = sent.status;
        outcome.body = std::move(sent.body);
        return outcome;
    }
    if (source.failure != 0) {
        const QString why = source.failure > 0 ? QString::fromLocal8Bit(std::strerror(source.failure))
                                               : QStringLiteral("the file became shorter while it was sent");
        outcome.transportError = QStringLiteral("Couldn't read %1: %2").arg(QFileInfo(filePath).fileName(), why);
    } else {
        outcome.timedOut = sent.timedOut;
        outcome.transportError = sent.error;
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
