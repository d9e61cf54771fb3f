/*
 * Writes small GIFs into a temporary folder through GifWriter and checks them from two sides:
 * parseGif gives the structure (size, image count, delays, loop count), and readWrittenMedia gives
 * decoded pictures whose pixels are compared. The expected sequence is open, one appendFrame per
 * picture, then finish; the destination shows its new content after finish, while cancel,
 * destruction or an error leaves what was there before. Frame times are counted in whole
 * centiseconds, so much of the arithmetic here is about rounding a frame rate without drifting.
 */
#include "Platform/Media/GifWriter.h"

#include "Platform/GifStructure.h"
#include "Platform/WrittenMedia.h"

#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <ostream>
#include <vector>

namespace vorlen {
namespace {

using namespace writtenmedia;
using testing_gif::parseGif;

// A constant grey left half (it must stay grey through every palette change) and a right half in a colour that
// changes completely from frame to frame.
QColor changingColour(int index)
{
    // Neighbouring entries lie far apart, so a palette carried over from the previous frame would
    // show up as a plainly wrong colour. The cycle repeats after five: frame 5 is red again. The
    // index must not be negative, because % would then give a negative position in the array.
    static const QColor colours[] = {QColor(255, 0, 0), QColor(0, 200, 0), QColor(0, 0, 255), QColor(250, 220, 30),
                                     QColor(20, 180, 200)};
    return colours[index % 5];
}

const QColor kGrey(90, 90, 90);

// Halves are cut with integer division: at width 65 the grey covers x 0 to 31 and the changing
// colour x 32 to 64. The picture is filled with the colour first and the grey is painted over it,
// so the odd column belongs to the colour.
QImage gifFrame(int index, int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(changingColour(index));
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, width / 2, height), kGrey);
    return image;
}

// Allows 3 levels of difference per channel and ignores alpha. The text in where is what tells the
// failing frame apart, since the same check runs in loops.
void expectColour(QRgb actual, QColor expected, const std::string& where)
{
    EXPECT_NEAR(qRed(actual), expected.red(), 3) << where;
    EXPECT_NEAR(qGreen(actual), expected.green(), 3) << where;
    EXPECT_NEAR(qBlue(actual), expected.blue(), 3) << where;
}

// Fifteen frames at 15 fps last exactly one second and run through the five colours three times.
// That makes the sum of the delays easy to check, although a single frame (6.67 cs) cannot be
// expressed in whole centiseconds.
TEST(GifWriterTest, WritesAnEndlessLoopWithAPaletteForEveryFrame)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("clip.gif");
    constexpr int kWidth = 65; // odd sizes are fine in a GIF
    constexpr int kHeight = 37;
    constexpr int kFrames = 15;
    GifWriter writer;
    ASSERT_TRUE(writer.open(path, GifWriterSettings{kWidth, kHeight, 15}));
    for (int i = 0; i < kFrames; ++i) {
        ASSERT_TRUE(writer.appendFrame(gifFrame(i, kWidth, kHeight)));
    }
    EXPECT_EQ(writer.frameCount(), kFrames);
    const auto finished = writer.finish();
    ASSERT_TRUE(finished) << finished.error().message.toStdString() << " / " << finished.error().detail.toStdString();
    // The destination has to be the folder's only entry, which also proves that no temporary file
    // stays behind after finish.
    EXPECT_EQ(folderEntries(folder.path()), QStringList{"clip.gif"});

    const auto gif = parseGif(fileBytes(path));
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->width, kWidth);
    EXPECT_EQ(gif->height, kHeight);
    EXPECT_EQ(gif->imageCount, kFrames);
    // In a GIF's looping extension a count of 0 means repeat without end.
    EXPECT_EQ(gif->loopCount, 0);
    // 15 frames at 15 fps are 100 cs: starts 0, 7, 13, 20, 27, 33, ... so delays of 7 and 6 cs.
    const std::vector<int> expectedDelays = {7, 6, 7, 7, 6, 7, 7, 6, 7, 7, 6, 7, 7, 6, 7};
    // Comparing whole vectors checks the order as well as the sum. Fifteen delays of 7 cs would
    // also look plausible frame by frame, but would last 105 cs instead of 100.
    EXPECT_EQ(gif->delays, expectedDelays);

    const auto media = readWrittenMedia(path, true);
    ASSERT_TRUE(media && media->video);
    EXPECT_EQ(media->video->codec, "gif");
    // Has to stop the test on a mismatch, because the loop below indexes images up to kFrames.
    ASSERT_EQ(media->video->images.size(), kFrames);
    for (int i = 0; i < kFrames; ++i) {
        const QImage& frame = media->video->images[i];
        // The two sample points are x = 16 and x = 48 on row 18, well away from the border between
        // the halves at x = 32, so that border cannot influence the result.
        expectColour(frame.pixel(kWidth / 4, kHeight / 2), kGrey, "grey half of frame " + std::to_string(i));
        expectColour(frame.pixel(3 * kWidth / 4, kHeight / 2), changingColour(i),
                     "coloured half of frame " + std::to_string(i));
    }
}

// One row of the delay table. The expected total is frames × 100 / frameRate rounded once, for
// example 10 frames at 12 fps: 83.33, so 83.
struct DelayCase {
    const char* name;
    double frameRate;
    int frames;
    int totalCentiseconds;
};

// GoogleTest finds this overload through the argument's namespace and shows the row's name in
// failure messages instead of a dump of its bytes.
void PrintTo(const DelayCase& row, std::ostream* out)
{
    *out << row.name;
}

class GifWriterDelayTest : public ::testing::TestWithParam<DelayCase> {};

// Two rules together rule out drift: each delay is the exact frame length rounded down or up, and
// the delays sum to the rounded length of the whole clip. At 10 fps the exact length is 10, so
// floor and ceil agree and no delay but 10 passes; at 40 fps both 2 and 3 pass.
TEST_P(GifWriterDelayTest, DelaysAddUpToTheDuration)
{
    const DelayCase& row = GetParam();
    QTemporaryDir folder;
    const QString path = folder.filePath("delays.gif");
    GifWriter writer;
    ASSERT_TRUE(writer.open(path, GifWriterSettings{16, 8, row.frameRate}));
    for (int i = 0; i < row.frames; ++i) {
        ASSERT_TRUE(writer.appendFrame(gifFrame(i, 16, 8)));
    }
    ASSERT_TRUE(writer.finish());
    const auto gif = parseGif(fileBytes(path));
    ASSERT_TRUE(gif);
    ASSERT_EQ(int(gif->delays.size()), row.frames);
    int total = 0;
    const double exact = 100 / row.frameRate;
    for (const int delay : gif->delays) {
        EXPECT_TRUE(delay == int(std::floor(exact)) || delay == int(std::ceil(exact))) << delay;
        total += delay;
    }
    EXPECT_EQ(total, row.totalCentiseconds);
    // Asking for the start of the frame after the last one gives the clip's end. If each delay is
    // the difference of two neighbouring starts, the sum collapses to exactly this value.
    EXPECT_EQ(GifWriter::frameStartCentiseconds(row.frames, row.frameRate), row.totalCentiseconds);
}

// The last argument turns each row's name into part of the test's name, so names must be unique
// and consist of letters, digits or underscores. The slow row needs 200 cs per frame, which shows
// that long delays are not cut short.
INSTANTIATE_TEST_SUITE_P(Rows, GifWriterDelayTest,
                         ::testing::Values(DelayCase{"tenFps", 10, 7, 70},
                                           DelayCase{"twelveFps", 12, 10, 83},             // 83.3 cs
                                           DelayCase{"ntscRate", 30000.0 / 1001, 30, 100}, // 100.1 cs
                                           DelayCase{"fiftyFps", 50, 5, 10},               // 2 cs each, the shortest
                                           DelayCase{"fortyFps", 40, 4, 10},               // 2.5 cs: 3, 2, 3, 2
                                           DelayCase{"slow", 0.5, 2, 400}, DelayCase{"oneFrame", 15, 1, 7}),
                         [](const auto& row) { return std::string(row.param.name); });

// Starts come from index × 100 / frameRate, rounded at the end. Frame 150 at 15 fps starts at 1000
// cs; adding up 150 rounded delays of 7 would give 1050. The rows that hit a half (2.5 gives 3,
// 12.5 gives 13) fix that halves go up and not to the even neighbour.
TEST(GifWriterTest, FrameStartsRoundOnceNotPerFrame)
{
    struct Row {
        std::int64_t index;
        double frameRate;
        std::int64_t start;
    };
    for (const Row row : {Row{0, 15, 0}, Row{1, 15, 7}, Row{2, 15, 13}, Row{150, 15, 1000}, Row{1, 24, 4},
                          Row{3, 24, 13}, Row{24, 24, 100}, Row{1, 40, 3}, Row{2, 40, 5}}) {
        EXPECT_EQ(GifWriter::frameStartCentiseconds(row.index, row.frameRate), row.start)
            << row.index << " at " << row.frameRate;
    }
}

// One canvas is refilled for three frames. Were a waiting frame still read from the canvas's
// memory, frame 0 would come out blue or green instead of red, so the writer must be done with the
// pixels or hold its own when appendFrame returns.
TEST(GifWriterTest, TheCallerMayReuseItsImageAfterAppending)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("reuse.gif");
    GifWriter writer;
    ASSERT_TRUE(writer.open(path, GifWriterSettings{16, 8, 10}));
    QImage canvas(16, 8, QImage::Format_ARGB32_Premultiplied);
    for (const QColor colour : {QColor(255, 0, 0), QColor(0, 0, 255), QColor(0, 200, 0)}) {
        canvas.fill(colour);
        ASSERT_TRUE(writer.appendFrame(canvas));
    }
    ASSERT_TRUE(writer.finish());
    const auto media = readWrittenMedia(path, true);
    ASSERT_TRUE(media && media->video);
    ASSERT_EQ(media->video->images.size(), 3);
    expectColour(media->video->images[0].pixel(8, 4), QColor(255, 0, 0), "frame 0");
    expectColour(media->video->images[1].pixel(8, 4), QColor(0, 0, 255), "frame 1");
    expectColour(media->video->images[2].pixel(8, 4), QColor(0, 200, 0), "frame 2");
}

// A settings combination that open must turn down, with a fragment its message must contain. The
// fragment is UTF-8 because some rows hold the sign ×, hence the fromUtf8 in the test.
struct RefusedGifCase {
    const char* name;
    GifWriterSettings settings;
    const char* messagePart;
};

void PrintTo(const RefusedGifCase& row, std::ostream* out)
{
    *out << row.name;
}

class GifWriterRefusedTest : public ::testing::TestWithParam<RefusedGifCase> {};

TEST_P(GifWriterRefusedTest, FailsAtOpenAndLeavesNothing)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("refused.gif");
    GifWriter writer;
    const auto opened = writer.open(path, GetParam().settings);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().code, Error::Code::invalidArgument);
    EXPECT_TRUE(opened.error().message.startsWith(QStringLiteral("The file %1 cannot be written: ").arg(path)))
        << opened.error().message.toStdString();
    EXPECT_TRUE(opened.error().message.contains(QString::fromUtf8(GetParam().messagePart)))
        << opened.error().message.toStdString();
    // A refusal at open must come before a file is left in the folder, be it the destination or a
    // temporary one.
    EXPECT_TRUE(folderEntries(folder.path()).isEmpty());
}

// The limits sit next to accepted values: 60 fps would need 1.67 cs per frame, while 50 fps with 2
// cs passes in the delay table. A height of 65536 is one more than a GIF's 16-bit size field can
// hold. NaN has its own row because each ordered comparison with it is false, so a check such as
// rate <= 0 would let it pass.
INSTANTIATE_TEST_SUITE_P(
    Rows, GifWriterRefusedTest,
    ::testing::Values(
        RefusedGifCase{"tooFast", GifWriterSettings{16, 8, 60}, "60 frames per second is faster than a GIF"},
        RefusedGifCase{"zeroRate", GifWriterSettings{16, 8, 0}, "0 frames per second is not a frame rate"},
        RefusedGifCase{"notANumber", GifWriterSettings{16, 8, NAN}, "frames per second"},
        RefusedGifCase{"zeroWidth", GifWriterSettings{0, 8, 15}, "0 × 8 pixels"},
        RefusedGifCase{"tooTall", GifWriterSettings{16, 65536, 15}, "16 × 65536 pixels"}),
    [](const auto& row) { return std::string(row.param.name); });

// Walks one destination through the ways a write can end without success, with the old content as
// a marker. The same writer is opened again after a cancel and after a failed finish, so both have
// to leave it closed and reusable.
TEST(GifWriterTest, FailedCancelledAndAbandonedWritesLeaveAnExistingFileUntouched)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("clip.gif");
    ASSERT_TRUE(writeFile(path, "the previous export"));
    const GifWriterSettings settings{16, 8, 10};

    GifWriter writer;
    ASSERT_TRUE(writer.open(path, settings));
    ASSERT_TRUE(writer.appendFrame(gifFrame(0, 16, 8)));
    writer.cancel();
    EXPECT_FALSE(writer.isOpen());
    {
        // Goes out of scope without finish or cancel, so the destructor alone has to discard the
        // unfinished file.
        GifWriter abandoned;
        ASSERT_TRUE(abandoned.open(path, settings));
        ASSERT_TRUE(abandoned.appendFrame(gifFrame(0, 16, 8)));
    }
    ASSERT_TRUE(writer.open(path, settings));
    const auto empty = writer.finish();
    ASSERT_FALSE(empty);
    EXPECT_TRUE(empty.error().message.contains("no frame was given")) << empty.error().message.toStdString();
    EXPECT_EQ(folderEntries(folder.path()), QStringList{"clip.gif"});
    EXPECT_EQ(fileBytes(path), "the previous export");

    ASSERT_TRUE(writer.open(path, settings));
    // A frame of the wrong size is refused without ending the write: the next frame has the right
    // size and is accepted, and the image count of 1 further down shows that the refused one left
    // no trace.
    const auto wrongSize = writer.appendFrame(gifFrame(0, 8, 8));
    ASSERT_FALSE(wrongSize);
    EXPECT_TRUE(wrongSize.error().message.contains("8 × 8")) << wrongSize.error().message.toStdString();
    // RGB888 differs from the premultiplied format used elsewhere here, so this append passes only
    // if the writer converts its input.
    ASSERT_TRUE(writer.appendFrame(gifFrame(0, 16, 8).convertToFormat(QImage::Format_RGB888)));
    ASSERT_TRUE(writer.finish());
    const auto gif = parseGif(fileBytes(path));
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->imageCount, 1);
    EXPECT_EQ(folderEntries(folder.path()), QStringList{"clip.gif"});
}

// Provokes an error in the middle of a file and checks that it sticks: the first failing append, a
// further append and finish must report an equal error. The old file has to survive, so new data
// may not reach the destination before finish succeeds.
TEST(GifWriterTest, AWriteFailureIsKeptUntilTheEndAndLeavesTheOldFile)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("big.gif");
    ASSERT_TRUE(writeFile(path, "the previous export"));
    std::optional<Error> failure;
    {
        // The limit and the writer both live in this inner block, so they are gone before the
        // folder and the old file are examined. The error is kept outside for the same reason.
        const FileSizeLimit limit(64 * 1024);
        GifWriter writer;
        ASSERT_TRUE(writer.open(path, GifWriterSettings{320, 180, 10}));
        QImage noise(320, 180, QImage::Format_ARGB32_Premultiplied);
        unsigned seed = 1;
        for (int i = 0; i < 100 && !failure; ++i) {
            for (int y = 0; y < noise.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(noise.scanLine(y));
                for (int x = 0; x < noise.width(); ++x) {
                    // A simple generator makes noise that compresses badly, so a few frames of
                    // 57600 pixels exceed 64 KiB. Unsigned overflow wraps by definition, and the
                    // seed runs on from frame to frame, so pictures differ while each run sees the
                    // same ones.
                    seed = seed * 1103515245 + 12345;
                    // Shifting by 8 leaves 24 random bits for red, green and blue. Alpha is set to
                    // 255, where premultiplied and straight colour are the same, so any bit
                    // pattern is a valid pixel.
                    line[x] = 0xff000000 | (seed >> 8);
                }
            }
            if (auto appended = writer.appendFrame(noise); !appended) {
                failure = appended.error();
            }
        }
        ASSERT_TRUE(failure);
        const auto again = writer.appendFrame(noise);
        ASSERT_FALSE(again);
        EXPECT_EQ(again.error(), *failure);
        const auto finished = writer.finish();
        ASSERT_FALSE(finished);
        EXPECT_EQ(finished.error(), *failure);
    }
    EXPECT_EQ(failure->code, Error::Code::io);
    EXPECT_EQ(failure->message, QStringLiteral("The file %1 cannot be written: writing to the disk failed.").arg(path));
    EXPECT_EQ(folderEntries(folder.path()), QStringList{"big.gif"});
    EXPECT_EQ(fileBytes(path), "the previous export");
}

// The parent folder does not exist and must not be created on the way: the error is notFound and
// the temporary folder stays empty.
TEST(GifWriterTest, AMissingFolderFailsNamingTheFile)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("missing/clip.gif");
    GifWriter writer;
    const auto opened = writer.open(path, GifWriterSettings{16, 8, 10});
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().code, Error::Code::notFound);
    EXPECT_TRUE(opened.error().message.contains(path)) << opened.error().message.toStdString();
    EXPECT_TRUE(folderEntries(folder.path()).isEmpty());
}

} // namespace
} // namespace vorlen
