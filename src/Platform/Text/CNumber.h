#pragma once

#include <QString>

namespace vorlen {

// True when the whole of `text` is a number in the C library's text-to-double syntax in the C locale (sign,
// decimal or hexadecimal digits, exponent, inf, nan), whatever the process locale; no surrounding white space.
bool isCNumber(const QString& text);

} // namespace vorlen
