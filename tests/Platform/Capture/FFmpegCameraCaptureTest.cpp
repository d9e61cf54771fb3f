#include "Platform/Capture/FFmpegCameraCapture.h"

#include "Platform/Process/HostClock.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace vorlen {
namespace {

// What a camera delivered, for tests that wait until enough has arrived.
class FrameCollector {
public:
    CameraCaptureCallbacks callbacks()
    {
        return {[this](const CaptureVideoFrame& frame) {
                    const std::scoped_lock lock(mutex_);
                    frames_.push_back(frame);
                    arrivals_.push_back(hostTimeNow());
                    changed_.notify_all();
                },
                [this](const QString& message) {
                    const std::scoped_lock lock(mutex_);
                    endings_.push_back(message);
                    framesAtEnd_ = frames_.size();
                    changed_.notify_all();
                }};
    }
    bool waitForFrames(std::size_t count)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return frames_.size() >= count; });
    }
    bool waitForEnd()
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return !endings_.empty(); });
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<CaptureVideoFrame> frames_;
    std::vector<double> arrivals_;
    std::vector<QString> endings_;
    std::size_t framesAtEnd_ = 0;
};

// FFmpeg's lavfi test source through the same demuxer path as a webcam, paced to real time like one.
FFmpegCameraCapture::Source testCamera(const char* graph)
{
    return {QStringLiteral("lavfi"), QString::fromLatin1(graph), {}, QStringLiteral("Test Camera")};
}

TEST(FFmpegCameraCaptureTest, DeliversPicturesOnTheHostClock)
{
    FFmpegCameraCapture camera(testCamera("testsrc2=size=320x240:rate=30,realtime"));
    FrameCollector collector;
    const double started = hostTimeNow();
    ASSERT_TRUE(camera.start(collector.callbacks()));
    EXPECT_EQ(camera.frameSize(), QSize(320, 240));
    EXPECT_DOUBLE_EQ(camera.frameRate(), 30);
    ASSERT_TRUE(collector.waitForFrames(30));
    camera.stop();
    EXPECT_TRUE(camera.isDelivering());

    const std::scoped_lock lock(collector.mutex_);
    const auto& frames = collector.frames_;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].image.size(), QSize(320, 240));
        EXPECT_EQ(frames[i].image.format(), QImage::Format_ARGB32_Premultiplied);
        // Stream times keep their spacing of 1/30 s on the host clock; none lies after its arrival or before the
        // start.
        if (i > 0) {
            EXPECT_NEAR(frames[i].hostTime - frames[i - 1].hostTime, 1.0 / 30, 1e-6);
        }
        EXPECT_LE(frames[i].hostTime, collector.arrivals_[i] + 0.002);
        EXPECT_GE(frames[i].hostTime, started - 0.002);
    }
    // testsrc2 draws a coloured picture: not one flat colour.
    const QImage& picture = frames.front().image;
    EXPECT_NE(picture.pixel(10, 10), picture.pixel(300, 200));
    EXPECT_EQ(qAlpha(picture.pixel(160, 120)), 255);
}

// A camera whose stream ends (lavfi's source stops after 0.5 s as an unplugged webcam stops): one warning after
// the last picture, nothing after it.
TEST(FFmpegCameraCaptureTest, LostCameraEndsAfterItsLastPicture)
{
    FFmpegCameraCapture camera(testCamera("testsrc2=size=160x120:rate=30:duration=0.5,realtime"));
    FrameCollector collector;
    ASSERT_TRUE(camera.start(collector.callbacks()));
    ASSERT_TRUE(collector.waitForEnd());
    camera.stop();
    const std::scoped_lock lock(collector.mutex_);
    ASSERT_EQ(collector.endings_.size(), 1u);
    EXPECT_EQ(collector.endings_[0],
              "The camera “Test Camera” stopped sending pictures; its recording ends at the last one.");
    EXPECT_EQ(collector.frames_.size(), 15u);
    EXPECT_EQ(collector.framesAtEnd_, collector.frames_.size());
}

TEST(FFmpegCameraCaptureTest, StopsWithoutWarningAndStartsAgain)
{
    FFmpegCameraCapture camera(testCamera("testsrc2=size=160x120:rate=30,realtime"));
    FrameCollector first;
    ASSERT_TRUE(camera.start(first.callbacks()));
    ASSERT_TRUE(first.waitForFrames(3));
    camera.stop();
    FrameCollector second;
    ASSERT_TRUE(camera.start(second.callbacks()));
    ASSERT_TRUE(second.waitForFrames(3));
    camera.stop();
    EXPECT_TRUE(first.endings_.empty());
    EXPECT_TRUE(second.endings_.empty());
}

TEST(FFmpegCameraCaptureTest, MissingDeviceIsAClearError)
{
    CameraDevice device{QStringLiteral("/nonexistent/video9"), QStringLiteral("Gone Camera"), {}, {}};
    FFmpegCameraCapture camera(FFmpegCameraCapture::videoDevice(device, QStringLiteral("YUYV"), {640, 480}, 30));
    const auto started = camera.start({});
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().message, "The camera “Gone Camera” could not be opened.");
    EXPECT_FALSE(camera.isDelivering());
}

TEST(CameraDevicesTest, ListsOnlyCaptureDeviceNodes)
{
    QTemporaryDir folder;
    // A plain file named like a node is no camera.
    QFile fake(folder.filePath(QStringLiteral("video0")));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.close();
    EXPECT_TRUE(CameraDevices::list(folder.path()).empty());
}

struct CameraLookupCase {
    const char* name;
    const char* id;
    const char* expected; // nullptr: no camera
};

class CameraLookupTest : public testing::TestWithParam<CameraLookupCase> {};

TEST_P(CameraLookupTest, ResolvesTheStoredID)
{
    const std::vector<CameraDevice> cameras{{QStringLiteral("/dev/video0"), QStringLiteral("Built-in"), {}, {}},
                                            {QStringLiteral("/dev/video2"), QStringLiteral("USB"), {}, {}}};
    const auto found = CameraDevices::camera(cameras, QString::fromLatin1(GetParam().id));
    if (GetParam().expected == nullptr) {
        EXPECT_FALSE(found);
    } else {
        ASSERT_TRUE(found);
        EXPECT_EQ(found->id, GetParam().expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, CameraLookupTest,
                         testing::Values(CameraLookupCase{"emptyIsNone", "", nullptr},
                                         CameraLookupCase{"defaultIsTheFirst", "default", "/dev/video0"},
                                         CameraLookupCase{"named", "/dev/video2", "/dev/video2"},
                                         // An unplugged camera is not replaced by another.
                                         CameraLookupCase{"unpluggedIsNone", "/dev/video4", nullptr},
                                         CameraLookupCase{"defaultIsCaseSensitive", "Default", nullptr}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(CameraDevicesTest, FourCCReadsTheFirstByteFirst)
{
    // V4L2's YUYV is 'Y' | 'U' << 8 | 'Y' << 16 | 'V' << 24.
    EXPECT_EQ(CameraDevices::fourCC(0x56595559), "YUYV");
    EXPECT_EQ(CameraDevices::fourCC(0x47504a4d), "MJPG");
    EXPECT_EQ(CameraDevices::fourCC(1), "1");
}

} // namespace
} // namespace vorlen
