#include "Export/AudioExport.h"

#include "Export/Exporter.h"
#include "Export/ExporterFixtures.h"
#include "Platform/Media/AudioReader.h"
#include "Platform/Media/MediaProbe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vorlen {
namespace {

using fixtures::ExportDemo;
using fixtures::ProgressLog;

// ---- writer settings and progress ----

struct ContainerCase {
    const char* name;
    const char* destination;
    bool isWav;
};

class AudioExportContainerTest : public testing::TestWithParam<ContainerCase> {};

TEST_P(AudioExportContainerTest, ExtensionChoosesTheContainer)
{
    const MovieWriterSettings settings = AudioExport::writerSettings(QString::fromUtf8(GetParam().destination), 192000);
    EXPECT_EQ(settings.videoCodec, MovieWriterSettings::VideoCodec::none);
    EXPECT_EQ(settings.audioChannels, 2);
    if (GetParam().isWav) {
        EXPECT_EQ(settings.container, MovieWriterSettings::Container::wav);
        EXPECT_EQ(settings.audioCodec, MovieWriterSettings::AudioCodec::pcm16);
    } else {
        EXPECT_EQ(settings.container, MovieWriterSettings::Container::m4a);
        EXPECT_EQ(settings.audioCodec, MovieWriterSettings::AudioCodec::aac);
        EXPECT_EQ(settings.audioBitrate, 192000);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AudioExportContainerTest,
    testing::Values(ContainerCase{"wav", "/tmp/mix.wav", true}, ContainerCase{"wavInCapitals", "/tmp/MIX.WAV", true},
                    ContainerCase{"wavMixedCase", "/tmp/mix.Wav", true}, ContainerCase{"m4a", "/tmp/mix.m4a", false},
                    ContainerCase{"aiffIsM4a", "/tmp/mix.aiff", false}, ContainerCase{"noExtension", "/tmp/mix", false},
                    ContainerCase{"wavFolderOnly", "/tmp/take.wav/mix", false}),
    [](const auto& row) { return std::string(row.param.name); });

struct ProgressCase {
    const char* name;
    double writtenSeconds;
    double rangeSeconds;
    double expected;
};

class AudioExportProgressTest : public testing::TestWithParam<ProgressCase> {};

TEST_P(AudioExportProgressTest, FractionOfTheRange)
{
    EXPECT_DOUBLE_EQ(AudioExport::progressFraction(GetParam().writtenSeconds, GetParam().rangeSeconds, 0.999),
                     GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, AudioExportProgressTest,
                         testing::Values(ProgressCase{"start", 0, 2, 0}, ProgressCase{"half", 1, 2, 0.5},
                                         ProgressCase{"cappedBelowOne", 2, 2, 0.999},
                                         ProgressCase{"shortRangeCountsAsTenMilliseconds", 0.004, 0.005,
                                                      0.4},                                   // 0.004 ÷ 0.01
                                         ProgressCase{"shortRangeCapped", 0.009, 0.005, 0.9}, // 0.009 ÷ 0.01
                                         ProgressCase{"neverNegative", -1, 2, 0}),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- exports of the demo project ----

// Rising values up to 0.999 while encoding, then exactly one 1.0, last.
void expectCompletedProgress(const std::vector<double>& values)
{
    ASSERT_GE(values.size(), 2u);
    EXPECT_EQ(values.back(), 1.0);
    for (std::size_t i = 0; i + 1 < values.size(); ++i) {
        EXPECT_LE(values[i], Exporter::kMaxProgressWhileEncoding) << i;
        EXPECT_GE(values[i], 0.0) << i;
        if (i > 0) {
            EXPECT_GE(values[i], values[i - 1]) << i;
        }
    }
}

struct ReadBack {
    AudioTrackInfo track;
    std::int64_t frames = 0;
    float peak = 0;
};

ReadBack readBack(const QString& path)
{
    ReadBack result;
    auto info = probeMedia(path);
    EXPECT_TRUE(info) << info.error().message.toStdString();
    if (!info || info->audioTracks.size() != 1 || !info->videoTracks.empty()) {
        ADD_FAILURE() << "expected one audio track and no video";
        return result;
    }
    result.track = info->audioTracks.front();
    auto reader = AudioReader::open(path, 2);
    EXPECT_TRUE(reader);
    if (!reader) {
        return result;
    }
    auto samples = reader->readAll();
    EXPECT_TRUE(samples);
    if (!samples) {
        return result;
    }
    result.frames = static_cast<std::int64_t>(samples->size() / 2);
    for (const float sample : *samples) {
        result.peak = std::max(result.peak, std::abs(sample));
    }
    return result;
}

// Renames boxes of an MPEG-4 file in place (each fourcc must occur exactly once), so a reader no longer knows
// what they hold.
bool renameBoxes(const QString& path, const std::vector<std::pair<QByteArray, QByteArray>>& renames)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) {
        return false;
    }
    QByteArray bytes = file.readAll();
    for (const auto& [from, to] : renames) {
        if (bytes.count(from) != 1) {
            return false;
        }
        bytes.replace(from, to);
    }
    return file.seek(0) && file.write(bytes) == bytes.size();
}

class AudioExportTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ExportDemo::shared().isValid()); }

    static ExportOptions audioOptions()
    {
        ExportOptions options;
        options.kind = ExportKind::audio;
        return options;
    }

    QString path(const char* name) const { return folder_.filePath(QString::fromUtf8(name)); }
    // Everything in the output folder, hidden temporary files included.
    QStringList leftovers() const
    {
        return QDir(folder_.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir folder_;
};

TEST_F(AudioExportTest, WavHoldsTheWholeMixAsSixteenBitStereo)
{
    const ExportDemo& demo = ExportDemo::shared();
    Exporter exporter(demo.project(), demo.bundle(), demo.events(), audioOptions());
    ProgressLog progress;
    const QString destination = path("mix.WAV");
    const Result<void> exported = exporter.run(destination, {}, progress.callback());
    ASSERT_TRUE(exported) << exported.error().message.toStdString();

    const ReadBack written = readBack(destination);
    EXPECT_EQ(written.track.codecName, QStringLiteral("pcm_s16le"));
    EXPECT_EQ(written.track.sampleRate, 48000);
    EXPECT_EQ(written.track.channels, 2);
    EXPECT_EQ(written.frames, 96000); // 2 s × 48 kHz, to the sample
    EXPECT_GT(written.peak, 0.01f);   // the demo's tones are in it
    expectCompletedProgress(progress.values());
    EXPECT_EQ(leftovers(), QStringList{QStringLiteral("mix.WAV")});
}

TEST_F(AudioExportTest, OtherExtensionsGiveAacInM4a)
{
    const ExportDemo& demo = ExportDemo::shared();
    for (const char* name : {"mix.m4a", "mix"}) {
        SCOPED_TRACE(name);
        Exporter exporter(demo.project(), demo.bundle(), demo.events(), audioOptions());
        ProgressLog progress;
        const Result<void> exported = exporter.run(path(name), {}, progress.callback());
        ASSERT_TRUE(exported) << exported.error().message.toStdString();
        const ReadBack written = readBack(path(name));
        EXPECT_EQ(written.track.codecName, QStringLiteral("aac"));
        EXPECT_EQ(written.track.sampleRate, 48000);
        EXPECT_EQ(written.track.channels, 2);
        // AAC works in packets of 1024 samples; the container trims the padding.
        EXPECT_NEAR(written.track.durationSeconds, 2.0, 1024.0 / 48000);
        EXPECT_NEAR(double(written.frames), 96000.0, 1024);
        expectCompletedProgress(progress.values());
    }
}

TEST_F(AudioExportTest, InAndOutPointsCutTheMixToTheSample)
{
    const ExportDemo& demo = ExportDemo::shared();
    Project project = demo.project();
    project.inPoint = 0.5;
    project.outPoint = 1.25;
    ExportOptions options = audioOptions();
    options.useInOut = true;
    Exporter exporter(project, demo.bundle(), demo.events(), options);
    const Result<void> exported = exporter.run(path("range.wav"), {}, {});
    ASSERT_TRUE(exported) << exported.error().message.toStdString();
    EXPECT_EQ(readBack(path("range.wav")).frames, 36000); // 0.75 s × 48 kHz
}

TEST_F(AudioExportTest, AProjectWithoutAudioFailsAndWritesNothing)
{
    const ExportDemo& demo = ExportDemo::shared();
    Project project = demo.project();
    ASSERT_TRUE(project.recording);
    project.recording->systemAudioFile.reset();
    project.recording->microphoneFile.reset();
    ASSERT_TRUE(project.audio.extraTracks.empty());
    Exporter exporter(project, demo.bundle(), demo.events(), audioOptions());
    ProgressLog progress;
    const Result<void> exported = exporter.run(path("silent.wav"), {}, progress.callback());
    ASSERT_FALSE(exported);
    EXPECT_EQ(exported.error().message, QStringLiteral("This project has no audio."));
    EXPECT_TRUE(leftovers().isEmpty());
    EXPECT_TRUE(progress.values().empty());
}

TEST_F(AudioExportTest, CancellingStopsAndLeavesNoFile)
{
    const ExportDemo& demo = ExportDemo::shared();
    for (const char* name : {"cancelled.wav", "cancelled.m4a"}) {
        SCOPED_TRACE(name);
        Exporter exporter(demo.project(), demo.bundle(), demo.events(), audioOptions());
        ProgressLog progress;
        const Result<void> exported = exporter.run(path(name), {}, progress.callback(&exporter));
        ASSERT_FALSE(exported);
        EXPECT_TRUE(ExportError::isCancelled(exported.error()));
        EXPECT_EQ(exported.error().message, QStringLiteral("Export cancelled"));
        const std::vector<double> values = progress.values();
        EXPECT_EQ(std::count(values.begin(), values.end(), 1.0), 0);
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();
    }
}

TEST_F(AudioExportTest, AFileThatCannotBeCreatedFailsNamingIt)
{
    const ExportDemo& demo = ExportDemo::shared();
    Exporter exporter(demo.project(), demo.bundle(), demo.events(), audioOptions());
    ProgressLog progress;
    const Result<void> exported = exporter.run(path("missing/mix.m4a"), {}, progress.callback());
    ASSERT_FALSE(exported);
    EXPECT_TRUE(exported.error().message.contains(QStringLiteral("mix.m4a"))) << exported.error().message.toStdString();
    EXPECT_TRUE(progress.values().empty());
    EXPECT_TRUE(leftovers().isEmpty());
}

// A copy of the demo bundle whose microphone file names no codec: its header still reads, so the composition
// builds, and the failure shows only when the mix opens the file to decode it. Without the check the export
// would succeed with silence in place of the voice.
TEST_F(AudioExportTest, AnAudioFileTheMixCannotReadFailsTheExport)
{
    const ExportDemo& demo = ExportDemo::shared();
    QTemporaryDir copyFolder;
    const QString bundle = demo.copyBundleInto(copyFolder);
    ASSERT_TRUE(demo.project().recording && demo.project().recording->microphoneFile);
    const QString microphone = QDir(bundle).filePath(*demo.project().recording->microphoneFile);
    ASSERT_TRUE(renameBoxes(microphone, {{"mp4a", "qqqq"}, {"esds", "zzzz"}}));

    Exporter exporter(demo.project(), bundle, demo.events(), audioOptions());
    ProgressLog progress;
    const Result<void> exported = exporter.run(path("broken.wav"), {}, progress.callback());
    ASSERT_FALSE(exported);
    EXPECT_EQ(exported.error().message,
              QStringLiteral("Reading audio failed: %1 could not be read.").arg(quotedForMessage(microphone)));
    const std::vector<double> values = progress.values();
    EXPECT_EQ(std::count(values.begin(), values.end(), 1.0), 0);
    EXPECT_TRUE(leftovers().isEmpty());
}

// A copy of the demo bundle whose microphone file is cut in half after the composition was made: its index at the
// front still states the whole length, so only the mix finds the audio missing. Without the check the export would
// succeed with the second half silent.
TEST_F(AudioExportTest, AnAudioFileCutShortFailsTheExport)
{
    const ExportDemo& demo = ExportDemo::shared();
    QTemporaryDir copyFolder;
    const QString bundle = demo.copyBundleInto(copyFolder);
    ASSERT_TRUE(demo.project().recording && demo.project().recording->microphoneFile);
    const QString microphone = QDir(bundle).filePath(*demo.project().recording->microphoneFile);
    const Result<MediaInfo> whole = probeMedia(microphone);
    ASSERT_TRUE(QFile::resize(microphone, QFileInfo(microphone).size() / 2));
    const Result<MediaInfo> cut = probeMedia(microphone);
    ASSERT_TRUE(whole && cut);
    EXPECT_EQ(cut->durationSeconds, whole->durationSeconds); // it still measures whole

    Exporter exporter(demo.project(), bundle, demo.events(), audioOptions());
    ProgressLog progress;
    const Result<void> exported = exporter.run(path("cut.wav"), {}, progress.callback());
    ASSERT_FALSE(exported);
    EXPECT_EQ(exported.error().message,
              QStringLiteral("Reading audio failed: %1 could not be read.").arg(quotedForMessage(microphone)));
    const std::vector<double> values = progress.values();
    EXPECT_EQ(std::count(values.begin(), values.end(), 1.0), 0);
    EXPECT_TRUE(leftovers().isEmpty());
}

} // namespace
} // namespace vorlen
