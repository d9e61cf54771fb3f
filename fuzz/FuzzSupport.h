#pragma once

#include "Base/Coding.h"
#include "Base/JSONValue.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

// Every harness is linked with FuzzSetup.cpp, whose LLVMFuzzerInitialize gives the process a Qt application and a
// private home: whatever a reader looks up or creates (preferences, projects folder, caches) lands in a temporary
// folder, never in the user's.
namespace vorlen::fuzz {

// The fuzzer's bytes, borrowed without a copy; valid for one call of the harness.
inline QByteArray bytesOf(const std::uint8_t* data, std::size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// Ends the run as a crash, so a broken round trip is reported with the input that caused it.
inline void require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// The document of type T the bytes hold, as the readers of stored documents decode it, or nothing. What decodes
// must be written (pretty, as files are) and read back as the same value.
template <class T> std::optional<T> decodedDocument(const QByteArray& bytes)
{
    const auto json = JSONValue::parse(bytes);
    if (!json) {
        return std::nullopt;
    }
    auto value = decodeDocument<T>(*json);
    if (!value) {
        return std::nullopt;
    }
    const auto encoded = encodeDocument(*value);
    require(encoded.has_value());
    const auto reread = JSONValue::parse(encoded->pretty());
    require(reread.has_value());
    const auto again = decodeDocument<T>(*reread);
    require(again.has_value() && *again == *value);
    return std::move(value).value();
}

} // namespace vorlen::fuzz
