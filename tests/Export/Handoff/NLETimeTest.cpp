#include "Export/Handoff/NLETime.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

namespace vorlen {
namespace {

struct TimeCase {
    const char* name;
    NLETime time;
    std::int64_t value;
    std::int64_t scale;
    const char* text;
};

class NLETimeForms : public testing::TestWithParam<TimeCase> {};

TEST_P(NLETimeForms, AreReducedWithTheSignOnTheValue)
{
    const TimeCase& row = GetParam();
    EXPECT_EQ(row.time.value, row.value);
    EXPECT_EQ(row.time.scale, row.scale);
    EXPECT_EQ(row.time.text(), QString::fromUtf8(row.text));
}

const std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Rows, NLETimeForms,
    testing::Values(
        TimeCase{"reduced", NLETime(45, 30), 3, 2, "3/2s"}, TimeCase{"bothNegative", NLETime(-6, -4), 3, 2, "3/2s"},
        TimeCase{"negativeScale", NLETime(6, -4), -3, 2, "-3/2s"}, TimeCase{"zero", NLETime(0, 7), 0, 1, "0s"},
        TimeCase{"zeroScale", NLETime(5, 0), 0, 1, "0s"}, TimeCase{"whole", NLETime(48000, 48000), 1, 1, "1s"},
        TimeCase{"sum", NLETime(1, 30) + NLETime(1, 25), 11, 150, "11/150s"},
        TimeCase{"difference", NLETime(1, 30) - NLETime(1, 25), -1, 150, "-1/150s"},
        TimeCase{"ntscFrames", NLETime::frames(1001, 30000) + NLETime::frames(1001, 30000), 1001, 15000, "1001/15000s"},
        TimeCase{"slowedBySpeed", NLETime(10, 1) / NLERatio(2.0), 5, 1, "5s"},
        TimeCase{"scaledBySpeed", NLETime(3, 2) * NLERatio(1.5), 9, 4, "9/4s"},
        TimeCase{"fromSeconds", NLETime::fromSeconds(1.25, 1000), 5, 4, "5/4s"},
        TimeCase{"fromSecondsNaN", NLETime::fromSeconds(std::nan(""), 1000), 0, 1, "0s"},
        TimeCase{"timestamp", NLETime::fromTimestamp(3003, 1, 90000), 1001, 30000, "1001/30000s"},
        TimeCase{"timestampBadBase", NLETime::fromTimestamp(3003, 0, 90000), 0, 1, "0s"},
        // The sum passes 64 bits in its common scale but reduces to a value that fits.
        TimeCase{"bigButReducible", NLETime(kMax / 3, 3) + NLETime(kMax / 3, 3), 2 * (kMax / 3), 3,
                 "6148914691236517204/3s"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(NLETime, ComparesAndRoundsFramesExactly)
{
    EXPECT_LT(NLETime(1, 30), NLETime(1, 25));
    EXPECT_GT(NLETime(-1, 30), NLETime(-1, 25));
    EXPECT_EQ(NLETime(2, 60), NLETime(1, 30));
    EXPECT_EQ(NLETime(1, 60).frames(30), 1); // half a frame rounds away from zero
    EXPECT_EQ(NLETime(-1, 60).frames(30), -1);
    EXPECT_EQ(NLETime(1001, 30000).frames(30), 1);
    // An hour of 29.97 frames is exactly 107892 frames at 30000/1001.
    EXPECT_EQ((NLETime::frames(107892, 1) * NLERatio(1.0)).value, 107892);
    EXPECT_DOUBLE_EQ(NLETime(1001, 1000).valueAt(1), 1.001);
    EXPECT_DOUBLE_EQ(NLETime(30, 7).valueAt(1), 4.285714);
}

TEST(NLETime, OverflowIsAnErrorNeverAWrap)
{
    const NLETime huge(kMax, 1);
    EXPECT_THROW(huge + NLETime(1, 1), NLETimeOverflow);
    EXPECT_THROW(NLETime(kMax, 7) + NLETime(1, 11), NLETimeOverflow);
    EXPECT_THROW(-NLETime(std::numeric_limits<std::int64_t>::min(), 1), NLETimeOverflow);
    EXPECT_THROW(huge / NLERatio(0.5), NLETimeOverflow);
    EXPECT_THROW(huge.frames(60), NLETimeOverflow);
    EXPECT_THROW(NLETime::fromSeconds(1e300, 1000), NLETimeOverflow);
    // Comparisons never overflow: they are made in 128 bits.
    EXPECT_LT(NLETime(kMax - 1, kMax), NLETime(kMax, kMax - 1));
}

TEST(NLETime, AddingThenSubtractingGivesTheSameTimeBack)
{
    std::mt19937_64 random(7);
    std::uniform_int_distribution<std::int64_t> values(-1'000'000'000, 1'000'000'000);
    std::uniform_int_distribution<std::int64_t> scales(1, 120'000);
    for (int i = 0; i < 2000; ++i) {
        const NLETime a(values(random), scales(random));
        const NLETime b(values(random), scales(random));
        ASSERT_EQ((a + b) - b, a);
        ASSERT_EQ(a < b, a.seconds() < b.seconds()) << a.text().toStdString() << " " << b.text().toStdString();
    }
}

struct RatioCase {
    double speed;
    std::int64_t num;
    std::int64_t den;
};

class NLERatioForms : public testing::TestWithParam<RatioCase> {};

TEST_P(NLERatioForms, AreThousandthsReduced)
{
    const NLERatio ratio(GetParam().speed);
    EXPECT_EQ(ratio.num, GetParam().num);
    EXPECT_EQ(ratio.den, GetParam().den);
}

INSTANTIATE_TEST_SUITE_P(Rows, NLERatioForms,
                         testing::Values(RatioCase{1.0, 1, 1}, RatioCase{1.0005, 1001, 1000},
                                         RatioCase{0.0125, 13, 1000}, RatioCase{0, 1, 100}, RatioCase{-3, 1, 100},
                                         RatioCase{std::nan(""), 1, 100}, RatioCase{3.14159, 1571, 500},
                                         RatioCase{2, 2, 1}));

TEST(NLERate, NTSCRatesStayExactAndOthersAreWhole)
{
    struct Row {
        double fps;
        NLERate rate;
        bool exact;
        const char* text;
    };
    const Row rows[] = {
        {30, NLERate(30, 1), true, "30"},
        {29.97, NLERate(30000, 1001), true, "29.97"},
        {30000.0 / 1001, NLERate(30000, 1001), true, "29.97"},
        {59.94, NLERate(60000, 1001), true, "59.94"},
        {23.976, NLERate(24000, 1001), true, "23.976"},
        {25, NLERate(25, 1), true, "25"},
        {29.5, NLERate(30, 1), false, "30"},
        {0.2, NLERate(1, 1), false, "1"},
    };
    for (const Row& row : rows) {
        const NLERate rate = NLERate::fromFramesPerSecond(row.fps);
        EXPECT_EQ(rate, row.rate) << row.fps;
        EXPECT_EQ(NLERate::isExact(row.fps), row.exact) << row.fps;
        EXPECT_EQ(rate.text(), QString::fromUtf8(row.text)) << row.fps;
    }
    // Ten minutes of 29.97 fps frames, exactly, and back.
    const NLERate ntsc(30000, 1001);
    EXPECT_EQ(NLETime::frames(17982, ntsc), NLETime(17982 * 1001, 30000));
    EXPECT_EQ(NLETime::frames(17982, ntsc).frames(ntsc), 17982);
    EXPECT_EQ(ntsc.timebase(), 30);
}

} // namespace
} // namespace vorlen
