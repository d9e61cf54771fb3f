/*
 * Exercises MovieWriter by writing short clips and reading them back with a decoder, the raw bytes
 * or FFmpeg's demuxer. Small helpers produce known pictures and tones and run the usual sequence:
 * open with settings, append picture and sound in step, finish. The tests cover the codec and
 * container combinations, alpha, encoder settings, use from several threads, refusals, and what is
 * left on disk after each kind of ending. A last group gives frames explicit times in ticks, fills
 * the queue on purpose and writes straight into the destination. Most tests use a folder of their
 * own, so its list of entries shows whether a temporary file was left.
 */
#include "Platform/Media/MovieWriter.h"

#include "Platform/WrittenMedia.h"

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <thread>
#include <tuple>
#include <vector>

// Stands outside the namespaces because GoogleTest looks it up through the argument's type, and
// QString is a global class. Being static, it stays private to this translation unit.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace vorlen {
namespace {

using namespace writtenmedia;
using Settings = MovieWriterSettings;
using Container = Settings::Container;
using WriterVideoCodec = Settings::VideoCodec;
using WriterAudioCodec = Settings::AudioCodec;
using Transfer = Settings::Transfer;

// Both sides are even, which H.264 and HEVC in 4:2:0 need because they store one chroma sample for
// every 2 × 2 pixels.
constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr double kFrameRate = 20;
constexpr int kFrames = 10;                                  // 0.5 s
constexpr int kAudioFrames = Settings::kAudioSampleRate / 2; // 0.5 s
// 24000 / 10 = 2400 sample frames for each picture. The division has to come out even, otherwise
// writeClip would write less sound than kAudioFrames and the length checks would fail.
constexpr int kAudioPerVideoFrame = kAudioFrames / kFrames;

// Flat thirds of pure red, green and blue (colour errors show there), and a white square moving along the bottom.
QImage testFrame(int index, int width = kWidth, int height = kHeight)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, width / 3, height * 3 / 4), QColor(255, 0, 0));
    painter.fillRect(QRect(width / 3, 0, width / 3, height * 3 / 4), QColor(0, 255, 0));
    // The last third starts at 2 × 64 / 3 = 42 and takes the rest, 22 columns, where the others
    // have 21. No black column is left at the right edge however the width divides.
    painter.fillRect(QRect(2 * width / 3, 0, width - 2 * width / 3, height * 3 / 4), QColor(0, 0, 255));
    // The square moves 4 pixels per frame within the black bottom quarter, from x = 2 to x = 38 at
    // frame 9, so it stays inside a width of 64 and does not touch the coloured thirds that the
    // tests sample.
    painter.fillRect(QRect(2 + 4 * index, height * 3 / 4 + 2, 6, 6), Qt::white);
    return image;
}

// Gives interleaved samples of a 440 Hz sine. Passing the position of the first frame keeps the
// wave continuous when a clip is built from several runs; each channel is shifted by one radian so
// that they differ. The peak of 0.5 stays clear of clipping.
std::vector<float> testTone(int frameCount, int channels, std::int64_t firstFrame = 0)
{
    std::vector<float> samples(std::size_t(frameCount) * channels);
    for (int i = 0; i < frameCount; ++i) {
        for (int channel = 0; channel < channels; ++channel) {
            const double t = double(firstFrame + i) / Settings::kAudioSampleRate;
            samples[std::size_t(i) * channels + channel] = float(0.5 * std::sin(2 * M_PI * 440 * t + channel));
        }
    }
    return samples;
}

// Shared starting point for the tests, which then change single fields. Width, height and frame
// rate are set even when there is no video, so that audio-only cases can use it too.
Settings baseSettings(Container container, WriterVideoCodec video, WriterAudioCodec audio)
{
    Settings settings;
    settings.container = container;
    settings.videoCodec = video;
    settings.audioCodec = audio;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.frameRate = kFrameRate;
    settings.preset = Settings::Preset::veryfast; // the fastest that still gives H.264 High
    settings.threads = 2;
    return settings;
}

// Writes one frame of the settings' size and finishes.
Result<void> writeOneFrame(const QString& path, const Settings& settings)
{
    // The writer is local, so leaving early after a failed append destroys it unfinished and
    // discards the file.
    MovieWriter writer;
    if (auto opened = writer.open(path, settings); !opened) {
        return opened;
    }
    if (auto appended = writer.appendVideo(testFrame(0, settings.width, settings.height)); !appended) {
        return appended;
    }
    return writer.finish();
}

// Writes kFrames frames and kAudioFrames of tone, interleaved as an exporter would.
Result<void> writeClip(MovieWriter& writer, const Settings& settings)
{
    // The settings must be the ones the writer was opened with: they decide which streams get
    // data, the picture size and the number of channels. The caller opens the writer; this
    // function finishes it, so it is closed afterwards.
    const bool hasVideo = settings.videoCodec != WriterVideoCodec::none;
    const bool hasAudio = settings.audioCodec != WriterAudioCodec::none;
    for (int i = 0; i < kFrames; ++i) {
        if (hasVideo) {
            if (auto appended = writer.appendVideo(testFrame(i, settings.width, settings.height)); !appended) {
                return appended;
            }
        }
        if (hasAudio) {
            // Sound for picture i starts at i × 2400, so both streams cover the same twentieth of
            // a second before the next picture comes. Neither stream runs far ahead of the other.
            const auto tone =
                testTone(kAudioPerVideoFrame, settings.audioChannels, std::int64_t(i) * kAudioPerVideoFrame);
            if (auto appended = writer.appendAudio(tone.data(), kAudioPerVideoFrame); !appended) {
                return appended;
            }
        }
    }
    return writer.finish();
}

// The caller picks the tolerance, since the loss depends on the codec: 12 levels for the table of
// formats, 6 to 8 for ProRes 4444. Alpha is not compared here.
void expectNear(QRgb actual, QColor expected, int tolerance, const char* where)
{
    EXPECT_NEAR(qRed(actual), expected.red(), tolerance) << where;
    EXPECT_NEAR(qGreen(actual), expected.green(), tolerance) << where;
    EXPECT_NEAR(qBlue(actual), expected.blue(), tolerance) << where;
}

// AAC decodes in whole frames of 1024 samples: FFmpeg 5.1 drops the encoder delay the file declares, but not the
// padding of the last frame. The other codecs give back exactly what went in.
void expectAudioFrames(const WrittenStream& audio, std::int64_t expected)
{
    if (audio.codec == "aac") {
        // For 24000 samples AAC needs 24 frames of 1024, which decode to 24576. Anything from the
        // input length to just under one frame more is accepted, and losing even one sample at the
        // end is not.
        EXPECT_GE(audio.decodedFrames, expected);
        EXPECT_LT(audio.decodedFrames, expected + 1024);
    } else {
        EXPECT_EQ(audio.decodedFrames, expected);
    }
}

// One combination of container and codecs together with the names FFmpeg should report for it. The
// rows are filled by position, so a new field has to be added in the same place in every row.
struct FormatCase {
    const char* name;
    Container container;
    WriterVideoCodec video;
    WriterAudioCodec audio;
    Transfer transfer;
    const char* extension;
    const char* videoCodecName; // empty: no video
    const char* videoTag;
    const char* videoProfile;
    const char* pixelFormat;
    const char* audioCodecName; // empty: no audio
};

void PrintTo(const FormatCase& row, std::ostream* out)
{
    *out << row.name;
}

class MovieWriterFormatTest : public ::testing::TestWithParam<FormatCase> {};

// Writes half a second, then compares codec, tag, profile, pixel format, colour tags, size,
// lengths and counts with the row. An empty codec name means that the stream must be absent, not
// just empty.
TEST_P(MovieWriterFormatTest, WritesAFileThatReadsBackAsWritten)
{
    const FormatCase& row = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString name = QStringLiteral("clip.%1").arg(QLatin1String(row.extension));
    const QString path = folder.filePath(name);
    Settings settings = baseSettings(row.container, row.video, row.audio);
    settings.transfer = row.transfer;

    MovieWriter writer;
    const auto opened = writer.open(path, settings);
    ASSERT_TRUE(opened) << opened.error().message.toStdString() << " / " << opened.error().detail.toStdString();
    const auto written = writeClip(writer, settings);
    ASSERT_TRUE(written) << written.error().message.toStdString() << " / " << written.error().detail.toStdString();
    // finish is called inside writeClip and must leave the writer closed.
    EXPECT_FALSE(writer.isOpen());
    EXPECT_EQ(folderEntries(folder.path()), QStringList{name}); // no temporary file left beside it

    const auto media = readWrittenMedia(path, true);
    ASSERT_TRUE(media);
    // The file's length follows its longest stream. With AAC that may run over by part of a
    // 1024-sample frame, about 21 ms at 48000 Hz, which 0.03 s allows for.
    EXPECT_NEAR(media->durationSeconds, 0.5, 0.03);
    if (*row.videoCodecName != '\0') {
        ASSERT_TRUE(media->video);
        const WrittenStream& video = *media->video;
        EXPECT_EQ(video.codec, QLatin1String(row.videoCodecName));
        EXPECT_EQ(video.tag, QLatin1String(row.videoTag));
        EXPECT_EQ(video.profile, QLatin1String(row.videoProfile));
        EXPECT_EQ(video.pixelFormat, QLatin1String(row.pixelFormat));
        EXPECT_EQ(video.primaries, "bt709");
        // Only the transfer function follows the setting; primaries and matrix stay BT.709 in both
        // cases. Rows with each value make sure the tag is not fixed.
        EXPECT_EQ(video.transfer, row.transfer == Transfer::sRGB ? "iec61966-2-1" : "bt709");
        EXPECT_EQ(video.matrix, "bt709");
        EXPECT_EQ(video.range, "tv");
        EXPECT_EQ(video.width, kWidth);
        EXPECT_EQ(video.height, kHeight);
        EXPECT_EQ(video.decodedFrames, kFrames);
        EXPECT_NEAR(video.durationSeconds, 0.5, 0.001);
        ASSERT_EQ(video.images.size(), kFrames);
        // Decoded with the matrix the file is tagged with, the thirds come back as they went in (a BT.601/709
        // mismatch moves pure green by about 40 levels).
        const QImage& frame = video.images[5];
        // The three points are x = 10, 32 and 53 on row 16, near the middle of each third. Closer
        // to a border, subsampled chroma would mix two colours and blur the comparison.
        expectNear(frame.pixel(kWidth / 6, kHeight / 3), QColor(255, 0, 0), 12, "red third");
        expectNear(frame.pixel(kWidth / 2, kHeight / 3), QColor(0, 255, 0), 12, "green third");
        expectNear(frame.pixel(5 * kWidth / 6, kHeight / 3), QColor(0, 0, 255), 12, "blue third");
    } else {
        EXPECT_FALSE(media->video);
    }
    if (*row.audioCodecName != '\0') {
        ASSERT_TRUE(media->audio);
        const WrittenStream& audio = *media->audio;
        EXPECT_EQ(audio.codec, QLatin1String(row.audioCodecName));
        EXPECT_EQ(audio.sampleRate, 48000);
        EXPECT_EQ(audio.channels, 2);
        EXPECT_NEAR(audio.durationSeconds, 0.5, 0.001);
        expectAudioFrames(audio, kAudioFrames);
    } else {
        EXPECT_FALSE(media->audio);
    }
}

// HEVC is expected with the tag hvc1 and each ProRes flavour with its own tag. ProRes 4444 appears
// without an alpha plane (yuv444p12le), as these rows do not ask to keep alpha. The sRGB transfer
// is spread over different codecs so that its tag is tested with more than one encoder.
INSTANTIATE_TEST_SUITE_P(
    Combinations, MovieWriterFormatTest,
    ::testing::Values(
        FormatCase{"mp4H264AAC", Container::mp4, WriterVideoCodec::h264, WriterAudioCodec::aac, Transfer::bt709, "mp4",
                   "h264", "avc1", "High", "yuv420p", "aac"},
        FormatCase{"mp4HEVCAAC", Container::mp4, WriterVideoCodec::hevc, WriterAudioCodec::aac, Transfer::sRGB, "mp4",
                   "hevc", "hvc1", "Main", "yuv420p", "aac"},
        FormatCase{"mp4H264ALAC", Container::mp4, WriterVideoCodec::h264, WriterAudioCodec::alac, Transfer::bt709,
                   "mp4", "h264", "avc1", "High", "yuv420p", "alac"},
        FormatCase{"mp4H264Silent", Container::mp4, WriterVideoCodec::h264, WriterAudioCodec::none, Transfer::sRGB,
                   "mp4", "h264", "avc1", "High", "yuv420p", ""},
        FormatCase{"movH264AAC", Container::mov, WriterVideoCodec::h264, WriterAudioCodec::aac, Transfer::bt709, "mov",
                   "h264", "avc1", "High", "yuv420p", "aac"},
        FormatCase{"movHEVCAAC", Container::mov, WriterVideoCodec::hevc, WriterAudioCodec::aac, Transfer::bt709, "mov",
                   "hevc", "hvc1", "Main", "yuv420p", "aac"},
        FormatCase{"movProRes422PCM", Container::mov, WriterVideoCodec::proRes422, WriterAudioCodec::pcm16,
                   Transfer::bt709, "mov", "prores", "apcn", "Standard", "yuv422p10le", "pcm_s16le"},
        FormatCase{"movProRes422HQPCM", Container::mov, WriterVideoCodec::proRes422HQ, WriterAudioCodec::pcm16,
                   Transfer::sRGB, "mov", "prores", "apch", "HQ", "yuv422p10le", "pcm_s16le"},
        FormatCase{"movProRes4444PCM", Container::mov, WriterVideoCodec::proRes4444, WriterAudioCodec::pcm16,
                   Transfer::bt709, "mov", "prores", "ap4h", "4444", "yuv444p12le", "pcm_s16le"},
        FormatCase{"movProRes4444ALAC", Container::mov, WriterVideoCodec::proRes4444, WriterAudioCodec::alac,
                   Transfer::bt709, "mov", "prores", "ap4h", "4444", "yuv444p12le", "alac"},
        FormatCase{"m4aAAC", Container::m4a, WriterVideoCodec::none, WriterAudioCodec::aac, Transfer::bt709, "m4a", "",
                   "", "", "", "aac"},
        FormatCase{"m4aALAC", Container::m4a, WriterVideoCodec::none, WriterAudioCodec::alac, Transfer::bt709, "m4a",
                   "", "", "", "", "alac"},
        FormatCase{"wavPCM", Container::wav, WriterVideoCodec::none, WriterAudioCodec::pcm16, Transfer::bt709, "wav",
                   "", "", "", "", "pcm_s16le"},
        FormatCase{"movPCMOnly", Container::mov, WriterVideoCodec::none, WriterAudioCodec::pcm16, Transfer::bt709,
                   "mov", "", "", "", "", "pcm_s16le"},
        FormatCase{"movAACOnly", Container::mov, WriterVideoCodec::none, WriterAudioCodec::aac, Transfer::bt709, "mov",
                   "", "", "", "", "aac"}),
    [](const auto& row) { return std::string(row.param.name); });

// Pictures go in premultiplied and must be stored with straight colour. The opaque area and the
// border would look right either way, so the half-transparent patch is the part that proves the
// conversion.
TEST(MovieWriterTest, ProRes4444KeepsStraightAlphaWhenAsked)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("alpha.mov");
    Settings settings = baseSettings(Container::mov, WriterVideoCodec::proRes4444, WriterAudioCodec::none);
    settings.keepsAlpha = true;
    // Transparent 8-pixel border, opaque red inside, and a half-transparent red patch: premultiplied (128, 0, 0,
    // 128) is straight (255, 0, 0, 128).
    QImage frame(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    painter.fillRect(QRect(8, 8, kWidth - 16, kHeight - 16), QColor(255, 0, 0));
    // Painting has to end before pixels are set directly, so that the painter no longer works on
    // the image while its memory changes.
    painter.end();
    for (int y = 16; y < 32; ++y) {
        for (int x = 40; x < 52; ++x) {
            frame.setPixel(x, y, qRgba(128, 0, 0, 128));
        }
    }

    MovieWriter writer;
    ASSERT_TRUE(writer.open(path, settings));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(writer.appendVideo(frame));
    }
    ASSERT_TRUE(writer.finish());

    const auto media = readWrittenMedia(path, true);
    ASSERT_TRUE(media && media->video);
    EXPECT_EQ(media->video->pixelFormat, "yuva444p12le");
    ASSERT_EQ(media->video->images.size(), 3);
    const QImage& decoded = media->video->images[1];
    // The points are chosen by region: (2, 2) and (61, 45) lie in the 8-pixel border, (16, 24) in
    // the opaque red left of the patch, and (45, 24) inside the patch, which spans x 40 to 51 and
    // y 16 to 31.
    EXPECT_EQ(qAlpha(decoded.pixel(2, 2)), 0) << "border";
    EXPECT_EQ(qAlpha(decoded.pixel(kWidth - 3, kHeight - 3)), 0) << "border";
    EXPECT_EQ(qAlpha(decoded.pixel(16, 24)), 255) << "inside";
    expectNear(decoded.pixel(16, 24), QColor(255, 0, 0), 6, "opaque inside");
    EXPECT_NEAR(qAlpha(decoded.pixel(45, 24)), 128, 2) << "half-transparent patch";
    // Colour stored premultiplied would read about 128 red here, far outside the tolerance of 8
    // around 255.
    expectNear(decoded.pixel(45, 24), QColor(255, 0, 0), 8, "half-transparent patch, straight colour");
}

// The same codec with keepsAlpha left alone: a fully transparent picture must come back with alpha
// 255, so the transparency of the input does not reach the file.
TEST(MovieWriterTest, ProRes4444WithoutAlphaIsOpaque)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("opaque.mov");
    QImage frame(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    MovieWriter writer;
    ASSERT_TRUE(writer.open(path, baseSettings(Container::mov, WriterVideoCodec::proRes4444, WriterAudioCodec::none)));
    ASSERT_TRUE(writer.appendVideo(frame));
    ASSERT_TRUE(writer.finish());
    const auto media = readWrittenMedia(path, true);
    ASSERT_TRUE(media && media->video);
    ASSERT_EQ(media->video->images.size(), 1);
    EXPECT_EQ(qAlpha(media->video->images[0].pixel(2, 2)), 255);
}

// Writes the clip twice per codec, first with frame reordering and then without. Both files need
// short key-frame distances; the reorder delay found on reading tells whether the second setting
// got through to the encoder.
TEST(MovieWriterTest, KeyFrameIntervalAndFrameReorderingReachTheEncoder)
{
    QTemporaryDir folder;
    for (const WriterVideoCodec codec : {WriterVideoCodec::h264, WriterVideoCodec::hevc}) {
        SCOPED_TRACE(codec == WriterVideoCodec::h264 ? "H.264" : "HEVC");
        const QString reordered = folder.filePath("reordered.mp4");
        const QString plain = folder.filePath("plain.mp4");

        Settings settings = baseSettings(Container::mp4, codec, WriterAudioCodec::none);
        // Replaces the fast preset of the base settings. With medium the encoder is expected to
        // reorder frames, which the check for a delay above 0 depends on.
        settings.preset = Settings::Preset::medium;
        settings.keyFrameInterval = 3;
        MovieWriter writer;
        ASSERT_TRUE(writer.open(reordered, settings));
        ASSERT_TRUE(writeClip(writer, settings));

        settings.allowFrameReordering = false;
        // The second file also sets a bitrate, so the key-frame rule is checked under that kind of
        // rate control as well.
        settings.videoBitrate = 200000;
        // Opens the writer that has just finished the first file, so finish must leave nothing
        // behind that affects the next one.
        ASSERT_TRUE(writer.open(plain, settings));
        ASSERT_TRUE(writeClip(writer, settings));

        const auto withReordering = readWrittenMedia(reordered);
        const auto withoutReordering = readWrittenMedia(plain);
        ASSERT_TRUE(withReordering && withReordering->video && withoutReordering && withoutReordering->video);
        EXPECT_GT(withReordering->video->reorderDelay, 0);
        EXPECT_EQ(withoutReordering->video->reorderDelay, 0);
        for (const auto& media : {withReordering, withoutReordering}) {
            const QList<std::int64_t>& keys = media->video->keyFrameIndices;
            ASSERT_FALSE(keys.isEmpty());
            EXPECT_EQ(keys.front(), 0);
            // At most 3 frames from one key frame to the next, also at the end of the clip.
            for (qsizetype i = 1; i < keys.size(); ++i) {
                EXPECT_LE(keys[i] - keys[i - 1], 3);
            }
            // The last key frame has to be at index 7 or later in a clip of 10, so the end of the
            // clip cannot be one long stretch without a key frame.
            EXPECT_LE(kFrames - keys.back(), 3);
        }
    }
}

// x264 writes its settings into the stream; the look-ahead is the preset's and the frame threads one per core
// until their frames would exceed the encoder's memory budget.
TEST(MovieWriterTest, X264LookAheadAndThreadsShrinkWithTheFrameSize)
{
    // The look-ahead is an exact expectation, the thread count an upper bound, because the number
    // of threads also depends on the machine running the test.
    struct Row {
        Settings::Preset preset;
        int width;
        int height;
        int lookAhead;
        int mostThreads;
    };
    const int cores = std::max(1, QThread::idealThreadCount());
    QTemporaryDir folder;
    // For the medium preset the look-ahead falls from 40 at 64 × 48 to 23 at 1280 × 720 and 10 at
    // 1920 × 1080, where it stays for 3840 × 2160. Small frames show the plain value of each
    // preset: 10 for veryfast and 50 for slow.
    for (const Row row :
         {Row{Settings::Preset::medium, 64, 48, 40, cores}, Row{Settings::Preset::slow, 640, 360, 50, cores},
          Row{Settings::Preset::veryfast, 64, 48, 10, cores}, Row{Settings::Preset::medium, 1280, 720, 23, 16},
          Row{Settings::Preset::faster, 1280, 720, 20, 16}, Row{Settings::Preset::medium, 1920, 1080, 10, 7},
          Row{Settings::Preset::medium, 3840, 2160, 10, 2}}) {
        SCOPED_TRACE(
            QStringLiteral("%1x%2 preset %3").arg(row.width).arg(row.height).arg(int(row.preset)).toStdString());
        const QString path = folder.filePath(QStringLiteral("lookahead.mp4"));
        Settings settings = baseSettings(Container::mp4, WriterVideoCodec::h264, WriterAudioCodec::none);
        settings.preset = row.preset;
        settings.keyFrameInterval = 300; // x264 never looks further ahead than a key-frame interval
        settings.width = row.width;
        settings.height = row.height;
        settings.threads = 0;                   // the writer's own choice
        settings.allowsHardwareEncoder = false; // x264 writes the settings read back below
        ASSERT_TRUE(writeOneFrame(path, settings));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The spaces on both sides make the number match as a whole: without the last one, an
        // expected 10 would also be found in 100.
        const QByteArray expected = " rc_lookahead=" + QByteArray::number(row.lookAhead) + ' ';
        EXPECT_TRUE(bytes.contains(expected)) << expected.constData();
        // The leading space keeps this from matching the option lookahead_threads, which ends in
        // the same word.
        const qsizetype at = bytes.indexOf(" threads=");
        ASSERT_GE(at, 0);
        // The searched text is 9 characters long, so the number starts at at + 9 and runs to the
        // next space. A text such as " threads=7 " gives 7.
        const int threads = bytes.mid(at + 9, bytes.indexOf(' ', at + 9) - at - 9).toInt();
        EXPECT_GE(threads, 1);
        // A machine with fewer cores than the row allows uses at most its cores, so the smaller of
        // the two is the bound.
        EXPECT_LE(threads, std::min(cores, row.mostThreads));
    }
}

TEST(MovieWriterTest, FastStartPutsTheIndexBeforeTheMediaData)
{
    QTemporaryDir folder;
    // Walks the outer boxes of an MP4 file and collects their types in order. Each box starts with
    // a 32-bit big-endian size that includes its 8-byte header, then a four-letter type; adding
    // the size leads to the next box.
    const auto topLevelBoxes = [](const QByteArray& bytes) {
        QStringList boxes;
        for (qsizetype offset = 0; offset + 8 <= bytes.size();) {
            // Each byte goes through quint8 first, because char may be signed and a byte above 127
            // would then spread ones over the upper bits.
            const quint32 size = quint32(quint8(bytes[offset])) << 24 | quint32(quint8(bytes[offset + 1])) << 16 |
                                 quint32(quint8(bytes[offset + 2])) << 8 | quint32(quint8(bytes[offset + 3]));
            boxes.append(QString::fromLatin1(bytes.mid(offset + 4, 4)));
            // Sizes 0 and 1 are special in this format (up to the end of the file, and a 64-bit
            // size after the type). The walk stops there with the type already recorded, which
            // also keeps a size of 0 from looping without end.
            if (size < 8) {
                break;
            }
            offset += size;
        }
        return boxes;
    };
    for (const bool fastStart : {true, false}) {
        const QString path = folder.filePath(fastStart ? "fast.mp4" : "slow.mp4");
        Settings settings = baseSettings(Container::mp4, WriterVideoCodec::h264, WriterAudioCodec::aac);
        settings.fastStart = fastStart;
        MovieWriter writer;
        ASSERT_TRUE(writer.open(path, settings));
        ASSERT_TRUE(writeClip(writer, settings));
        const QStringList boxes = topLevelBoxes(fileBytes(path));
        // Both boxes must be there before their order means anything: indexOf gives -1 for a
        // missing one, which would count as coming first.
        ASSERT_TRUE(boxes.contains("moov") && boxes.contains("mdat")) << boxes.join(' ').toStdString();
        // Covers both directions in one comparison: the index must come first with fast start and
        // must not without it.
        EXPECT_EQ(boxes.indexOf("moov") < boxes.indexOf("mdat"), fastStart) << boxes.join(' ').toStdString();
    }
}

TEST(MovieWriterTest, PCMSamplesAreClippedNotWrapped)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("clipped.wav");
    Settings settings = baseSettings(Container::wav, WriterVideoCodec::none, WriterAudioCodec::pcm16);
    // With one channel a sample frame is a single float, so the number of floats can be passed as
    // the number of frames.
    settings.audioChannels = 1;
    // 0.5 × 32767 = 16383.5 becomes 16384, and -0.5 mirrors it. Full scale is symmetric, so -1
    // gives -32767 and not -32768. Infinity counts as a broken value and becomes 0, unlike 1.5,
    // which is cut to the maximum.
    const std::vector<float> samples = {0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 1.5f, -3.0f, NAN, INFINITY};
    MovieWriter writer;
    ASSERT_TRUE(writer.open(path, settings));
    ASSERT_TRUE(writer.appendAudio(samples.data(), std::int64_t(samples.size())));
    ASSERT_TRUE(writer.finish());
    const auto media = readWrittenMedia(path);
    ASSERT_TRUE(media && media->audio);
    // x × 32767, rounded; beyond ±1 the extreme, non-finite values silence.
    const QList<std::int16_t> expected = {0, 16384, -16384, 32767, -32767, 32767, -32767, 0, 0};
    EXPECT_EQ(media->audio->samples, expected);
}

// One thread delivers pictures and the other sound while the writer interleaves them. The two
// sides run at their own pace, so the appends must cope with each other without locking by the
// caller.
TEST(MovieWriterTest, VideoAndAudioMayBeAppendedFromTwoThreads)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("threads.mp4");
    const Settings settings = baseSettings(Container::mp4, WriterVideoCodec::h264, WriterAudioCodec::aac);
    MovieWriter writer;
    ASSERT_TRUE(writer.open(path, settings));
    // Each flag is written by one thread and read after both have been joined, so plain bools are
    // enough. Once a flag is false, the short circuit skips the remaining appends on that side.
    bool videoOK = true;
    bool audioOK = true;
    std::thread videoThread([&] {
        for (int i = 0; i < kFrames; ++i) {
            videoOK = videoOK && writer.appendVideo(testFrame(i)).has_value();
        }
    });
    std::thread audioThread([&] {
        // Runs of 100 frames, so the audio side fills its queue and waits many times.
        for (int i = 0; i < kAudioFrames / 100; ++i) {
            // 240 runs of 100 frames add up to the 24000 of the whole clip; each run starts where
            // the previous one ended, so the tone has no jumps.
            const auto tone = testTone(100, 2, std::int64_t(i) * 100);
            audioOK = audioOK && writer.appendAudio(tone.data(), 100).has_value();
        }
    });
    // Both joins come before the first ASSERT, since leaving the test with a joinable thread would
    // end the whole process. They also guarantee that no append is still running when finish is
    // called.
    videoThread.join();
    audioThread.join();
    ASSERT_TRUE(videoOK && audioOK);
    ASSERT_TRUE(writer.finish());
    const auto media = readWrittenMedia(path);
    ASSERT_TRUE(media && media->video && media->audio);
    EXPECT_EQ(media->video->decodedFrames, kFrames);
    expectAudioFrames(*media->audio, kAudioFrames);
}

// Frames converted on several threads at once and queued in order afterwards make the same file as frames
// converted by the appends themselves: 4:2:0 through the direct converter, ProRes through swscale.
TEST(MovieWriterTest, PicturesConvertedOnOtherThreadsWriteTheSameFile)
{
    struct Row {
        const char* name;
        Container container;
        WriterVideoCodec video;
    };
    QTemporaryDir folder;
    for (const Row& row : {Row{"h264.mp4", Container::mp4, WriterVideoCodec::h264},
                           Row{"prores.mov", Container::mov, WriterVideoCodec::proRes422}}) {
        SCOPED_TRACE(row.name);
        const Settings settings = baseSettings(row.container, row.video, WriterAudioCodec::none);
        const QString direct = folder.filePath(QStringLiteral("direct-") + row.name);
        const QString converted = folder.filePath(QStringLiteral("converted-") + row.name);
        // Writes the file to compare with, through the append that takes a plain image and
        // converts it itself.
        MovieWriter reference;
        ASSERT_TRUE(reference.open(direct, settings));
        ASSERT_TRUE(writeClip(reference, settings));

        MovieWriter writer;
        ASSERT_TRUE(writer.open(converted, settings));
        // All slots exist before the threads start and the vector does not grow, so each thread
        // can fill its own slots without a lock. The optional gives a slot a state for not
        // converted yet.
        std::vector<std::optional<Result<VideoPicture>>> pictures(kFrames);
        std::vector<std::thread> converters;
        for (int first = 0; first < 3; ++first) {
            converters.emplace_back([&, first] {
                // The frames are dealt out in steps of three: the first thread converts 0, 3, 6
                // and 9, the second 1, 4 and 7, the third 2, 5 and 8. Conversions therefore
                // overlap and may end in any order.
                for (int i = first; i < kFrames; i += 3) {
                    pictures[std::size_t(i)].emplace(writer.convertVideo(testFrame(i)));
                }
            });
        }
        for (std::thread& thread : converters) {
            thread.join();
        }
        for (auto& picture : pictures) {
            // Tests two levels: the slot was filled, and the conversion in it succeeded. The next
            // line takes both apart again and moves the picture out, so each one can be appended
            // once.
            ASSERT_TRUE(picture && *picture);
            ASSERT_TRUE(writer.appendVideo(std::move(**picture)));
        }
        EXPECT_EQ(writer.videoFrameCount(), kFrames);
        ASSERT_TRUE(writer.finish());
        if (row.video == WriterVideoCodec::proRes422) {
            // ProRes has to match byte for byte, which leaves no room for a difference in the
            // converted pictures; the loop then skips the decoded comparison.
            EXPECT_EQ(fileBytes(converted), fileBytes(direct));
            continue;
        }
        // The encoder reads memory it never wrote (the sanitizer's heap hands it leftovers), which can move one of
        // its choices by a step: the same pictures, decoded, are the same within that step.
        const auto directMedia = readWrittenMedia(direct, true);
        const auto convertedMedia = readWrittenMedia(converted, true);
        ASSERT_TRUE(directMedia && directMedia->video && convertedMedia && convertedMedia->video);
        const QList<QImage>& expected = directMedia->video->images;
        const QList<QImage>& actual = convertedMedia->video->images;
        ASSERT_EQ(actual.size(), kFrames);
        ASSERT_EQ(expected.size(), kFrames);
        for (int frame = 0; frame < kFrames; ++frame) {
            int largest = 0;
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    const QRgb a = expected[frame].pixel(x, y);
                    const QRgb b = actual[frame].pixel(x, y);
                    // Keeps the largest difference of any channel over the whole picture, so a
                    // single wrong pixel is enough to exceed the limit of 3 levels.
                    largest = std::max({largest, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                        std::abs(qBlue(a) - qBlue(b))});
                }
            }
            EXPECT_LE(largest, 3) << "frame " << frame;
        }
    }
}

// A picture goes only to the file it was converted for; refusals change nothing in the file being written.
TEST(MovieWriterTest, APictureIsTakenOnlyByTheFileItWasConvertedFor)
{
    QTemporaryDir folder;
    const Settings settings = baseSettings(Container::mp4, WriterVideoCodec::h264, WriterAudioCodec::none);
    MovieWriter first;
    MovieWriter second;
    // Both writers are open with identical settings, so a picture from the first would fit the
    // second in size and format. The refusal must therefore rest on which file it was converted
    // for.
    EXPECT_FALSE(first.convertVideo(testFrame(0))); // not open
    ASSERT_TRUE(first.open(folder.filePath("first.mp4"), settings));
    ASSERT_TRUE(second.open(folder.filePath("second.mp4"), settings));

    const auto wrongSize = first.convertVideo(testFrame(0, 32, 48));
    ASSERT_FALSE(wrongSize);
    EXPECT_TRUE(wrongSize.error().message.contains("32 × 48")) << wrongSize.error().message.toStdString();
    auto picture = first.convertVideo(testFrame(0));
    ASSERT_TRUE(picture);
    const auto elsewhere = second.appendVideo(std::move(*picture));
    ASSERT_FALSE(elsewhere);
    EXPECT_EQ(elsewhere.error().code, Error::Code::invalidArgument);
    // A default-made picture was converted for no file at all and is refused in the same way.
    EXPECT_FALSE(second.appendVideo(VideoPicture()));
    EXPECT_EQ(second.videoFrameCount(), 0);

    // After two refusals the writer still takes a proper frame, and the file ends up with exactly
    // that one.
    ASSERT_TRUE(second.appendVideo(testFrame(1)));
    ASSERT_TRUE(second.finish());
    const auto media = readWrittenMedia(folder.filePath("second.mp4"));
    ASSERT_TRUE(media && media->video);
    EXPECT_EQ(media->video->decodedFrames, 1);
    first.cancel();
}

// Pins the mapping from quality to the encoder's CRF, where a lower number means a better picture.
// HEVC gets 2 more at each quality, for example 24 instead of 22 at 0.72. Qualities outside 0 to 1
// are treated like the nearest end: -1 gives 44 and 2 gives 13.
TEST(MovieWriterTest, CRFFollowsTheQualityTable)
{
    struct Row {
        double quality;
        double h264;
    };
    for (const Row row : {Row{0.9, 16}, Row{0.82, 19}, Row{0.72, 22}, Row{0.62, 25}, Row{0.52, 28}, Row{1.0, 13},
                          Row{0.0, 44}, Row{-1.0, 44}, Row{2.0, 13}}) {
        EXPECT_EQ(MovieWriter::crfForQuality(WriterVideoCodec::h264, row.quality), row.h264) << row.quality;
        EXPECT_EQ(MovieWriter::crfForQuality(WriterVideoCodec::hevc, row.quality), row.h264 + 2) << row.quality;
    }
}

// Settings that cannot be written fail at open with a clear sentence, and leave nothing behind.
struct RefusedCase {
    // Passed on as the name of the test, so only letters, digits and underscores will do.
    const char* name;
    Container container;
    WriterVideoCodec video;
    WriterAudioCodec audio;
    int width;
    int height;
    Error::Code code;
    const char* messagePart;
};

void PrintTo(const RefusedCase& row, std::ostream* out)
{
    *out << row.name;
}

class MovieWriterRefusedTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(MovieWriterRefusedTest, FailsAtOpenAndLeavesNothing)
{
    const RefusedCase& row = GetParam();
    QTemporaryDir folder;
    // The name ends in .mov for each row, so the container has to come from the settings and not
    // from the extension.
    const QString path = folder.filePath("out.mov");
    Settings settings = baseSettings(row.container, row.video, row.audio);
    settings.width = row.width;
    settings.height = row.height;
    MovieWriter writer;
    const auto opened = writer.open(path, settings);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().code, row.code);
    EXPECT_TRUE(opened.error().message.contains(path)) << opened.error().message.toStdString();
    EXPECT_TRUE(opened.error().message.contains(QString::fromUtf8(row.messagePart)))
        << opened.error().message.toStdString();
    // A refused open leaves the writer closed, so the caller need not cancel before trying other
    // settings.
    EXPECT_FALSE(writer.isOpen());
    EXPECT_TRUE(folderEntries(folder.path()).isEmpty());
}

// The codes follow a pattern: unsupported is for a codec that the container cannot hold,
// invalidArgument for sizes that the codec cannot take and for asking for no stream at all.
// Messages name codec, container or size, so a user can tell which setting to change.
INSTANTIATE_TEST_SUITE_P(
    Rows, MovieWriterRefusedTest,
    ::testing::Values(RefusedCase{"h264OddWidth", Container::mp4, WriterVideoCodec::h264, WriterAudioCodec::none, 65,
                                  48, Error::Code::invalidArgument,
                                  "even width and height, and the frames are 65 × 48"},
                      RefusedCase{"hevcOddHeight", Container::mp4, WriterVideoCodec::hevc, WriterAudioCodec::none, 64,
                                  47, Error::Code::invalidArgument, "even width and height"},
                      RefusedCase{"proRes422OddWidth", Container::mov, WriterVideoCodec::proRes422,
                                  WriterAudioCodec::none, 63, 48, Error::Code::invalidArgument,
                                  "ProRes 422 needs an even width"},
                      RefusedCase{"zeroSize", Container::mp4, WriterVideoCodec::h264, WriterAudioCodec::none, 0, 48,
                                  Error::Code::invalidArgument, "0 × 48 pixels"},
                      RefusedCase{"proResInMP4", Container::mp4, WriterVideoCodec::proRes422, WriterAudioCodec::none,
                                  64, 48, Error::Code::unsupported, "MP4 files cannot hold ProRes 422 video"},
                      RefusedCase{"pcmInMP4", Container::mp4, WriterVideoCodec::h264, WriterAudioCodec::pcm16, 64, 48,
                                  Error::Code::unsupported, "cannot hold PCM audio"},
                      RefusedCase{"aacInWAV", Container::wav, WriterVideoCodec::none, WriterAudioCodec::aac, 64, 48,
                                  Error::Code::unsupported, "WAV files cannot hold AAC audio"},
                      RefusedCase{"videoInM4A", Container::m4a, WriterVideoCodec::h264, WriterAudioCodec::aac, 64, 48,
                                  Error::Code::unsupported, "cannot hold H.264 video"},
                      RefusedCase{"nothing", Container::mov, WriterVideoCodec::none, WriterAudioCodec::none, 64, 48,
                                  Error::Code::invalidArgument, "neither video nor audio"}),
    [](const auto& row) { return std::string(row.param.name); });

// Counterpart to the refused sizes. ProRes 4444 stores chroma for every pixel and takes 65 × 37;
// ProRes 422 halves chroma across the width only, so an odd height is fine there. The size read
// back must be the odd one, not one padded to even.
TEST(MovieWriterTest, OddSizesWorkWhereTheCodecAllowsThem)
{
    QTemporaryDir folder;
    struct Row {
        WriterVideoCodec codec;
        int width;
        int height;
    };
    for (const Row row : {Row{WriterVideoCodec::proRes4444, 65, 37}, Row{WriterVideoCodec::proRes422, 64, 37}}) {
        const QString path = folder.filePath("odd.mov");
        Settings settings = baseSettings(Container::mov, row.codec, WriterAudioCodec::none);
        settings.width = row.width;
        settings.height = row.height;
        ASSERT_TRUE(writeOneFrame(path, settings));
        const auto media = readWrittenMedia(path);
        ASSERT_TRUE(media && media->video);
        EXPECT_EQ(media->video->width, row.width);
        EXPECT_EQ(media->video->height, row.height);
        EXPECT_EQ(media->video->decodedFrames, 1);
    }
}

TEST(MovieWriterTest, UnwritableDestinationsFailNamingTheFile)
{
    QTemporaryDir folder;
    const QString regularFile = folder.filePath("file.txt");
    ASSERT_TRUE(writeFile(regularFile, "text"));
    ASSERT_TRUE(QDir(folder.path()).mkdir("existing-folder"));
    // A destination together with the error code and the fragment of the message it must lead to.
    struct Row {
        QString path;
        Error::Code code;
        const char* messagePart;
    };
    // Tests run as root, where permissions do not stop a write: a regular file as folder and /proc stand in.
    for (const Row& row : {Row{folder.filePath("missing/out.mp4"), Error::Code::notFound, "folder does not exist"},
                           Row{regularFile + "/out.mp4", Error::Code::notFound, "is not a folder"},
                           Row{QStringLiteral("/proc/vorlen-out.mp4"), Error::Code::io, "does not accept new files"},
                           Row{folder.filePath("existing-folder"), Error::Code::alreadyExists, "folder"}}) {
        MovieWriter writer;
        const auto opened =
            writer.open(row.path, baseSettings(Container::mp4, WriterVideoCodec::h264, WriterAudioCodec::none));
        ASSERT_FALSE(opened) << row.path.toStdString();
        EXPECT_EQ(opened.error().code, row.code) << row.path.toStdString();
        EXPECT_TRUE(opened.error().message.startsWith(QStringLiteral("The file %1 cannot be written").arg(row.path)))
            << opened.error().message.toStdString();
        EXPECT_TRUE(opened.error().message.contains(QLatin1String(row.messagePart)))
            << opened.error().message.toStdString();
    }
    // The extra parentheses are needed because the macro would otherwise split its arguments at
    // the comma inside the braces.
    EXPECT_EQ(folderEntries(folder.path()), (QStringList{"existing-folder", "file.txt"}));
    EXPECT_TRUE(folderEntries(folder.filePath("existing-folder")).isEmpty());
}

// The old content serves as a marker: it must still be there after a cancel, after a writer is
// dropped and after a refused open, and must be gone only after a successful finish. One writer
// goes through these steps, so each ending has to leave it ready for the next open.
TEST(MovieWriterTest, CancelAndAbandonLeaveAnExistingFileUntouched)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("movie.mp4");
    ASSERT_TRUE(writeFile(path, "the previous export"));
    const Settings settings = baseSettings(Container::mp4, WriterVideoCodec::h264, WriterAudioCodec::aac);

    MovieWriter writer;
    ASSERT_TRUE(writer.open(path, settings));
    for (int i = 0; i < 4; ++i) {
        // Pictures are appended without any sound although the settings ask for both, so the
        // cancel comes while one stream is still empty.
        ASSERT_TRUE(writer.appendVideo(testFrame(i)));
    }
    EXPECT_EQ(folderEntries(folder.path()).size(), 2); // the temporary file sits beside the destination
    writer.cancel();
    EXPECT_FALSE(writer.isOpen());
    EXPECT_EQ(folderEntries(folder.path()), QStringList{"movie.mp4"});
    EXPECT_EQ(fileBytes(path), "the previous export");

    {
        MovieWriter abandoned;
        // Dropped with a frame appended and the file open; the destructor has to stop the writing
        // and remove the temporary file.
        ASSERT_TRUE(abandoned.open(path, settings));
        ASSERT_TRUE(abandoned.appendVideo(testFrame(0)));
    }
    EXPECT_EQ(folderEntries(folder.path()), QStringList{"movie.mp4"});
    EXPECT_EQ(fileBytes(path), "the previous export");

    // A failed write keeps it too; a finished one replaces it.
    Settings odd = settings;
    odd.width = 63;
    // An odd width is refused for H.264, and that refusal may not touch the file already at the
    // destination.
    ASSERT_FALSE(writer.open(path, odd));
    EXPECT_EQ(fileBytes(path), "the previous export");
    ASSERT_TRUE(writer.open(path, settings));
    ASSERT_TRUE(writeClip(writer, settings));
    EXPECT_EQ(folderEntries(folder.path()), QStringList{"movie.mp4"});
    EXPECT_TRUE(readWrittenMedia(path).has_value());
}

// Pictures are encoded on another thread, so a failed write is not known when the append that
// caused it returns. The error may arrive with a later picture, a later run of sound or only from
// finish; the test keeps the first one it sees.
TEST(MovieWriterTest, AWriteFailureOnTheEncoderThreadSurfacesAndLeavesTheOldFile)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("big.mov");
    ASSERT_TRUE(writeFile(path, "the previous export"));
    Settings settings = baseSettings(Container::mov, WriterVideoCodec::proRes422HQ, WriterAudioCodec::pcm16);
    settings.width = 320;
    settings.height = 180;
    std::optional<Error> failure;
    {
        // Ends with this block, before the folder is inspected, so that the checks below run
        // without it.
        const FileSizeLimit limit(200 * 1024); // a few frames of ProRes HQ at this size
        MovieWriter writer;
        ASSERT_TRUE(writer.open(path, settings));
        const QImage frame = testFrame(0, 320, 180);
        const auto tone = testTone(2400, 2);
        for (int i = 0; i < 200 && !failure; ++i) {
            if (auto appended = writer.appendVideo(frame); !appended) {
                failure = appended.error();
            } else if (auto audio = writer.appendAudio(tone.data(), 2400); !audio) {
                failure = audio.error();
            }
        }
        // finish is called even if an append has already failed, because the writer must be closed
        // afterwards in either case. Its error is taken only if none was seen before, so the first
        // cause is not replaced.
        if (const auto finished = writer.finish(); !failure && !finished) {
            failure = finished.error();
        }
        EXPECT_FALSE(writer.isOpen());
    }
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, Error::Code::io);
    EXPECT_EQ(failure->message, QStringLiteral("The file %1 cannot be written: the disk is full.").arg(path));
    EXPECT_FALSE(failure->detail.isEmpty()); // "File too large"
    EXPECT_EQ(folderEntries(folder.path()), QStringList{"big.mov"});
    EXPECT_EQ(fileBytes(path), "the previous export");
}

// Calls in the wrong order must return errors and leave the writer usable. After a second open, a
// frame of the wrong size and sound without a sound stream, the file that was opened first still
// takes a frame and finishes properly.
TEST(MovieWriterTest, MisuseIsAnErrorNotACrash)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("movie.mp4");
    const Settings settings = baseSettings(Container::mp4, WriterVideoCodec::h264, WriterAudioCodec::none);
    MovieWriter writer;
    EXPECT_FALSE(writer.appendVideo(testFrame(0)));
    EXPECT_FALSE(writer.finish());

    ASSERT_TRUE(writer.open(path, settings));
    // The refusal must not disturb the write in progress, although it names the same path and the
    // same settings.
    EXPECT_FALSE(writer.open(path, settings)); // already open
    const auto wrongSize = writer.appendVideo(testFrame(0, 32, 48));
    ASSERT_FALSE(wrongSize);
    EXPECT_TRUE(wrongSize.error().message.contains("32 × 48")) << wrongSize.error().message.toStdString();
    const float sample = 0;
    EXPECT_FALSE(writer.appendAudio(&sample, 1)); // no audio stream

    // A frame in another format is converted; the refused frames did not count.
    ASSERT_TRUE(writer.appendVideo(testFrame(0).convertToFormat(QImage::Format_RGB888)));
    EXPECT_EQ(writer.videoFrameCount(), 1);
    ASSERT_TRUE(writer.finish());
    const auto media = readWrittenMedia(path);
    ASSERT_TRUE(media && media->video);
    EXPECT_EQ(media->video->decodedFrames, 1);
}

// Sound may legitimately be empty, so finish succeeds without a single sample. This differs from
// video, where a file without frames is an error.
TEST(MovieWriterTest, AnAudioFileWithoutSamplesIsStillAFile)
{
    QTemporaryDir folder;
    for (const auto& [container, codec, name] : {std::tuple{Container::m4a, WriterAudioCodec::aac, "silent.m4a"},
                                                 std::tuple{Container::wav, WriterAudioCodec::pcm16, "silent.wav"}}) {
        const QString path = folder.filePath(name);
        MovieWriter writer;
        ASSERT_TRUE(writer.open(path, baseSettings(container, WriterVideoCodec::none, codec)));
        const auto finished = writer.finish();
        ASSERT_TRUE(finished) << finished.error().message.toStdString();
        const auto media = readWrittenMedia(path);
        ASSERT_TRUE(media) << name;
        // FFmpeg leaves an empty track out of an M4A file; a WAV file keeps its header.
        EXPECT_EQ(media->audio.has_value(), container == Container::wav) << name;
        // Covers both outcomes: a missing stream counts as 0 frames, and one that is present must
        // have decoded to 0.
        EXPECT_EQ(media->audio ? media->audio->decodedFrames : 0, 0) << name;
    }
}

// Sound is part of the settings too, but it does not save the file: a video stream without a frame
// makes finish fail, and the temporary file has to go.
TEST(MovieWriterTest, AMovieWithoutFramesFailsAndLeavesNothing)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("empty.mp4");
    MovieWriter writer;
    ASSERT_TRUE(writer.open(path, baseSettings(Container::mp4, WriterVideoCodec::h264, WriterAudioCodec::aac)));
    const auto finished = writer.finish();
    ASSERT_FALSE(finished);
    EXPECT_TRUE(finished.error().message.contains("no video frame")) << finished.error().message.toStdString();
    EXPECT_TRUE(folderEntries(folder.path()).isEmpty());
}

} // namespace
} // namespace vorlen

namespace vorlen {
namespace {

// Packet times and the track's length of the first stream, in seconds.
struct TimedTrack {
    // Kept in the order in which the packets are read from the file. Without frame reordering this
    // is also the order of display.
    std::vector<double> times;
    double duration = 0;
    int sampleRate = 0;
};

// Reads timestamps through the demuxer without decoding, so they come straight from the file. If
// the file cannot be opened, the result is an empty track, which makes the size and length checks
// of the callers fail.
TimedTrack readTimes(const QString& path)
{
    TimedTrack track;
    AVFormatContext* format = nullptr;
    // The prefix names FFmpeg's file protocol explicitly, so a colon in the path is not taken for
    // another protocol.
    if (avformat_open_input(&format, ("file:" + QFile::encodeName(path)).constData(), nullptr, nullptr) < 0) {
        return track;
    }
    avformat_find_stream_info(format, nullptr);
    const AVStream* stream = format->streams[0];
    track.duration = stream->duration * av_q2d(stream->time_base);
    track.sampleRate = stream->codecpar->sample_rate;
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(format, packet) >= 0) {
        // Timestamps are whole ticks of the stream's time base; multiplied by it they become
        // seconds. With a base of 1/60, tick 3 gives 0.05 s.
        track.times.push_back(packet->pts * av_q2d(stream->time_base));
        // Releases the packet's data before the next read fills the same packet again.
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    return track;
}

// Places frames at ticks chosen by the caller. Frames are stored at 0, 3 and 4, the gap is filled
// by letting the first one last longer, and the end is given explicitly, so times and total length
// can be checked exactly.
TEST(MovieWriterTimedTest, TimedAppendsRepeatsAndAnExactEnd)
{
    const QTemporaryDir folder;
    const QString path = folder.filePath("timed.mov");
    Settings settings;
    settings.container = Container::mov;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.frameRate = 60;
    // One tick is 1/60 s, the length of a frame at this rate, so the positions passed below can be
    // read as frame numbers.
    settings.videoTimeScale = 60;
    settings.allowFrameReordering = false;
    settings.fragmentSeconds = 1;
    settings.writesInPlace = true;
    MovieWriter writer;
    int failures = 0;
    // Counts calls to the handler. It must stay at zero although two calls below are refused: a
    // refused call is reported to its caller and is not a failure of the file.
    writer.setFailureHandler([&](const Error&) { ++failures; });
    ASSERT_TRUE(writer.open(path, settings));
    EXPECT_EQ(QFile::exists(path), true); // in place, no temporary name
    const auto early = writer.tryAppendRepeat(0);
    ASSERT_FALSE(early.has_value()); // nothing to repeat yet
    ASSERT_TRUE(writer.appendVideo(testFrame(0), 0));
    ASSERT_TRUE(writer.appendVideo(testFrame(1), 3));              // ticks 1 and 2 left empty
    EXPECT_FALSE(writer.appendVideo(testFrame(2), 3).has_value()); // not later: refused, the file goes on
    ASSERT_TRUE(writer.appendRepeat(4));
    // The last frame starts at tick 4 and is stretched over 6 ticks, which gives a track of 10 /
    // 60 s. Without an explicit end there would be nothing to tell how long it should stay.
    ASSERT_TRUE(writer.finish(10)); // the last frame lasts up to tick 10
    EXPECT_EQ(failures, 0);
    const TimedTrack track = readTimes(path);
    // Two pictures and one repeat: a repeat is stored as a frame of its own, while the empty ticks
    // 1 and 2 and the refused frame add no packet.
    ASSERT_EQ(track.times.size(), 3u);
    EXPECT_NEAR(track.times[1], 3.0 / 60, 1e-9);
    EXPECT_NEAR(track.times[2], 4.0 / 60, 1e-9);
    EXPECT_NEAR(track.duration, 10.0 / 60, 1e-9);
    const auto media = readWrittenMedia(path);
    ASSERT_TRUE(media && media->video);
    EXPECT_EQ(media->video->decodedFrames, 3);
}

// 1080p H.264 at "medium" with a queue of one picture: fed busyPicture()s, the encoder soon falls behind.
Settings busySettings()
{
    Settings settings = baseSettings(Container::mp4, WriterVideoCodec::h264, WriterAudioCodec::none);
    settings.width = 1920;
    settings.height = 1080;
    settings.frameRate = 30;
    settings.allowFrameReordering = false;
    settings.preset = Settings::Preset::medium;
    // With a single place for a picture, one waiting picture is enough to make the queue full.
    settings.videoQueueLength = 1;
    return settings;
}

// Each picture differs all over, so that encoding one takes far longer than converting the next.
QImage busyPicture(int index, const Settings& settings)
{
    QImage picture(settings.width, settings.height, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            // The mask keeps each channel within 0 to 255 and wraps the gradients around. The
            // frame index enters all three, so consecutive pictures share little that the encoder
            // could reuse.
            row[x] = qRgb((x * 7 + index * 13) & 0xff, (y * 5 + x * index) & 0xff, (x ^ y ^ index) & 0xff);
        }
    }
    return picture;
}

// A queue full of new pictures still takes the repeats that fill a take's slots (they cost no picture memory),
// up to two seconds of them; every appended frame reaches the file.
TEST(MovieWriterTimedTest, RepeatsFindRoomWhileTheQueueIsFullOfPictures)
{
    const QTemporaryDir folder;
    const QString path = folder.filePath("busy.mp4");
    Settings settings = busySettings();
    // One tick per frame at 30 fps, so the 60 repeats below fill exactly the two seconds that the
    // queue has to accept.
    settings.videoTimeScale = 30;
    MovieWriter writer;
    ASSERT_TRUE(writer.open(path, settings));
    std::int64_t pts = 0;
    std::int64_t written = 0;
    bool sawFull = false;
    for (int i = 0; i < 40 && !sawFull; ++i) {
        // The result has two levels: an error means that the write has failed, while a value of
        // false only means that there was no room. The first ends the test, the second is the
        // state it is waiting for.
        const auto appended = writer.tryAppendVideo(busyPicture(i, settings), pts);
        ASSERT_TRUE(appended);
        if (*appended) {
            ++pts;
            ++written;
            continue;
        }
        sawFull = true;
        // The refused picture did not use up its tick, so the repeats begin at that same position
        // and the times continue without a gap.
        for (int repeat = 0; repeat < 60; ++repeat) {
            const auto repeated = writer.tryAppendRepeat(pts);
            ASSERT_TRUE(repeated);
            ASSERT_TRUE(*repeated) << "repeat " << repeat << " found no room";
            ++pts;
            ++written;
        }
    }
    // Without a full queue the loop over the repeats would not have run and the test would prove
    // nothing, so this counts as a failure.
    ASSERT_TRUE(sawFull) << "the encoder kept up with every picture";
    ASSERT_TRUE(writer.finish());
    const auto media = readWrittenMedia(path);
    ASSERT_TRUE(media && media->video);
    // Accepted pictures and repeats together must all be decoded; a repeat dropped from the full
    // queue would show up as a lower count.
    EXPECT_EQ(media->video->decodedFrames, written);
}

// A picture converted beforehand (an export's frames) is a new picture, not a repeat: it takes one of the queue's
// places, so a busy encoder holds the appends back at the queue's length, not at the repeats' two seconds.
TEST(MovieWriterTimedTest, PicturesConvertedBeforehandTakeThePlacesOfNewPictures)
{
    const QTemporaryDir folder;
    const QString path = folder.filePath("converted.mp4");
    const Settings settings = busySettings();
    MovieWriter writer;
    ASSERT_TRUE(writer.open(path, settings));
    std::int64_t written = 0;
    bool sawFull = false;
    for (int i = 0; i < 40 && !sawFull; ++i) {
        auto picture = writer.convertVideo(busyPicture(i, settings));
        ASSERT_TRUE(picture);
        // This append waits for a place instead of reporting a full queue, so every picture that
        // was converted is written and counted.
        ASSERT_TRUE(writer.appendVideo(std::move(*picture)));
        ++written;
        // The append returned once its picture had a place, which a busy encoder has not emptied yet.
        sawFull = !writer.isReadyForVideo();
    }
    ASSERT_TRUE(sawFull) << "no picture ever filled the queue";
    ASSERT_TRUE(writer.finish());
    const auto media = readWrittenMedia(path);
    ASSERT_TRUE(media && media->video);
    // Holding the appends back must not cost frames: the file has as many as were handed in.
    EXPECT_EQ(media->video->decodedFrames, written);
}

// Writing in place has no temporary file, so cancel has to delete the destination itself. The
// second part writes the same path again and checks that the sound is stored at the chosen rate.
TEST(MovieWriterTimedTest, AnInPlaceFileIsRemovedOnCancelAndAudioTakesItsOwnRate)
{
    const QTemporaryDir folder;
    const QString path = folder.filePath("voice.m4a");
    Settings settings;
    settings.container = Container::m4a;
    settings.videoCodec = WriterVideoCodec::none;
    settings.audioCodec = WriterAudioCodec::alac;
    settings.audioChannels = 1;
    // Differs from the 48000 Hz used in the other tests, so a fixed rate in the writer would be
    // noticed.
    settings.audioSampleRate = 44100;
    settings.fragmentSeconds = 1;
    settings.writesInPlace = true;
    {
        MovieWriter writer;
        ASSERT_TRUE(writer.open(path, settings));
        const std::vector<float> second(44100, 0.25f);
        // Checks only that the attempt gave no error. Whether the samples found room does not
        // matter, as the file is cancelled next.
        ASSERT_TRUE(writer.tryAppendAudio(second.data(), 44100).has_value());
        writer.cancel();
        // Checked while the writer still exists, so the removal is the work of cancel and not of
        // the destructor.
        EXPECT_FALSE(QFile::exists(path));
    }
    MovieWriter writer;
    ASSERT_TRUE(writer.open(path, settings));
    const std::vector<float> second(44100, 0.25f);
    ASSERT_TRUE(writer.appendAudio(second.data(), 44100));
    ASSERT_TRUE(writer.finish());
    const TimedTrack track = readTimes(path);
    EXPECT_EQ(track.sampleRate, 44100);
    // 44100 samples at 44100 Hz last one second. Had the track been timed at 48000 Hz, the result
    // would be about 0.919 s.
    EXPECT_NEAR(track.duration, 1.0, 1e-6);
}

} // namespace
} // namespace vorlen
