#include "Services/Recording/CaptureFileWriter.h"

#include "Services/Recording/TakeProbe.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace vorlen {
namespace {

using takeprobe::probeStream;

constexpr double kStart = 100.0; // host time of every take's first frame
constexpr int kRate = 60;
constexpr int kSampleRate = 48000;

QImage solidFrame(int grey, QSize size = QSize(64, 36))
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(grey, grey, grey));
    return image;
}

CaptureVideoFrame frameAt(double host, int grey = 40)
{
    return CaptureVideoFrame{solidFrame(grey), host};
}

CaptureAudioBuffer audioAt(double host, std::int64_t frames, float value = 0.1f, int channels = 2)
{
    auto samples = std::make_shared<std::vector<float>>(std::size_t(frames) * channels, value);
    return CaptureAudioBuffer{host, kSampleRate, channels, std::move(samples)};
}

CaptureFileWriter::Options gridOptions(const QString& folder)
{
    CaptureFileWriter::Options options;
    options.folder = folder;
    options.frameRate = kRate;
    options.constantFrameRate = true;
    options.realTimePacer = false;
    options.waitsForEncoder = true; // fed faster than real time
    options.systemAudio = true;
    options.microphone = true;
    return options;
}

// Slots of the live frames written, in order, from the frame tap.
struct TappedWriter {
    explicit TappedWriter(CaptureFileWriter::Options options) : writer(std::move(options))
    {
        writer.frameTap = [this](std::int64_t slot, const QImage&) { tappedSlots.push_back(slot); };
    }
    CaptureFileWriter writer;
    std::vector<std::int64_t> tappedSlots;
};

struct GridCase {
    const char* name;
    std::vector<double> frameTimes; // recording seconds (host = kStart + t)
    std::vector<std::int64_t> expectedSlots;
    std::int64_t expectedDuplicates;
};

class GridPlacementTest : public testing::TestWithParam<GridCase> {};

TEST_P(GridPlacementTest, PutsEachFrameInItsSlotAndFillsTheHoles)
{
    const QTemporaryDir folder;
    TappedWriter tapped(gridOptions(folder.path()));
    for (const double time : GetParam().frameTimes) {
        (void)tapped.writer.appendVideo(frameAt(kStart + time));
    }
    EXPECT_EQ(tapped.tappedSlots, GetParam().expectedSlots);
    const auto stats = tapped.writer.currentStats();
    EXPECT_EQ(stats.duplicatedFrames, GetParam().expectedDuplicates);
    EXPECT_EQ(stats.sourceFrames, std::int64_t(GetParam().expectedSlots.size()));
    EXPECT_EQ(stats.encoderBusyDrops, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, GridPlacementTest,
    testing::Values(
        // 0.0249 × 60 = 1.494 rounds to slot 1, 8.2 ms earlier than captured.
        GridCase{"nearestSlot", {0, 0.0249}, {0, 1}, 0},
        // 5/60 takes slot 5 (1–4 repeat frame 0); 0.085 rounds to 5, taken, so 6 (0.1 − 0.085 ≤ 1/60);
        // 0.086 would need slot 7, 0.0307 s away: dropped.
        GridCase{"takenSlotMovesOn", {0, 5.0 / 60, 0.085, 0.086}, {0, 5, 6}, 4},
        // A frame not later than the last written slot time (6/60 = 0.1) is dropped.
        GridCase{"notLaterIsDropped", {0, 0.1, 0.1, 0.095}, {0, 6}, 5},
        // Slots 1–9, then 11–29 repeat the last live image.
        GridCase{"holesRepeatTheLastImage", {0, 10.0 / 60, 0.5}, {0, 10, 30}, 28},
        // A 5 s stall without the pacer: one fill writes at most two seconds (120 tappedSlots), the rest stays empty.
        GridCase{"stallFillsAtMostTwoSeconds", {0, 5.0}, {0, 300}, 120}),
    [](const auto& row) { return std::string(row.param.name); });

struct RepeatCase {
    const char* name;
    // One letter a slot: 'n' a new picture holding one change, a digit one holding that many, 's' a grab that found
    // nothing new, '.' no picture (an idle slot or one the grabber missed).
    const char* pattern;
    std::int64_t expectedRepeats;
};

class ChangedRepeatsTest : public testing::TestWithParam<RepeatCase> {};

// Slots that repeat the picture before them count only while the screen changed.
TEST_P(ChangedRepeatsTest, CountsTheRepeatsOfAChangingScreen)
{
    const QTemporaryDir folder;
    CaptureFileWriter writer(gridOptions(folder.path()));
    const std::string pattern = GetParam().pattern;
    for (std::size_t slot = 0; slot < pattern.size(); ++slot) {
        const char kind = pattern[slot];
        if (kind == '.') {
            continue;
        }
        CaptureVideoFrame frame = frameAt(kStart + double(slot) / kRate, int(slot % 200));
        frame.changes = kind >= '0' && kind <= '9' ? kind - '0' : kind == 's' ? 0 : 1;
        ASSERT_TRUE(writer.appendVideo(frame)) << slot;
    }
    EXPECT_EQ(writer.currentStats().changedRepeats, GetParam().expectedRepeats);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ChangedRepeatsTest,
    testing::Values(
        // A 60 Hz picture a slot late: the slot before it repeats, the next picture holds two changes.
        RepeatCase{"lateForItsSlot", "nnnnnnnnnn.2nnnnnnnnn.2nn", 2},
        // The grabber missed three slots of a changing screen; its next picture holds all four changes.
        RepeatCase{"missedSlots", "nnn...4nnn", 3},
        // A picture a slot late, then the next on time: the repeat and the lost picture are a slot apart.
        RepeatCase{"lateThenOnTime", "nnnn.n2nnnn", 1},
        // A short gap in a screen new in nearly every slot before it, though no change was lost in it.
        RepeatCase{"shortGapWhileBusy", "nnnnnnnnnn..nnnnnnnnnnnn.nnnn", 3},
        // A grab that found nothing new repeats like an idle slot.
        RepeatCase{"unchangedGrab", "nnnnnnnnnnsnnnnnn", 1},
        // A screen at half the slot rate (a 30 fps video) and one that stood still repeat slots without a fault.
        RepeatCase{"halfRate", "n.n.n.n.n.n.n.n.n.n.n.n.n.n.", 0},
        RepeatCase{"stillThenTyping", "nnnnnnnnnn..........................n.........n", 0}),
    [](const auto& row) { return std::string(row.param.name); });

struct PreparedCase {
    const char* name;
    QSize prepared;
    // Frame size; empty: no frame at all.
    QSize frames;
};

class PreparedVideoTest : public testing::TestWithParam<PreparedCase> {};

// A movie opened ahead of the first frame serves frames of its size; frames of another size get their own, and a
// take without frames leaves no movie, whether it is finished or cancelled.
TEST_P(PreparedVideoTest, TheMovieHasTheFramesSizeAndNothingIsLeftWithoutFrames)
{
    for (const bool cancels : {false, true}) {
        QTemporaryDir folder;
        CaptureFileWriter::Options options = gridOptions(folder.path());
        options.systemAudio = false;
        options.microphone = false;
        CaptureFileWriter writer(options);
        writer.prepareVideo(GetParam().prepared);
        const QString movie = QDir(folder.path()).filePath(QStringLiteral("screen.mov"));
        if (GetParam().frames.isEmpty()) {
            if (cancels) {
                writer.cancel();
            } else {
                const auto finished = writer.finish(kStart + 1);
                ASSERT_FALSE(finished);
                EXPECT_EQ(finished.error().kind, CaptureError::Kind::noFrames);
            }
            EXPECT_FALSE(QFile::exists(movie)) << cancels;
            continue;
        }
        for (int slot = 0; slot < 6; ++slot) {
            ASSERT_TRUE(writer.appendVideo({solidFrame(40 + slot, GetParam().frames), kStart + double(slot) / kRate}));
        }
        if (cancels) {
            writer.cancel();
            EXPECT_FALSE(QFile::exists(movie));
            continue;
        }
        const auto finished = writer.finish(kStart + 6.0 / kRate);
        ASSERT_TRUE(finished) << finished.error().errorDescription().toStdString();
        const std::optional<takeprobe::ProbedStream> stream = probeStream(movie);
        ASSERT_TRUE(stream);
        EXPECT_EQ(QSize(stream->width, stream->height), GetParam().frames);
        EXPECT_EQ(stream->frameBrightness.size(), 6u);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, PreparedVideoTest,
                         testing::Values(PreparedCase{"sameSize", QSize(64, 36), QSize(64, 36)},
                                         // An odd width is made even, as the first frame's would be.
                                         PreparedCase{"oddWidth", QSize(65, 36), QSize(64, 36)},
                                         PreparedCase{"otherSize", QSize(128, 72), QSize(64, 36)},
                                         PreparedCase{"noFrames", QSize(64, 36), QSize()}),
                         [](const auto& row) { return std::string(row.param.name); });

// The display grew taller mid-take: its later pictures keep their shape inside the movie's 64 x 36 (16:9), whole
// and centred between black bars, instead of being squeezed into it.
TEST(CaptureFileWriterTest, ALaterFrameOfAnotherShapeKeepsItsAspectBetweenBars)
{
    const QTemporaryDir folder;
    CaptureFileWriter::Options options = gridOptions(folder.path());
    options.systemAudio = false;
    options.microphone = false;
    CaptureFileWriter writer(options);
    QImage written;
    writer.frameTap = [&](std::int64_t, const QImage& image) { written = image; };
    ASSERT_TRUE(writer.appendVideo({solidFrame(40), kStart}));
    ASSERT_TRUE(writer.appendVideo({solidFrame(255, QSize(48, 48)), kStart + 1.0 / kRate}));

    // 48 x 48 at 36 / 48 is 36 x 36, at x = (64 - 36) / 2 = 14.
    ASSERT_EQ(written.size(), QSize(64, 36));
    const QRect picture(14, 0, 36, 36);
    for (int y = 0; y < written.height(); ++y) {
        for (int x = 0; x < written.width(); ++x) {
            const int expected = picture.contains(x, y) ? 255 : 0;
            ASSERT_EQ(qGray(written.pixel(x, y)), expected) << x << "," << y;
        }
    }
    const auto finished = writer.finish(kStart + 2.0 / kRate);
    ASSERT_TRUE(finished) << finished.error().errorDescription().toStdString();
    EXPECT_EQ(QSize(finished->pixelWidth, finished->pixelHeight), QSize(64, 36));
    const std::optional<takeprobe::ProbedStream> stream = probeStream(finished->screenURL);
    ASSERT_TRUE(stream);
    EXPECT_EQ(QSize(stream->width, stream->height), QSize(64, 36));
}

TEST(CaptureFileWriterTest, PausesAndTheStopMarkGateFrames)
{
    const QTemporaryDir folder;
    TappedWriter tapped(gridOptions(folder.path()));
    CaptureFileWriter& writer = tapped.writer;
    writer.pause(kStart - 1);
    EXPECT_FALSE(writer.appendVideo(frameAt(kStart - 0.5))); // paused before the first frame
    EXPECT_FALSE(writer.hasStarted());
    writer.resume(kStart);
    EXPECT_TRUE(writer.appendVideo(frameAt(kStart)));
    EXPECT_TRUE(writer.appendVideo(frameAt(kStart + 0.5))); // slot 30
    writer.pause(kStart + 1);
    EXPECT_TRUE(writer.isPaused());
    EXPECT_FALSE(writer.appendVideo(frameAt(kStart + 1.5)));
    writer.resume(kStart + 3);
    EXPECT_TRUE(writer.appendVideo(frameAt(kStart + 3)));      // recording time 1.0: slot 60
    writer.markStop(kStart + 3.2);                             // recorded 1.2 s at the mark
    EXPECT_FALSE(writer.appendVideo(frameAt(kStart + 3.25)));  // after the mark
    EXPECT_FALSE(writer.appendVideo(frameAt(kStart + 3.195))); // slot 72 starts at 1.2, the limit
    EXPECT_TRUE(writer.appendVideo(frameAt(kStart + 3.18)));   // slot 71
    EXPECT_EQ(tapped.tappedSlots, (std::vector<std::int64_t>{0, 30, 60, 71}));
    EXPECT_NEAR(writer.elapsed(kStart + 10), 1.2, 1e-9);

    const auto result = writer.finish(kStart + 3.2);
    ASSERT_TRUE(result.has_value()) << result.error().errorDescription().toStdString();
    EXPECT_DOUBLE_EQ(result.value().duration, 1.2);
    EXPECT_EQ(result.value().frameCount, 72);
    EXPECT_EQ(result.value().timeline.resumeTimes(), (std::vector<double>{1.0}));
    const auto movie = probeStream(result.value().screenURL);
    ASSERT_TRUE(movie);
    ASSERT_EQ(movie->packetTimes.size(), 72u);
    EXPECT_NEAR(movie->end(), 1.2, 1e-9);
    for (std::size_t slot = 0; slot < movie->packetTimes.size(); ++slot) {
        EXPECT_NEAR(movie->packetTimes[slot], double(slot) / kRate, 1e-9);
    }
}

TEST(CaptureFileWriterTest, AnIdleNoteLeavesItsOwnSlotForALiveFrame)
{
    const QTemporaryDir folder;
    TappedWriter tapped(gridOptions(folder.path()));
    EXPECT_TRUE(tapped.writer.appendVideo(frameAt(kStart)));
    tapped.writer.appendIdle(kStart + 0.04); // round(2.4) − 1: through slot 1
    EXPECT_EQ(tapped.writer.currentStats().duplicatedFrames, 1);
    EXPECT_TRUE(tapped.writer.appendVideo(frameAt(kStart + 0.035))); // round(2.1): slot 2 is still free
    EXPECT_EQ(tapped.tappedSlots, (std::vector<std::int64_t>{0, 2}));
}

TEST(CaptureFileWriterTest, ThePacerKeepsTheGridFilledBehindRealTime)
{
    const QTemporaryDir folder;
    std::atomic<double> now{kStart};
    auto options = gridOptions(folder.path());
    options.realTimePacer = true;
    options.hostClock = [&now] { return now.load(); };
    CaptureFileWriter writer(options);
    ASSERT_TRUE(writer.appendVideo(frameAt(kStart)));
    now = kStart + 1.15; // the pacer works 150 ms behind: through slot round(60) − 1 = 59
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (writer.currentStats().duplicatedFrames < 59 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    EXPECT_EQ(writer.currentStats().duplicatedFrames, 59);
}

// Live frames come three slots apart, far faster than an encoder held to one slow thread takes them, so its queue
// and the repeats' room fill up: every slot of the movie still holds a sample, in order, none left empty before a
// live frame, and the frames that could not wait are counted.
TEST(CaptureFileWriterTest, ABusyEncoderLeavesNoSlotEmpty)
{
    const QTemporaryDir folder;
    auto options = gridOptions(folder.path());
    options.waitsForEncoder = false;
    MovieWriterSettings slow = CaptureFileWriter::videoSettings(QStringLiteral("h264"), 320, 180, kRate);
    slow.preset = MovieWriterSettings::Preset::slow;
    slow.threads = 1;
    options.videoSettingsOverride = slow;
    CaptureFileWriter writer(options);
    QImage noise(320, 180, QImage::Format_ARGB32_Premultiplied);
    std::uint32_t state = 1;
    constexpr int kFrames = 150;
    for (int index = 0; index < kFrames; ++index) {
        for (int y = 0; y < noise.height(); ++y) {
            auto* line = reinterpret_cast<std::uint32_t*>(noise.scanLine(y));
            for (int x = 0; x < noise.width(); ++x) {
                state = state * 1664525u + 1013904223u;
                line[x] = 0xff000000u | (state >> 8);
            }
        }
        (void)writer.appendVideo(CaptureVideoFrame{noise.copy(), kStart + 3.0 * index / kRate});
    }
    const auto stats = writer.currentStats();
    EXPECT_GT(stats.encoderBusyDrops, 0) << "the encoder kept up: nothing was tried";
    const auto result = writer.finish(kStart + 3.0 * kFrames / kRate);
    ASSERT_TRUE(result.has_value()) << result.error().errorDescription().toStdString();
    const auto movie = probeStream(result.value().screenURL);
    ASSERT_TRUE(movie);
    ASSERT_EQ(std::int64_t(movie->packetTimes.size()), 3 * kFrames);
    EXPECT_EQ(result.value().frameCount, 3 * kFrames);
    std::vector<std::int64_t> holes;
    for (std::size_t index = 0; index < movie->packetTimes.size(); ++index) {
        if (std::llround(movie->packetTimes[index] * kRate) != std::int64_t(index)) {
            holes.push_back(std::int64_t(index));
        }
    }
    EXPECT_TRUE(holes.empty()) << holes.size() << " samples off their slot, the first at " << holes.front();
    EXPECT_EQ(result.value().stats.sourceFrames + result.value().stats.duplicatedFrames, 3 * kFrames);
}

struct EndCase {
    const char* name;
    std::vector<double> frameTimes;
    double finishTime; // recording seconds
    double expectedEnd;
    std::size_t expectedPackets;
};

class EndTimeTest : public testing::TestWithParam<EndCase> {};

TEST_P(EndTimeTest, EndsTheMovieOnAWholeFrame)
{
    const QTemporaryDir folder;
    CaptureFileWriter writer(gridOptions(folder.path()));
    for (const double time : GetParam().frameTimes) {
        ASSERT_TRUE(writer.appendVideo(frameAt(kStart + time)));
    }
    const auto result = writer.finish(kStart + GetParam().finishTime);
    ASSERT_TRUE(result.has_value()) << result.error().errorDescription().toStdString();
    EXPECT_NEAR(result.value().duration, GetParam().expectedEnd, 1e-12);
    const auto movie = probeStream(result.value().screenURL);
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->packetTimes.size(), GetParam().expectedPackets);
    EXPECT_NEAR(movie->end(), GetParam().expectedEnd, 1e-9);
    EXPECT_GT(movie->end(), movie->lastPacketTime()); // the last frame has a length
}

std::vector<double> everySlotThrough(int lastSlot)
{
    std::vector<double> times;
    for (int slot = 0; slot <= lastSlot; ++slot) {
        times.push_back(double(slot) / kRate);
    }
    return times;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, EndTimeTest,
    testing::Values(
        // A live frame in slot 600 (10.0 s) at a finish at 10.0 s is shown for its full frame: 601/60.
        EndCase{"liveFrameAtTheEnd", everySlotThrough(600), 10.0, 601.0 / 60, 601},
        // 10.004 s: the end is round(600.24) = 600 frames; slot 600 would start at the end and is not written.
        EndCase{"endBetweenSlots", {0}, 10.004, 10.0, 600},
        // Never shorter than one frame.
        EndCase{"oneFrameAtLeast", {0}, 0.001, 1.0 / 60, 1}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(CaptureFileWriterTest, FreeModeKeepsEachFramesOwnTime)
{
    const QTemporaryDir folder;
    auto options = gridOptions(folder.path());
    options.constantFrameRate = false;
    TappedWriter tapped(options);
    for (const double time : {0.0, 0.0123456, 0.05, 0.05}) {
        (void)tapped.writer.appendVideo(frameAt(kStart + time));
    }
    EXPECT_EQ(tapped.tappedSlots, (std::vector<std::int64_t>{-1, -1, -1}));
    const auto result = tapped.writer.finish(kStart + 0.06);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result.value().stats.duplicatedFrames, 0);
    const auto movie = probeStream(result.value().screenURL);
    ASSERT_TRUE(movie);
    ASSERT_EQ(movie->packetTimes.size(), 3u);
    EXPECT_NEAR(movie->packetTimes[1], 0.012346, 1e-9); // microsecond timestamps
    EXPECT_NEAR(movie->packetTimes[2], 0.05, 1e-9);
    EXPECT_NEAR(movie->end(), 0.06, 1e-9);
}

// One audio source against a single video frame at kStart and a finish at kStart + 1: every track is padded to
// the movie's 1.0 s, so it holds exactly 48,000 samples whatever the repair did.
struct AudioCase {
    const char* name;
    std::vector<std::pair<double, std::int64_t>> buffers; // host start − kStart, frames (48 kHz)
    std::vector<std::pair<double, double>> pauses;        // host − kStart
    CaptureFileWriterStats::Audio expected;
    std::vector<bool> expectedAppended;
};

class AudioRepairTest : public testing::TestWithParam<AudioCase> {};

TEST_P(AudioRepairTest, RepairsTheClockAndKeepsTheTrackInStep)
{
    const QTemporaryDir folder;
    CaptureFileWriter writer(gridOptions(folder.path()));
    ASSERT_TRUE(writer.appendVideo(frameAt(kStart)));
    std::vector<bool> appended;
    std::size_t nextPause = 0;
    for (const auto& [start, frames] : GetParam().buffers) {
        while (nextPause < GetParam().pauses.size() && GetParam().pauses[nextPause].first <= start) {
            writer.pause(kStart + GetParam().pauses[nextPause].first);
            writer.resume(kStart + GetParam().pauses[nextPause].second);
            ++nextPause;
        }
        appended.push_back(writer.appendSystemAudio(audioAt(kStart + start, frames)));
    }
    const double finishHost = kStart + 1.0 + [&] {
        double paused = 0;
        for (const auto& [from, to] : GetParam().pauses) {
            paused += to - from;
        }
        return paused;
    }();
    const auto result = writer.finish(finishHost);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(appended, GetParam().expectedAppended);
    const auto& stats = result.value().stats.system;
    const auto& expected = GetParam().expected;
    EXPECT_EQ(stats.buffers, expected.buffers);
    EXPECT_EQ(stats.snapped, expected.snapped);
    EXPECT_EQ(stats.gaps, expected.gaps);
    EXPECT_EQ(stats.overlapDrops, expected.overlapDrops);
    EXPECT_NEAR(stats.maxJitterMs, expected.maxJitterMs, 1e-6);
    EXPECT_NEAR(stats.silenceMs, expected.silenceMs, 0.05);
    EXPECT_EQ(stats.trimmed, expected.trimmed);
    EXPECT_EQ(stats.clockJumps, expected.clockJumps);
    EXPECT_NEAR(stats.maxClockJumpMs, expected.maxClockJumpMs, 1e-6);
    ASSERT_TRUE(result.value().systemAudioURL);
    const auto track = probeStream(*result.value().systemAudioURL);
    ASSERT_TRUE(track);
    EXPECT_EQ(track->channels, 2); // system audio is always stereo
    EXPECT_EQ(track->sampleCount, kSampleRate);
}

CaptureFileWriterStats::Audio audioStats(std::int64_t buffers, std::int64_t snapped, std::int64_t gaps,
                                         std::int64_t overlapDrops, double maxJitterMs, double silenceMs,
                                         std::int64_t trimmed, std::int64_t clockJumps, double maxClockJumpMs)
{
    return {buffers, snapped, gaps, overlapDrops, maxJitterMs, silenceMs, trimmed, clockJumps, maxClockJumpMs};
}

constexpr double kBuffer = 1024.0 / kSampleRate; // 21.333 ms

INSTANTIATE_TEST_SUITE_P(
    Rows, AudioRepairTest,
    testing::Values(
        AudioCase{"continuous", {{0, 1024}, {kBuffer, 1024}}, {}, audioStats(2, 0, 0, 0, 0, 0, 0, 0, 0), {true, true}},
        // 3 ms after the previous end: the source clock moves it (and what follows) 3 ms earlier.
        AudioCase{"smallClockJumpIsCorrected",
                  {{0, 1024}, {kBuffer + 0.003, 1024}, {2 * kBuffer + 0.003, 1024}},
                  {},
                  audioStats(3, 0, 0, 0, 0, 0, 0, 1, 3),
                  {true, true, true}},
        // 0.3 ms is below the clock stage; the track stage snaps it onto the end.
        AudioCase{"tinyOffsetIsSnapped",
                  {{0, 1024}, {kBuffer + 0.0003, 1024}},
                  {},
                  audioStats(2, 1, 0, 0, 0.3, 0, 0, 0, 0),
                  {true, true}},
        // 30 ms late is a hole: 30 ms of silence (1,440 samples) before it.
        AudioCase{"holeBecomesSilence",
                  {{0, 1024}, {kBuffer + 0.03, 1024}},
                  {},
                  audioStats(2, 0, 1, 0, 0, 30, 0, 0, 0),
                  {true, true}},
        // 30 ms early overlaps what the track holds: dropped.
        AudioCase{"overlapIsDropped",
                  {{0, 1024}, {kBuffer, 1024}, {2 * kBuffer - 0.03, 1024}},
                  {},
                  audioStats(2, 0, 0, 1, 0, 0, 0, 0, 0),
                  {true, true, false}},
        // The first piece at 0.3 s: 300 ms of leading silence.
        AudioCase{"leadingSilence", {{0.3, 1024}}, {}, audioStats(1, 0, 0, 0, 0, 300, 0, 0, 0), {true}},
        // Before the first frame nothing is written; a buffer across the start keeps its recorded part.
        AudioCase{"beforeTheFirstFrame",
                  {{-0.1, 1024}, {-0.01, 1024}},
                  {},
                  audioStats(1, 0, 0, 0, 0, 0, 1, 0, 0),
                  {false, true}},
        // A pause from 0.5 to 0.7 cuts a buffer in two: its recorded half is written, the rest after the
        // resume continues where the track ended.
        AudioCase{"pauseCutsABuffer",
                  {{0.49, 1024}, {0.7, 1024}},
                  {{0.5, 0.7}},
                  audioStats(2, 0, 0, 0, 0, 490, 1, 0, 0),
                  {true, true}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(CaptureFileWriterTest, MicrophoneChannelsFollowTheOptions)
{
    for (const bool stereo : {false, true}) {
        const QTemporaryDir folder;
        auto options = gridOptions(folder.path());
        options.micStereo = stereo;
        CaptureFileWriter writer(options);
        ASSERT_TRUE(writer.appendVideo(frameAt(kStart)));
        EXPECT_TRUE(writer.appendMicrophone(audioAt(kStart, 1024, 0.1f, 2)));
        const auto result = writer.finish(kStart + 0.5);
        ASSERT_TRUE(result.has_value() && result.value().microphoneURL);
        EXPECT_FALSE(result.value().systemAudioURL);
        const auto track = probeStream(*result.value().microphoneURL);
        ASSERT_TRUE(track);
        EXPECT_EQ(track->channels, stereo ? 2 : 1);
    }
}

// A take with jittery frames, a pause, audio with clock jitter and a hole: a flash on screen and a click in the
// audio at the same host instant must land at the same time in the files.
TEST(CaptureFileWriterTest, AudioStaysInStepWithTheVideo)
{
    const QTemporaryDir folder;
    CaptureFileWriter writer(gridOptions(folder.path()));
    const double flash = kStart + 1.5;
    writer.pause(kStart + 0.8);
    writer.resume(kStart + 1.1);
    writer.markStop(kStart + 2.5); // as the engine does before it stops the sources
    // Frames every 1/60 s with −4, 0, +4 ms of jitter; audio in buffers of 1,024 samples, every other one 0.3 ms
    // late, with a hole from 0.3 to 0.4 s.
    int frameIndex = 0;
    int bufferIndex = 0;
    const auto videoHost = [&] { return kStart + double(frameIndex) / kRate + (frameIndex % 3 - 1) * 0.004; };
    const auto audioHost = [&] { return kStart + double(bufferIndex) * 1024 / kSampleRate; };
    while (frameIndex < 150 || audioHost() < kStart + 2.5) {
        if (frameIndex < 150 && videoHost() <= audioHost()) {
            const double host = videoHost();
            (void)writer.appendVideo(frameAt(host, host >= flash ? 235 : 16));
            ++frameIndex;
        } else {
            const double host = audioHost();
            auto samples = std::make_shared<std::vector<float>>(1024 * 2, 0.0f);
            for (int i = 0; i < 1024; ++i) {
                if (host + double(i) / kSampleRate >= flash) {
                    (*samples)[2 * i] = (*samples)[2 * i + 1] = 0.8f;
                }
            }
            const bool isHole = host > kStart + 0.3 && host < kStart + 0.4;
            if (!isHole) {
                const double late = (bufferIndex % 2) * 0.0003;
                (void)writer.appendSystemAudio(CaptureAudioBuffer{host + late, kSampleRate, 2, samples});
            }
            ++bufferIndex;
        }
    }
    const auto result = writer.finish(kStart + 2.5);
    ASSERT_TRUE(result.has_value());
    // The first frame came 4 ms early, so the take started at 99.996 and recorded 2.504 − 0.3 = 2.204 s up to the
    // stop: round(132.24) = 132 frames, but the audio reaches 2.204 s, so the movie ends on frame 133 and the
    // audio is padded to it.
    ASSERT_TRUE(result.value().timeline.start);
    const double start = *result.value().timeline.start;
    EXPECT_NEAR(start, kStart - 0.004, 1e-9);
    EXPECT_NEAR(result.value().duration, 133.0 / kRate, 1e-9);
    const auto movie = probeStream(result.value().screenURL);
    const auto audio = probeStream(*result.value().systemAudioURL);
    ASSERT_TRUE(movie && audio);
    EXPECT_NEAR(movie->end(), 133.0 / kRate, 1e-9);
    EXPECT_EQ(audio->sampleCount, 133 * kSampleRate / kRate); // both end at the same time
    EXPECT_GE(result.value().stats.system.gaps, 1);

    std::optional<double> videoFlash;
    for (std::size_t i = 0; i < movie->frameBrightness.size(); ++i) {
        if (movie->frameBrightness[i] > 128) {
            videoFlash = movie->packetTimes[i];
            break;
        }
    }
    std::optional<double> audioClick;
    for (std::size_t i = 0; i < audio->samples.size(); ++i) {
        if (audio->samples[i] > 0.5f) {
            audioClick = double(i) / kSampleRate;
            break;
        }
    }
    ASSERT_TRUE(videoFlash && audioClick);
    const double expected = flash - start - 0.3;
    EXPECT_NEAR(*videoFlash, expected, 1.0 / kRate);
    EXPECT_NEAR(*audioClick, expected, 0.001);
    EXPECT_LE(std::abs(*videoFlash - *audioClick), 1.0 / kRate);
}

// A sound card whose clock runs 400 ppm fast or slow of the host's for 20 s: a click heard at 19.5 s by the host's
// clock lands within 0.3 ms of that in the file. Snapping alone lets the track slide 7.8 ms; a servo that let it
// wander a millisecond from the stamps would leave it there, half a sync check's allowance.
TEST(CaptureFileWriterTest, TheTrackFollowsASourceClockThatRunsApart)
{
    for (const double ppm : {400.0, -400.0}) {
        SCOPED_TRACE(ppm);
        const QTemporaryDir folder;
        CaptureFileWriter writer(gridOptions(folder.path()));
        ASSERT_TRUE(writer.appendVideo(frameAt(kStart)));
        const double click = kStart + 19.5;
        const double hostPerSample = (1 + ppm * 1e-6) / kSampleRate;
        constexpr std::int64_t kFrames = 480;
        for (std::int64_t first = 0; double(first) * hostPerSample < 20; first += kFrames) {
            const double host = kStart + double(first) * hostPerSample;
            auto samples = std::make_shared<std::vector<float>>(kFrames * 2, 0.0f);
            for (std::int64_t i = 0; i < kFrames; ++i) {
                if (host + double(i) * hostPerSample >= click) {
                    (*samples)[std::size_t(2 * i)] = (*samples)[std::size_t(2 * i + 1)] = 0.8f;
                }
            }
            (void)writer.appendSystemAudio(CaptureAudioBuffer{host, kSampleRate, 2, samples});
        }
        const auto result = writer.finish(kStart + 20);
        ASSERT_TRUE(result.has_value() && result.value().systemAudioURL && result.value().timeline.start);
        const auto audio = probeStream(*result.value().systemAudioURL);
        ASSERT_TRUE(audio);
        const auto heard = std::find_if(audio->samples.begin(), audio->samples.end(), [](float s) { return s > 0.5f; });
        ASSERT_NE(heard, audio->samples.end());
        const double heardAt = double(heard - audio->samples.begin()) / kSampleRate;
        EXPECT_NEAR(heardAt, click - *result.value().timeline.start, 0.0003);
    }
}

TEST(CaptureFileWriterTest, ATakeWithoutFramesFailsAndLeavesNoFiles)
{
    const QTemporaryDir folder;
    CaptureFileWriter writer(gridOptions(folder.path()));
    EXPECT_FALSE(writer.appendSystemAudio(audioAt(kStart, 1024)));
    const auto result = writer.finish(kStart + 1);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().errorDescription(), QStringLiteral("No screen frames were captured."));
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST(CaptureFileWriterTest, CancelRemovesEverythingWritten)
{
    const QTemporaryDir folder;
    CaptureFileWriter writer(gridOptions(folder.path()));
    ASSERT_TRUE(writer.appendVideo(frameAt(kStart)));
    ASSERT_TRUE(writer.appendSystemAudio(audioAt(kStart, 1024)));
    ASSERT_TRUE(writer.appendMicrophone(audioAt(kStart, 1024)));
    writer.cancel();
    EXPECT_FALSE(writer.appendVideo(frameAt(kStart + 0.1)));
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST(CaptureFileWriterTest, AMovieThatCannotBeCreatedIsTheErrorNotNoFrames)
{
    const QTemporaryDir parent;
    const QString blocked = parent.filePath("take");
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)); // a file where the work folder should be
    file.close();
    CaptureFileWriter writer(gridOptions(blocked));
    int failures = 0;
    writer.onFailure = [&](const CaptureError&) { ++failures; };
    EXPECT_FALSE(writer.appendVideo(frameAt(kStart)));
    EXPECT_FALSE(writer.appendVideo(frameAt(kStart + 0.1)));
    EXPECT_EQ(failures, 1);
    const auto result = writer.finish(kStart + 1);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, CaptureError::Kind::writerFailed);
    EXPECT_TRUE(result.error().errorDescription().startsWith(QStringLiteral("Could not write the recording: ")));
}

TEST(CaptureFileWriterTest, FramesOfAnotherSizeAreScaledToTheMovie)
{
    const QTemporaryDir folder;
    CaptureFileWriter writer(gridOptions(folder.path()));
    ASSERT_TRUE(writer.appendVideo(CaptureVideoFrame{solidFrame(40, QSize(65, 37)), kStart})); // odd: 64 × 36
    EXPECT_TRUE(writer.appendVideo(CaptureVideoFrame{solidFrame(40, QSize(128, 72)), kStart + 0.1}));
    const auto result = writer.finish(kStart + 0.2);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result.value().pixelWidth, 64);
    EXPECT_EQ(result.value().pixelHeight, 36);
    EXPECT_EQ(result.value().stats.sourceFrames, 2);
}

struct CodecCase {
    const char* codec;
    MovieWriterSettings::VideoCodec expected;
};

TEST(CaptureFileWriterTest, VideoSettingsFollowTheCodecTextExactly)
{
    for (const CodecCase& row : {CodecCase{"h264", MovieWriterSettings::VideoCodec::h264},
                                 CodecCase{"prores", MovieWriterSettings::VideoCodec::proRes422},
                                 CodecCase{"hevc", MovieWriterSettings::VideoCodec::hevc},
                                 CodecCase{"H264", MovieWriterSettings::VideoCodec::hevc}}) {
        const auto settings = CaptureFileWriter::videoSettings(QString::fromLatin1(row.codec), 1920, 1080, 60);
        EXPECT_EQ(settings.videoCodec, row.expected) << row.codec;
        EXPECT_EQ(settings.keyFrameInterval, 120) << row.codec;
        EXPECT_FALSE(settings.allowFrameReordering) << row.codec;
    }
    EXPECT_EQ(CaptureFileWriter::Options().codec, QStringLiteral("h264"));
}

// Half a second of converted frames may wait for the encoder, within 128 MB of them and never fewer than 8.
TEST(CaptureFileWriterTest, TheEncoderQueueHoldsHalfASecondWithinItsMemory)
{
    using VideoCodec = MovieWriterSettings::VideoCodec;
    struct Row {
        const char* name;
        VideoCodec codec;
        int width;
        int height;
        double fps;
        int expected;
    };
    for (const Row& row :
         {Row{"1080p60", VideoCodec::h264, 1920, 1080, 60, 30}, Row{"720p30", VideoCodec::hevc, 1280, 720, 30, 15},
          Row{"oddRateRoundsUp", VideoCodec::h264, 1280, 720, 25, 13},
          Row{"slowRateKeepsEight", VideoCodec::h264, 640, 360, 5, 8},
          // 12.4 MB a frame: 10 fit in the budget.
          Row{"4k60", VideoCodec::hevc, 3840, 2160, 60, 10}, Row{"8kKeepsEight", VideoCodec::hevc, 7680, 4320, 60, 8},
          // 4:2:2 at 10 bits is 8.3 MB a 1080p frame.
          Row{"proRes1080p60", VideoCodec::proRes422, 1920, 1080, 60, 16},
          Row{"highRateWithinBudget", VideoCodec::h264, 1920, 1080, 240, 43},
          Row{"smallAtHighRateCapped", VideoCodec::h264, 320, 240, 240, 64}}) {
        MovieWriterSettings settings;
        settings.videoCodec = row.codec;
        settings.width = row.width;
        settings.height = row.height;
        settings.frameRate = row.fps;
        EXPECT_EQ(CaptureFileWriter::videoQueueLength(settings), row.expected) << row.name;
    }
}

TEST(CaptureFileWriterTest, TheOverridesReplaceTheBuiltInSettings)
{
    const QTemporaryDir folder;
    auto options = gridOptions(folder.path());
    MovieWriterSettings fromOptions = CaptureFileWriter::videoSettings(QStringLiteral("h264"), 64, 36, kRate);
    fromOptions.videoCodec = MovieWriterSettings::VideoCodec::proRes422;
    options.videoSettingsOverride = fromOptions;
    {
        CaptureFileWriter writer(options);
        ASSERT_TRUE(writer.appendVideo(frameAt(kStart)));
        const auto result = writer.finish(kStart + 0.1);
        ASSERT_TRUE(result.has_value());
        const auto movie = probeStream(result.value().screenURL);
        ASSERT_TRUE(movie);
        EXPECT_EQ(movie->width, 64);
    }
    CaptureFileWriter writer(options);
    MovieWriterSettings fromProperty = fromOptions;
    fromProperty.videoCodec = MovieWriterSettings::VideoCodec::hevc;
    writer.settingsOverride = fromProperty;
    ASSERT_TRUE(writer.appendVideo(frameAt(kStart)));
    const auto result = writer.finish(kStart + 0.1);
    ASSERT_TRUE(result.has_value());
    AVFormatContext* format = nullptr;
    ASSERT_GE(avformat_open_input(&format, QFile::encodeName(result.value().screenURL).constData(), nullptr, nullptr),
              0);
    EXPECT_EQ(format->streams[0]->codecpar->codec_id, AV_CODEC_ID_HEVC);
    avformat_close_input(&format);
}

} // namespace
} // namespace vorlen
