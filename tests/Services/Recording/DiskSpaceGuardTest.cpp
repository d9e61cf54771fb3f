#include "Services/Recording/DiskSpaceGuard.h"

#include "Services/Recording/CaptureFileWriter.h"

#include "Platform/WrittenMedia.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdint>
#include <optional>
#include <vector>

namespace vorlen {
namespace {

constexpr std::int64_t kMiB = 1 << 20;

DiskSpaceLimits smallLimits()
{
    DiskSpaceLimits limits;
    limits.floorBytes = 10 * kMiB;
    limits.minimumBytesPerSecond = kMiB;
    limits.reserveSeconds = 5;
    limits.warningSeconds = 60;
    limits.checkIntervalSeconds = 0.5;
    return limits;
}

TEST(DiskSpaceGuard, LevelsFollowTheRateAboveTheMinimum)
{
    const DiskSpaceLimits limits = smallLimits();
    EXPECT_EQ(DiskSpaceGuard::reserveBytes(limits, 0), 15 * kMiB);
    EXPECT_EQ(DiskSpaceGuard::reserveBytes(limits, 0.5 * kMiB), 15 * kMiB);
    EXPECT_EQ(DiskSpaceGuard::reserveBytes(limits, 4 * kMiB), 30 * kMiB);
    EXPECT_EQ(DiskSpaceGuard::warningBytes(limits, 0), 75 * kMiB);
    EXPECT_EQ(DiskSpaceGuard::warningBytes(limits, 4 * kMiB), 270 * kMiB);
    // The defaults keep 64 MiB and ten seconds of the take, and warn two minutes ahead.
    const DiskSpaceLimits defaults;
    EXPECT_EQ(DiskSpaceGuard::reserveBytes(defaults, 2 * kMiB), 84 * kMiB);
    EXPECT_EQ(DiskSpaceGuard::warningBytes(defaults, 2 * kMiB), 324 * kMiB);
}

struct Look {
    double hostTime;
    std::optional<std::int64_t> freeBytes; // what the disk says at that look
    std::optional<DiskSpaceGuard::Notice> expected;
};

struct GuardCase {
    const char* name;
    std::vector<Look> looks;
    int diskReadings; // how often the disk was asked
};

class DiskSpaceGuardLooks : public testing::TestWithParam<GuardCase> {};

// The take's folder is empty, so the minimum rate rules: reserve 15 MiB, warning below 75 MiB.
TEST_P(DiskSpaceGuardLooks, TellOnceWhenLowAndOnceWhenReserved)
{
    QTemporaryDir folder;
    std::optional<std::int64_t> freeNow;
    int readings = 0;
    DiskSpaceGuard guard(folder.path(), smallLimits(), [&](const QString& path) {
        EXPECT_EQ(path, folder.path());
        ++readings;
        return freeNow;
    });
    for (const Look& look : GetParam().looks) {
        SCOPED_TRACE(look.hostTime);
        freeNow = look.freeBytes;
        EXPECT_EQ(guard.check(look.hostTime, look.hostTime - 100), look.expected);
    }
    EXPECT_EQ(readings, GetParam().diskReadings);
}

using Level = DiskSpaceGuard::Level;
using Notice = DiskSpaceGuard::Notice;

INSTANTIATE_TEST_SUITE_P(
    Rows, DiskSpaceGuardLooks,
    testing::Values(
        GuardCase{"plentyOfRoom", {{100, 500 * kMiB, std::nullopt}, {100.5, 400 * kMiB, std::nullopt}}, 2},
        GuardCase{"warnsOnceThenStopsOnce",
                  {{100, 100 * kMiB, std::nullopt},
                   {101, 45 * kMiB, Notice{Level::low, 45 * kMiB, 30}},
                   {102, 40 * kMiB, std::nullopt},
                   {103, 15 * kMiB, Notice{Level::reserved, 15 * kMiB, 0}},
                   {104, 1 * kMiB, std::nullopt}},
                  4},
        // Looks come at most twice a second, however many samples arrive.
        GuardCase{"looksAtTheCheckInterval",
                  {{100, 100 * kMiB, std::nullopt},
                   {100.2, 1 * kMiB, std::nullopt},
                   {100.49, 1 * kMiB, std::nullopt},
                   {100.5, 1 * kMiB, Notice{Level::reserved, 1 * kMiB, 0}}},
                  2},
        GuardCase{"aFullDiskAtTheFirstLookStopsAtOnce", {{100, 12 * kMiB, Notice{Level::reserved, 12 * kMiB, 0}}}, 1},
        GuardCase{"anUnknownDiskSaysNothing",
                  {{100, std::nullopt, std::nullopt}, {101, 50 * kMiB, Notice{Level::low, 50 * kMiB, 35}}},
                  2},
        // Once warned, the time left is told again only when it moved from what was said, counted down since.
        GuardCase{"countsDownAsSaid",
                  {{101, 45 * kMiB, Notice{Level::low, 45 * kMiB, 30}},
                   {111, 35 * kMiB, std::nullopt},
                   {121, 25 * kMiB, std::nullopt},
                   {130, 15 * kMiB, Notice{Level::reserved, 15 * kMiB, 0}}},
                  4},
        // Another program fills the disk: the person hears of the shorter time before the take stops.
        GuardCase{"retellsWhenTheDiskFillsFaster",
                  {{101, 45 * kMiB, Notice{Level::low, 45 * kMiB, 30}},
                   {102, 25 * kMiB, Notice{Level::low, 25 * kMiB, 10}},
                   {103, 24 * kMiB, std::nullopt},
                   {104, 15 * kMiB, Notice{Level::reserved, 15 * kMiB, 0}}},
                  4},
        // Moves of a few seconds, or of a small share of what was said, are not worth a new sentence.
        GuardCase{"keepsSmallMovesToItself",
                  {{101, 45 * kMiB, Notice{Level::low, 45 * kMiB, 30}},
                   {102, 42 * kMiB, std::nullopt},
                   {103, 40 * kMiB, std::nullopt}},
                  3},
        // The person made room meanwhile: more time than the 10 s counted down to.
        GuardCase{
            "retellsRoomMadeMeanwhile",
            {{101, 45 * kMiB, Notice{Level::low, 45 * kMiB, 30}}, {121, 50 * kMiB, Notice{Level::low, 50 * kMiB, 35}}},
            2}),
    [](const auto& row) { return std::string(row.param.name); });

// A take that writes more than the minimum rate keeps more free: 10 s recorded into 40 MiB of files is 4 MiB a
// second, so the reserve is 30 MiB.
TEST(DiskSpaceGuard, TheTakesOwnRateSetsTheReserve)
{
    QTemporaryDir folder;
    ASSERT_TRUE(writtenmedia::writeFile(folder.filePath(QStringLiteral("screen.mov")), QByteArray(40 * kMiB, 'v')));
    std::int64_t freeNow = 31 * kMiB;
    DiskSpaceGuard guard(folder.path(), smallLimits(), [&](const QString&) { return freeNow; });
    const std::optional<Notice> low = guard.check(110, 10);
    ASSERT_TRUE(low);
    EXPECT_EQ(low->level, Level::low);
    EXPECT_NEAR(low->secondsLeft, 0.25, 1e-9);
    freeNow = 30 * kMiB;
    const std::optional<Notice> reserved = guard.check(111, 10);
    ASSERT_TRUE(reserved);
    EXPECT_EQ(reserved->level, Level::reserved);

    // In its first seconds a take's bytes say little about its rate (a camera started before the screen): the
    // minimum rate counts then.
    DiskSpaceGuard early(folder.path(), smallLimits(), [&](const QString&) { return freeNow; });
    freeNow = 30 * kMiB;
    const std::optional<Notice> warned = early.check(101, 2);
    ASSERT_TRUE(warned);
    EXPECT_EQ(warned->level, Level::low);
    EXPECT_NEAR(warned->secondsLeft, 15, 1e-9);
}

// Before the take's own rate settles, the rate its capture's settings predict counts (never less than the minimum);
// from then on the take's own rate corrects it, up or down.
TEST(DiskSpaceGuard, TheExpectedRateCountsUntilTheTakesOwnRateIsKnown)
{
    QTemporaryDir folder;
    ASSERT_TRUE(writtenmedia::writeFile(folder.filePath(QStringLiteral("screen.mov")), QByteArray(20 * kMiB, 'v')));
    DiskSpaceGuard guard(folder.path(), smallLimits(), [](const QString&) { return std::int64_t(100); });
    EXPECT_EQ(guard.bytesPerSecond(0.5), 0);
    guard.setExpectedBytesPerSecond(4 * kMiB);
    for (const auto& [recorded, rate] : std::vector<std::pair<double, double>>{
             {0, 4.0 * kMiB}, {1, 4.0 * kMiB}, {2.9, 4.0 * kMiB}, {3, 20.0 / 3 * kMiB}, {10, 2.0 * kMiB}}) {
        EXPECT_NEAR(guard.bytesPerSecond(recorded), rate, 1) << recorded;
    }

    // 31 MiB free at 4 MiB a second: the reserve is 30 MiB, a quarter second left, told at the first look.
    std::int64_t freeNow = 31 * kMiB;
    DiskSpaceGuard early(folder.path(), smallLimits(), [&](const QString&) { return freeNow; });
    early.setExpectedBytesPerSecond(4 * kMiB);
    const std::optional<Notice> low = early.check(100, 0.5);
    ASSERT_TRUE(low);
    EXPECT_EQ(low->level, Level::low);
    EXPECT_NEAR(low->secondsLeft, 0.25, 1e-9);
    // Ten recorded seconds wrote only 20 MiB: the reserve shrinks to 20 MiB and the take goes on, told that it
    // has room for 2.5 s more, not the quarter second said.
    freeNow = 25 * kMiB;
    const std::optional<Notice> corrected = early.check(101, 10);
    ASSERT_TRUE(corrected);
    EXPECT_EQ(corrected->level, Level::low);
    EXPECT_NEAR(corrected->secondsLeft, 2.5, 1e-9);
    freeNow = 20 * kMiB;
    const std::optional<Notice> reserved = early.check(102, 10);
    ASSERT_TRUE(reserved);
    EXPECT_EQ(reserved->level, Level::reserved);
}

// What reads the same to the person is not told again, however far the figure moved within it.
TEST(DiskSpaceGuard, ACorrectionReadsDifferently)
{
    const DiskSpaceLimits limits;
    struct CorrectionCase {
        double told;
        double since;
        double now;
        bool isCorrection;
    };
    for (const CorrectionCase& row : std::vector<CorrectionCase>{
             {100, 0, 140, false}, // both "about 2 minutes"
             {150, 0, 125, false}, // "3 minutes" and "2 minutes", but within a fifth
             {100, 0, 30, true},
             {40, 0, 70, true},
             {100, 30, 110, false}, // more than the 70 s counted down to, but what the card says already
             {10, 15, 12, true},    // the time said has run out
             {1.5, 0, 0.2, false}}) {
        EXPECT_EQ(DiskSpaceGuard::isCorrection(limits, row.told, row.since, row.now), row.isCorrection)
            << row.told << " then " << row.now << " after " << row.since;
    }
}

TEST(CaptureFileWriterRate, TheExpectedRateFollowsSizeFrameRateCodecAndSound)
{
    const auto screen = [](const char* codec, int width, int height, int fps) {
        return CaptureFileWriter::videoSettings(QString::fromLatin1(codec), width, height, fps);
    };
    CaptureFileWriterOptions silent;
    silent.systemAudio = false;
    CaptureFileWriterOptions sound; // system sound in stereo, the microphone in mono
    sound.microphone = true;
    CaptureFileWriterOptions stereo = sound;
    stereo.micStereo = true;
    struct RateCase {
        const char* name;
        MovieWriterSettings screen;
        CaptureFileWriterOptions options;
        double bytesPerSecond;
    };
    const std::vector<RateCase> cases{
        {"h264 1080p60", screen("h264", 1920, 1080, 60), silent, 1555200},
        {"h264 1080p30", screen("h264", 1920, 1080, 30), silent, 777600},
        {"h264 4K60", screen("h264", 3840, 2160, 60), silent, 6220800},
        {"hevc 1080p60", screen("hevc", 1920, 1080, 60), silent, 1555200},
        {"prores 1080p30", screen("prores", 1920, 1080, 30), silent, 18662400},
        {"h264 with sound", screen("h264", 1920, 1080, 60), sound, 1555200 + 192000 + 96000},
        {"h264 with stereo microphone", screen("h264", 1920, 1080, 60), stereo, 1555200 + 192000 + 192000},
    };
    for (const RateCase& row : cases) {
        EXPECT_NEAR(CaptureFileWriter::expectedBytesPerSecond(row.screen, row.options), row.bytesPerSecond, 1)
            << row.name;
    }
}

TEST(DiskSpaceGuard, SentencesNameThePlaceTheRoomAndTheTimeLeft)
{
    EXPECT_EQ(
        DiskSpaceGuard::warningText(Notice{Level::low, 180 * 1000000LL, 150}, QStringLiteral("/home/ann/Vorlen")),
        QStringLiteral("The disk holding \u201c/home/ann/Vorlen\u201d is almost full: 180 MB free, room for about "
                       "3 minutes more of recording. The recording stops by itself before the disk is full."));
    EXPECT_TRUE(DiskSpaceGuard::warningText(Notice{Level::low, 90 * 1000000LL, 40}, QStringLiteral("/p"))
                    .contains(QStringLiteral("room for about 40 seconds more")));
    EXPECT_EQ(DiskSpaceGuard::stopText(Notice{Level::reserved, 70 * 1000000LL, 0}, QStringLiteral("/home/ann/Vorlen")),
              QStringLiteral("The recording stopped early because the disk holding \u201c/home/ann/Vorlen\u201d is "
                             "almost full (70 MB free): the rest is kept for finishing the recording's files."));
}

} // namespace
} // namespace vorlen
