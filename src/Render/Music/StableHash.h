#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string_view>

namespace vorlen {

// A string hash that is the same on every run and every machine, never negative: 64-bit FNV-1a over the UTF-8
// bytes, shifted right by one. Seeds every generated track, voice and sound effect, so changing it changes every
// generated sound.
// Thread: pure; any thread.
std::int64_t hashValueStable(std::string_view utf8);
std::int64_t hashValueStable(const QByteArray& utf8);
std::int64_t hashValueStable(const QString& text);
inline std::int64_t hashValueStable(const char* utf8)
{
    return hashValueStable(std::string_view(utf8));
}

} // namespace vorlen
