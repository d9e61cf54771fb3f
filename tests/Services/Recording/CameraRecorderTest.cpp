#include "Services/Recording/CameraRecorder.h"

#include "Platform/Capture/FFmpegCameraCapture.h"
#include "Platform/Media/MediaProbe.h"
#include "Platform/Media/VideoPacketTimes.h"
#include "Platform/Process/HostClock.h"
#include "Services/Recording/CaptureFileWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <random>
#include <thread>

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

    // Waits for `condition`, a minute at most; whether it came.
    static bool waitUntil(const std::function<bool()>& condition)
    {
        const double deadline = hostTimeNow() + 60;
        while (!condition() && hostTimeNow() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return condition();
    }

    // Finishes `camera` at `stopHost`; its movie's picture times in order, none when it left no movie.
    static std::vector<double> finishedPictureTimes(CameraRecorder& camera, double stopHost)
    {
        const auto result = camera.finish(stopHost);
        if (!result || !*result) {
            ADD_FAILURE() << "no camera movie";
            return {};
        }
        const auto times = readVideoPacketTimes((*result)->path);
        if (!times) {
            ADD_FAILURE() << times.error().message.toStdString();
            return {};
        }
        std::vector<double> seconds = times->presentationSeconds;
        std::sort(seconds.begin(), seconds.end());
        return seconds;
    }

    QTemporaryDir folder_;
    std::unique_ptr<CaptureFileWriter> writer_;
    double startHost_ = 0;
};

TEST_F(CameraRecorderTest, RecordsTheCameraOnTheTakesTime)
{
    auto camera = recorder("testsrc2=size=320x240:rate=30,realtime");
    ASSERT_TRUE(camera->start());
    // A loaded machine's test camera may take over a second for its first picture.
    ASSERT_TRUE(waitUntil([&] { return camera->isDelivering(); }));
    const double delivering = hostTimeNow() - startHost_;
    waitFor(std::max(1.5, delivering + 1.0));
    const double stop = hostTimeNow();
    const auto result = camera->finish(stop);
    ASSERT_TRUE(result);
    const auto& finished = *result;
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->path, cameraPath());
    // The first picture came after the screen's first frame, and by the time the camera was seen delivering: a
    // small, positive offset.
    EXPECT_GE(finished->offset, 0);
    EXPECT_LE(finished->offset, delivering);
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
    // A loaded machine may deliver the source's end later than the half second it lasts.
    EXPECT_TRUE(waitUntil([&] { return camera->wasLost(); }));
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

// The camera's movie cannot be written (here a folder stands where it goes): the user is told once, and the take
// goes on without it.
TEST_F(CameraRecorderTest, AMovieThatCannotBeWrittenIsReportedOnce)
{
    ASSERT_TRUE(QDir(folder_.path()).mkdir(QStringLiteral("camera.mov")));
    auto camera = recorder("testsrc2=size=160x120:rate=30,realtime");
    std::mutex warningsMutex;
    QStringList warnings;
    camera->onWarning = [&](const QString& message) {
        const std::scoped_lock lock(warningsMutex);
        warnings.append(message);
    };
    ASSERT_TRUE(camera->start());
    // The warning comes with the first picture, which a loaded machine's camera may take over a second to give;
    // a second of pictures more would warn again if it were not once.
    ASSERT_TRUE(waitUntil([&] {
        const std::scoped_lock lock(warningsMutex);
        return !warnings.isEmpty();
    }));
    const double warned = hostTimeNow();
    sleepUntilHostTime(warned + 1.0);
    const auto result = camera->finish(hostTimeNow());
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
    const std::scoped_lock lock(warningsMutex);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("The camera is no longer recorded: ")))
        << warnings[0].toStdString();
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

// A camera that fell behind: it hands over `count` pictures of `size` taken 1/30 s apart (from `firstHost` on), one
// every `pace` (none: all at once, faster than any encoder takes them), then ends. Noise, so the encoder has real
// work.
class BacklogCamera final : public CameraCapture {
public:
    BacklogCamera(double firstHost, int count, QSize size, std::chrono::milliseconds pace = {})
        : firstHost_(firstHost), count_(count), pace_(pace), picture_(size, QImage::Format_ARGB32_Premultiplied)
    {
        std::mt19937 random(7);
        picture_.fill(Qt::black);
        for (int y = 0; y < picture_.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(picture_.scanLine(y));
            for (int x = 0; x < picture_.width(); ++x) {
                line[x] = qRgb(int(random() & 0xff), int(random() & 0xff), int(random() & 0xff));
            }
        }
    }
    ~BacklogCamera() override { stop(); }
    Result<void> start(CameraCaptureCallbacks callbacks) override
    {
        callbacks_ = std::move(callbacks);
        thread_ = std::thread([this] {
            for (int i = 0; i < count_ && !isStopping_.load(); ++i) {
                isDelivering_.store(true);
                // As a real camera's, the first picture reaches the recorder a moment after the camera says so.
                if (i == 0) {
                    std::this_thread::sleep_for(pace_);
                }
                callbacks_.onFrame(CaptureVideoFrame{picture_, firstHost_ + i / 30.0});
                std::this_thread::sleep_for(pace_);
            }
            if (!isStopping_.load()) {
                callbacks_.onEnded(QStringLiteral("ended"));
            }
        });
        return {};
    }
    void stop() override
    {
        isStopping_.store(true);
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    bool isDelivering() const override { return isDelivering_.load(); }
    QSize frameSize() const override { return picture_.size(); }
    double frameRate() const override { return 30; }
    QString description() const override { return QStringLiteral("Backlog Camera"); }

private:
    const double firstHost_;
    const int count_;
    const std::chrono::milliseconds pace_;
    QImage picture_;
    CameraCaptureCallbacks callbacks_;
    std::thread thread_;
    std::atomic<bool> isStopping_{false};
    std::atomic<bool> isDelivering_{false};
};

// Every picture of a backlog reaches the movie at its own time: none is dropped while the encoder catches up.
TEST_F(CameraRecorderTest, KeepsEveryPictureOfABacklog)
{
    constexpr int kPictures = 60;
    CameraRecorder camera(std::make_unique<BacklogCamera>(startHost_ + 0.1, kPictures, QSize(1280, 720)), *writer_,
                          cameraPath(), 30);
    ASSERT_TRUE(camera.start());
    ASSERT_TRUE(waitUntil([&camera] { return camera.wasLost(); }));
    const std::vector<double> seconds = finishedPictureTimes(camera, hostTimeNow());
    ASSERT_EQ(seconds.size(), std::size_t(kPictures));
    for (std::size_t i = 1; i < seconds.size(); ++i) {
        EXPECT_NEAR(seconds[i] - seconds[i - 1], 1.0 / 30, 0.001) << "picture " << i;
    }
}

// Stopped while its backlog is still coming in: the pictures taken up to the stop reach the movie, later ones not.
TEST_F(CameraRecorderTest, TakesInPicturesStillOnTheirWayAtTheStop)
{
    const double firstHost = startHost_ + 0.1;
    CameraRecorder camera(
        std::make_unique<BacklogCamera>(firstHost, 30, QSize(640, 360), std::chrono::milliseconds(20)), *writer_,
        cameraPath(), 30);
    ASSERT_TRUE(camera.start());
    ASSERT_TRUE(waitUntil([&camera] { return camera.isDelivering(); }));
    // Pictures 0 to 19 were taken by the stop.
    EXPECT_EQ(finishedPictureTimes(camera, firstHost + 19.5 / 30).size(), 20u);
}

// A 5 fps camera stopped just after a picture: the movie still ends with the screen, not a whole frame later.
TEST_F(CameraRecorderTest, ASlowCameraEndsWithTheScreen)
{
    const double firstHost = startHost_ + 0.1;
    CameraRecorder camera(
        std::make_unique<BacklogCamera>(firstHost, 30, QSize(160, 120), std::chrono::milliseconds(20)), *writer_,
        cameraPath(), 5);
    ASSERT_TRUE(camera.start());
    ASSERT_TRUE(waitUntil([&camera] { return camera.isDelivering(); }));
    const double stopHost = firstHost + 10.5 / 30;
    const auto result = camera.finish(stopHost);
    ASSERT_TRUE(result);
    ASSERT_TRUE(*result);
    const auto info = probeMedia((*result)->path);
    ASSERT_TRUE(info) << info.error().message.toStdString();
    EXPECT_NEAR((*result)->offset + info->durationSeconds, stopHost - startHost_, 0.02);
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
