#pragma once

#include <QString>

namespace vorlen {

// A failure a caller can act on. `message` is one sentence for people (what failed and where: file, key path,
// argument); `detail` is the library's own text (errno, FFmpeg), logged and never shown.
struct Error {
    enum class Code {
        generic,
        invalidArgument,
        notFound,
        alreadyExists,
        io,
        decoding,
        encoding,
        unsupported,
        cancelled,
        media,
    };

    Code code = Code::generic;
    QString message;
    QString detail;

    static Error make(Code code, QString message, QString detail = {})
    {
        return Error{code, std::move(message), std::move(detail)};
    }

    bool operator==(const Error&) const = default;
};

// `name` (a file path, a key, a member name) in curly quotes for a message; a path gets the platform's separators.
QString quotedForMessage(const QString& name);

} // namespace vorlen
