/*
 * Runs the audio speed change on a generated sine tone and checks the files it writes: their
 * length, pitch, reuse and what is left after a failure. The fixture gives each test its own
 * temporary folder with a source of 1.5 seconds and a cache path, and render() puts its results in
 * the cache's "speed" subfolder, which speedFiles() lists. Helpers decode a result and measure it,
 * so length and pitch are judged from real samples. Further tests cover the registry that lets
 * callers with the same key share one running render, and the key text with its hashed name.
 */
#include "Render/Audio/SpeedAudio.h"

#include "Core/ScopedEnvironment.h"
#include "Platform/Media/AudioReader.h"
#include "Platform/Media/MovieWriter.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <numbers>
#include <thread>
#include <vector>

namespace vorlen {
namespace {

constexpr double kToneHz = 440;

// A stereo sine tone at kToneHz, 16-bit WAV.
QString writeTone(const QString& folder, double seconds)
{
    const QString path = QDir(folder).filePath(QStringLiteral("tone.wav"));
    MovieWriterSettings settings;
    settings.container = MovieWriterSettings::Container::wav;
    settings.videoCodec = MovieWriterSettings::VideoCodec::none;
    settings.audioCodec = MovieWriterSettings::AudioCodec::pcm16;
    settings.audioChannels = 2;
    // Frames, not samples: 1.5 seconds give 72000 frames, and the interleaved buffer holds twice
    // as many floats. appendAudio() is given the frame count.
    const auto frames = static_cast<std::int64_t>(seconds * 48000);
    std::vector<float> samples(static_cast<size_t>(frames * 2));
    for (std::int64_t i = 0; i < frames; ++i) {
        const auto value = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * kToneHz * i / 48000.0));
        samples[static_cast<size_t>(2 * i)] = value;
        samples[static_cast<size_t>(2 * i + 1)] = value;
    }
    MovieWriter writer;
    EXPECT_TRUE(writer.open(path, settings));
    EXPECT_TRUE(writer.appendAudio(samples.data(), frames));
    // The header of a WAV file depends on the final length, so the file is read only after
    // finish() has succeeded.
    EXPECT_TRUE(writer.finish());
    return path;
}

// Decodes the whole file and keeps every second value, which is the left channel only while the
// file is stereo. Callers that need to be sure of that pass channelCount and check it. The size of
// the result is the file's length in frames.
std::vector<float> leftChannel(const QString& path, int* channelCount = nullptr)
{
    auto reader = AudioReader::open(path);
    EXPECT_TRUE(reader.has_value());
    if (!reader)
        return {};
    if (channelCount)
        *channelCount = reader->track().channels;
    auto all = reader->readAll();
    EXPECT_TRUE(all.has_value());
    std::vector<float> left;
    for (size_t i = 0; i < all->size(); i += 2)
        left.push_back((*all)[i]);
    return left;
}

// Frequency from the rising zero crossings of samples [from, to).
double dominantFrequency(const std::vector<float>& samples, size_t from, size_t to)
{
    int crossings = 0;
    size_t first = 0;
    size_t last = 0;
    for (size_t i = from + 1; i < to; ++i) {
        // The strict test on one side and the inclusive one on the other count a sample that is
        // exactly zero once, not twice.
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            if (crossings == 0)
                first = i;
            last = i;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0;
    return (crossings - 1) * 48000.0 / static_cast<double>(last - first);
}

// Lists plain files only, by name without folder. A folder that was never made gives an empty
// list, so tests can ask for "no files" without caring whether the folder exists.
QStringList speedFiles(const QString& cacheDir)
{
    return QDir(QDir(cacheDir).filePath(QStringLiteral("speed"))).entryList(QDir::Files);
}

class SpeedAudioTest : public ::testing::Test {
protected:
    // The cache folder is only named here, not created, so the first render of a test starts
    // without one.
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        source_ = writeTone(folder_.path(), 1.5);
        cacheDir_ = QDir(folder_.path()).filePath(QStringLiteral("cache"));
    }

    QTemporaryDir folder_;
    QString source_;
    QString cacheDir_;
};

// A plain resampling would move the pitch with the speed: at speed 2 the tone would come out at
// 880 Hz. The length must follow the speed all the same, so one second at speed 2 gives half a
// second, or 24000 frames.
TEST_F(SpeedAudioTest, KeepsPitchAndScalesDuration)
{
    struct Case {
        double speed;
        double start;
        double end;
    };
    for (const Case& c : {Case{2.0, 0.25, 1.25}, Case{0.5, 0.25, 1.0}, Case{1.5, 0.0, 1.5}}) {
        SCOPED_TRACE(c.speed);
        const auto path = SpeedAudio::render(source_, c.start, c.end, c.speed, cacheDir_);
        ASSERT_TRUE(path.has_value()) << path.error().message.toStdString();
        int channels = 0;
        const auto samples = leftChannel(*path, &channels);
        EXPECT_EQ(channels, 2);
        const double expectedSeconds = (c.end - c.start) / c.speed;
        // The tolerance of 0.003 seconds is 144 frames at 48000 per second.
        EXPECT_NEAR(samples.size() / 48000.0, expectedSeconds, 0.003);
        // Skip the edges, where the stretcher fades in and out.
        const double hz = dominantFrequency(samples, samples.size() / 5, samples.size() * 4 / 5);
        EXPECT_NEAR(hz, kToneHz, kToneHz * 0.02);
    }
}

// The engine is the one passed in, whatever VORLEN_PITCH_ALGO says: the environment is read where an export
// starts, never here. The two engines give different samples, and each is deterministic.
TEST_F(SpeedAudioTest, UsesThePitchAlgorithmPassedInNotTheEnvironment)
{
    // Renders straight to a named file and returns its raw bytes, so two results are equal only if
    // the header and every sample agree. Each call uses its own file name, so no result can come
    // from an earlier call's file.
    const auto render = [&](const char* name, PitchAlgorithm algorithm) {
        const QString path = QDir(folder_.path()).filePath(QString::fromLatin1(name));
        const Result<void> rendered = SpeedAudio::renderSync(source_, 0, 1.5, 1.5, path, algorithm);
        EXPECT_TRUE(rendered) << rendered.error().message.toStdString();
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    };
    QByteArray faster;
    QByteArray finer;
    {
        const ScopedEnvironment unset("VORLEN_PITCH_ALGO", std::nullopt);
        faster = render("faster.wav", PitchAlgorithm::varispeed);
        finer = render("finer.wav", PitchAlgorithm::spectral);
    }
    // Without this check two unreadable files would both be empty, and the comparisons below would
    // say nothing about the engines.
    ASSERT_FALSE(faster.isEmpty());
    ASSERT_NE(faster, finer);

    // From here the variable names the other engine than the one passed in. If renderSync() read
    // it, the varispeed and timeDomain calls would return the spectral bytes. These two calls must
    // also match each other, as both values select the same engine.
    const ScopedEnvironment spectral("VORLEN_PITCH_ALGO", QByteArray("spectral"));
    EXPECT_EQ(render("varispeed.wav", PitchAlgorithm::varispeed), faster);
    EXPECT_EQ(render("timeDomain.wav", PitchAlgorithm::timeDomain), faster);
    const ScopedEnvironment timeDomain("VORLEN_PITCH_ALGO", QByteArray("timeDomain"));
    EXPECT_EQ(render("spectral.wav", PitchAlgorithm::spectral), finer);
}

TEST_F(SpeedAudioTest, LengthFollowsTheRequestedSpeed)
{
    struct Case {
        double start;
        double end;
        double speed;
        size_t frames;
    };
    // Past the source's end the file is padded with the stretcher's tail and silence; speeds beyond 32 stretch at
    // 32 but keep the length they ask for.
    for (const Case& c : {Case{1.0, 2.0, 2.0, 24000}, Case{0.0, 1.5, 64.0, 1125}, Case{0.0, 0.1, 1.0 / 40, 192000}}) {
        SCOPED_TRACE(c.speed);
        const auto path = SpeedAudio::render(source_, c.start, c.end, c.speed, cacheDir_);
        ASSERT_TRUE(path.has_value()) << path.error().message.toStdString();
        const auto samples = leftChannel(*path);
        EXPECT_EQ(samples.size(), c.frames);
    }
}

TEST_F(SpeedAudioTest, ReusesTheCachedFile)
{
    const auto first = SpeedAudio::render(source_, 0.0, 1.0, 2.0, cacheDir_);
    ASSERT_TRUE(first.has_value());
    QFile marker(*first);
    ASSERT_TRUE(marker.open(QIODevice::ReadWrite | QIODevice::Append));
    marker.write(QByteArray(8, '\0')); // a change that shows the file was not rewritten
    marker.close();
    // Taken after the eight extra bytes were written and the file closed. A second render that
    // wrote the file again would bring back the shorter size.
    const qint64 size = QFileInfo(*first).size();

    const auto second = SpeedAudio::render(source_, 0.0, 1.0, 2.0, cacheDir_);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(*second, *first);
    EXPECT_EQ(QFileInfo(*second).size(), size);
    EXPECT_EQ(speedFiles(cacheDir_).size(), 1);
}

TEST_F(SpeedAudioTest, EmptyCacheFileCountsAsAbsent)
{
    const auto first = SpeedAudio::render(source_, 0.0, 1.0, 2.0, cacheDir_);
    ASSERT_TRUE(first.has_value());
    // An empty file stands for a write that came to nothing. The next request must keep the same
    // name but render again, giving 1.0 ÷ 2 × 48000 = 24000 frames.
    QFile(*first).resize(0);
    const auto second = SpeedAudio::render(source_, 0.0, 1.0, 2.0, cacheDir_);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(*second, *first);
    EXPECT_EQ(leftChannel(*second).size(), 24000u);
}

TEST_F(SpeedAudioTest, NewModificationDateRendersANewFile)
{
    const auto first = SpeedAudio::render(source_, 0.0, 1.0, 2.0, cacheDir_);
    ASSERT_TRUE(first.has_value());
    QFile file(source_);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Moving the date a full minute ahead makes it differ even on file systems that store coarse
    // times. Qt sets file times only on an open file, hence the open() before.
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    file.close();
    const auto second = SpeedAudio::render(source_, 0.0, 1.0, 2.0, cacheDir_);
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(*second, *first);
    // The result for the earlier date stays in the folder beside the new one.
    EXPECT_EQ(speedFiles(cacheDir_).size(), 2);
}

TEST_F(SpeedAudioTest, RefusesBadArgumentsAndLeavesNoFile)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double start;
        double end;
        double speed;
        const char* message; // empty: any invalidArgument
    };
    // The rows cover a speed that is zero, negative or not finite, a reversed range and range ends
    // that are not finite. The last two are ranges with nothing in them: one starts at 2.0, past
    // the source's 1.5 seconds, and one has equal ends. Only these two have a fixed message.
    for (const Case& c : {Case{0, 1, 0, ""}, Case{0, 1, -2, ""}, Case{0, 1, nan, ""}, Case{0, 1, inf, ""},
                          Case{1, 0.5, 2, ""}, Case{nan, 1, 2, ""}, Case{0, inf, 2, ""},
                          Case{2.0, 3.0, 2, "Empty audio range"}, Case{0.5, 0.5, 2, "Empty audio range"}}) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.end << " " << c.speed);
        const auto result = SpeedAudio::render(source_, c.start, c.end, c.speed, cacheDir_);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().code, Error::Code::invalidArgument);
        if (*c.message) {
            EXPECT_EQ(result.error().message, QString::fromLatin1(c.message));
        }
    }
    // Checked once after all rows, so a file left by any one of them fails the test.
    EXPECT_TRUE(speedFiles(cacheDir_).isEmpty());
}

TEST_F(SpeedAudioTest, MissingSourceFailsWithoutLeavingFiles)
{
    const auto result =
        SpeedAudio::render(QDir(folder_.path()).filePath(QStringLiteral("none.wav")), 0, 1, 2, cacheDir_);
    EXPECT_FALSE(result.has_value());
    EXPECT_TRUE(speedFiles(cacheDir_).isEmpty());
}

TEST_F(SpeedAudioTest, ConcurrentRequestsShareOneFile)
{
    constexpr int kCallers = 4;
    // Sized before the threads start, so each thread writes its own element and no lock is needed.
    // The elements are read only after the joins.
    std::vector<Result<QString>> results(kCallers, Result<QString>(QString()));
    std::vector<std::thread> threads;
    for (int i = 0; i < kCallers; ++i)
        threads.emplace_back(
            [&, i] { results[static_cast<size_t>(i)] = SpeedAudio::render(source_, 0, 1.5, 0.5, cacheDir_); });
    for (auto& thread : threads)
        thread.join();
    for (const auto& result : results) {
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, *results.front());
    }
    // Compares the whole listing, so a leftover partial file beside the result would fail as well
    // as a second result.
    EXPECT_EQ(speedFiles(cacheDir_), QStringList{QFileInfo(*results.front()).fileName()});
}

TEST(SpeedAudioInFlightTest, WaitersShareTheRunningRenderAndItsError)
{
    SpeedAudio::InFlight registry;
    std::atomic<int> renders = 0;
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The render holds until both other callers are waiting on it, whatever the machine's load.
    const auto heldFailure = [&]() -> Result<QString> {
        // Only the first render reports its start, because setting a promise twice throws. A
        // second render would then show up in the counter and not as an exception.
        if (++renders == 1)
            started.set_value();
        released.wait();
        return Error::make(Error::Code::io, QStringLiteral("disk full"));
    };
    std::vector<Result<QString>> results(3, Result<QString>(QString()));
    std::vector<std::thread> threads;
    threads.emplace_back([&] { results[0] = registry.run(QStringLiteral("k"), heldFailure); });
    // The other callers start only once the first render is running, so they find the key in use
    // and have something to join.
    started.get_future().wait();
    for (size_t i = 1; i < results.size(); ++i)
        threads.emplace_back([&, i] { results[i] = registry.run(QStringLiteral("k"), heldFailure); });
    // The limit turns a waiter that never joins into a failed check instead of a test that hangs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (registry.joinedCountForTesting() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // This must not be an ASSERT: leaving the function here would destroy threads that are still
    // joinable, which ends the process. The release and the joins below have to run in either
    // case.
    EXPECT_EQ(registry.joinedCountForTesting(), 2);
    release.set_value();
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(renders, 1);
    for (const auto& result : results) {
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message, QStringLiteral("disk full"));
    }
    // A failed render is forgotten: the next request renders again.
    const auto again = registry.run(QStringLiteral("k"), [] { return Result<QString>(QStringLiteral("/x")); });
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, QStringLiteral("/x"));
}

TEST(SpeedAudioKeyTest, KeyTextAndName)
{
    // Numbers are written out without an exponent, and whole ones keep a decimal, so 1 becomes 1.0
    // and 0 becomes 0.0. The fraction of 1700000000.25 must survive, as two values within the same
    // second would otherwise give one key.
    EXPECT_EQ(SpeedAudio::keyText(QStringLiteral("/a/b.m4a"), 1700000000.25, 1, 4.5, 1.5),
              QStringLiteral("/a/b.m4a|1700000000.25|1.0|4.5|1.5|v3"));
    EXPECT_EQ(SpeedAudio::keyText(QStringLiteral("/a"), 0, 0.1, 2, 0.5), QStringLiteral("/a|0.0|0.1|2.0|0.5|v3"));
    // SHA-256("abc") begins ba7816bf8f01cfea4141.
    EXPECT_EQ(SpeedAudio::cacheName(QStringLiteral("abc")), QStringLiteral("ba7816bf8f01cfea4141"));
}

} // namespace
} // namespace vorlen
