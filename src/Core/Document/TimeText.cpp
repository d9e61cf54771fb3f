/*
 * Formats seconds as display text, splitting the whole part into minutes and seconds: 75.5 gives
 * 1:15, or 1:15.50 with hundredths.
 */
#include "Core/Document/TimeText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vorlen {

QString formatTime(double seconds, bool centis)
{
    // Negated so that NaN, which fails every comparison, also becomes 0.
    if (!(seconds >= 0)) {
        seconds = 0;
    }
    // Keeps the integer cast below in range, even for infinity.
    seconds = std::min(seconds, 1e12);
    const auto whole = static_cast<std::int64_t>(seconds);
    QString text = QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
    if (centis) {
        // The fraction as the double holds it: 0.29 is 0.28999…, so it reads .28.
        const auto hundredths = static_cast<std::int64_t>((seconds - std::floor(seconds)) * 100);
        text += QStringLiteral(".%1").arg(hundredths, 2, 10, QLatin1Char('0'));
    }
    return text;
}

} // namespace vorlen
