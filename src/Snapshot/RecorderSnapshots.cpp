#include "Snapshot/RecorderSnapshots.h"

#include "Core/Settings/Prefs.h"
#include "Platform/Capture/CameraCapture.h"
#include "Recorder/AreaPicker.h"
#include "Recorder/CameraPreviewBubble.h"
#include "Recorder/CapturePanel.h"
#include "Recorder/CaptureToast.h"
#include "Recorder/ChromeButton.h"
#include "Recorder/CountdownPanel.h"
#include "Recorder/PickerOverlay.h"
#include "Recorder/PostRecordingPanel.h"
#include "Recorder/RecordingPillPanel.h"
#include "Recorder/RecordingToolbarView.h"
#include "Recorder/ScreenPickers.h"
#include "Recorder/TeleprompterPanel.h"
#include "Services/Recorder/CountdownController.h"
#include "Services/Recorder/PillModel.h"
#include "Services/Recorder/RecorderAlerts.h"
#include "Services/Recorder/RecorderClock.h"
#include "Services/Recorder/TeleprompterModel.h"
#include "Services/Recorder/ToolbarModel.h"
#include "Snapshot/ChromeScene.h"
#include "Snapshot/SnapshotRunner.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QEnterEvent>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace vorlen {

namespace RecorderSnapshots {

namespace {

// Devices with fixed names, so the toolbar reads the same everywhere.
class SampleDevices final : public ToolbarDevices {
public:
    std::optional<QString> cameraName(const QString& id) const override
    {
        return id.isEmpty() ? std::nullopt : std::optional<QString>(QStringLiteral("Integrated Camera"));
    }
    std::optional<QString> microphoneName(const QString&) const override { return QStringLiteral("Default"); }
    std::vector<RunningApplication> runningApplications() const override { return {}; }
};

// A clock that never ticks: the countdown stays on its first number.
class StillClock final : public RecorderClock {
public:
    double now() const override { return 0; }
    std::unique_ptr<RecorderTimer> startRepeating(double, std::function<void()>) override
    {
        return std::make_unique<RecorderTimer>();
    }
    void post(std::function<void()>) override {}
};

ChromeScene* toolbarScene()
{
    // The snapshot process runs on private preferences, so the sample devices change no user setting.
    (void)Prefs::set(Prefs::cameraDeviceID, QStringLiteral("default"));
    auto model = std::make_shared<ToolbarModel>();
    model->refreshDevices(SampleDevices());
    model->setMode(ToolbarModel::Mode::screenshot);
    model->setMicLevel(0.2);
    auto* view = new RecordingToolbarView(*model);
    auto* scene = new ChromeScene(ChromeScene::color("#2A2C31"), 0);
    scene->addWindow(view, std::shared_ptr<void>(model, nullptr));
    view->setParent(scene);
    view->hide();
    return scene;
}

// A camera that opens and never delivers a picture: the bubble shows its placeholder.
class SilentCamera final : public CameraCapture {
public:
    Result<void> start(CameraCaptureCallbacks) override { return {}; }
    void stop() override {}
    bool isDelivering() const override { return false; }
    QSize frameSize() const override { return {}; }
    double frameRate() const override { return 0; }
    QString description() const override { return QStringLiteral("Snapshot camera"); }
};

// The camera preview bubble with no picture yet, its close button shown as under the pointer.
ChromeScene* cameraPreviewScene()
{
    auto bubble = std::make_shared<CameraPreviewBubble>(
        [](const QString&) -> std::unique_ptr<CameraCapture> { return std::make_unique<SilentCamera>(); });
    bubble->show(QStringLiteral("snapshot"), QRectF(0, 0, 240, 240));
    if (bubble->closeButton() != nullptr) {
        const QPointF inside(11, 11);
        QEnterEvent enter(inside, inside, inside);
        QCoreApplication::sendEvent(bubble->closeButton(), &enter);
    }
    auto* scene = new ChromeScene(ChromeScene::color("#3B3D45"), 0);
    scene->addWindow(bubble->panel(), bubble);
    return scene;
}

ChromeScene* pillScene()
{
    auto* scene = new ChromeScene(ChromeScene::color("#3A3D44"), -40);
    // Opening the devices, recording, paused.
    for (const int state : {0, 1, 2}) {
        const bool paused = state == 2;
        auto model = std::make_shared<PillModel>();
        model->setStarting(state == 0);
        model->setElapsed(paused ? 754 : 42 * state);
        model->setPaused(paused);
        auto* panel = new RecordingPillPanel(*model);
        panel->setParent(scene, panel->windowFlags());
        scene->addWindow(panel, std::shared_ptr<void>(model, nullptr));
    }
    return scene;
}

ChromeScene* countdownScene()
{
    struct Countdown {
        StillClock clock;
        CountdownController controller{clock};
    };
    auto countdown = std::make_shared<Countdown>();
    countdown->controller.start(3, [](bool) {});
    auto* panel = new CountdownPanel;
    panel->showCountdown(countdown->controller, QPointF(-20000, -20000), QStringLiteral("Press Esc to cancel"));
    auto* scene = new ChromeScene(ChromeScene::gradient("#2B5BD7", "#E2416B"), 0);
    panel->setParent(scene, panel->windowFlags());
    scene->addWindow(panel, countdown);
    return scene;
}

ChromeScene* postRecordingScene()
{
    // A picture of the card asks nobody anything.
    class SilentAlerts final : public RecorderAlerts {
    public:
        bool confirm(const RecorderQuestion&) override { return false; }
        void warn(const QString&, const QString&) override {}
    };
    static SilentAlerts alerts;
    auto card = std::make_shared<PostRecordingPanel>([](const QString&) {}, alerts);
    card->show(QDir::temp().filePath(QStringLiteral("Screen - 2026-10-18 21.30.12.vorlen")));
    auto* scene = new ChromeScene(ChromeScene::color("#3A3D44"), 0);
    scene->addWindow(card->panel(), card);
    return scene;
}

ChromeScene* teleprompterScene()
{
    auto model = std::make_shared<TeleprompterModel>();
    model->setText(QStringLiteral("Welcome to Vorlen.\n\nPaste your script here, press Play and read along while you "
                                  "record."));
    auto* panel = new TeleprompterPanel(*model);
    panel->refresh();
    auto* scene = new ChromeScene(ChromeScene::color("#202124"), 0);
    panel->setParent(scene, panel->windowFlags());
    scene->addWindow(panel, model);
    return scene;
}

// A fake window of the desktop: a title bar with its three buttons over a dark body, corners of radius 10.
void paintFakeWindow(QPainter& painter, const QRectF& frame)
{
    QPainterPath shape;
    shape.addRoundedRect(frame, 10, 10);
    painter.save();
    painter.setClipPath(shape);
    painter.fillRect(frame, QColor(QStringLiteral("#1C1C1E")));
    painter.fillRect(QRectF(frame.topLeft(), QSizeF(frame.width(), 28)), QColor(QStringLiteral("#2C2C30")));
    const char* lights[] = {"#FF5F57", "#FEBC2E", "#28C840"};
    for (int index = 0; index < 3; ++index) {
        painter.setBrush(QColor(QString::fromLatin1(lights[index])));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(frame.left() + 10 + index * 16, frame.top() + 9, 10, 10));
    }
    painter.restore();
}

// The desktop under the picker scenes: a gradient and two fake windows, the same on every machine.
QImage fakeDesktop(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    ChromeScene::gradient("#1F2A44", "#3B2A4A")(painter, QRect(QPoint(), size));
    paintFakeWindow(painter, QRectF(120, 110, 520, 360));
    paintFakeWindow(painter, QRectF(560, 60, 300, 220));
    return image;
}

DisplayInfo sampleDisplay(QSize size)
{
    DisplayInfo display;
    display.id = 1;
    display.name = QStringLiteral("Built-in Display");
    display.frame = QRectF(QPointF(0, 0), QSizeF(size));
    display.visibleFrame = display.frame;
    return display;
}

// The picker's overlays over the fake desktop instead of a grab of the real screen.
template <class Picker> ChromeScene* pickerScene(std::shared_ptr<Picker> picker, QSize size)
{
    picker->start();
    auto* scene = new ChromeScene(ChromeScene::color("#000000"), 0);
    for (const auto& overlay : picker->overlays()) {
        overlay->setBackground(fakeDesktop(size));
        overlay->resize(size);
        scene->addWindow(overlay.get(), picker);
    }
    return scene;
}

ChromeScene* displayPickerScene()
{
    const QSize size(900, 560);
    // The display under the pointer is the one the picker offers.
    QCursor::setPos(size.width() / 2, size.height() / 2);
    auto picker = std::make_shared<DisplayPicker>(PickPurpose::record, PickerCallbacks{},
                                                  std::vector<DisplayInfo>{sampleDisplay(size)});
    return pickerScene(picker, size);
}

ChromeScene* windowPickerScene()
{
    const QSize size(900, 560);
    const auto pid = static_cast<std::int32_t>(QCoreApplication::applicationPid());
    // Window frames have their origin at the bottom left: these lie over the fake desktop's two windows.
    std::vector<WindowInfo> windows{{1, QRectF(120, 90, 520, 360), QStringLiteral("Web Browser"), pid,
                                     QStringLiteral("Vorlen — Screen recorder"), 0},
                                    {2, QRectF(560, 280, 300, 220), QStringLiteral("Terminal"), pid, QString(), 0}};
    auto picker = std::make_shared<WindowPicker>(PickPurpose::record, PickerCallbacks{},
                                                 std::vector<DisplayInfo>{sampleDisplay(size)}, windows);
    ChromeScene* scene = pickerScene(picker, size);
    picker->hover(QPointF(300, 300));
    return scene;
}

// The area picker over the fake desktop with an area of 640 × 360 and its control bar at 16:9; arranging, the two
// desktop windows are listed for moving.
ChromeScene* areaScene(bool arranging)
{
    const QSize size(1100, 700);
    AreaPickerConfig config;
    config.showsControls = true;
    const auto pid = static_cast<std::int32_t>(QCoreApplication::applicationPid());
    // Bottom-left origin, over the fake desktop's windows.
    const std::vector<WindowInfo> windows{{1, QRectF(120, 230, 520, 360), QStringLiteral("A"), pid, QString(), 0},
                                          {2, QRectF(560, 420, 300, 220), QStringLiteral("B"), pid, QString(), 0}};
    auto picker =
        std::make_shared<AreaPicker>(config, PickerCallbacks{}, std::vector<DisplayInfo>{sampleDisplay(size)}, windows);
    const QImage desktop = fakeDesktop(size);
    AreaPicker::ArrangeHooks hooks;
    hooks.windows = [windows] { return windows; };
    hooks.moveWindow = [](const WindowInfo&, const QRectF&) {};
    hooks.picture = [desktop](const DisplayInfo&) { return desktop; };
    picker->setArrangeHooks(std::move(hooks));
    picker->start();
    const DisplayInfo display = sampleDisplay(size);
    picker->press(display, QPointF(230, 230));
    picker->drag(QPointF(870, 590));
    picker->release(QPointF(870, 590));
    picker->setAspect(QStringLiteral("16:9"));
    if (arranging) {
        picker->toggleArrange();
    }
    auto* scene = new ChromeScene(ChromeScene::color("#000000"), 0);
    for (const auto& overlay : picker->overlays()) {
        overlay->setBackground(desktop);
        overlay->resize(size);
        scene->addPlacedWindow(overlay.get(), picker);
    }
    if (picker->controlBar() != nullptr) {
        scene->addPlacedWindow(picker->controlBar(), picker);
    }
    return scene;
}

// The first toast's thumbnail: a dark window on a gradient.
QImage sampleImage()
{
    QImage image(480, 300, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    ChromeScene::gradient("#4F7CE0", "#E2416B")(painter, image.rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0.12, 0.12, 0.12));
    painter.drawRoundedRect(QRectF(60, 40, 360, 220), 10, 10);
    return image;
}

ChromeScene* toastsScene()
{
    auto* scene = new ChromeScene(ChromeScene::color("#3A3D44"), -40);
    auto* image = new ToastCard(sampleImage(), QStringLiteral("Screenshot 2026-10-18 21.21.40.png"),
                                QStringLiteral("Saved \u00B7 Copied to clipboard"), QString());
    auto* text = new ToastCard(QImage(), QStringLiteral("Copied 12 lines"), QStringLiteral("Welcome to Vorlen"),
                               QStringLiteral("doc.on.clipboard"));
    for (ToastCard* card : {image, text}) {
        card->setParent(scene, card->windowFlags());
        scene->addWindow(card, nullptr);
    }
    return scene;
}

} // namespace

void add()
{
    SnapshotRunner::add(QStringLiteral("recorder.toolbar"), QSize(1032, 120),
                        [](const std::optional<QString>&) { return toolbarScene(); });
    SnapshotRunner::add(QStringLiteral("recorder.cameraPreview"), QSize(240, 240),
                        [](const std::optional<QString>&) { return cameraPreviewScene(); });
    SnapshotRunner::add(QStringLiteral("recorder.pill"), QSize(400, 200),
                        [](const std::optional<QString>&) { return pillScene(); });
    SnapshotRunner::add(QStringLiteral("recorder.countdown"), QSize(420, 320),
                        [](const std::optional<QString>&) { return countdownScene(); });
    SnapshotRunner::add(QStringLiteral("recorder.area"), QSize(1100, 700),
                        [](const std::optional<QString>&) { return areaScene(false); });
    SnapshotRunner::add(QStringLiteral("recorder.arrange"), QSize(1100, 700),
                        [](const std::optional<QString>&) { return areaScene(true); });
    SnapshotRunner::add(QStringLiteral("recorder.displayPicker"), QSize(900, 560),
                        [](const std::optional<QString>&) { return displayPickerScene(); });
    SnapshotRunner::add(QStringLiteral("recorder.windowPicker"), QSize(900, 560),
                        [](const std::optional<QString>&) { return windowPickerScene(); });
    SnapshotRunner::add(QStringLiteral("recorder.toasts"), QSize(420, 420),
                        [](const std::optional<QString>&) { return toastsScene(); });
    SnapshotRunner::add(QStringLiteral("recorder.postRecording"), QSize(460, 230),
                        [](const std::optional<QString>&) { return postRecordingScene(); });
    SnapshotRunner::add(QStringLiteral("recorder.teleprompter"), QSize(520, 300),
                        [](const std::optional<QString>&) { return teleprompterScene(); });
}

} // namespace RecorderSnapshots

} // namespace vorlen
