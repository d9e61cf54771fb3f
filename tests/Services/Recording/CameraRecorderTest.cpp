#include "Services/Recording/CameraRecorder.h"

#include "Platform/Capture/FFmpegCameraCapture.h"
#include "Platform/Media/MediaProbe.h"
#include "Platform/Process/HostClock.h"
#include "Services/Recording/CaptureFileWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

namespace vorlen {
namespace {

// A take whose screen writer has started (its first frame set recording time 0) and a camera fed by FFmpeg's lavfi
// test source through the webcam's demuxer path.
class CameraRecorderTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        CaptureFileWriter::Options options;
        options.folder = folder_.path();
        options.systemAudio = false;
        writer_ = std::make_unique<CaptureFileWriter>(options);
        QImage screen(64, 36, QImage::Format_ARGB32_Premultiplied);
        screen.fill(Qt::darkBlue);
        startHost_ = hostTimeNow();
        ASSERT_TRUE(writer_->appendVideo({screen, startHost_}));
    }
    void TearDown() override { writer_->cancel(); }

    std::unique_ptr<CameraRecorder> recorder(const char* graph)
    {
        auto camera = std::make_unique<FFmpegCameraCapture>(FFmpegCameraCapture::Source{
            QStringLiteral("lavfi"), QString::fromLatin1(graph), {}, QStringLiteral("Test Camera")});
        return std::make_unique<CameraRecorder>(std::move(camera), *writer_, cameraPath(), 30);
    }
    QString cameraPath() const { return QDir(folder_.path()).filePath(QStringLiteral("camera.mov")); }

    // Waits until the recorder has had `seconds` of the take.
    void waitFor(double seconds) const { sleepUntilHostTime(startHost_ + seconds); }

    QTemporaryDir folder_;
    std::unique_ptr<CaptureFileWriter> writer_;
    double startHost_ = 0;
};

TEST_F(CameraRecorderTest, RecordsTheCameraOnTheTakesTime)
{
    auto camera = recorder("testsrc2=size=320x240:rate=30,realtime");
    ASSERT_TRUE(camera->start());
    waitFor(1.5);
    EXPECT_TRUE(camera->isDelivering());
    const double stop = hostTimeNow();
    const auto result = camera->finish(stop);
    ASSERT_TRUE(result);
    const auto& finished = *result;
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->path, cameraPath());
    // The first picture came after the screen's first frame: a small, positive offset.
    EXPECT_GE(finished->offset, 0);
    EXPECT_LT(finished->offset, 1.0);
    const auto info = probeMedia(finished->path);
    ASSERT_TRUE(info) << info.error().message.toStdString();
    ASSERT_EQ(info->videoTracks.size(), 1u);
    EXPECT_EQ(info->videoTracks[0].codedWidth, 320);
    EXPECT_EQ(info->videoTracks[0].codedHeight, 240);
    EXPECT_EQ(info->videoTracks[0].codecName, "h264");
    // The movie runs to the end of the screen recording: offset + duration = the take's length at the stop.
    EXPECT_NEAR(finished->offset + info->durationSeconds, stop - startHost_, 0.05);
}

// The camera goes away half a second in; the take runs on. Its movie ends at its last picture, not at the stop,
// and the warning came once.
TEST_F(CameraRecorderTest, LostCameraEndsItsMovieAtTheLastPicture)
{
    auto camera = recorder("testsrc2=size=160x120:rate=30:duration=0.5,realtime");
    std::atomic<int> warnings = 0;
    camera->onWarning = [&warnings](const QString& message) {
        EXPECT_EQ(message, "The camera “Test Camera” stopped sending pictures; its recording ends at the last one.");
        ++warnings;
    };
    ASSERT_TRUE(camera->start());
    waitFor(1.5);
    EXPECT_TRUE(camera->wasLost());
    const auto result = camera->finish(hostTimeNow());
    ASSERT_TRUE(result);
    const auto& finished = *result;
    ASSERT_TRUE(finished);
    EXPECT_EQ(warnings.load(), 1);
    const auto info = probeMedia(finished->path);
    ASSERT_TRUE(info);
    // 15 pictures of 1/30 s.
    EXPECT_NEAR(info->durationSeconds, 0.5, 0.05);
}

TEST_F(CameraRecorderTest, CancelRemovesTheMovie)
{
    auto camera = recorder("testsrc2=size=160x120:rate=30,realtime");
    ASSERT_TRUE(camera->start());
    waitFor(0.5);
    camera->cancel();
    EXPECT_FALSE(QFileInfo::exists(cameraPath()));
    const auto result = camera->finish(hostTimeNow());
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
}

TEST(CameraRecorderBitRateTest, FollowsTheSizeAndRateWithFloors)
{
    EXPECT_EQ(CameraRecorder::bitRate(1920, 1080, 30), 9331200); // 30 × 1920 × 1080 × 0.15
    EXPECT_EQ(CameraRecorder::bitRate(1920, 1080, 24), 8000000); // 7,464,960 is below the floor
    EXPECT_EQ(CameraRecorder::bitRate(1280, 720, 30), 4147200);
    EXPECT_EQ(CameraRecorder::bitRate(640, 480, 30), 4000000);
    EXPECT_EQ(CameraRecorder::bitRate(640, 480, 15), 4000000); // rates below 24 count as 24
}

} // namespace
} // namespace vorlen
