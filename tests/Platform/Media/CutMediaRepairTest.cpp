#include "Platform/Media/CutMediaRepair.h"

#include "Platform/FragmentCuts.h"
#include "Platform/Media/FFmpegInput.h"
#include "Platform/Media/FFmpegPtr.h"
#include "Platform/Media/MovieWriter.h"
#include "Platform/MediaTools.h"
#include "Platform/Process/FilledDisk.h"
#include "Platform/WrittenMedia.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <vector>

namespace vorlen {
namespace {

using namespace writtenmedia;
using fragmentcuts::CutPlace;
using mediatools::decodeToNull;
using mediatools::probedSeconds;
using Settings = MovieWriterSettings;

constexpr int kSeconds = 6;
constexpr int kRepairFrameRate = 30;

// A picture that differs from frame to frame, so every packet carries data.
QImage movingFrame(int index)
{
    QImage image(320, 180, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(20, 40, 60));
    QPainter painter(&image);
    for (int stripe = 0; stripe < 8; ++stripe) {
        painter.fillRect(QRect((index * 7 + stripe * 40) % 320, stripe * 22, 30, 20),
                         QColor(255, 200 - stripe * 20, 40));
    }
    return image;
}

// The screen movie or a sound track as a take writes them: fragments of a second, straight to the final name.
void writeTakeFile(const QString& path, bool isSound)
{
    Settings settings;
    settings.fragmentSeconds = 1;
    settings.writesInPlace = true;
    if (isSound) {
        settings.container = Settings::Container::m4a;
        settings.videoCodec = Settings::VideoCodec::none;
        settings.audioCodec = Settings::AudioCodec::alac;
        settings.audioChannels = 1;
    } else {
        settings.container = Settings::Container::mov;
        settings.width = 320;
        settings.height = 180;
        settings.frameRate = kRepairFrameRate;
        settings.videoTimeScale = kRepairFrameRate;
        settings.allowFrameReordering = false;
        settings.preset = Settings::Preset::veryfast;
    }
    MovieWriter writer;
    ASSERT_TRUE(writer.open(path, settings));
    if (isSound) {
        constexpr int kChunk = 4800;
        std::vector<float> samples(kChunk);
        for (int chunk = 0; chunk < kSeconds * Settings::kAudioSampleRate / kChunk; ++chunk) {
            for (int i = 0; i < kChunk; ++i) {
                // A tone whose pitch moves keeps ALAC from shrinking it to nothing.
                const double t = double(chunk * kChunk + i) / Settings::kAudioSampleRate;
                samples[std::size_t(i)] = float(0.5 * std::sin(2 * std::numbers::pi * (300 + 40 * t) * t));
            }
            ASSERT_TRUE(writer.appendAudio(samples.data(), kChunk));
        }
        ASSERT_TRUE(writer.finish());
        return;
    }
    for (int frame = 0; frame < kSeconds * kRepairFrameRate; ++frame) {
        ASSERT_TRUE(writer.appendVideo(movingFrame(frame), frame));
    }
    ASSERT_TRUE(writer.finish(kSeconds * kRepairFrameRate));
}

bool cutTo(const QString& path, qint64 size)
{
    QFile file(path);
    return file.resize(size);
}

struct CutCase {
    const char* name;
    const char* fileName;
    bool isSound;
    CutPlace place;
    double keptFraction; // insideAPacket: of the file's bytes left by the cut
    // Fragments of a second: the cut costs the fragment it went through, no more.
    double minKeptSeconds;
};

class CutMediaRepairTest : public testing::TestWithParam<CutCase> {
protected:
    QTemporaryDir folder_;
};

// A file the disk filled up under: the player stumbles over its last packets ("partial file", "Invalid NAL unit
// size") or does not open it ("error reading header"); the repaired file plays to its last complete packet and
// nothing of it is lost.
TEST_P(CutMediaRepairTest, ACutFilePlaysToItsLastCompletePacket)
{
    const QString path = folder_.filePath(QString::fromLatin1(GetParam().fileName));
    writeTakeFile(path, GetParam().isSound);
    ASSERT_FALSE(HasFatalFailure());
    const std::optional<double> whole = probedSeconds(path);
    ASSERT_TRUE(whole);
    EXPECT_NEAR(*whole, kSeconds, 0.05);
    ASSERT_TRUE(fragmentcuts::cutAt(path, GetParam().place, GetParam().keptFraction));
    EXPECT_FALSE(decodeToNull(path).errors.isEmpty()) << "the cut left no damage to repair";

    const Result<CutMediaReport> repaired = repairCutMedia(path);
    ASSERT_TRUE(repaired) << repaired.error().message.toStdString();
    EXPECT_TRUE(repaired->wasCut);
    EXPECT_GT(repaired->keptPackets, 0);
    EXPECT_GT(repaired->keptSeconds, GetParam().minKeptSeconds);
    EXPECT_LT(repaired->keptSeconds, kSeconds);

    const mediatools::ToolRun decoded = decodeToNull(path);
    EXPECT_EQ(decoded.status, 0);
    EXPECT_TRUE(decoded.errors.isEmpty()) << decoded.errors.toStdString();
    const std::optional<double> length = probedSeconds(path);
    ASSERT_TRUE(length);
    EXPECT_NEAR(*length, repaired->keptSeconds, 0.05);
    EXPECT_EQ(folderEntries(folder_.path()), QStringList{QString::fromLatin1(GetParam().fileName)});

    // Repaired once is whole.
    const QByteArray bytes = fileBytes(path);
    const Result<CutMediaReport> again = repairCutMedia(path);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->wasCut);
    EXPECT_EQ(again->keptPackets, repaired->keptPackets);
    EXPECT_EQ(fileBytes(path), bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CutMediaRepairTest,
    testing::Values(CutCase{"movieNearItsEnd", "screen.mov", false, CutPlace::insideAPacket, 0.8, 0.8 * kSeconds - 2.5},
                    CutCase{"movieMidway", "screen.mov", false, CutPlace::insideAPacket, 0.45, 0.45 * kSeconds - 2.5},
                    CutCase{"sound", "mic.m4a", true, CutPlace::insideAPacket, 0.6, 0.6 * kSeconds - 2.5},
                    // The last fragment starts at 5 s: ten of its frames are kept, 5 + 10 / 30 s.
                    CutCase{"movieAtAPacketsStart", "screen.mov", false, CutPlace::atAPacketsStart, 0, 5.3},
                    // None of the last fragment's frames are kept, those before it all are.
                    CutCase{"movieAfterAFragmentsIndex", "screen.mov", false, CutPlace::afterAFragmentsIndex, 0, 4.9},
                    CutCase{"movieInsideAFragmentsIndex", "screen.mov", false, CutPlace::insideAFragmentsIndex, 0, 4.9},
                    // A sound fragment is twelve packets of 4096 samples: the last one starts at 5.12 s.
                    CutCase{"soundInsideAFragmentsIndex", "mic.m4a", true, CutPlace::insideAFragmentsIndex, 0, 4.9}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(CutMediaRepair, AWholeFileIsLeftAlone)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("screen.mov"));
    writeTakeFile(path, false);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    const QByteArray bytes = fileBytes(path);

    const Result<CutMediaReport> report = repairCutMedia(path);
    ASSERT_TRUE(report) << report.error().message.toStdString();
    EXPECT_FALSE(report->wasCut);
    EXPECT_EQ(report->keptPackets, kSeconds * kRepairFrameRate);
    EXPECT_NEAR(report->keptSeconds, kSeconds, 1e-6);
    EXPECT_EQ(fileBytes(path), bytes);
}

// Cut inside its first fragment: nothing in it can be played, so nothing is rewritten.
TEST(CutMediaRepair, AFileCutBeforeItsFirstCompletePacketKeepsNothing)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("mic.m4a"));
    writeTakeFile(path, true);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    const qsizetype firstFragment = fileBytes(path).indexOf("moof");
    ASSERT_GT(firstFragment, 0);
    ASSERT_TRUE(cutTo(path, firstFragment + 600));
    const QByteArray bytes = fileBytes(path);

    const Result<CutMediaReport> report = repairCutMedia(path);
    ASSERT_TRUE(report) << report.error().message.toStdString();
    EXPECT_TRUE(report->wasCut);
    EXPECT_EQ(report->keptPackets, 0);
    EXPECT_EQ(fileBytes(path), bytes);
}

struct ReadPacket {
    std::int64_t end = 0; // where its bytes end in the file
    QByteArray data;
};

// The packets of `path` in the order they are read, or nothing when it cannot be opened.
std::optional<std::vector<ReadPacket>> readPackets(const QString& path)
{
    Result<InputFormatPtr> input = openMediaInput(path, MediaFormats::recordings);
    if (!input) {
        return std::nullopt;
    }
    PacketPtr packet(av_packet_alloc());
    std::vector<ReadPacket> packets;
    while (av_read_frame(input->get(), packet.get()) >= 0) {
        packets.push_back(
            {packet->pos + packet->size, QByteArray(reinterpret_cast<const char*>(packet->data), packet->size)});
        av_packet_unref(packet.get());
    }
    return packets;
}

// Wherever the disk filled in the last fragment or the index that ends the file, the repaired movie holds exactly
// the packets that reached the disk whole, byte for byte, and none that did not.
TEST(CutMediaRepair, EveryCutInTheLastFragmentKeepsExactlyTheWholePackets)
{
    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("whole.mov"));
    writeTakeFile(source, false);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    const QByteArray whole = fileBytes(source);
    const std::optional<std::vector<ReadPacket>> original = readPackets(source);
    ASSERT_TRUE(original);
    ASSERT_EQ(original->size(), std::size_t(kSeconds * kRepairFrameRate));
    // Every byte of the last fragment's index and of the index that closes the file, and every byte about the
    // edges of the first and last few packets of the last fragment.
    const qsizetype lastFragment = whole.lastIndexOf("moof") - 4;
    const qsizetype lastData = whole.lastIndexOf("mdat") - 4;
    const qsizetype closingIndex = whole.lastIndexOf("mfra") - 4;
    ASSERT_GT(lastFragment, 0);
    ASSERT_GT(lastData, lastFragment);
    ASSERT_GT(closingIndex, lastData);
    std::set<qsizetype> cuts;
    for (qsizetype cut = lastFragment; cut < lastData + 16; ++cut) {
        cuts.insert(cut);
    }
    for (qsizetype cut = closingIndex; cut < whole.size(); ++cut) {
        cuts.insert(cut);
    }
    std::vector<qsizetype> ends;
    for (const ReadPacket& packet : *original) {
        if (packet.end > lastData) {
            ends.push_back(qsizetype(packet.end));
        }
    }
    ASSERT_GT(ends.size(), 6u);
    for (std::size_t index = 0; index < ends.size(); ++index) {
        if (index < 3 || index + 3 >= ends.size()) {
            for (qsizetype cut = ends[index] - 12; cut <= ends[index] + 12; ++cut) {
                cuts.insert(cut);
            }
        }
    }
    const QString path = folder.filePath(QStringLiteral("screen.mov"));
    for (const qsizetype cut : cuts) {
        SCOPED_TRACE(testing::Message() << "cut at " << cut << " of " << whole.size());
        ASSERT_TRUE(writeFile(path, whole.left(cut)));
        const auto reachedDisk = std::size_t(
            std::count_if(original->begin(), original->end(), [&](const ReadPacket& p) { return p.end <= cut; }));
        const Result<CutMediaReport> repaired = repairCutMedia(path);
        ASSERT_TRUE(repaired) << repaired.error().message.toStdString();
        EXPECT_EQ(repaired->keptVideoPackets, std::int64_t(reachedDisk));
        if (reachedDisk == 0) {
            continue; // nothing to play: left as it was
        }
        const std::optional<std::vector<ReadPacket>> kept = readPackets(path);
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->size(), reachedDisk);
        for (std::size_t index = 0; index < std::min(reachedDisk, kept->size()); ++index) {
            EXPECT_EQ((*kept)[index].data, (*original)[index].data) << "packet " << index;
        }
    }
}

// No room for the repaired copy: the repair says so, and the cut file stays exactly as it was.
TEST(CutMediaRepair, AFullDiskKeepsTheCutFileAsItWas)
{
    FilledDisk disk("size=4m");
    if (!disk.isMounted()) {
        GTEST_SKIP() << disk.whyNot().toStdString();
    }
    const QString path = disk.filePath(QStringLiteral("screen.mov"));
    writeTakeFile(path, false);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    ASSERT_TRUE(cutTo(path, QFileInfo(path).size() * 2 / 3));
    const QByteArray bytes = fileBytes(path);
    disk.fill();

    const Result<CutMediaReport> report = repairCutMedia(path);
    ASSERT_FALSE(report) << "a repair on a full disk reported success";
    EXPECT_EQ(report.error().code, Error::Code::io);
    EXPECT_TRUE(report.error().message.contains(QStringLiteral("the disk is full")))
        << report.error().message.toStdString();
    EXPECT_EQ(fileBytes(path), bytes);
    EXPECT_EQ(folderEntries(disk.path()), (QStringList{QStringLiteral("filler"), QStringLiteral("screen.mov")}));
}

} // namespace
} // namespace vorlen
