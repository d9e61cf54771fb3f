#include "Services/WaveformCache.h"

#include "AnalysisFixtures.h"
#include "Platform/Process/AtomicFile.h"
#include "Services/PeakEnvelope.h"
#include "Services/Waveform.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

namespace vorlen {
namespace {

using testing_support::pulses;
using testing_support::writeWav;

// The envelope the cache tests plant: nothing measured from a file looks like it.
const std::vector<float> kPlanted{0.125f, 0.875f};

// A bundle folder with a microphone file (0.5 s, one pulse of 0.5 in window 20) and a system file (0.3 s, one
// pulse of 0.25 in window 5), and the cache folder inside it.
class WaveformLoadTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bundle_.isValid());
        writeWav(micPath(), pulses(0.5, {{20 * 480, 0.5f}}));
        writeWav(systemPath(), pulses(0.3, {{5 * 480, 0.25f}}));
    }

    QString micPath() const { return bundle_.filePath(QStringLiteral("mic.wav")); }
    QString systemPath() const { return bundle_.filePath(QStringLiteral("system.wav")); }
    QString cacheDir() const { return bundle_.filePath(QStringLiteral("cache")); }
    QString cacheFile() const { return QDir(cacheDir()).filePath(QStringLiteral("waveform.json")); }

    std::optional<WaveformCacheContents> cacheOnDisk() const { return readWaveformCache(cacheDir()); }

    // Replaces the cached microphone envelope by kPlanted, keeping its source, so a later load that returns
    // kPlanted read the cache and one that does not measured the file.
    void plantMicEnvelope() const
    {
        std::optional<WaveformCacheContents> contents = cacheOnDisk();
        ASSERT_TRUE(contents.has_value());
        contents->mic.envelope = kPlanted;
        ASSERT_TRUE(writeWaveformCache(cacheDir(), *contents));
    }

    void writeRaw(const QByteArray& bytes) const
    {
        QDir().mkpath(cacheDir());
        QFile file(cacheFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QTemporaryDir bundle_;
};

TEST_F(WaveformLoadTest, MeasuresAndWritesTheCache)
{
    const std::optional<Waveform> waveform = Waveform::load(micPath(), systemPath(), cacheDir());
    ASSERT_TRUE(waveform.has_value());
    ASSERT_EQ(waveform->mic.size(), 50u);
    ASSERT_EQ(waveform->system.size(), 30u);
    EXPECT_FLOAT_EQ(waveform->peak(0.2, 0, Waveform::Channel::mic), 0.5f);
    EXPECT_FLOAT_EQ(waveform->peak(0.05, 0, Waveform::Channel::system), 0.25f);
    EXPECT_DOUBLE_EQ(waveform->duration(), 0.5);

    const std::optional<WaveformCacheContents> cached = cacheOnDisk();
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(cached->mic.envelope, waveform->mic);
    EXPECT_EQ(cached->system.envelope, waveform->system);
    EXPECT_EQ(cached->mic.source, AudioFileStamp::of(micPath()));
    ASSERT_TRUE(cached->system.source.has_value());
    EXPECT_EQ(cached->system.source->name, QStringLiteral("system.wav"));
    // Nothing but the cache file is left in the folder (no temporary files).
    EXPECT_EQ(QDir(cacheDir()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("waveform.json")});
}

TEST_F(WaveformLoadTest, ReadsTheCacheWhenTheFileIsUnchanged)
{
    ASSERT_TRUE(Waveform::load(micPath(), std::nullopt, cacheDir()).has_value());
    plantMicEnvelope();
    const std::optional<Waveform> again = Waveform::load(micPath(), std::nullopt, cacheDir());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->mic, kPlanted);
}

TEST_F(WaveformLoadTest, MicrophoneSpeechIsTheSpeechOfTheLoadedMicrophone)
{
    const std::optional<std::vector<TimeRange>> speech = Waveform::microphoneSpeech(micPath(), cacheDir());
    ASSERT_TRUE(speech.has_value());
    ASSERT_FALSE(speech->empty());
    // The one pulse lies in window 20 (0.20 s to 0.21 s).
    EXPECT_LE(speech->front().lower, 0.2);
    EXPECT_GE(speech->front().upper, 0.21);
    EXPECT_EQ(*speech, Waveform::load(micPath(), std::nullopt, cacheDir())->speechRanges());
    EXPECT_FALSE(Waveform::microphoneSpeech(bundle_.filePath(QStringLiteral("missing.wav")), cacheDir()).has_value());
}

// How the microphone file changes after the cache was written; returns the path the recording now names.
struct ChangeCase {
    const char* name;
    QString (*change)(const QString& micPath);
};

class WaveformInvalidationTest : public WaveformLoadTest, public testing::WithParamInterface<ChangeCase> {};

TEST_P(WaveformInvalidationTest, MeasuresAgainWhenTheFileChanged)
{
    ASSERT_TRUE(Waveform::load(micPath(), std::nullopt, cacheDir()).has_value());
    plantMicEnvelope();
    const QString changed = GetParam().change(micPath());
    ASSERT_FALSE(HasFatalFailure());

    const std::optional<Waveform> again = Waveform::load(changed, std::nullopt, cacheDir());
    ASSERT_TRUE(again.has_value());
    EXPECT_NE(again->mic, kPlanted);
    EXPECT_EQ(again->mic, measurePeakEnvelope(changed));
    // The cache now describes the file as it is.
    const std::optional<WaveformCacheContents> cached = cacheOnDisk();
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(cached->mic.source, AudioFileStamp::of(changed));
    EXPECT_EQ(cached->mic.envelope, again->mic);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, WaveformInvalidationTest,
    testing::Values(ChangeCase{"longerRecording",
                               [](const QString& mic) {
                                   writeWav(mic, pulses(0.7, {{60 * 480, 0.75f}}));
                                   return mic;
                               }},
                    // Same length, so the same size: only the modification time tells.
                    ChangeCase{"sameSizeNewTime",
                               [](const QString& mic) {
                                   const QDateTime before = QFileInfo(mic).lastModified();
                                   writeWav(mic, pulses(0.5, {{30 * 480, 0.75f}}));
                                   QFile file(mic);
                                   EXPECT_TRUE(file.open(QIODevice::ReadWrite));
                                   EXPECT_TRUE(file.setFileTime(before.addSecs(5), QFileDevice::FileModificationTime));
                                   return mic;
                               }},
                    // A copy with the same size and time under another name is another file.
                    ChangeCase{"otherName",
                               [](const QString& mic) {
                                   const QString other = QFileInfo(mic).dir().filePath(QStringLiteral("take2.wav"));
                                   EXPECT_TRUE(QFile::copy(mic, other));
                                   QFile file(other);
                                   EXPECT_TRUE(file.open(QIODevice::ReadWrite));
                                   EXPECT_TRUE(file.setFileTime(QFileInfo(mic).lastModified(),
                                                                QFileDevice::FileModificationTime));
                                   return other;
                               }}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(WaveformLoadTest, TheFirstCallerNoLongerDecidesForTheOthers)
{
    // The composition builder measures the microphone alone; the editor then asks for both.
    ASSERT_TRUE(Waveform::load(micPath(), std::nullopt, cacheDir()).has_value());
    const std::optional<Waveform> both = Waveform::load(micPath(), systemPath(), cacheDir());
    ASSERT_TRUE(both.has_value());
    EXPECT_EQ(both->system.size(), 30u);
    EXPECT_FLOAT_EQ(both->peak(0.05, 0, Waveform::Channel::system), 0.25f);

    // The microphone-only caller gets no system envelope, and the cache keeps it for the next caller.
    const std::optional<Waveform> micOnly = Waveform::load(micPath(), std::nullopt, cacheDir());
    ASSERT_TRUE(micOnly.has_value());
    EXPECT_TRUE(micOnly->system.empty());
    const std::optional<WaveformCacheContents> cached = cacheOnDisk();
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(cached->system.envelope, both->system);
}

struct CorruptCase {
    const char* name;
    QByteArray bytes;
};

class WaveformCorruptCacheTest : public WaveformLoadTest, public testing::WithParamInterface<CorruptCase> {};

TEST_P(WaveformCorruptCacheTest, CountsAsAbsentAndIsReplaced)
{
    writeRaw(GetParam().bytes);
    EXPECT_FALSE(decodeWaveformCache(GetParam().bytes).has_value());

    const std::optional<Waveform> waveform = Waveform::load(micPath(), std::nullopt, cacheDir());
    ASSERT_TRUE(waveform.has_value());
    EXPECT_EQ(waveform->mic, measurePeakEnvelope(micPath()));
    EXPECT_TRUE(cacheOnDisk().has_value());
}

const QByteArray kNullSources = R"("sources":{"mic":null,"system":null})";

INSTANTIATE_TEST_SUITE_P(
    Rows, WaveformCorruptCacheTest,
    testing::Values(CorruptCase{"empty", ""},
                    CorruptCase{"truncated", R"({"mic":[0.5,0.2],"sources":{"mic":null,"sys)"},
                    CorruptCase{"notAnObject", "[0.5]"},
                    // As written before the sources were recorded: what it was measured from is unknown.
                    CorruptCase{"withoutSources", R"({"mic":[0.125,0.875],"system":[]})"},
                    CorruptCase{"missingSystem", "{\"mic\":[0.5]," + kNullSources + "}"},
                    CorruptCase{"textValue", "{\"mic\":[\"0.5\"],\"system\":[]," + kNullSources + "}"},
                    CorruptCase{"valueAboveOne", "{\"mic\":[1.5],\"system\":[]," + kNullSources + "}"},
                    CorruptCase{"negativeValue", "{\"mic\":[-0.5],\"system\":[]," + kNullSources + "}"},
                    CorruptCase{"sourceWithoutSize",
                                R"({"mic":[],"system":[],"sources":{"mic":{"name":"mic.wav","modifiedSeconds":1,)"
                                R"("modifiedNanoseconds":0},"system":null}})"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(WaveformLoadTest, NothingToMeasureGivesNoneAndWritesNothing)
{
    EXPECT_FALSE(Waveform::load(std::nullopt, std::nullopt, cacheDir()).has_value());
    QFile garbage(bundle_.filePath(QStringLiteral("garbage.wav")));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();
    EXPECT_FALSE(
        Waveform::load(garbage.fileName(), bundle_.filePath(QStringLiteral("missing.wav")), cacheDir()).has_value());
    EXPECT_FALSE(QFileInfo::exists(cacheDir()));
}

TEST_F(WaveformLoadTest, WithoutTheBundleFolderNothingIsWritten)
{
    const QString cacheOfMissingBundle = bundle_.filePath(QStringLiteral("gone.bundle/cache"));
    const std::optional<Waveform> waveform = Waveform::load(micPath(), std::nullopt, cacheOfMissingBundle);
    ASSERT_TRUE(waveform.has_value());
    EXPECT_EQ(waveform->mic.size(), 50u);
    EXPECT_FALSE(QFileInfo::exists(bundle_.filePath(QStringLiteral("gone.bundle"))));
}

TEST(WaveformCacheCodingTest, RoundTripsShortestFloats)
{
    const WaveformCacheContents contents{
        {{0.1f, 1.0f, 0.0f, 1e-7f, 0.33333334f}, AudioFileStamp{QStringLiteral("mic “1”.m4a"), 1234, -5, 999999999}},
        {{}, std::nullopt}};
    const QByteArray bytes = encodeWaveformCache(contents);
    EXPECT_TRUE(bytes.startsWith(R"({"mic":[0.1,1,0,1e-07,0.33333334],)")) << bytes.toStdString();
    EXPECT_EQ(decodeWaveformCache(bytes), contents);
}

// Readers see the previous file or a complete new one while writers race, and no writer's rename is undone by
// another's: the file never goes missing once written.
TEST(WaveformCacheWriteTest, AFailedWriteKeepsThePreviousCache)
{
    QTemporaryDir folder;
    const WaveformCacheContents first{
        {std::vector<float>(20, 0.5f), AudioFileStamp{QStringLiteral("mic.m4a"), 1, 0, 0}}, {{}, std::nullopt}};
    ASSERT_TRUE(writeWaveformCache(folder.path(), first));
    WaveformCacheContents second = first;
    second.mic.envelope.assign(20, 0.25f);
    {
        const ScopedAtomicFileFault fault({AtomicFile::Step::write, ENOSPC});
        EXPECT_FALSE(writeWaveformCache(folder.path(), second));
    }
    EXPECT_EQ(readWaveformCache(folder.path()), first);
}

TEST(WaveformCacheWriteTest, ConcurrentWritersNeverLeaveAGap)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString cacheDir = folder.path();
    const auto contentsOf = [](int writer) {
        return WaveformCacheContents{{std::vector<float>(2000, 0.125f * static_cast<float>(writer + 1)),
                                      AudioFileStamp{QStringLiteral("mic.m4a"), writer, 0, 0}},
                                     {{}, std::nullopt}};
    };
    ASSERT_TRUE(writeWaveformCache(cacheDir, contentsOf(0)));

    std::atomic<bool> writing{true};
    std::atomic<int> failedWrites{0};
    std::vector<std::thread> writers;
    for (int writer = 0; writer < 4; ++writer) {
        writers.emplace_back([&, writer] {
            for (int round = 0; round < 40; ++round) {
                if (!writeWaveformCache(cacheDir, contentsOf(writer))) {
                    ++failedWrites;
                }
            }
        });
    }
    std::thread closer([&] {
        for (std::thread& writer : writers) {
            writer.join();
        }
        writing = false;
    });
    int reads = 0;
    int badReads = 0;
    while (writing || reads == 0) {
        const std::optional<WaveformCacheContents> read = readWaveformCache(cacheDir);
        ++reads;
        if (!read || !read->mic.source || read->mic.envelope.size() != 2000 ||
            read->mic.envelope.front() != 0.125f * static_cast<float>(read->mic.source->sizeBytes + 1)) {
            ++badReads;
        }
    }
    closer.join();
    EXPECT_EQ(failedWrites, 0);
    EXPECT_EQ(badReads, 0) << "of " << reads << " reads";
    EXPECT_EQ(QDir(cacheDir).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("waveform.json")});
}

} // namespace
} // namespace vorlen
