#include "Recorder/DesktopRecorder.h"

#include "Core/Settings/Prefs.h"
#include "Platform/Capture/ScreenSource.h"
#include "Platform/Capture/X11CompositeGrab.h"
#include "Platform/Capture/X11StillGrab.h"
#include "Platform/Capture/X11WindowMover.h"
#include "Recorder/AreaPicker.h"
#include "Recorder/CameraPreviewBubble.h"
#include "Recorder/CapturePanel.h"
#include "Recorder/CaptureToast.h"
#include "Recorder/ChromeGeometry.h"
#include "Recorder/DesktopRecorderAlerts.h"
#include "Recorder/DesktopRecorderChrome.h"
#include "Recorder/DesktopRecorderSounds.h"
#include "Recorder/DesktopRecorderX11.h"
#include "Recorder/DesktopScreenshotDesk.h"
#include "Recorder/MagnifierController.h"
#include "Recorder/PickerOverlay.h"
#include "Recorder/RecordingToolbarController.h"
#include "Recorder/ScreenPickers.h"
#include "Recorder/ScrollCaptureController.h"
#include "Recorder/TeleprompterController.h"
#include "Services/Recorder/RecordingEngineTake.h"
#include "Services/Recorder/ScreenshotService.h"
#include "Services/Recording/CapturePlatform.h"
#include "Services/Recording/RecordingSources.h"
#include "Services/Recording/ScreenStill.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QThreadPool>
#include <QTimer>

namespace vorlen {

namespace {

constexpr int kScreenSettleMilliseconds = 200;

} // namespace

struct DesktopRecorder::Parts final : public RecorderPickers {
    Parts(DesktopRecorderHooks hooks, const DesktopRecorderAddresses& addresses)
        : hooks(std::move(hooks)), desktop(addresses.display), engines(RecordingEngineTakeFactory::forThisDesktop()),
          sounds(addresses.soundServer), display(addresses.display), portalBus(addresses.sessionBus),
          chrome(this->hooks, desktop, alerts, addresses.display),
          desk(this->hooks, desktop, clock, chrome, alerts, sounds, addresses.display),
          screenshots(desk, ScreenshotService::textRecognizers())
    {
        desk.toast().editImage = [this] { return screenshots.lastRawImage(); };
        if (!addresses.display.isEmpty() || !addresses.soundServer.isEmpty()) {
            RecordingSources::Addresses sources;
            sources.display = addresses.display;
            sources.soundServer = addresses.soundServer;
            engines->startSources = [sources](RecordingEngine& engine) {
                return engine.start(RecordingSources::x11(sources));
            };
        }
    }

    // ---- RecorderPickers
    std::unique_ptr<ActivePicker> startDisplayPicker(PickPurpose purpose, PickerCallbacks callbacks) override
    {
        auto picker = std::make_unique<DisplayPicker>(purpose, std::move(callbacks), desktop.displays());
        picker->start();
        showScreenStill(picker->overlays());
        activePicker = picker.get();
        return picker;
    }
    std::unique_ptr<ActivePicker> startWindowPicker(PickPurpose purpose, PickerCallbacks callbacks) override
    {
        // Wayland lists no other program's windows: its portal's dialog picks one, where the desktop has that.
        const CapturePlatform& platform = desktop.platform();
        if (!platform.listsWindows && platform.recordsWindowsThroughDialog && purpose == PickPurpose::record) {
            auto pick = std::make_unique<DialogWindowPick>(std::move(callbacks), desktop.screenUnderMouse());
            activePicker = pick.get();
            return pick;
        }
        auto picker = std::make_unique<WindowPicker>(purpose, std::move(callbacks), desktop.displays(),
                                                     desktop.otherApplicationWindows());
        if (const std::optional<QString> why = platform.whyNoWindows()) {
            picker->setNotice(*why);
        }
        picker->start();
        showScreenStill(picker->overlays());
        activePicker = picker.get();
        return picker;
    }
    std::unique_ptr<ActivePicker> startAreaPicker(const AreaPickerConfig& config, PickerCallbacks callbacks) override
    {
        auto picker = std::make_unique<AreaPicker>(config, std::move(callbacks), desktop.displays(),
                                                   desktop.otherApplicationWindows());
        // Windows are moved through the X window manager: on Wayland no program may move another's.
        picker->setCanArrange(!desktop.isWayland());
        if (!desktop.isWayland()) {
            picker->setArrangeHooks(arrangeHooks());
        }
        picker->start();
        showScreenStill(picker->overlays());
        activePicker = picker.get();
        return picker;
    }
    void captureScreenshot(const CaptureTarget& target) override { screenshots.capture(target); }
    void captureText(const CaptureTarget& target) override { screenshots.captureText(target); }
    void startScrollCapture(const QRectF& rect, const DisplayInfo& screen) override
    {
        if (!desktop.ensureScreenCapture()) {
            return;
        }
        // A new session ends the running one without delivering it.
        if (scrollSession) {
            scrollSession->finish(false);
        }
        const double scale = qApp->devicePixelRatio();
        ScreenSourceRequest request;
        request.area = pixelArea(ChromeGeometry::toScreen(rect), scale);
        const QString displayName = display;
        auto grab = [request, displayName] { return X11StillGrab::grab(request, false, displayName); };
        scrollSession = std::make_unique<ScrollCaptureController>(
            rect, screen, std::move(grab), [this](std::optional<QImage> image, double) {
                if (scrollSession) {
                    scrollSession.release()->deleteLater();
                }
                if (image) {
                    desk.playShutter();
                    screenshots.deliver(*image, qApp->devicePixelRatio());
                }
            });
        scrollSession->start();
    }
    void pinLastScreenshot() override { screenshots.pinLast(); }

    // On Wayland the pickers' overlays show the screen from one frame of the screen cast portal, where a kept choice
    // lets it come without the portal's dialog; the overlays dim the live screen until then, or for good. The frame
    // goes to the overlay of the display of its size (the portal shares one). It is read on a pool thread: the
    // portal and the first frame may take a moment.
    void showScreenStill(const std::vector<std::unique_ptr<PickerOverlay>>& overlays)
    {
        if (!desktop.isWayland() || Prefs::value(Prefs::screenCastRestoreToken).isEmpty()) {
            return;
        }
        std::vector<QPointer<PickerOverlay>> targets;
        for (const auto& overlay : overlays) {
            targets.emplace_back(overlay.get());
        }
        QThreadPool::globalInstance()->start([targets, bus = portalBus] {
            const Result<QImage> grabbed = ScreenStill::grab(*RecordingSources::waylandScreen(bus));
            if (!grabbed) {
                qInfo("Vorlen: no still of the screen for the picker: %s", qPrintable(grabbed.error().message));
                return;
            }
            const QImage still = *grabbed;
            QMetaObject::invokeMethod(
                qApp,
                [targets, still] {
                    PickerOverlay* match = nullptr;
                    for (const QPointer<PickerOverlay>& overlay : targets) {
                        if (overlay == nullptr) {
                            continue;
                        }
                        const QSize pixels = (QSizeF(overlay->size()) * overlay->devicePixelRatioF()).toSize();
                        if (pixels == still.size()) {
                            if (match != nullptr) {
                                return;
                            }
                            match = overlay;
                        }
                    }
                    if (match != nullptr) {
                        match->setBackground(still);
                    }
                },
                Qt::QueuedConnection);
        });
    }

    // Arranging moves the real windows through the window manager and shows the display as it is now.
    AreaPicker::ArrangeHooks arrangeHooks()
    {
        AreaPicker::ArrangeHooks hooks;
        hooks.windows = [this] { return desktop.otherApplicationWindows(); };
        hooks.moveWindow = [this](const WindowInfo& window, const QRectF& frame) {
            if (mover == nullptr) {
                Result<std::unique_ptr<X11WindowMover>> opened = X11WindowMover::open(display);
                if (!opened) {
                    return;
                }
                mover = std::move(*opened);
            }
            const double scale = qApp->devicePixelRatio();
            const QPointF topLeft = ChromeGeometry::toScreen(frame).topLeft() * scale;
            (void)mover->move(window.id, topLeft.toPoint());
        };
        hooks.picture = [this](const DisplayInfo& screen) {
            if (sceneGrab == nullptr) {
                Result<std::unique_ptr<X11CompositeGrab>> opened = X11CompositeGrab::open(display);
                if (!opened) {
                    return QImage();
                }
                sceneGrab = std::move(*opened);
            }
            const double scale = qApp->devicePixelRatio();
            const QRectF frame = ChromeGeometry::toScreen(screen.frame);
            const QRect pixels(QPointF(frame.topLeft() * scale).toPoint(), QSizeF(frame.size() * scale).toSize());
            return sceneGrab->grab(pixels, CapturePanel::programWindows());
        };
        hooks.done = [this] { sceneGrab.reset(); };
        return hooks;
    }

    DesktopRecorderHooks hooks;
    SystemRecorderClock clock;
    DesktopRecorderX11 desktop;
    std::unique_ptr<RecordingEngineTakeFactory> engines;
    DesktopRecorderAlerts alerts;
    DesktopRecorderSounds sounds;
    QString display;
    QString portalBus;
    DesktopRecorderChrome chrome;
    std::unique_ptr<X11WindowMover> mover;
    std::unique_ptr<X11CompositeGrab> sceneGrab;
    QPointer<QObject> activePicker;
    DesktopScreenshotDesk desk;
    ScreenshotService screenshots;
    std::unique_ptr<ScrollCaptureController> scrollSession;
};

DesktopRecorder::DesktopRecorder(DesktopRecorderHooks hooks, DesktopRecorderAddresses addresses)
    : parts_(std::make_unique<Parts>(std::move(hooks), addresses))
{
    Parts& parts = *parts_;
    controller_ = std::make_unique<RecorderController>(
        RecorderServices{parts.clock, *parts.engines, parts.desktop, parts, parts.chrome, parts.alerts, parts.sounds},
        false);
    ToolbarFolderHooks folder;
    folder.openProjectsFolder = parts.hooks.openProjectsFolder;
    folder.openPanel = parts.hooks.openPanel;
    folder.openProject = parts.hooks.openEditor;
    parts.chrome.attachToolbar(std::make_unique<RecordingToolbarController>(controller_->toolbarModel(),
                                                                            std::move(folder), addresses.soundServer));

    // One change of mode sends several signals per screen; the chrome is placed once they have settled.
    auto* settle = new QTimer(this);
    settle->setSingleShot(true);
    settle->setInterval(kScreenSettleMilliseconds);
    connect(settle, &QTimer::timeout, this, [this] {
        if (parts_) {
            parts_->chrome.placeChromeAgain();
        }
    });
    const auto changed = [settle] { settle->start(); };
    const auto watch = [this, changed](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, changed);
        connect(screen, &QScreen::availableGeometryChanged, this, changed);
    };
    for (QScreen* screen : QGuiApplication::screens()) {
        watch(screen);
    }
    connect(qApp, &QGuiApplication::screenAdded, this, [watch, changed](QScreen* screen) {
        watch(screen);
        changed();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, changed);
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, changed);
}

DesktopRecorder::~DesktopRecorder()
{
    // The toolbar draws and feeds the controller's model: it goes first; the controller's take then closes its
    // chrome through the parts, which go last.
    parts_->chrome.dropToolbar();
    controller_.reset();
    parts_.reset();
}

RecordingToolbarController& DesktopRecorder::toolbar()
{
    return parts_->chrome.toolbar();
}

RecordingPillPanel* DesktopRecorder::pillPanel() const
{
    return parts_->chrome.pillPanel();
}

RecorderChrome& DesktopRecorder::chromeForTesting()
{
    return parts_->chrome;
}

CountdownPanel* DesktopRecorder::countdownPanel() const
{
    return parts_->chrome.countdownPanel();
}

RecordingTrayItem* DesktopRecorder::trayItem() const
{
    return parts_->chrome.trayItem();
}

ActivePicker* DesktopRecorder::picker() const
{
    if (!controller_->hasActivePicker() || parts_->activePicker == nullptr) {
        return nullptr;
    }
    return dynamic_cast<ActivePicker*>(parts_->activePicker.data());
}

TeleprompterController& DesktopRecorder::teleprompter()
{
    return parts_->chrome.teleprompter();
}

ScreenshotService& DesktopRecorder::screenshots()
{
    return parts_->screenshots;
}

CaptureToast& DesktopRecorder::captureToast()
{
    return parts_->desk.toast();
}

std::vector<PinnedScreenshotPanel*> DesktopRecorder::pins() const
{
    return parts_->desk.pins();
}

MagnifierController& DesktopRecorder::magnifier()
{
    return parts_->chrome.magnifier();
}

void DesktopRecorder::showTeleprompter()
{
    parts_->chrome.teleprompter().show();
}

bool DesktopRecorder::hasLastScreenshot() const
{
    const ScreenshotService& shots = parts_->screenshots;
    return !shots.lastRawImage().isNull() || !shots.lastImage().isNull() ||
           QFileInfo(Prefs::value(Prefs::lastScreenshotPath)).isFile();
}

void DesktopRecorder::editLastScreenshot()
{
    const ScreenshotService& shots = parts_->screenshots;
    QImage image = shots.lastRawImage().isNull() ? shots.lastImage() : shots.lastRawImage();
    std::optional<QString> path = shots.lastURL();
    if (image.isNull()) {
        // Taken by an earlier run: its file is all that is left.
        const QString lastPath = Prefs::value(Prefs::lastScreenshotPath);
        image = QImage(lastPath);
        path = lastPath;
    }
    if (!image.isNull() && parts_->desk.toast().onEdit) {
        parts_->desk.toast().onEdit(image, path);
    }
}

QString DesktopRecorder::toolsNote(bool teleprompter, bool magnifier, bool leavesOut)
{
    if (leavesOut) {
        return {};
    }
    if (teleprompter && magnifier) {
        return QStringLiteral("The teleprompter and the magnifier show in display and area recordings: X11 cannot "
                              "leave them out.");
    }
    if (teleprompter || magnifier) {
        return QStringLiteral("The %1 shows in display and area recordings: X11 cannot leave it out.")
            .arg(teleprompter ? QStringLiteral("teleprompter") : QStringLiteral("magnifier"));
    }
    return {};
}

QString DesktopRecorder::chromeNote()
{
    return QStringLiteral("Display and window recordings show the recording pill here; area recordings keep it "
                          "outside the area.");
}

} // namespace vorlen
