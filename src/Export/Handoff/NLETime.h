#pragma once

#include <QString>

#include <cstdint>
#include <stdexcept>

namespace vorlen {

// Thrown by NLETime arithmetic whose exact result does not fit in 64 bits. The hand-off exporter catches it at
// its one catch point and fails with a message; a time never wraps around.
class NLETimeOverflow : public std::overflow_error {
public:
    NLETimeOverflow() : std::overflow_error("hand-off time overflow") {}
};

// A speed as an exact ratio: max(speed, 0.01) in thousandths, reduced (1.0005 → 1001/1000, 0 → 1/100).
// Thread: a plain value.
struct NLERatio {
    std::int64_t num = 1;
    std::int64_t den = 1;

    NLERatio() = default;
    explicit NLERatio(double speed);

    bool isOne() const { return num == den; }
    double value() const { return double(num) / double(den); }
    bool operator==(const NLERatio&) const = default;
};

// A frame rate as an exact fraction of frames per second: 30/1, or an NTSC rate such as 30000/1001 (29.97)
// or 60000/1001 (59.94), so that frame times of NTSC media stay exact.
// Thread: a plain value.
struct NLERate {
    std::int64_t num = 30;
    std::int64_t den = 1;

    NLERate() = default;
    NLERate(std::int64_t num, std::int64_t den) : num(num), den(den) {}

    // The rate `framesPerSecond` stands for: k×1000/1001 when it lies within 0.005 of such an NTSC rate and not
    // of a whole one (23.976, 29.97, 59.94 …), otherwise the nearest whole rate; clamped to 1…1000, a value
    // that is not finite gives 30.
    static NLERate fromFramesPerSecond(double framesPerSecond);
    // `framesPerSecond` is a whole or an NTSC rate, which fromFramesPerSecond() keeps without rounding.
    static bool isExact(double framesPerSecond);

    double value() const { return double(num) / double(den); }
    bool isNTSC() const { return den == 1001; }
    // The whole rate the timecode counts in: 30 for 29.97, the rate itself for whole rates.
    std::int64_t timebase() const;
    // "30", "29.97", "59.94", "23.976".
    QString text() const;
    bool operator==(const NLERate&) const = default;
};

// An exact time in seconds: value / scale, always reduced, scale ≥ 1, the sign on the value, zero = 0/1.
// Arithmetic is exact; a result beyond 64 bits throws NLETimeOverflow.
// Thread: a plain value.
struct NLETime {
    std::int64_t value = 0;
    std::int64_t scale = 1;

    NLETime() = default;
    // value / scale reduced; a scale of 0 gives zero.
    NLETime(std::int64_t value, std::int64_t scale);

    // `frames` frames at `fps` frames per second.
    static NLETime frames(std::int64_t frames, std::int64_t fps) { return NLETime(frames, fps); }
    // `frames` frames at `rate`: frames × den / num seconds, exact.
    static NLETime frames(std::int64_t frames, const NLERate& rate);
    // `seconds` rounded half away from zero to 1/scale; non-finite seconds give zero.
    static NLETime fromSeconds(double seconds, std::int64_t scale);
    // A media timestamp: pts × timeBaseNum / timeBaseDen; zero for a non-positive base.
    static NLETime fromTimestamp(std::int64_t pts, std::int64_t timeBaseNum, std::int64_t timeBaseDen);

    double seconds() const { return double(value) / double(scale); }
    // The nearest whole frame at `fps`, halves away from zero.
    std::int64_t frames(std::int64_t fps) const;
    // The nearest whole frame at `rate`, halves away from zero.
    std::int64_t frames(const NLERate& rate) const;
    // The time at `rate` units per second, rounded to six decimals ("1.001", "10", "4.285714").
    double valueAt(double rate) const;
    // "3/2s", "-3/2s", "60s", "0s".
    QString text() const;
    bool isZero() const { return value == 0; }

    NLETime operator+(const NLETime& other) const;
    NLETime operator-(const NLETime& other) const;
    NLETime operator-() const;
    // Scaled by a speed: a source span played at `speed` lasts time / speed on the timeline.
    NLETime operator*(const NLERatio& ratio) const;
    NLETime operator/(const NLERatio& ratio) const;
    bool operator==(const NLETime&) const = default;
    bool operator<(const NLETime& other) const;
    bool operator<=(const NLETime& other) const { return !(other < *this); }
    bool operator>(const NLETime& other) const { return other < *this; }
    bool operator>=(const NLETime& other) const { return !(*this < other); }

    // Greatest common divisor of the magnitudes, at least 1.
    static std::int64_t gcd(std::int64_t a, std::int64_t b);
};

} // namespace vorlen
