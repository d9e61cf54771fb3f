/*
 * Checks the way from a mix to a file on disk and back: write encodes samples that AudioReader
 * must be able to decode, and file must return the path given by cachedURL, rendering only when no
 * usable file is there. The cache tests work in the real cache folder, so they use separate seeds
 * and remove their files, lest one run's result satisfy the next.
 */
#include "Render/Music/MusicGenerator.h"

#include "Platform/Media/AudioReader.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

namespace vorlen {
namespace {

// Steps by two from channel, so channel must be 0 or 1. For {0.3, 0, 0.4, 0} and channel 0, sum is
// 0.25 and count 2, giving about 0.354. Empty input returns 0 rather than dividing by zero.
double rms(const std::vector<float>& interleaved, size_t channel)
{
    double sum = 0;
    size_t count = 0;
    for (size_t i = channel; i < interleaved.size(); i += 2, ++count)
        sum += double(interleaved[i]) * interleaved[i];
    return count ? std::sqrt(sum / double(count)) : 0;
}

TEST(MusicWriteTest, WritesStereoAACThatReadsBack)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    MusicGenerator::Mix mix;
    mix.left.resize(72000); // 1.5 s: one full chunk and a part
    mix.right.resize(72000, 0.0f);
    // Only the left channel gets the tone, so swapped or blended channels would show up in the
    // levels below.
    for (size_t i = 0; i < mix.left.size(); ++i)
        mix.left[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 440 * double(i) / 48000));
    const QString path = folder.filePath(QStringLiteral("piece.m4a"));
    ASSERT_TRUE(MusicGenerator::write(mix, path));

    auto reader = AudioReader::open(path);
    ASSERT_TRUE(reader.has_value());
    EXPECT_EQ(reader->track().codecName, QStringLiteral("aac"));
    EXPECT_EQ(reader->track().channels, 2);
    const auto samples = reader->readAll();
    ASSERT_TRUE(samples.has_value());
    // AAC codes whole blocks of samples, so the decoded length may differ a little from 72000
    // frames; 0.05 s allows 2400.
    EXPECT_NEAR(double(samples->size()) / 2 / 48000, 1.5, 0.05);
    // A sine of amplitude 0.5 has an RMS of about 0.354; the margin covers the lossy coding.
    EXPECT_NEAR(rms(*samples, 0), 0.5 / std::sqrt(2.0), 0.03);
    EXPECT_LT(rms(*samples, 1), 0.01);
}

TEST(MusicWriteTest, FailsIntoAMissingFolderLeavingNothing)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    MusicGenerator::Mix mix{std::vector<float>(4800), std::vector<float>(4800)};
    const QString path = folder.filePath(QStringLiteral("missing/piece.m4a"));
    EXPECT_FALSE(MusicGenerator::write(mix, path).has_value());
    EXPECT_FALSE(QFileInfo::exists(path));
}

class MusicCacheTest : public ::testing::Test {
protected:
    // One bar of a fast genre keeps renders short; each test uses its own seed.
    static MusicTrack shortTrack(std::uint64_t seed)
    {
        return MusicTrack{MusicGenre::lofi, QStringLiteral("t"), seed, 1};
    }

    void removeCached(const MusicTrack& track) { QFile::remove(MusicGenerator::cachedURL(track)); }

    static QStringList temporaryFiles(const QString& cachePath)
    {
        QStringList names = QFileInfo(cachePath).dir().entryList(QDir::Files);
        // Matches 36 characters of hex digits and hyphens, the form of a UUID without braces. A
        // cached name starting with "lofi" cannot match, so finished tracks are not counted.
        return names.filter(QRegularExpression(QStringLiteral("^[0-9a-f-]{36}\\.m4a$")));
    }
};

TEST_F(MusicCacheTest, CachePathIsTheTrackIDWithTheVersionMark)
{
    const MusicTrack lateNightNotes{MusicGenre::lofi, QStringLiteral("Late Night Notes"), 824854166284894959ULL, 48};
    const QString path = MusicGenerator::cachedURL(lateNightNotes);
    EXPECT_TRUE(path.endsWith(QStringLiteral("/Vorlen/Music/lofi-824854166284894959-48-v1.m4a"))) << path.toStdString();
    EXPECT_TRUE(QFileInfo(path).dir().exists());
}

TEST_F(MusicCacheTest, RendersOnceThenServesTheCachedFile)
{
    const MusicTrack track = shortTrack(9001);
    removeCached(track);
    const auto first = MusicGenerator::file(track);
    ASSERT_TRUE(first.has_value()) << first.error().message.toStdString();
    EXPECT_EQ(*first, MusicGenerator::cachedURL(track));
    auto reader = AudioReader::open(*first);
    ASSERT_TRUE(reader.has_value());
    EXPECT_NEAR(reader->track().durationSeconds, track.duration(), 0.05);

    // Rendering again would give the file a fresh modification time, so a day-old time that
    // survives the second call shows that the file was reused.
    const QDateTime past = QDateTime::currentDateTime().addDays(-1);
    {
        QFile file(*first);
        // ReadWrite keeps the content, where WriteOnly alone would truncate the file and force a
        // new render.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(past, QFileDevice::FileModificationTime));
    }
    const auto second = MusicGenerator::file(track);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(*second, *first);
    EXPECT_EQ(QFileInfo(*second).lastModified().toSecsSinceEpoch(), past.toSecsSinceEpoch());
    removeCached(track);
}

TEST_F(MusicCacheTest, EmptyOrBrokenCacheFileIsRenderedAgain)
{
    const MusicTrack track = shortTrack(9002);
    // The second content has a size but does not decode, so checking that the file exists and is
    // not empty would not be enough.
    for (const QByteArray& content : {QByteArray(), QByteArray("not audio at all")}) {
        const QString path = MusicGenerator::cachedURL(track);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        // Closing flushes the buffered bytes, so file sees the content on disk.
        file.close();
        const auto result = MusicGenerator::file(track);
        ASSERT_TRUE(result.has_value());
        EXPECT_TRUE(AudioReader::open(*result).has_value());
        removeCached(track);
    }
}

TEST_F(MusicCacheTest, ConcurrentCallersGetOneUsableFileAndNoLeftovers)
{
    const MusicTrack track = shortTrack(9003);
    removeCached(track);
    // Sized before the threads start, so each writes its own element without a lock and nothing
    // reallocates.
    std::vector<Result<QString>> results(3, Result<QString>(QString()));
    std::vector<std::thread> threads;
    // The index is captured by value because the loop goes on changing it while threads run.
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] { results[i] = MusicGenerator::file(track); });
    for (auto& thread : threads)
        thread.join();
    for (const auto& result : results) {
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, MusicGenerator::cachedURL(track));
    }
    EXPECT_TRUE(AudioReader::open(*results.front()).has_value());
    EXPECT_TRUE(temporaryFiles(*results.front()).isEmpty());
    removeCached(track);
}

} // namespace
} // namespace vorlen
