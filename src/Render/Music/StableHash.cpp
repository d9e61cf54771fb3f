#include "Render/Music/StableHash.h"

namespace vorlen {

std::int64_t hashValueStable(std::string_view utf8)
{
    std::uint64_t h = 0xCBF29CE484222325ULL;
    for (const char c : utf8) {
        h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ULL;
    }
    return static_cast<std::int64_t>(h >> 1);
}

std::int64_t hashValueStable(const QByteArray& utf8)
{
    return hashValueStable(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

std::int64_t hashValueStable(const QString& text)
{
    return hashValueStable(text.toUtf8());
}

} // namespace vorlen
