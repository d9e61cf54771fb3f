#include "Services/ThumbnailStrip.h"

#include "AnalysisFixtures.h"
#include "Platform/MediaFixtures.h"
#include "Platform/Process/ThreadPeak.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vorlen {
namespace {

using testing_support::greyLevel;
using testing_support::writeGreyMovie;

// ---- names and times ----

struct SamplingCase {
    const char* name;
    double durationSeconds;
    std::optional<double> intervalSeconds;
    QString folder; // at height 120
    size_t count;
    QString firstFile;
    QString lastFile;
};

class ThumbnailSamplingTest : public testing::TestWithParam<SamplingCase> {};

TEST_P(ThumbnailSamplingTest, NamesFolderAndFiles)
{
    const SamplingCase& row = GetParam();
    const double step = ThumbnailStrip::step(row.durationSeconds, row.intervalSeconds);
    EXPECT_EQ(ThumbnailStrip::folderName(120, step), row.folder);
    const std::vector<double> times = ThumbnailStrip::sampleTimes(row.durationSeconds, step);
    ASSERT_EQ(times.size(), row.count);
    if (!times.empty()) {
        EXPECT_EQ(ThumbnailStrip::fileName(times.front()), row.firstFile);
        EXPECT_EQ(ThumbnailStrip::fileName(times.back()), row.lastFile);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ThumbnailSamplingTest,
    testing::Values(SamplingCase{"shortMovieEveryHalfSecond", 30, std::nullopt, "thumbs-120-50", 60, "00000.00.jpg",
                                 "00029.50.jpg"},
                    SamplingCase{"longMovieAbout120Frames", 600, std::nullopt, "thumbs-120-500", 120, "00000.00.jpg",
                                 "00595.00.jpg"},
                    // 0.1 added up ten times is 0.9999999999999999, still below 1: eleven frames.
                    SamplingCase{"addedUpTimes", 1, 0.1, "thumbs-120-10", 11, "00000.00.jpg", "00001.00.jpg"},
                    SamplingCase{"givenInterval", 10, 2.0, "thumbs-120-200", 5, "00000.00.jpg", "00008.00.jpg"},
                    // 100 / 120 s truncates to 83 hundredths. Added up 120 times the step stays a hair below 100, so a
                    // 121st time is sampled; the movie has no frame there and it is left out when generating.
                    SamplingCase{"stepTruncatedInTheName", 100, std::nullopt, "thumbs-120-83", 121, "00000.00.jpg",
                                 "00100.00.jpg"},
                    SamplingCase{"noDuration", 0, std::nullopt, "thumbs-120-50", 0, "", ""},
                    SamplingCase{"zeroIntervalGivesNothing", 10, 0.0, "thumbs-120-0", 0, "", ""},
                    SamplingCase{"endlessDurationGivesNothing", INFINITY, std::nullopt,
                                 "thumbs-120-1000000000000000000", 0, "", ""}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ThumbnailStripTest, FileNames)
{
    EXPECT_EQ(ThumbnailStrip::fileName(12.5), QStringLiteral("00012.50.jpg"));
    EXPECT_EQ(ThumbnailStrip::fileName(0.004), QStringLiteral("00000.00.jpg"));
    EXPECT_EQ(ThumbnailStrip::fileName(123456.789), QStringLiteral("123456.79.jpg"));
}

// ---- generating ----

// A 2 s movie of 160 × 90 at 10 fps whose frame i is a flat grey; thumbnails every 0.5 s at height 30.
class ThumbnailGenerateTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bundle_.isValid());
        writeGreyMovie(moviePath(), 160, 90, 20, 10);
    }

    QString moviePath() const { return bundle_.filePath(QStringLiteral("screen.mp4")); }
    QString cacheDir() const { return bundle_.filePath(QStringLiteral("cache")); }
    QDir thumbsDir() const { return QDir(QDir(cacheDir()).filePath(QStringLiteral("thumbs-30-50"))); }

    std::vector<ThumbnailStrip::Frame> generate(const QString& movie) const
    {
        return ThumbnailStrip::generate(movie, 2.0, cacheDir(), std::nullopt, 30);
    }

    // Each frame shows the movie's frame at its time (flat grey, within JPEG and H.264 error) at 53 × 30.
    static void expectFrames(const std::vector<ThumbnailStrip::Frame>& frames)
    {
        const std::vector<double> times{0, 0.5, 1.0, 1.5};
        ASSERT_EQ(frames.size(), times.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_DOUBLE_EQ(frames[i].time, times[i]);
            const QImage& image = frames[i].image;
            EXPECT_EQ(image.size(), QSize(53, 30)); // 160 × 90 scaled to height 30
            EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
            const int expectedGrey = greyLevel(static_cast<int>(std::lround(times[i] * 10)));
            EXPECT_NEAR(qGray(image.pixel(26, 15)), expectedGrey, 4) << "frame at " << times[i];
        }
    }

    QTemporaryDir bundle_;
};

TEST_F(ThumbnailGenerateTest, TakesFramesAndCachesThem)
{
    expectFrames(generate(moviePath()));
    EXPECT_EQ(thumbsDir().entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"00000.00.jpg", "00000.50.jpg", "00001.00.jpg", "00001.50.jpg"}));
    QImage file;
    ASSERT_TRUE(file.load(thumbsDir().filePath(QStringLiteral("00001.00.jpg")), "JPG"));
    EXPECT_EQ(file.size(), QSize(53, 30));
}

// A project's filmstrip is made while it opens and draws its first frame: the movie is read forward with a decoder
// thread or so, not with FFmpeg's set of one per core, each holding a frame set of its own.
TEST_F(ThumbnailGenerateTest, ReadsTheMovieWithoutADecoderThreadPerCore)
{
    const int cores = QThread::idealThreadCount();
    if (cores < 2) {
        GTEST_SKIP() << "one core: FFmpeg takes one decoder thread anyway";
    }
    test::ThreadPeak peak;
    expectFrames(generate(moviePath()));
    // A decoder thread and the conversions' threads.
    EXPECT_LE(peak.stop(), cores + 1);
}

TEST_F(ThumbnailGenerateTest, SecondCallReadsOnlyTheCache)
{
    generate(moviePath());
    // Without the movie, every frame must come from the cache.
    ASSERT_TRUE(QFile::remove(moviePath()));
    expectFrames(generate(moviePath()));
}

// A project draws the same filmstrip whether its cache had the frames or not: fresh frames are given as their
// cached files hold them. A screen of text and windows, where JPEG changes pixels.
TEST_F(ThumbnailGenerateTest, FramesAreTheSameWithTheCacheOrWithout)
{
    fixtures::VideoSpec video;
    video.width = 320;
    video.height = 180;
    video.frameCount = 60;
    video.content = fixtures::FrameContent::screenLike;
    const QString movie = bundle_.filePath(QStringLiteral("screen.mov"));
    ASSERT_TRUE(fixtures::writeTestMovie(movie, {video, std::nullopt, 0}));
    const std::vector<ThumbnailStrip::Frame> fresh = ThumbnailStrip::generate(movie, 2.0, cacheDir(), 0.5, 60);
    ASSERT_EQ(fresh.size(), 4u);
    const std::vector<ThumbnailStrip::Frame> cached = ThumbnailStrip::generate(movie, 2.0, cacheDir(), 0.5, 60);
    ASSERT_EQ(cached.size(), fresh.size());
    for (std::size_t index = 0; index < fresh.size(); ++index) {
        EXPECT_EQ(cached[index].time, fresh[index].time);
        EXPECT_TRUE(cached[index].image == fresh[index].image) << "frame at " << fresh[index].time;
    }
}

TEST_F(ThumbnailGenerateTest, MissingOrDamagedFilesAreMadeAgain)
{
    generate(moviePath());
    ASSERT_TRUE(QFile::remove(thumbsDir().filePath(QStringLiteral("00000.50.jpg"))));
    QFile damaged(thumbsDir().filePath(QStringLiteral("00001.50.jpg")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("not a picture");
    damaged.close();

    expectFrames(generate(moviePath()));
    QImage remade;
    EXPECT_TRUE(remade.load(thumbsDir().filePath(QStringLiteral("00000.50.jpg")), "JPG"));
    EXPECT_TRUE(remade.load(thumbsDir().filePath(QStringLiteral("00001.50.jpg")), "JPG"));
}

TEST_F(ThumbnailGenerateTest, FramesThatCannotBeReadAreLeftOut)
{
    // Asked for 4 s of a 2 s movie: the times from 2 s on have no frame.
    const std::vector<ThumbnailStrip::Frame> frames = ThumbnailStrip::generate(moviePath(), 4.0, cacheDir(), 0.5, 30);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_DOUBLE_EQ(frames.back().time, 1.5);
    EXPECT_TRUE(ThumbnailStrip::generate(bundle_.filePath(QStringLiteral("missing.mp4")), 2.0,
                                         bundle_.filePath(QStringLiteral("other-cache")), std::nullopt, 30)
                    .empty());
}

struct SizeCase {
    const char* name;
    int movieWidth;
    int movieHeight;
    int height;
    QSize expected;
};

class ThumbnailSizeTest : public testing::TestWithParam<SizeCase> {};

TEST_P(ThumbnailSizeTest, FitsWithinThreeTimesTheHeightByTheHeight)
{
    QTemporaryDir bundle;
    const QString movie = bundle.filePath(QStringLiteral("screen.mp4"));
    writeGreyMovie(movie, GetParam().movieWidth, GetParam().movieHeight, 5, 10);
    const std::vector<ThumbnailStrip::Frame> frames =
        ThumbnailStrip::generate(movie, 0.5, bundle.filePath(QStringLiteral("cache")), std::nullopt, GetParam().height);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames.front().image.size(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, ThumbnailSizeTest,
                         testing::Values(SizeCase{"wideMovieLimitedByWidth", 320, 36, 30,
                                                  QSize(90, 10)}, // scale 90 / 320
                                         SizeCase{"tallMovieLimitedByHeight", 64, 128, 32, QSize(16, 32)},
                                         SizeCase{"neverEnlarged", 160, 90, 120, QSize(160, 90)}),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace vorlen
