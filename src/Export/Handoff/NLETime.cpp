#include "Export/Handoff/NLETime.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorlen {

namespace {

// __int128 is a GNU extension; the products of two 64-bit times need it.
__extension__ typedef __int128 Wide;

Wide wideGcd(Wide a, Wide b)
{
    a = a < 0 ? -a : a;
    b = b < 0 ? -b : b;
    while (b != 0) {
        const Wide rest = a % b;
        a = b;
        b = rest;
    }
    return a == 0 ? 1 : a;
}

std::int64_t narrow(Wide value)
{
    if (value > std::numeric_limits<std::int64_t>::max() || value < std::numeric_limits<std::int64_t>::min()) {
        throw NLETimeOverflow();
    }
    return std::int64_t(value);
}

// Reduces in 128 bits first, so a product that only passes through a large value still fits afterwards.
NLETime reduced(Wide value, Wide scale)
{
    if (scale == 0 || value == 0) {
        return {};
    }
    if (scale < 0) {
        value = -value;
        scale = -scale;
    }
    const Wide divisor = wideGcd(value, scale);
    NLETime time;
    time.value = narrow(value / divisor);
    time.scale = narrow(scale / divisor);
    return time;
}

Wide roundedDivision(Wide numerator, Wide denominator)
{
    const Wide quotient = numerator / denominator;
    const Wide remainder = numerator % denominator;
    const Wide twice = 2 * (remainder < 0 ? -remainder : remainder);
    if (twice >= denominator) {
        return (numerator < 0) ? quotient - 1 : quotient + 1;
    }
    return quotient;
}

} // namespace

NLERatio::NLERatio(double speed)
{
    const double bounded = std::isnan(speed) ? 0.01 : std::max(speed, 0.01);
    const double thousandths = std::round(bounded * 1000);
    num = thousandths > 1e15 ? std::int64_t(1e15) : std::int64_t(thousandths);
    den = 1000;
    const std::int64_t divisor = NLETime::gcd(num, den);
    num /= divisor;
    den /= divisor;
}

NLERate NLERate::fromFramesPerSecond(double framesPerSecond)
{
    if (!std::isfinite(framesPerSecond)) {
        return {};
    }
    const double bounded = std::clamp(framesPerSecond, 1.0, 1000.0);
    const double whole = std::round(bounded);
    const double k = std::round(bounded * 1.001);
    if (std::fabs(bounded - whole) > 0.005 && std::fabs(bounded - k * 1000 / 1001) < 0.005) {
        return {std::int64_t(k) * 1000, 1001};
    }
    return {std::int64_t(whole), 1};
}

bool NLERate::isExact(double framesPerSecond)
{
    if (!std::isfinite(framesPerSecond) || framesPerSecond < 1 || framesPerSecond > 1000) {
        return false;
    }
    const NLERate rate = fromFramesPerSecond(framesPerSecond);
    return rate.isNTSC() ? std::fabs(rate.value() - framesPerSecond) < 0.005 : rate.value() == framesPerSecond;
}

std::int64_t NLERate::timebase() const
{
    return std::max<std::int64_t>(std::llround(value()), 1);
}

QString NLERate::text() const
{
    if (den == 1) {
        return QString::number(num);
    }
    // Drop-frame style names: 29.97, 59.94, 23.976.
    return QString::number(std::round(value() * 1000) / 1000, 'f', 3).remove(QRegularExpression(QStringLiteral("0+$")));
}

NLETime::NLETime(std::int64_t value, std::int64_t scale)
{
    *this = reduced(value, scale);
}

NLETime NLETime::fromSeconds(double seconds, std::int64_t scale)
{
    if (!std::isfinite(seconds) || scale <= 0) {
        return {};
    }
    const double units = std::round(seconds * double(scale));
    if (std::fabs(units) >= 9.2e18) {
        throw NLETimeOverflow();
    }
    return NLETime(std::int64_t(units), scale);
}

NLETime NLETime::fromTimestamp(std::int64_t pts, std::int64_t timeBaseNum, std::int64_t timeBaseDen)
{
    if (timeBaseNum <= 0 || timeBaseDen <= 0) {
        return {};
    }
    return reduced(Wide(pts) * timeBaseNum, timeBaseDen);
}

NLETime NLETime::frames(std::int64_t frames, const NLERate& rate)
{
    return reduced(Wide(frames) * rate.den, rate.num);
}

std::int64_t NLETime::frames(const NLERate& rate) const
{
    return narrow(roundedDivision(Wide(value) * rate.num, Wide(scale) * rate.den));
}

std::int64_t NLETime::frames(std::int64_t fps) const
{
    return narrow(roundedDivision(Wide(value) * fps, scale));
}

double NLETime::valueAt(double rate) const
{
    return std::round(seconds() * rate * 1e6) / 1e6;
}

QString NLETime::text() const
{
    if (scale == 1) {
        return QString::number(value) + QLatin1Char('s');
    }
    return QString::number(value) + QLatin1Char('/') + QString::number(scale) + QLatin1Char('s');
}

NLETime NLETime::operator+(const NLETime& other) const
{
    const Wide divisor = wideGcd(scale, other.scale);
    const Wide common = Wide(scale) / divisor * other.scale;
    return reduced(Wide(value) * (common / scale) + Wide(other.value) * (common / other.scale), common);
}

NLETime NLETime::operator-(const NLETime& other) const
{
    return *this + (-other);
}

NLETime NLETime::operator-() const
{
    NLETime negated = *this;
    negated.value = narrow(-Wide(value));
    return negated;
}

NLETime NLETime::operator*(const NLERatio& ratio) const
{
    return reduced(Wide(value) * ratio.num, Wide(scale) * ratio.den);
}

NLETime NLETime::operator/(const NLERatio& ratio) const
{
    return reduced(Wide(value) * ratio.den, Wide(scale) * ratio.num);
}

bool NLETime::operator<(const NLETime& other) const
{
    return Wide(value) * other.scale < Wide(other.value) * scale;
}

std::int64_t NLETime::gcd(std::int64_t a, std::int64_t b)
{
    return std::int64_t(wideGcd(a, b));
}

} // namespace vorlen
