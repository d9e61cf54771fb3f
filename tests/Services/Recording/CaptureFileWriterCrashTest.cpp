#include "Services/Recording/CaptureFileWriter.h"

#include "KilledChild.h"
#include "Platform/WrittenMedia.h"
#include "Services/Recording/TakeProbe.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

namespace vorlen {
namespace {

using takeprobe::probeStream;

constexpr double kCrashStart = 100.0;
constexpr int kCrashRate = 60;
constexpr int kCrashSampleRate = 48000;

// Pictures that compress badly, so a take grows quickly.
std::vector<QImage> noisyFrames(QSize size, int count)
{
    std::mt19937 random(7);
    std::vector<QImage> frames;
    for (int i = 0; i < count; ++i) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < size.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < size.width(); ++x) {
                line[x] = qRgb(random() & 0xff, random() & 0xff, random() & 0xff);
            }
        }
        frames.push_back(image);
    }
    return frames;
}

CaptureAudioBuffer toneBuffer(int index)
{
    auto samples = std::make_shared<std::vector<float>>(1024 * 2);
    for (int i = 0; i < 1024; ++i) {
        (*samples)[2 * i] = (*samples)[2 * i + 1] = 0.3f * float(std::sin((index * 1024 + i) * 0.05));
    }
    return CaptureAudioBuffer{kCrashStart + double(index) * 1024 / kCrashSampleRate, kCrashSampleRate, 2, samples};
}

CaptureFileWriter::Options takeOptions(const QString& folder)
{
    CaptureFileWriter::Options options;
    options.folder = folder;
    options.frameRate = kCrashRate;
    options.constantFrameRate = true;
    options.realTimePacer = false;
    options.waitsForEncoder = true;
    return options;
}

// Feeds `seconds` of video and system audio in step, until `stop` says so.
template <class Stop> void feedTake(CaptureFileWriter& writer, double seconds, QSize size, Stop stop)
{
    const auto frames = noisyFrames(size, 8);
    int buffer = 0;
    for (int frame = 0; frame < int(seconds * kCrashRate) && !stop(); ++frame) {
        const double host = kCrashStart + double(frame) / kCrashRate;
        (void)writer.appendVideo(CaptureVideoFrame{frames[std::size_t(frame) % frames.size()], host});
        while (kCrashStart + double(buffer) * 1024 / kCrashSampleRate < host + 1.0 / kCrashRate) {
            (void)writer.appendSystemAudio(toneBuffer(buffer++));
        }
    }
}

// Polls (the files grow on the encoder's thread) until `ready` holds or a generous deadline passes.
template <class Ready> bool waitFor(Ready ready)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST(CaptureFileWriterCrashTest, AKilledTakeStillPlaysUpToItsLastFragment)
{
    const QTemporaryDir folder;
    const QString screen = QDir(folder.path()).filePath("screen.mov");
    const QString audio = QDir(folder.path()).filePath("system.m4a");
    // The writer process: four seconds of take, then it answers once two seconds of each file can be read back,
    // and is killed in the middle of the take.
    const KilledChild killed = runUntilKilled([&] {
        auto* writer = new CaptureFileWriter(takeOptions(folder.path()));
        feedTake(*writer, 4.0, QSize(64, 36), [] { return false; });
        return waitFor([&] {
            const auto movie = probeStream(screen);
            const auto track = probeStream(audio);
            return movie && track && movie->packetTimes.size() >= 120 && track->sampleCount >= 2 * kCrashSampleRate;
        });
    });
    ASSERT_TRUE(killed.hasAnswered);
    ASSERT_TRUE(killed.isReady);
    EXPECT_TRUE(killed.wasKilled);

    const auto movie = probeStream(screen);
    ASSERT_TRUE(movie);
    EXPECT_GE(movie->packetTimes.size(), 120u);
    EXPECT_EQ(movie->frameBrightness.size(), movie->packetTimes.size()); // every frame written decodes
    for (std::size_t i = 0; i < movie->packetTimes.size(); ++i) {
        EXPECT_NEAR(movie->packetTimes[i], double(i) / kCrashRate, 1e-9);
    }
    const auto track = probeStream(audio);
    ASSERT_TRUE(track);
    EXPECT_GE(track->sampleCount, 2 * kCrashSampleRate);
    EXPECT_EQ(track->channels, 2);
}

// A live take (the encoder is never waited for) is killed a moment after its last picture: what it held in memory
// was its last fragment and the few pictures its encoder may hold, so the movie and the sound reach to within that
// of the kill. Whatever the machine's load, once nothing new comes the files stop growing at that point, which the
// child waits for before it is killed.
TEST(CaptureFileWriterCrashTest, AKilledLiveTakeLosesOnlyItsLastFragmentAndWhatTheEncoderHeld)
{
    const QTemporaryDir folder;
    const QString screen = QDir(folder.path()).filePath("screen.mov");
    const QString audio = QDir(folder.path()).filePath("system.m4a");
    constexpr double kSeconds = 2.0;
    // The fragment in the making, the encoder's pictures, the one held for its length, and a slot of rounding.
    const auto keptSlots = std::int64_t(std::floor(
        (kSeconds - CaptureFileWriter::fragmentSeconds - CaptureFileWriter::encoderDelaySeconds) * kCrashRate - 2));
    // The fragment in the making and one ALAC packet (4,096 samples) waiting for its samples.
    const auto keptSamples =
        std::int64_t((kSeconds - CaptureFileWriter::fragmentSeconds) * kCrashSampleRate) - 2 * 4096;
    const KilledChild killed = runUntilKilled([&] {
        CaptureFileWriter::Options options = takeOptions(folder.path());
        options.waitsForEncoder = false;
        auto* writer = new CaptureFileWriter(options);
        // At the pace of a capture, so that a live encoder takes every picture.
        const auto frames = noisyFrames(QSize(64, 36), 8);
        const auto start = std::chrono::steady_clock::now();
        int buffer = 0;
        for (int frame = 0; frame < int(kSeconds * kCrashRate); ++frame) {
            std::this_thread::sleep_until(start + std::chrono::microseconds(frame * 1000000 / kCrashRate));
            const double host = kCrashStart + double(frame) / kCrashRate;
            (void)writer->appendVideo(CaptureVideoFrame{frames[std::size_t(frame) % frames.size()], host});
            while (kCrashStart + double(buffer) * 1024 / kCrashSampleRate < host + 1.0 / kCrashRate) {
                (void)writer->appendSystemAudio(toneBuffer(buffer++));
            }
        }
        return waitFor([&] {
            const auto movie = probeStream(screen);
            const auto track = probeStream(audio);
            return movie && track && std::int64_t(movie->packetTimes.size()) >= keptSlots &&
                   track->sampleCount >= keptSamples;
        });
    });
    ASSERT_TRUE(killed.hasAnswered);
    const auto movie = probeStream(screen);
    const auto track = probeStream(audio);
    ASSERT_TRUE(movie && track);
    EXPECT_TRUE(killed.isReady) << "the killed take kept " << movie->packetTimes.size() << " of "
                                << kSeconds * kCrashRate << " slots and " << track->sampleCount << " of "
                                << kSeconds * kCrashSampleRate
                                << " samples, less than all but its last fragment and the encoder's pictures";
    EXPECT_EQ(movie->frameBrightness.size(), movie->packetTimes.size()); // every frame written decodes
    for (std::size_t i = 0; i < movie->packetTimes.size(); ++i) {
        EXPECT_NEAR(movie->packetTimes[i], double(i) / kCrashRate, 1e-9);
    }
}

TEST(CaptureFileWriterCrashTest, AFullDiskIsReportedAtOnceAndWhatWasWrittenStays)
{
    const QTemporaryDir folder;
    CaptureFileWriter writer(takeOptions(folder.path()));
    std::atomic<bool> failed{false};
    writer.onFailure = [&](const CaptureError&) { failed = true; };
    {
        const writtenmedia::FileSizeLimit limit(6 * 1024 * 1024);
        feedTake(writer, 60.0, QSize(320, 180), [&] { return failed.load(); });
    }
    EXPECT_TRUE(failed.load()); // known while the take runs, not only at the end
    EXPECT_FALSE(writer.appendVideo(CaptureVideoFrame{noisyFrames(QSize(320, 180), 1)[0], kCrashStart + 61}));

    const auto result = writer.finish(kCrashStart + 61);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, CaptureError::Kind::writerFailed);
    EXPECT_TRUE(result.error().errorDescription().contains(QStringLiteral("the disk is full")))
        << result.error().errorDescription().toStdString();
    EXPECT_TRUE(result.error().errorDescription().contains(QStringLiteral("screen.mov")));

    const auto movie = probeStream(QDir(folder.path()).filePath("screen.mov"));
    ASSERT_TRUE(movie);
    // At least the first one-second fragment; the fragment cut off by the full disk may end in a torn packet.
    EXPECT_GE(movie->frameBrightness.size(), 60u);
    EXPECT_GE(movie->frameBrightness.size() + 1, movie->packetTimes.size());
    const auto track = probeStream(QDir(folder.path()).filePath("system.m4a"));
    ASSERT_TRUE(track);
    EXPECT_GT(track->sampleCount, kCrashSampleRate);
}

} // namespace
} // namespace vorlen
