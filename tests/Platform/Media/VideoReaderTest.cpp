#include "Platform/Media/VideoReader.h"

#include "Platform/MediaFixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTransform>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>

namespace vorlen {
namespace {

using namespace fixtures;

constexpr int kFrameCount = 36; // three GOPs of 12 at 30 fps: 1.2 s
constexpr double kFrame = 1.0 / 30.0;

// One movie per container, shared by the tests of the suite.
class VideoReaderTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = std::make_unique<QTemporaryDir>();
        VideoSpec video;
        video.frameCount = kFrameCount;
        writeOrFail(QStringLiteral("gop.mov"), MovieSpec{video, std::nullopt, 0});
        // MPEG-TS has no index: seeking there goes by timestamps and can land between key frames.
        writeOrFail(QStringLiteral("late.ts"), MovieSpec{video, std::nullopt, 1.5});
        writeOrFail(QStringLiteral("late.mov"), MovieSpec{video, std::nullopt, 1.5});
        writeOrFail(QStringLiteral("late.mkv"), MovieSpec{video, std::nullopt, 1.5});
    }
    static void TearDownTestSuite() { folder_.reset(); }

    static QString pathOf(const QString& name) { return folder_->filePath(name); }

    static void writeOrFail(const QString& name, const MovieSpec& spec)
    {
        const Result<void> written = writeTestMovie(pathOf(name), spec);
        ASSERT_TRUE(written.has_value()) << describe(written.error());
    }

    static VideoReader openOrFail(const QString& name, int decoderThreads = 0)
    {
        Result<VideoReader> reader = VideoReader::open(pathOf(name), 0, decoderThreads);
        EXPECT_TRUE(reader.has_value()) << describe(reader.error());
        return std::move(*reader);
    }

    // The index shown by the next frame, -2 at the end, -3 on an error.
    static int nextIndex(VideoReader& reader)
    {
        const Result<std::optional<VideoFrame>> frame = reader.nextFrame();
        if (!frame) {
            ADD_FAILURE() << describe(frame.error());
            return -3;
        }
        return *frame ? readFrameNumber((*frame)->image) : -2;
    }

    static int indexAt(VideoReader& reader, double seconds)
    {
        const Result<std::optional<VideoFrame>> frame = reader.frameAt(seconds);
        if (!frame) {
            ADD_FAILURE() << describe(frame.error());
            return -3;
        }
        return *frame ? readFrameNumber((*frame)->image) : -2;
    }

    static std::unique_ptr<QTemporaryDir> folder_;
};

std::unique_ptr<QTemporaryDir> VideoReaderTest::folder_;

class SequentialReadTest : public VideoReaderTest, public testing::WithParamInterface<const char*> {};

TEST_P(SequentialReadTest, YieldsEveryFrameOnceInOrderWithTimesFromTheStart)
{
    VideoReader reader = openOrFail(QString::fromUtf8(GetParam()));
    for (int index = 0; index < kFrameCount; ++index) {
        const Result<std::optional<VideoFrame>> frame = reader.nextFrame();
        ASSERT_TRUE(frame.has_value()) << describe(frame.error());
        ASSERT_TRUE(frame->has_value()) << "ended before frame " << index;
        const VideoFrame& picture = **frame;
        EXPECT_EQ(readFrameNumber(picture.image), index);
        EXPECT_NEAR(picture.timeSeconds, index * kFrame, 1e-3) << index;
        EXPECT_NEAR(picture.durationSeconds, kFrame, 1e-3) << index;
        EXPECT_EQ(picture.image.format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(picture.image.size(), QSize(160, 90));
    }
    EXPECT_EQ(nextIndex(reader), -2);
    EXPECT_EQ(nextIndex(reader), -2);
}

INSTANTIATE_TEST_SUITE_P(Containers, SequentialReadTest, testing::Values("gop.mov", "late.mov", "late.ts", "late.mkv"),
                         [](const auto& row) {
                             std::string name = row.param;
                             name[name.find('.')] = '_';
                             return name;
                         });

// An export reads with a few decoder threads: the same frames, in order, and exact seeks.
TEST_F(VideoReaderTest, FewDecoderThreadsGiveTheSameFrames)
{
    for (const int threads : {1, 3, VideoReader::kStraightThroughThreads}) {
        Result<VideoReader> opened = VideoReader::open(pathOf(QStringLiteral("gop.mov")), 0, threads);
        ASSERT_TRUE(opened.has_value()) << describe(opened.error());
        VideoReader& reader = *opened;
        for (int index = 0; index < kFrameCount; ++index) {
            ASSERT_EQ(nextIndex(reader), index) << threads << " threads";
        }
        EXPECT_EQ(nextIndex(reader), -2);
        EXPECT_EQ(indexAt(reader, 2.5 * kFrame), 2) << threads << " threads";
    }
}

struct VideoSeekCase {
    const char* name;
    double seconds;
    int expectedIndex; // -2: past the end
};

void PrintTo(const VideoSeekCase& row, std::ostream* out)
{
    *out << row.name;
}

class FrameExactSeekTest : public VideoReaderTest,
                           public testing::WithParamInterface<std::tuple<const char*, VideoSeekCase>> {};

TEST_P(FrameExactSeekTest, TheNextFrameIsTheOneOnScreen)
{
    const auto& [file, row] = GetParam();
    VideoReader reader = openOrFail(QString::fromUtf8(file));
    // Read a little first, so that the seek leaves a decoder in mid-stream.
    EXPECT_EQ(nextIndex(reader), 0);
    EXPECT_EQ(nextIndex(reader), 1);
    const Result<void> sought = reader.seek(row.seconds);
    ASSERT_TRUE(sought.has_value()) << describe(sought.error());
    EXPECT_EQ(nextIndex(reader), row.expectedIndex);
    if (row.expectedIndex >= 0 && row.expectedIndex + 1 < kFrameCount) {
        EXPECT_EQ(nextIndex(reader), row.expectedIndex + 1) << "reading goes on after the seek";
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, FrameExactSeekTest,
                         testing::Combine(testing::Values("gop.mov", "late.ts", "late.mkv"),
                                          testing::Values(VideoSeekCase{"zero", 0.0, 0},
                                                          VideoSeekCase{"beforeTheStart", -1.0, 0},
                                                          VideoSeekCase{"exactBoundary", 10 * kFrame, 10},
                                                          VideoSeekCase{"justBeforeABoundary", 10 * kFrame - 1e-3, 9},
                                                          VideoSeekCase{"midFrame", 10.5 * kFrame, 10},
                                                          // Frame 12 is a key frame; 11 belongs to the GOP before it.
                                                          VideoSeekCase{"keyFrame", 12 * kFrame, 12},
                                                          VideoSeekCase{"justBeforeAKeyFrame", 11.9 * kFrame, 11},
                                                          VideoSeekCase{"lateInTheLastGOP", 33.5 * kFrame, 33},
                                                          VideoSeekCase{"lastFrame", 35 * kFrame, 35},
                                                          VideoSeekCase{"insideTheLastFrame", 35.9 * kFrame, 35},
                                                          VideoSeekCase{"endOfTheLastFrame", 36 * kFrame, -2},
                                                          VideoSeekCase{"pastTheEnd", 5.0, -2})),
                         [](const auto& row) {
                             std::string file = std::get<0>(row.param);
                             file[file.find('.')] = '_';
                             return file + "_" + std::get<1>(row.param).name;
                         });

TEST_F(VideoReaderTest, FrameAtFollowsForwardBackwardAndRepeatedTimes)
{
    VideoReader reader = openOrFail(QStringLiteral("gop.mov"));
    struct Step {
        double seconds;
        int expectedIndex;
    };
    const Step steps[] = {
        {0.5, 15},  {0.51, 15},         // the same frame again
        {0.55, 16}, {1.0, 30},          // ahead, within a GOP and across one
        {0.1, 3},   {0.0, 0},           // backwards
        {1.19, 35}, {1.2, -2},          // the last frame, then past it
        {0.7, 21},  {0.7 + kFrame, 22}, // back from the end
        {-0.5, 0},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(indexAt(reader, step.seconds), step.expectedIndex) << "at " << step.seconds << " s";
    }
}

// A jump ahead over a key frame decodes from that key frame, not every frame on the way (an edit that moves the
// playhead's source time a second on in a 1080p take would otherwise decode a second of frames); within a GOP
// it decodes forward. A decoder with a thread per core reads as many packets ahead of the shown frame, and a key
// frame already sent is decoded on the way: a few threads keep the key frame ahead on any machine.
TEST_F(VideoReaderTest, FrameAtAheadPastAKeyFrameDecodesFromIt)
{
    VideoReader reader = openOrFail(QStringLiteral("gop.mov"), 3);
    ASSERT_EQ(indexAt(reader, 0.05), 1);
    std::int64_t before = reader.decodedFrameCount();
    ASSERT_EQ(indexAt(reader, 0.3), 9);
    EXPECT_LE(reader.decodedFrameCount() - before, 10);
    before = reader.decodedFrameCount();
    // Frame 25 lies one frame after the key frame at 0.8 s (frame 24), 16 frames ahead.
    ASSERT_EQ(indexAt(reader, 25 * kFrame + 0.001), 25);
    EXPECT_LE(reader.decodedFrameCount() - before, 5);
    before = reader.decodedFrameCount();
    ASSERT_EQ(indexAt(reader, 28 * kFrame + 0.001), 28);
    EXPECT_LE(reader.decodedFrameCount() - before, 5);
}

// The same from a reader just opened: an export's samples start their sources mid-file, and decoding every frame
// from the start of a long take would hold up the first picture.
TEST_F(VideoReaderTest, FrameAtOnAFreshReaderDecodesFromTheKeyFrameBefore)
{
    VideoReader reader = openOrFail(QStringLiteral("gop.mov"));
    ASSERT_EQ(indexAt(reader, 25 * kFrame + 0.001), 25);
    EXPECT_LE(reader.decodedFrameCount(), 5);
    // Within the first GOP it decodes forward from the start.
    VideoReader near = openOrFail(QStringLiteral("gop.mov"));
    ASSERT_EQ(indexAt(near, 5 * kFrame + 0.001), 5);
    EXPECT_LE(near.decodedFrameCount(), 8);
}

TEST_F(VideoReaderTest, FrameAtTwiceTheFrameRateShowsEachFrameTwice)
{
    VideoReader reader = openOrFail(QStringLiteral("late.ts"));
    for (int step = 0; step < 2 * kFrameCount; ++step) {
        // Half-way between frame times, so that rounding cannot move a step to the next frame.
        const double seconds = (step + 0.25) * kFrame / 2;
        ASSERT_EQ(indexAt(reader, seconds), step / 2) << "at " << seconds << " s";
    }
    EXPECT_EQ(indexAt(reader, kFrameCount * kFrame + 0.01), -2);
}

TEST_F(VideoReaderTest, TimesAreThoseOfTheWholeFileSoSoundStaysInStep)
{
    // The sound starts at 1.0 s in the file's timestamps, the pictures half a second later.
    VideoSpec video;
    video.frameCount = 12;
    AudioSpec audio;
    audio.codec = AudioCodec::pcmS16; // AAC's priming samples would start the sound 1024 samples earlier
    audio.delaySeconds = -0.5;
    writeOrFail(QStringLiteral("sound-first.mov"), MovieSpec{video, audio, 1.5});
    VideoReader reader = openOrFail(QStringLiteral("sound-first.mov"));
    const Result<std::optional<VideoFrame>> first = reader.nextFrame();
    ASSERT_TRUE(first.has_value() && first->has_value());
    EXPECT_NEAR((*first)->timeSeconds, 0.5, 1e-3);
    EXPECT_EQ(indexAt(reader, 0.5 + 10.5 * kFrame), 10);
    EXPECT_EQ(indexAt(reader, 0.2), 0); // before the first picture: the first picture
}

TEST_F(VideoReaderTest, RepeatedTimeGivesTheSamePicture)
{
    VideoReader reader = openOrFail(QStringLiteral("gop.mov"));
    const Result<std::optional<VideoFrame>> first = reader.frameAt(0.4);
    const Result<std::optional<VideoFrame>> again = reader.frameAt(0.41);
    ASSERT_TRUE(first.has_value() && first->has_value());
    ASSERT_TRUE(again.has_value() && again->has_value());
    EXPECT_EQ((*first)->image.cacheKey(), (*again)->image.cacheKey());
    EXPECT_DOUBLE_EQ((*first)->timeSeconds, (*again)->timeSeconds);
}

TEST_F(VideoReaderTest, AHeldPictureIsNeverOverwrittenAndADroppedOneIsReused)
{
    VideoReader reader = openOrFail(QStringLiteral("gop.mov"));
    Result<std::optional<VideoFrame>> held = reader.nextFrame();
    ASSERT_TRUE(held.has_value() && held->has_value());
    for (int index = 1; index < 5; ++index) {
        EXPECT_EQ(nextIndex(reader), index);
    }
    EXPECT_EQ(readFrameNumber((*held)->image), 0) << "the first picture was written over";

    const uchar* memory = nullptr;
    {
        Result<std::optional<VideoFrame>> frame = reader.nextFrame();
        ASSERT_TRUE(frame.has_value() && frame->has_value());
        memory = (*frame)->image.constBits();
    }
    Result<std::optional<VideoFrame>> next = reader.nextFrame();
    ASSERT_TRUE(next.has_value() && next->has_value());
    EXPECT_EQ((*next)->image.constBits(), memory);
    EXPECT_EQ(readFrameNumber((*next)->image), 6);
}

TEST_F(VideoReaderTest, ScalesToTheOutputSize)
{
    VideoReader reader = openOrFail(QStringLiteral("gop.mov"));
    EXPECT_EQ(reader.outputSize(), QSize(160, 90));
    reader.setOutputSize(QSize(80, 46));
    Result<std::optional<VideoFrame>> small = reader.frameAt(0.2);
    ASSERT_TRUE(small.has_value() && small->has_value());
    EXPECT_EQ((*small)->image.size(), QSize(80, 46));
    EXPECT_EQ(readFrameNumber((*small)->image), 6);

    // A size for one call only; the same frame at another size is converted again.
    Result<std::optional<VideoFrame>> large = reader.frameAt(0.2, QSize(320, 180));
    ASSERT_TRUE(large.has_value() && large->has_value());
    EXPECT_EQ((*large)->image.size(), QSize(320, 180));
    EXPECT_EQ(readFrameNumber((*large)->image), 6);

    EXPECT_EQ(reader.outputSize(), QSize(80, 46));
    reader.setOutputSize(QSize());
    EXPECT_EQ(reader.outputSize(), QSize(160, 90));
}

class RotationTest : public VideoReaderTest, public testing::WithParamInterface<int> {};

TEST_P(RotationTest, TurnsThePictureForDisplay)
{
    const int degrees = GetParam();
    VideoSpec video;
    video.frameCount = 4;
    video.rotationDegrees = degrees;
    const QString name = QStringLiteral("turned%1.mov").arg(degrees);
    writeOrFail(name, MovieSpec{video, std::nullopt, 0});
    VideoReader reader = openOrFail(name);
    const QSize shown = degrees % 180 == 0 ? QSize(160, 90) : QSize(90, 160);
    EXPECT_EQ(reader.outputSize(), shown);
    EXPECT_EQ(reader.track().rotationDegrees, degrees);

    for (int index = 0; index < 4; ++index) {
        Result<std::optional<VideoFrame>> frame = reader.nextFrame();
        ASSERT_TRUE(frame.has_value() && frame->has_value());
        ASSERT_EQ((*frame)->image.size(), shown);
        // Turning the picture back must give the stored grid; any other turn breaks the check bits.
        const QImage stored = (*frame)->image.transformed(QTransform().rotate(-degrees));
        EXPECT_EQ(readFrameNumber(stored), index);
    }
}

INSTANTIATE_TEST_SUITE_P(Degrees, RotationTest, testing::Values(90, 180, 270));

struct ColourCase {
    const char* name;
    ColorTagging colors;
    int width;
    int height;
};

void PrintTo(const ColourCase& row, std::ostream* out)
{
    *out << row.name;
}

class ColourConversionTest : public VideoReaderTest, public testing::WithParamInterface<ColourCase> {};

TEST_P(ColourConversionTest, GivesBackTheColourThatWasEncoded)
{
    const ColourCase& row = GetParam();
    VideoSpec video;
    video.width = row.width;
    video.height = row.height;
    video.frameCount = 2;
    video.colors = row.colors;
    // Orange: far apart under the BT.601 and BT.709 matrices and under the two ranges.
    video.patchColor = QColor(235, 120, 20);
    const QString name = QStringLiteral("%1.mp4").arg(QLatin1String(row.name));
    writeOrFail(name, MovieSpec{video, std::nullopt, 0});
    VideoReader reader = openOrFail(name);
    Result<std::optional<VideoFrame>> frame = reader.nextFrame();
    ASSERT_TRUE(frame.has_value() && frame->has_value());
    const QImage& image = (*frame)->image;
    // Decoded without alpha: callers may draw nothing beneath it.
    EXPECT_TRUE((*frame)->isOpaque);
    const QRgb pixel = image.pixel(colourPatchRect(image.size()).center());
    // 8-bit 4:2:0 coding and back loses a few levels.
    EXPECT_NEAR(qRed(pixel), 235, 4);
    EXPECT_NEAR(qGreen(pixel), 120, 4);
    EXPECT_NEAR(qBlue(pixel), 20, 4);
    EXPECT_EQ(readFrameNumber(image), 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, ColourConversionTest,
                         testing::Values(ColourCase{"bt709Limited", ColorTagging::bt709Limited, 160, 90},
                                         ColourCase{"bt709Full", ColorTagging::bt709Full, 160, 90},
                                         ColourCase{"bt601Limited", ColorTagging::bt601Limited, 1280, 720},
                                         ColourCase{"untaggedSmallIsBT601", ColorTagging::untagged, 160, 90},
                                         ColourCase{"untaggedHDIsBT709", ColorTagging::untagged, 1280, 720}),
                         [](const auto& row) { return std::string(row.param.name); });

class AlphaSourceTest : public VideoReaderTest, public testing::WithParamInterface<VideoCodec> {};

TEST_P(AlphaSourceTest, PremultipliesTheAlpha)
{
    VideoSpec video;
    video.frameCount = 3;
    video.codec = GetParam();
    const QString name = QStringLiteral("alpha%1.mov").arg(static_cast<int>(GetParam()));
    writeOrFail(name, MovieSpec{video, std::nullopt, 0});
    VideoReader reader = openOrFail(name);
    EXPECT_TRUE(reader.track().hasAlpha);
    for (int index = 0; index < 3; ++index) {
        Result<std::optional<VideoFrame>> frame = reader.nextFrame();
        ASSERT_TRUE(frame.has_value() && frame->has_value());
        const QImage& image = (*frame)->image;
        ASSERT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_FALSE((*frame)->isOpaque);
        EXPECT_EQ(readFrameNumber(image), index);
        const QRgb clear = image.pixel(transparentRect(image.size()).center());
        EXPECT_EQ(clear, 0u) << std::hex << clear;
        // Half-transparent white is stored as 128 in every channel once premultiplied; pixel() would
        // un-premultiply, so read the memory.
        const QPoint half = halfTransparentRect(image.size()).center();
        const QRgb stored = reinterpret_cast<const QRgb*>(image.constScanLine(half.y()))[half.x()];
        EXPECT_NEAR(qAlpha(stored), 128, 2);
        EXPECT_NEAR(qRed(stored), 128, 2);
        EXPECT_NEAR(qGreen(stored), 128, 2);
        EXPECT_NEAR(qBlue(stored), 128, 2);
        EXPECT_EQ(qAlpha(image.pixel(colourPatchRect(image.size()).center())), 255);
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, AlphaSourceTest,
                         testing::Values(VideoCodec::prores4444, VideoCodec::png, VideoCodec::qtrle),
                         [](const auto& row) {
                             switch (row.param) {
                             case VideoCodec::prores4444:
                                 return std::string("prores4444");
                             case VideoCodec::png:
                                 return std::string("png");
                             default:
                                 return std::string("qtrle");
                             }
                         });

TEST_F(VideoReaderTest, FailuresNameTheFile)
{
    const Result<VideoReader> missing = VideoReader::open(pathOf(QStringLiteral("missing.mp4")));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().code, Error::Code::notFound);
    EXPECT_EQ(missing.error().message,
              QStringLiteral("The file “missing.mp4” could not be opened: it does not exist."));

    AudioSpec audio;
    writeOrFail(QStringLiteral("voice.m4a"), MovieSpec{std::nullopt, audio, 0});
    const Result<VideoReader> soundOnly = VideoReader::open(pathOf(QStringLiteral("voice.m4a")));
    ASSERT_FALSE(soundOnly.has_value());
    EXPECT_EQ(soundOnly.error().message, QStringLiteral("The file “voice.m4a” has no video track."));

    const Result<VideoReader> secondTrack = VideoReader::open(pathOf(QStringLiteral("gop.mov")), 1);
    ASSERT_FALSE(secondTrack.has_value());
    EXPECT_EQ(secondTrack.error().message, QStringLiteral("The file “gop.mov” has no video track."));

    const QString text = pathOf(QStringLiteral("readme.mov"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    const Result<VideoReader> notMedia = VideoReader::open(text);
    ASSERT_FALSE(notMedia.has_value());
    EXPECT_TRUE(notMedia.error().message.startsWith(QStringLiteral("The file “readme.mov” could not be opened: ")));
}

TEST_F(VideoReaderTest, ATimeThatIsNotANumberIsRefused)
{
    VideoReader reader = openOrFail(QStringLiteral("gop.mov"));
    const Result<void> sought = reader.seek(std::nan(""));
    ASSERT_FALSE(sought.has_value());
    EXPECT_EQ(sought.error().code, Error::Code::invalidArgument);
    EXPECT_EQ(nextIndex(reader), 0);
}

// A take's writer holds its last picture to the take's end: the file's index gives that last sample two periods,
// while FFmpeg hands its packet over with one. Every time up to the track's end shows it, from a fresh reader (a
// seek) and reading on; past the end there is nothing.
TEST(VideoReaderHeldLastFrameTest, ShowsTheLastPictureUntilTheTracksEnd)
{
    const QString path =
        qEnvironmentVariable("VORLEN_TEST_DATA") + QStringLiteral("/media/last-frame-held-two-periods.mov");
    for (const bool seek : {true, false}) {
        SCOPED_TRACE(seek ? "sought" : "read on");
        Result<VideoReader> opened = VideoReader::open(path);
        ASSERT_TRUE(opened.has_value()) << opened.error().message.toStdString();
        VideoReader& reader = *opened;
        const double end = reader.track().durationSeconds;
        ASSERT_NEAR(end, 2.8333, 1e-3);
        if (!seek) {
            for (double time = 2.5; time < 2.79; time += 1.0 / 30) {
                ASSERT_TRUE(reader.frameAt(time).has_value());
            }
        }
        for (const double time : {2.78, 2.801, 2.82, end - 1e-3}) {
            Result<std::optional<VideoFrame>> frame = reader.frameAt(time);
            ASSERT_TRUE(frame.has_value()) << time << ": " << frame.error().message.toStdString();
            EXPECT_TRUE(frame->has_value()) << time;
        }
        Result<std::optional<VideoFrame>> past = reader.frameAt(end + 0.05);
        ASSERT_TRUE(past.has_value());
        EXPECT_FALSE(past->has_value());
    }
}

} // namespace
} // namespace vorlen
