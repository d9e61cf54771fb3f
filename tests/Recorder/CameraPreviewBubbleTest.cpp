#include "Recorder/CameraPreviewBubble.h"
#include "Core/ScopedPrefsFile.h"
#include "Core/Settings/PrefsStore.h"
#include "Platform/Capture/FFmpegCameraCapture.h"
#include "Recorder/CapturePanel.h"
#include "Recorder/ChromeButton.h"
#include "Recorder/ChromeGeometry.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>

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

// Where a hand-driven camera's frames go: set on the bubble's worker thread when the camera starts.
struct HandDrivenFrames {
    bool started()
    {
        const std::scoped_lock lock(mutex);
        return static_cast<bool>(onFrame);
    }
    void deliver(const CaptureVideoFrame& frame)
    {
        const std::scoped_lock lock(mutex);
        onFrame(frame);
    }

    std::mutex mutex;
    std::function<void(const CaptureVideoFrame&)> onFrame;
};

// A camera whose frames the test hands out itself, and that, like a real one, can still deliver after the bubble
// asked it to stop (the stop runs on the bubble's worker queue).
class HandDrivenCamera final : public CameraCapture {
public:
    explicit HandDrivenCamera(std::shared_ptr<HandDrivenFrames> frames) : frames_(std::move(frames)) {}
    Result<void> start(CameraCaptureCallbacks callbacks) override
    {
        const std::scoped_lock lock(frames_->mutex);
        frames_->onFrame = std::move(callbacks.onFrame);
        return {};
    }
    void stop() override {}
    bool isDelivering() const override { return true; }
    QSize frameSize() const override { return {320, 240}; }
    double frameRate() const override { return 30; }
    QString description() const override { return QStringLiteral("Hand-driven camera"); }

private:
    std::shared_ptr<HandDrivenFrames> frames_;
};

TEST(CameraPreviewBubbleTest, AFrameFromACameraItStoppedIsNotShown)
{
    auto frames = std::make_shared<HandDrivenFrames>();
    CameraPreviewBubble bubble([frames](const QString&) { return std::make_unique<HandDrivenCamera>(frames); });
    bubble.show(QStringLiteral("hand"), QRectF(0, 0, 800, 600));
    ASSERT_TRUE(QTest::qWaitFor([&] { return frames->started(); }, 15000)) << "the camera never started";
    QImage frame(320, 240, QImage::Format_RGB32);
    frame.fill(Qt::red);
    frames->deliver(CaptureVideoFrame{frame, 1.0});
    EXPECT_FALSE(bubble.picture().isNull());

    bubble.hide();
    EXPECT_TRUE(bubble.picture().isNull());
    frames->deliver(CaptureVideoFrame{frame, 2.0}); // late, from the camera put away
    EXPECT_TRUE(bubble.picture().isNull()) << "the stopped camera's frame came back";
}

// Dragged somewhere else, the bubble reopens there after it was put away, and the place is kept for the next run.
TEST(CameraPreviewBubbleTest, ReopensWhereItWasDragged)
{
    const ScopedPrefsFile prefs;
    const QRectF screen = ChromeGeometry::fromScreen(QRectF(QGuiApplication::primaryScreen()->availableGeometry()));
    CameraPreviewBubble bubble(cameraBubbleTestCamera);
    bubble.show(QStringLiteral("test"), screen);
    ASSERT_TRUE(bubble.isShown());
    CapturePanel* panel = bubble.panel();
    const QPoint first = panel->pos();

    const auto send = [panel](QEvent::Type type, const QPoint& global, Qt::MouseButtons buttons) {
        const QPoint local = global - panel->pos();
        QMouseEvent event(type, QPointF(local), QPointF(global),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(panel, &event);
    };
    const QPoint grab = first + QPoint(120, 120);
    send(QEvent::MouseButtonPress, grab, Qt::LeftButton);
    send(QEvent::MouseMove, grab - QPoint(150, 100), Qt::LeftButton);
    send(QEvent::MouseMove, grab - QPoint(300, 200), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, grab - QPoint(300, 200), Qt::NoButton);
    const QPoint dragged = first - QPoint(300, 200);
    ASSERT_EQ(panel->pos(), dragged);
    EXPECT_TRUE(PrefsStore::standard().object(QStringLiteral("recording.cameraPreviewOrigin")).has_value());

    bubble.hide();
    bubble.show(QStringLiteral("test"), screen);
    EXPECT_EQ(bubble.panel()->pos(), dragged) << "the bubble went back to its corner";

    // A later run: a new bubble reads the kept place.
    bubble.hide();
    CameraPreviewBubble later(cameraBubbleTestCamera);
    later.show(QStringLiteral("test"), screen);
    EXPECT_EQ(later.panel()->pos(), dragged);
}

struct SavedOriginCase {
    const char* name;
    QString saved;
    QPointF expected;
};

class CameraBubbleOriginTest : public testing::TestWithParam<SavedOriginCase> {};

// One screen of 1000 x 800 points; the bubble is 184 points square, its default corner 20 points in from the right
// and bottom.
TEST_P(CameraBubbleOriginTest, AKeptPlaceCountsWhileTheBubbleStaysOnAScreen)
{
    const QRectF screen(0, 0, 1000, 800);
    EXPECT_EQ(CameraPreviewBubble::origin(GetParam().saved, {screen}, screen), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CameraBubbleOriginTest,
    testing::Values(SavedOriginCase{"none", QString(), QPointF(796, 20)},
                    SavedOriginCase{"inside", QStringLiteral("{120, 340}"), QPointF(120, 340)},
                    SavedOriginCase{"fractions", QStringLiteral("{120.5, 3.25}"), QPointF(120.5, 3.25)},
                    SavedOriginCase{"onePointOutside", QStringLiteral("{-1, 617}"), QPointF(-1, 617)},
                    SavedOriginCase{"twoPointsOutside", QStringLiteral("{-2, 300}"), QPointF(796, 20)},
                    SavedOriginCase{"beyondTheTop", QStringLiteral("{300, 618}"), QPointF(796, 20)},
                    SavedOriginCase{"notAPoint", QStringLiteral("120, 340"), QPointF(796, 20)},
                    SavedOriginCase{"garbage", QStringLiteral("{x, y}"), QPointF(796, 20)}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace vorlen
