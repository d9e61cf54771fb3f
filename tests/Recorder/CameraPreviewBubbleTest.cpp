#include "Recorder/CameraPreviewBubble.h"
#include "Platform/Capture/FFmpegCameraCapture.h"
#include "Recorder/CapturePanel.h"
#include "Recorder/ChromeButton.h"

#include <QTest>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

// A camera of FFmpeg's test pattern stands in for a webcam: "lavfi" under the ID "test", none under any other.
std::unique_ptr<CameraCapture> cameraBubbleTestCamera(const QString& id)
{
    if (id != QStringLiteral("test")) {
        return nullptr;
    }
    return std::make_unique<FFmpegCameraCapture>(FFmpegCameraCapture::Source{
        QStringLiteral("lavfi"), QStringLiteral("testsrc=size=320x240:rate=30"), {}, QStringLiteral("Test camera")});
}

TEST(CameraPreviewBubbleTest, ShowsTheLivePictureClosesAndHidesForAMissingCamera)
{
    CameraPreviewBubble bubble(cameraBubbleTestCamera);
    int closes = 0;
    bubble.onClose = [&] { ++closes; };
    bubble.show(QStringLiteral("test"), QRectF(0, 0, 800, 600));
    ASSERT_TRUE(bubble.isShown());
    EXPECT_EQ(bubble.deviceID(), QStringLiteral("test"));
    EXPECT_EQ(bubble.panel()->size(), QSize(184, 184));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !bubble.picture().isNull(); }, 15000)) << "no picture from the camera";

    QTest::mouseClick(bubble.closeButton(), Qt::LeftButton);
    EXPECT_EQ(closes, 1);

    bubble.show(QStringLiteral("unplugged"), QRectF(0, 0, 800, 600));
    EXPECT_FALSE(bubble.isShown());
    EXPECT_TRUE(bubble.deviceID().isEmpty());
    EXPECT_TRUE(bubble.picture().isNull());
}

} // namespace
} // namespace vorlen
