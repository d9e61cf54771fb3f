#include "Export/Cloud/S3FileUpload.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFuture>
#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

namespace vorlen {
namespace {

// libcurl's own upload buffer: what one read of the file fills, and what one write to the socket sends.
constexpr long kS3FileUploadBuffer = 1024 * 1024;

struct S3FileUploadDescriptor {
    int fd = -1;
    explicit S3FileUploadDescriptor(const QString& path)
        : fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC))
    {
    }
    ~S3FileUploadDescriptor()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    S3FileUploadDescriptor(const S3FileUploadDescriptor&) = delete;
    S3FileUploadDescriptor& operator=(const S3FileUploadDescriptor&) = delete;
};

// Fills `buffer` with up to `want` bytes; fewer only at the end of the file. Nothing on a read error (errno set).
std::optional<size_t> s3FileUploadReadFully(int fd, char* buffer, size_t want)
{
    size_t got = 0;
    while (got < want) {
        const ssize_t read = ::read(fd, buffer + got, want - got);
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read < 0) {
            return std::nullopt;
        }
        if (read == 0) {
            break;
        }
        got += size_t(read);
    }
    return got;
}

struct S3FileUploadSource {
    int fd = -1;
    qint64 left = 0;
    QCryptographicHash hash{QCryptographicHash::Sha256};
    QByteArray expected;
    // errno of a failed read.
    int readFailure = 0;
    // The content differs from the signed digest (or ended early).
    bool changed = false;
};

std::optional<size_t> s3FileUploadRead(S3FileUploadSource& source, char* buffer, size_t capacity)
{
    const size_t want = std::min<size_t>(capacity, size_t(source.left));
    const std::optional<size_t> got = s3FileUploadReadFully(source.fd, buffer, want);
    if (!got) {
        source.readFailure = errno;
        return std::nullopt;
    }
    // A file that shrank since it was hashed: the server would wait for the rest until the time-out.
    if (*got < want) {
        source.changed = true;
        return std::nullopt;
    }
    source.hash.addData(QByteArrayView(buffer, qsizetype(*got)));
    source.left -= qint64(*got);
    // The last piece goes out only when everything sent hashes to what the request was signed with.
    if (source.left == 0 && source.hash.result().toHex() != source.expected) {
        source.changed = true;
        return std::nullopt;
    }
    return got;
}

} // namespace

Result<S3FileUpload::Digest, QString> S3FileUpload::digestBlocking(const QString& filePath,
                                                                   const CurlTransfer::Abort* abort)
{
    const S3FileUploadDescriptor file(filePath);
    if (file.fd < 0) {
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::vector<char> buffer(static_cast<size_t>(kS3FileUploadBuffer));
    Digest digest;
    for (;;) {
        if (abort != nullptr && abort->isAborted()) {
            return QStringLiteral("cancelled");
        }
        const std::optional<size_t> got = s3FileUploadReadFully(file.fd, buffer.data(), buffer.size());
        if (!got) {
            return QString::fromLocal8Bit(std::strerror(errno));
        }
        if (*got == 0) {
            break;
        }
        hash.addData(QByteArrayView(buffer.data(), qsizetype(*got)));
        digest.size += qint64(*got);
    }
    digest.sha256 = QString::fromLatin1(hash.result().toHex());
    return digest;
}

QCoro::Task<Result<S3FileUpload::Digest, QString>> S3FileUpload::digest(QString filePath,
                                                                        std::shared_ptr<CurlTransfer::Abort> abort)
{
    auto promise = std::make_shared<QPromise<Result<Digest, QString>>>();
    QFuture<Result<Digest, QString>> future = promise->future();
    promise->start();
    // Detached: reading ends by itself at the end of the file, on an error or on the abort.
    std::thread([promise, filePath = std::move(filePath), abort = std::move(abort)] {
        promise->addResult(digestBlocking(filePath, abort.get()));
        promise->finish();
    }).detach();
    co_return co_await future;
}

S3FileUpload::Outcome S3FileUpload::putBlocking(const S3Request& request, const QString& filePath, const Digest& digest,
                                                const Control& control)
{
    Outcome outcome;
    const S3FileUploadDescriptor file(filePath);
    if (file.fd < 0) {
        outcome.readFailed = true;
        outcome.readError = QString::fromLocal8Bit(std::strerror(errno));
        return outcome;
    }
    S3FileUploadSource source;
    source.fd = file.fd;
    source.left = digest.size;
    source.expected = digest.sha256.toLatin1();
    CurlTransfer::Request transfer;
    transfer.url = request.url;
    transfer.method = request.method.isEmpty() ? QByteArrayLiteral("PUT") : request.method;
    for (const auto& [name, value] : request.headers) {
        transfer.headers.emplace_back(name, value);
    }
    transfer.reader = [&source](char* buffer, size_t capacity) { return s3FileUploadRead(source, buffer, capacity); };
    transfer.bodySize = digest.size;
    transfer.readBufferBytes = kS3FileUploadBuffer;
    transfer.stallTimeout = control.stallTimeout;
    // The signature covers the path exactly as written.
    transfer.pathAsIs = true;
    transfer.maxBody = kMaxBody;
    transfer.sent = [&outcome, &control](qint64 sent) {
        outcome.sent = sent;
        if (control.sent) {
            control.sent(sent);
        }
    };
    CurlTransfer::Outcome sent = CurlTransfer::perform(transfer, control.abort);

    // A server may answer (a refusal) before the whole body went out and close the connection: its answer counts.
    const bool sourceFailed = source.readFailure != 0 || source.changed;
    if (sent.status && *sent.status >= 200 && (sent.completed || !sourceFailed)) {
        outcome.status = sent.status;
        outcome.body = std::move(sent.body);
        return outcome;
    }
    outcome.readFailed = source.readFailure != 0;
    if (outcome.readFailed) {
        outcome.readError = QString::fromLocal8Bit(std::strerror(source.readFailure));
    }
    outcome.changed = source.changed;
    outcome.failure = sent.failure;
    outcome.timedOut = sent.timedOut;
    outcome.transportError = sent.error;
    return outcome;
}

QCoro::Task<S3FileUpload::Outcome> S3FileUpload::put(S3Request request, QString filePath, Digest digest,
                                                     Control control)
{
    auto promise = std::make_shared<QPromise<Outcome>>();
    QFuture<Outcome> future = promise->future();
    promise->start();
    // Detached: the transfer ends by itself (answer, error, time-out or abort) and only touches what it owns.
    std::thread([promise, request = std::move(request), filePath = std::move(filePath), digest = std::move(digest),
                 control = std::move(control)] {
        promise->addResult(putBlocking(request, filePath, digest, control));
        promise->finish();
    }).detach();
    co_return co_await future;
}

} // namespace vorlen
