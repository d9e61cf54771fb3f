#include "Core/Document/TimeText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vorlen {

QString formatTime(double seconds, bool centis)
{
    if (!(seconds >= 0)) {
        seconds = 0;
    }
    const auto hundredths = static_cast<std::int64_t>(std::floor(std::min(seconds, 1e12) * 100 + 1e-6));
    const std::int64_t whole = hundredths / 100;
    QString text = QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
    if (centis) {
        text += QStringLiteral(".%1").arg(hundredths % 100, 2, 10, QLatin1Char('0'));
    }
    return text;
}

} // namespace vorlen
