/*
 * Opens the overlays on which a display, window or area is chosen, and runs the captures that
 * follow. A picker with overlays is built, passed to open(), remembered as the active one and
 * returned to the caller, who owns it; this object keeps only a weak pointer. open() starts the
 * picker at once, or first waits for a frame of the screen on Wayland. Screenshots and text are
 * passed on to the screenshot service, while a scrolling capture is held here as a session until
 * its callback lets it go.
 */
#include "Recorder/DesktopRecorderPickers.h"

#include "Core/Settings/Prefs.h"
#include "Platform/Capture/ScreenSource.h"
#include "Platform/Capture/X11CompositeGrab.h"
#include "Platform/Capture/X11StillGrab.h"
#include "Platform/Capture/X11WindowMover.h"
#include "Recorder/CapturePanel.h"
#include "Recorder/ChromeGeometry.h"
#include "Recorder/DesktopRecorderX11.h"
#include "Recorder/PickerOverlay.h"
#include "Recorder/ScreenPickers.h"
#include "Recorder/ScrollCaptureController.h"
#include "Services/Recorder/RecorderAlerts.h"
#include "Services/Recorder/ScreenshotService.h"
#include "Services/Recording/CapturePlatform.h"
#include "Services/Recording/RecordingSources.h"
#include "Services/Recording/ScreenStill.h"

#include <QGuiApplication>
#include <QThreadPool>
#include <QTimer>

namespace vorlen {

DesktopRecorderPickers::DesktopRecorderPickers(DesktopRecorderX11& desktop, ScreenshotService& screenshots,
                                               ScreenshotDesk& desk, RecorderAlerts& alerts, QString display,
                                               QString portalBus)
    : desktop_(desktop), screenshots_(screenshots), desk_(desk), alerts_(alerts), display_(std::move(display)),
      portalBus_(std::move(portalBus))
{
}

DesktopRecorderPickers::~DesktopRecorderPickers() = default;

std::unique_ptr<ActivePicker> DesktopRecorderPickers::startDisplayPicker(PickPurpose purpose, PickerCallbacks callbacks)
{
    auto picker = std::make_unique<DisplayPicker>(purpose, std::move(callbacks), desktop_.displays());
    // The raw pointer stays good after the unique_ptr goes to the caller, since moving the owner
    // does not move the picker. If the caller deletes the picker early, the QPointer in open()
    // keeps the delayed calls from using it.
    DisplayPicker* started = picker.get();
    // The explicit `const auto&` return type matters: a plain lambda would return the vector by
    // value, and its unique_ptr elements cannot be copied.
    open(
        *started, [started] { started->start(); }, [started]() -> const auto& { return started->overlays(); },
        [started] { started->cancel(); });
    activePicker_ = picker.get();
    return picker;
}

std::unique_ptr<ActivePicker> DesktopRecorderPickers::startWindowPicker(PickPurpose purpose, PickerCallbacks callbacks)
{
    // Wayland lists no other program's windows: its portal's dialog picks one, where the desktop has that.
    const CapturePlatform& platform = desktop_.platform();
    // All three conditions must hold. A purpose other than recording goes on to the overlay picker
    // even where windows cannot be listed, and the notice set below then tells the person why.
    if (!platform.listsWindows && platform.recordsWindowsThroughDialog && purpose == PickPurpose::record) {
        // The dialog pick has no overlays to watch, so it does not pass through open() and waits
        // for no still.
        auto pick = std::make_unique<DialogWindowPick>(std::move(callbacks), desktop_.screenUnderMouse());
        activePicker_ = pick.get();
        return pick;
    }
    auto picker = std::make_unique<WindowPicker>(purpose, std::move(callbacks), desktop_.displays(),
                                                 desktop_.otherApplicationWindows());
    // The notice is set before open(), which may show the overlays before it returns.
    if (const std::optional<QString> why = platform.whyNoWindows()) {
        picker->setNotice(*why);
    }
    WindowPicker* started = picker.get();
    open(
        *started, [started] { started->start(); }, [started]() -> const auto& { return started->overlays(); },
        [started] { started->cancel(); });
    activePicker_ = picker.get();
    return picker;
}

std::unique_ptr<ActivePicker> DesktopRecorderPickers::startAreaPicker(const AreaPickerConfig& config,
                                                                      PickerCallbacks callbacks)
{
    // This window list is a snapshot from the moment the picker starts; the `windows` hook asks
    // again while windows are being arranged.
    auto picker = std::make_unique<AreaPicker>(config, std::move(callbacks), desktop_.displays(),
                                               desktop_.otherApplicationWindows());
    // Windows are moved through the X window manager: on Wayland no program may move another's.
    picker->setCanArrange(!desktop_.isWayland());
    // Where no other program's window is listed, a click would pick nothing.
    picker->setCanPickWindows(desktop_.platform().listsWindows);
    if (!desktop_.isWayland()) {
        // The hooks capture this object, so it has to outlive the picker that holds them.
        picker->setArrangeHooks(arrangeHooks());
    }
    AreaPicker* started = picker.get();
    open(
        *started, [started] { started->start(); }, [started]() -> const auto& { return started->overlays(); },
        [started] { started->cancel(); });
    activePicker_ = picker.get();
    return picker;
}

void DesktopRecorderPickers::captureScreenshot(const CaptureTarget& target)
{
    screenshots_.capture(target);
}

void DesktopRecorderPickers::captureText(const CaptureTarget& target)
{
    screenshots_.captureText(target);
}

void DesktopRecorderPickers::startScrollCapture(const QRectF& rect, const DisplayInfo& screen)
{
    // Without screen access the call ends before the running session is touched, so a refused
    // start does not cost the person the capture under way.
    if (!desktop_.ensureScreenCapture()) {
        return;
    }
    // A new session ends the running one without delivering it.
    if (scrollSession_) {
        // Should the session's callback run inside finish(), it empties scrollSession_ and leaves
        // the old controller to the event loop; otherwise the assignment below destroys it.
        scrollSession_->finish(false);
    }
    const double scale = qApp->devicePixelRatio();
    ScreenSourceRequest request;
    request.area = pixelArea(ChromeGeometry::toScreen(rect), scale);
    const QString displayName = display_;
    // The grabber owns copies of the request and the display name and does not use this object, so
    // each frame is taken from the same area.
    auto grab = [request, displayName] { return X11StillGrab::grab(request, false, displayName); };
    scrollSession_ = std::make_unique<ScrollCaptureController>(
        rect, screen, std::move(grab), [this](std::optional<QImage> image, double) {
            if (scrollSession_) {
                // The callback belongs to the controller, so deleting that here would destroy the
                // function while it runs. Releasing it first leaves scrollSession_ free for a new
                // session.
                scrollSession_.release()->deleteLater();
            }
            // No image means the session ended without a result: it is dropped with neither
            // shutter sound nor delivery.
            if (image) {
                desk_.playShutter();
                screenshots_.deliver(*image, qApp->devicePixelRatio());
            }
        });
    // Started only once it is stored, because the callback looks for the session in
    // scrollSession_.
    scrollSession_->start();
}

void DesktopRecorderPickers::pinLastScreenshot()
{
    screenshots_.pinLast();
}

QString DesktopRecorderPickers::coverRefusal(const QString& displayName)
{
    return QStringLiteral(
               "This desktop did not let the picker fill the display \u201C%1\u201D, so a place chosen on it "
               "would not be the place it shows. Nothing was captured.")
        .arg(displayName);
}

// On Wayland the pickers' overlays show the screen from one frame of the screen cast portal, where a kept choice
// lets it come without the portal's dialog; without one they say why they show none. The frame is read on a pool
// thread (the portal and the first frame take a moment) before the overlays show, and goes to the overlay of the
// display of its size (the portal shares one). A frame later than kStillWaitMilliseconds is not used: the
// overlays may be in it.
void DesktopRecorderPickers::open(QObject& picker, std::function<void()> start,
                                  std::function<const std::vector<std::unique_ptr<PickerOverlay>>&()> overlays,
                                  std::function<void()> cancel)
{
    // The caller owns the picker and may delete it while the frame is awaited, so the delayed
    // calls test this pointer on the main thread first.
    const QPointer<QObject> alive(&picker);
    // Each way of opening ends in this function. A null `still` leaves the overlays without a
    // picture, and a note that is not empty is written on each of them.
    auto show = [this, alive, start, overlays, cancel](const QImage& still, const QString& note) {
        if (alive == nullptr) {
            return;
        }
        start();
        for (const auto& overlay : overlays()) {
            overlay->onCoverRefused = [this, alive, cancel](PickerOverlay& refused) {
                // The name is copied first, as cancel() may delete the overlay that `refused`
                // refers to.
                const QString name = refused.display().name;
                if (alive == nullptr) {
                    return;
                }
                cancel();
                // The alert runs an event loop of its own: not inside the overlay's event.
                QTimer::singleShot(0, qApp, [this, name] {
                    alerts_.warn(QStringLiteral("The picker could not cover the screen"), coverRefusal(name));
                });
            };
            if (!note.isEmpty()) {
                overlay->setDimmedNote(note);
            }
        }
        if (still.isNull()) {
            return;
        }
        PickerOverlay* match = nullptr;
        for (const auto& overlay : overlays()) {
            const DisplayInfo& display = overlay->display();
            // Frames are in logical units and the still is in pixels. A 1280 x 720 frame at scale
            // 1.5 gives 1920 x 1080 and so matches a still of that size.
            const QSize pixels = (display.frame.size() * display.scale).toSize();
            if (pixels == still.size()) {
                if (match != nullptr) {
                    // With two displays of the same pixel size nothing tells which one the still
                    // shows, so neither gets it: a wrong picture would mislead the choice.
                    return;
                }
                match = overlay.get();
            }
        }
        if (match != nullptr) {
            match->setBackground(still);
        }
    };
    // In these cases the picker is started before open() returns; otherwise it starts later, from
    // the event loop.
    if (!desktop_.isWayland() || Prefs::value(Prefs::screenCastRestoreToken).isEmpty()) {
        show(QImage(), QString());
        return;
    }
    // The timer and the arriving frame race to open the picker, and the first to set this flag
    // wins, so start() runs once. Both handlers run on the main thread, so a plain bool is enough.
    // A frame after 900 ms opens the picker, and the timer at 2500 ms then does nothing.
    auto isShown = std::make_shared<bool>(false);
    QTimer::singleShot(kStillWaitMilliseconds, &picker, [show, isShown] {
        if (!*isShown) {
            *isShown = true;
            show(QImage(), QStringLiteral("The desktop gave Vorlen no picture of the screen in time: the picker shows "
                                          "none."));
        }
    });
    QThreadPool::globalInstance()->start([alive, show, isShown, bus = portalBus_] {
        const Result<QImage> grabbed = ScreenStill::grab(*RecordingSources::waylandScreen(bus, false));
        // A failed grab still opens the picker, with a null image and a note that gives the
        // reason.
        const QImage still = grabbed ? *grabbed : QImage();
        const QString note =
            grabbed ? QString()
                    : QStringLiteral("The desktop gave Vorlen no picture of the screen, so the picker shows none: %1")
                          .arg(grabbed.error().message);
        // Overlays may be touched only on the main thread. The call is posted to qApp and not to
        // the picker, which may be gone by then; `alive` is tested once the call arrives.
        QMetaObject::invokeMethod(
            qApp,
            [alive, show, isShown, still, note] {
                if (alive == nullptr || *isShown) {
                    return;
                }
                *isShown = true;
                show(still, note);
            },
            Qt::QueuedConnection);
    });
}

AreaPicker::ArrangeHooks DesktopRecorderPickers::arrangeHooks()
{
    AreaPicker::ArrangeHooks hooks;
    hooks.windows = [this] { return desktop_.otherApplicationWindows(); };
    hooks.moveWindow = [this](const WindowInfo& window, const QRectF& frame) {
        // The mover is opened at the first move and then kept. If opening fails this move is
        // dropped, and the next one tries again.
        if (mover_ == nullptr) {
            Result<std::unique_ptr<X11WindowMover>> opened = X11WindowMover::open(display_);
            if (!opened) {
                return;
            }
            mover_ = std::move(*opened);
        }
        const double scale = qApp->devicePixelRatio();
        // Only the position is passed on, not the size. It is scaled from logical units to X
        // pixels: (100, 50) at scale 2 becomes (200, 100).
        const QPointF topLeft = ChromeGeometry::toScreen(frame).topLeft() * scale;
        (void)mover_->move(window.id, topLeft.toPoint());
    };
    hooks.picture = [this](const DisplayInfo& screen) {
        // One grabber serves the pictures of an arranging session until `done` drops it. If it
        // cannot be opened the picture is a null image.
        if (sceneGrab_ == nullptr) {
            Result<std::unique_ptr<X11CompositeGrab>> opened = X11CompositeGrab::open(display_);
            if (!opened) {
                return QImage();
            }
            sceneGrab_ = std::move(*opened);
        }
        const double scale = qApp->devicePixelRatio();
        const QRectF frame = ChromeGeometry::toScreen(screen.frame);
        // Position and size are scaled and rounded separately, so the size does not depend on
        // where the screen lies: 1365 x 768 at scale 1.25 gives 1706 x 960 anywhere.
        const QRect pixels(QPointF(frame.topLeft() * scale).toPoint(), QSizeF(frame.size() * scale).toSize());
        return sceneGrab_->grab(pixels, CapturePanel::programWindows());
    };
    hooks.done = [this] { sceneGrab_.reset(); };
    return hooks;
}

} // namespace vorlen
