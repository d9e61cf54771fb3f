#include "Render/HexColor.h"

#include "Base/SpacesAndTabs.h"

#include <cstdint>
#include <limits>

namespace vorlen {

namespace {

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') {
        return u - u'0';
    }
    if (u >= u'a' && u <= u'f') {
        return u - u'a' + 10;
    }
    if (u >= u'A' && u <= u'F') {
        return u - u'A' + 10;
    }
    return -1;
}

// Reads like a hexadecimal scanner: leading white space skipped, "0x" optional, digits until the first other
// character, saturating on overflow.
std::uint64_t scanHex(const QString& text)
{
    qsizetype at = 0;
    while (at < text.size() && text.at(at).isSpace()) {
        ++at;
    }
    if (text.size() - at >= 3 && text.at(at) == QLatin1Char('0') &&
        (text.at(at + 1) == QLatin1Char('x') || text.at(at + 1) == QLatin1Char('X')) &&
        hexDigit(text.at(at + 2)) >= 0) {
        at += 2;
    }
    std::uint64_t value = 0;
    for (; at < text.size(); ++at) {
        const int digit = hexDigit(text.at(at));
        if (digit < 0) {
            break;
        }
        if (value > (std::numeric_limits<std::uint64_t>::max() >> 4)) {
            return std::numeric_limits<std::uint64_t>::max();
        }
        value = (value << 4) | std::uint64_t(digit);
    }
    return value;
}

} // namespace

QColor HexColor::color(const QString& text)
{
    QString digits = trimSpacesAndTabs(text);
    if (digits.startsWith(QLatin1Char('#'))) {
        digits.remove(0, 1);
    }
    const std::uint64_t value = scanHex(digits);
    if (digits.size() == 8) {
        return QColor(int((value >> 24) & 0xFF), int((value >> 16) & 0xFF), int((value >> 8) & 0xFF),
                      int(value & 0xFF));
    }
    return QColor(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
}

} // namespace vorlen
