#pragma once

#include <QString>

#include <optional>

namespace vorlen {

// Strict decoding of "%XX" escapes: every "%" must start an escape of two hexadecimal digits and the decoded bytes
// must be UTF-8; nothing otherwise.
std::optional<QString> percentDecoded(const QString& text);

} // namespace vorlen
