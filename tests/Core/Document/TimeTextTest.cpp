#include "Core/Document/TimeText.h"

#include <gtest/gtest.h>

#include <limits>

namespace vorlen {
namespace {

TEST(TimeTextTest, MinutesSecondsAndHundredths)
{
    const struct {
        double seconds;
        const char* plain;
        const char* withCentis;
    } cases[] = {
        {0, "0:00", "0:00.00"},
        // The fraction as the double holds it, cut: no slack lifts it to the next hundredth.
        {0.29, "0:00", "0:00.28"},
        {2.3, "0:02", "0:02.29"},
        {0.125, "0:00", "0:00.12"},
        {7.25, "0:07", "0:07.25"},
        {7.29, "0:07", "0:07.29"},
        {65.5, "1:05", "1:05.50"},
        {65.257, "1:05", "1:05.25"},
        {-3, "0:00", "0:00.00"},
        {59.999, "0:59", "0:59.99"}, // cut, never rounded into the next second
        {65.25, "1:05", "1:05.25"},
        {3725, "62:05", "62:05.00"}, // no hour field
        {-4, "0:00", "0:00.00"},
        {std::numeric_limits<double>::quiet_NaN(), "0:00", "0:00.00"},
        {std::numeric_limits<double>::infinity(), "16666666666:40", "16666666666:40.00"},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(formatTime(row.seconds, false), QString::fromLatin1(row.plain)) << row.seconds;
        EXPECT_EQ(formatTime(row.seconds, true), QString::fromLatin1(row.withCentis)) << row.seconds;
    }
}

} // namespace
} // namespace vorlen
