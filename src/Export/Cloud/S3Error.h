#pragma once

#include <QString>

#include <optional>

namespace vorlen {

// Why a storage operation failed, with the sentence the user is shown (errorDescription()). Never carries the
// secret, a signature or a presigned link.
struct S3Error {
    enum class Kind {
        // The configuration cannot make a client; `message` is the sentence.
        invalidConfiguration,
        // The server answered outside 2xx (`status`, 0 for an answer that is not HTTP), with the S3 error
        // document's Code and Message when there was one.
        http,
        // No answer: no network, a time-out, a refused connection, a name that does not resolve, a cancelled
        // transfer, or a file that cannot be read or changed on the way; `message` is the sentence.
        transport,
    };

    Kind kind = Kind::transport;
    int status = 0;
    std::optional<QString> code;
    std::optional<QString> message;
    // A transfer that ended part-way, so the server may keep what it got of the body.
    bool partial = false;

    static S3Error invalidConfiguration(QString message);
    static S3Error http(int status, std::optional<QString> code, std::optional<QString> message);
    static S3Error transport(QString message, bool partial = false);

    QString errorDescription() const;

    bool operator==(const S3Error&) const = default;
};

} // namespace vorlen
