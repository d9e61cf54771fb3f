/*
 * Converts between colours, hex texts and percentages for display and storage. Reading goes
 * through colorFromHex(), which checks the length before handing the digits on, and rgbaFromHex()
 * only rescales its result.
 */
#include "Design/ColorText.h"

#include "Platform/Text/GraphemeText.h"
#include "Render/HexColor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vorlen {

QColor colorFromHex(const QString& hex)
{
    QString digits = hex.trimmed();
    if (digits.startsWith(QLatin1Char('#'))) {
        digits.remove(0, 1);
    }
    // Counts visible characters rather than UTF-16 units, after the "#" is gone, so "#FF8000"
    // counts as 6.
    const qsizetype count = GraphemeText(digits).size();
    if (count != 6 && count != 8) {
        return QColor(Qt::white);
    }
    // HexColor decides RGB or RGBA by UTF-16 length; the two agree for every text that has digits to read.
    return HexColor::color(digits);
}

RGBA rgbaFromHex(const QString& hex)
{
    const QColor color = colorFromHex(hex);
    return RGBA{color.red() / 255.0, color.green() / 255.0, color.blue() / 255.0, color.alpha() / 255.0};
}

QString percentText(double fraction)
{
    if (std::isnan(fraction)) {
        return QStringLiteral("0%");
    }
    // The clamp comes before the integer cast, since converting an infinite or too large double to
    // int64 is undefined. Both limits fit the type.
    const double scaled = std::clamp(std::round(fraction * 100), -9e18, 9e18);
    return QString::number(static_cast<std::int64_t>(scaled)) + QLatin1Char('%');
}

QString hexString(const QColor& color)
{
    if (!color.isValid()) {
        return QStringLiteral("#000000");
    }
    const QColor rgb = color.toRgb();
    const auto channel = [](float value) {
        // A clamp would let NaN through to the cast, so non-finite components become 0 first.
        const double held = std::isfinite(value) ? std::clamp(double(value), 0.0, 1.0) : 0.0;
        return static_cast<int>(held * 255);
    };
    return QString::asprintf("#%02X%02X%02X", channel(rgb.redF()), channel(rgb.greenF()), channel(rgb.blueF()));
}

} // namespace vorlen
