/*
 * Checks the parts a handoff is built from: the order in which media assets are listed, when a
 * screen crop reaches the timeline items, how title colours are read, and the bytes of a WAV
 * header. The asset tests fill an NLEMedia by hand with paths that need no files behind them. Only
 * the last test touches the disk: it writes a header, stretches the file to its full length and
 * lets the media probe measure it.
 */
#include "Export/Handoff/FCPXMLWriter.h"
#include "Export/Handoff/NLEItem.h"
#include "Export/Handoff/NLEMedia.h"
#include "Export/Handoff/NLEPlan.h"
#include "Export/Handoff/WavHeader.h"

#include "Platform/Media/MediaProbe.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace vorlen {
namespace {

using Layout = CameraScene::Layout;

// The id doubles as the name and as the end of the path, so the tests can tell assets apart by id
// alone.
NLEAsset asset(const QString& id, NLEAsset::Kind kind = NLEAsset::Kind::still)
{
    NLEAsset made;
    made.id = id;
    made.name = id;
    made.path = QStringLiteral("/Media/") + id;
    made.kind = kind;
    return made;
}

QStringList ids(const std::vector<NLEAsset>& assets)
{
    QStringList list;
    for (const NLEAsset& one : assets) {
        list << one.id;
    }
    return list;
}

TEST(NLEMediaAll, ListsEveryAssetInStackingOrderKeepingRepeats)
{
    EXPECT_TRUE(NLEMedia().all().empty());

    NLEMedia media;
    // The keys are random ids, so the expected order cannot come from them. It has to follow from
    // the assets, which go in out of order: "b" before "A", clip-z before clip-a.
    media.music[QUuid::createUuid()] = asset(QStringLiteral("b"), NLEAsset::Kind::audio);
    media.music[QUuid::createUuid()] = asset(QStringLiteral("A"), NLEAsset::Kind::audio);
    media.mic = asset(QStringLiteral("mic"), NLEAsset::Kind::audio);
    media.system = asset(QStringLiteral("system"), NLEAsset::Kind::audio);
    media.screen = asset(QStringLiteral("screen"), NLEAsset::Kind::video);
    media.background = asset(QStringLiteral("background"));
    // Two layouts share one shadow still; both entries stay, picture in picture first.
    media.shadow[Layout::sideBySide] = asset(QStringLiteral("shadow"));
    media.shadow[Layout::pictureInPicture] = asset(QStringLiteral("shadow"));
    media.corners[Layout::screenOnly] = asset(QStringLiteral("corners-wide"));
    media.mediaVideo[QUuid::createUuid()] = asset(QStringLiteral("clip-z"), NLEAsset::Kind::video);
    media.mediaVideo[QUuid::createUuid()] = asset(QStringLiteral("clip-a"), NLEAsset::Kind::video);
    media.mediaAudio[QUuid::createUuid()] = asset(QStringLiteral("clip-a-audio"), NLEAsset::Kind::audio);
    media.cameraOriginal = asset(QStringLiteral("camera-original"), NLEAsset::Kind::video);
    media.camera = asset(QStringLiteral("camera"), NLEAsset::Kind::video);
    media.cursorRaw = asset(QStringLiteral("cursor-raw"), NLEAsset::Kind::video);
    media.cursor = asset(QStringLiteral("cursor"), NLEAsset::Kind::video);
    // Key 3 goes in before key 1, and camera before screen. The list must come out by rising
    // number with the screen still first, which is not the alphabetical order of the inner keys.
    media.freeze[3][QStringLiteral("camera")] = asset(QStringLiteral("3-camera"));
    media.freeze[3][QStringLiteral("screen")] = asset(QStringLiteral("3-screen"));
    media.freeze[1][QStringLiteral("camera")] = asset(QStringLiteral("1-camera"));
    media.freeze[1][QStringLiteral("screen")] = asset(QStringLiteral("1-screen"));

    EXPECT_EQ(
        ids(media.all()),
        (QStringList{"background", "shadow",     "shadow", "screen",          "clip-a",   "clip-z",   "corners-wide",
                     "cursor",     "cursor-raw", "camera", "camera-original", "1-screen", "1-camera", "3-screen",
                     "3-camera",   "mic",        "system", "clip-a-audio",    "A",        "b"}));
}

struct CropCase {
    const char* name;
    QRectF crop;
    bool inUse;
};

class HandoffScreenCrop : public testing::TestWithParam<CropCase> {};

// Either inset edge puts the crop in use, also when the rectangle still reaches the far side.
TEST_P(HandoffScreenCrop, CarriesTheCropOnlyWhenItCutsSomething)
{
    const CropCase& row = GetParam();
    Project project(QStringLiteral("Crop"));
    project.recording = RecordingInfo(1920, 1080, QRectF(0, 0, 960, 540), 4);
    project.clips.push_back(Clip(0, 4, RecordingSource{}));
    project.screen.crop = CGRectCodable{row.crop.x(), row.crop.y(), row.crop.width(), row.crop.height()};
    const NLEPlan plan = NLEPlan::make(project, {});
    NLEMedia media;
    media.screen = asset(QStringLiteral("screen"), NLEAsset::Kind::video);
    media.screen->size = QSizeF(1920, 1080);
    media.screen->duration = NLETime(4, 1);
    // Counting guards the loop: with no screen item the crop check would not run at all and the
    // test would pass without having tested anything.
    int screens = 0;
    for (const NLEItem& item : NLEItem::items(plan, media)) {
        if (item.role == NLEItem::Role::screen) {
            ++screens;
            EXPECT_EQ(item.crop.has_value(), row.inUse);
        }
    }
    EXPECT_EQ(screens, 1);
}

// The rows pin the tolerance from both sides: an inset of 0.0004 is ignored, one of 0.001 counts.
// The edge-only rows keep width and height at 1, so a check of the size alone would miss them.
INSTANTIATE_TEST_SUITE_P(Rows, HandoffScreenCrop,
                         testing::Values(CropCase{"whole", QRectF(0, 0, 1, 1), false},
                                         CropCase{"belowTheTolerance", QRectF(0.0004, 0, 1, 1), false},
                                         CropCase{"leftAndWidth", QRectF(0.001, 0, 0.999, 1), true},
                                         CropCase{"leftEdgeOnly", QRectF(0.01, 0, 1, 1), true},
                                         CropCase{"topEdgeOnly", QRectF(0, 0.01, 1, 1), true}),
                         [](const auto& row) { return std::string(row.param.name); });

// Title colours read as the rendered titles read them: a text that is not six or eight digits is white, never
// transparent.
TEST(FCPXMLTitleColour, MatchesTheRenderedTitle)
{
    // Eight digits read as red, green, blue, alpha: ff800080 is 255, 128, 0 and 128 out of 255,
    // and 128 / 255 rounds to 0.502. That row also shows that surrounding spaces and a missing #
    // are accepted.
    const std::pair<const char*, const char*> rows[] = {
        {"#FFFFFF", "1 1 1 1"}, {"#FF8000", "1 0.502 0 1"}, {"  ff800080 ", "1 0.502 0 0.502"},
        {"#FFF", "1 1 1 1"},    {"#F00", "1 1 1 1"},        {"", "1 1 1 1"},
    };
    for (const auto& [hex, expected] : rows) {
        EXPECT_EQ(FCPXMLWriter::rgba(QString::fromUtf8(hex)), QString::fromUtf8(expected)) << hex;
    }
}

// Works from the last byte back to the first, since the lowest byte is stored first: 70 17 00 00
// becomes 0x1770, which is 6000. The cast to an unsigned byte keeps bytes of 0x80 and up from
// spreading their sign into the higher bits. At most 8 bytes fit the result.
std::uint64_t readLE(const QByteArray& bytes, int at, int size)
{
    std::uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = (value << 8) | std::uint8_t(bytes.at(at + i));
    }
    return value;
}

TEST(WavHeader, TurnsIntoRF64PastWhatRIFFSizesCanSay)
{
    // The limit itself still fits a plain RIFF header; one byte more does not.
    EXPECT_FALSE(WavHeader::needsRF64(WavHeader::kRiffDataLimit));
    EXPECT_TRUE(WavHeader::needsRF64(WavHeader::kRiffDataLimit + 1));

    const QByteArray small = WavHeader::make(2, 48000, 6000);
    ASSERT_EQ(small.size(), WavHeader::kSize);
    EXPECT_EQ(small.left(4), QByteArray("RIFF"));
    // The RIFF size field does not count the first 8 bytes, the tag and the field itself.
    EXPECT_EQ(readLE(small, 4, 4), 6000u + WavHeader::kSize - 8);
    // JUNK sits where the large form has its ds64 chunk, which lets both headers have the same
    // length.
    EXPECT_EQ(small.mid(12, 4), QByteArray("JUNK"));
    EXPECT_EQ(small.mid(WavHeader::kSize - 8, 4), QByteArray("data"));
    EXPECT_EQ(readLE(small, WavHeader::kSize - 4, 4), 6000u);

    const std::uint64_t huge = 5ull << 30; // 5 GiB of stereo 24-bit samples
    const QByteArray big = WavHeader::make(2, 48000, huge);
    ASSERT_EQ(big.size(), WavHeader::kSize);
    EXPECT_EQ(big.left(4), QByteArray("RF64"));
    // All ones in a 32-bit size field sends the reader to the ds64 chunk for the 64-bit values:
    // the RIFF size at 20, the data size at 28, the sample count at 36. One stereo 24-bit frame
    // takes 6 bytes, so 5 GiB holds 894784853 whole frames.
    EXPECT_EQ(readLE(big, 4, 4), 0xFFFFFFFFu);
    EXPECT_EQ(big.mid(12, 4), QByteArray("ds64"));
    EXPECT_EQ(readLE(big, 20, 8), huge + WavHeader::kSize - 8);
    EXPECT_EQ(readLE(big, 28, 8), huge);
    EXPECT_EQ(readLE(big, 36, 8), huge / 6);
    EXPECT_EQ(readLE(big, WavHeader::kSize - 4, 4), 0xFFFFFFFFu);
}

// A stem of 5 GiB read back by the media probe: a sparse file, so nothing near that size is written to disk.
// With 32-bit sizes clamped the length would read as under 4 GiB of samples.
TEST(WavHeader, ALongStemReadsBackAtItsWholeLength)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("long.wav"));
    const std::uint64_t huge = 5ull << 30;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(WavHeader::make(2, 48000, huge)), WavHeader::kSize);
    ASSERT_TRUE(file.resize(qint64(WavHeader::kSize + huge)));
    file.close();
    const Result<MediaInfo> info = probeMedia(path);
    ASSERT_TRUE(info.has_value()) << info.error().message.toStdString();
    ASSERT_EQ(info->audioTracks.size(), 1u);
    EXPECT_EQ(info->audioTracks[0].codecName, QStringLiteral("pcm_s24le"));
    // 5368709120 bytes at 288000 bytes a second last about 18641.35 s; a data size clamped to 32
    // bits would give about 14913 s.
    EXPECT_NEAR(info->durationSeconds, double(huge) / (48000.0 * 6), 0.01);
}

} // namespace
} // namespace vorlen
