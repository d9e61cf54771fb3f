/*
 * Does the desktop's part of a screenshot: it runs the self-timer, hides the capture chrome, takes
 * the still and shows the outcome as a toast, a pin or an alert. After hiding the chrome,
 * captureImage() goes one of two ways: grabStill() on the main thread under X11, or
 * grabFromDesktop() with a pool thread under Wayland. Both bring the chrome back before they pass
 * the result to `done`. The self-timer and the pins are owned here, and when they end they are
 * deleted through the event loop, not inside their own callbacks.
 */
#include "Recorder/DesktopScreenshotDesk.h"

#include "Core/Settings/Prefs.h"
#include "Platform/Capture/ScreenSource.h"
#include "Recorder/CapturePanel.h"
#include "Recorder/ChromeGeometry.h"
#include "Recorder/DesktopRecorderX11.h"
#include "Recorder/PinnedScreenshotPanel.h"
#include "ScreenshotEditor/ScreenshotEditorWindow.h"
#include "Services/Recorder/CountdownController.h"
#include "Services/Recorder/RecorderAlerts.h"
#include "Services/Recorder/RecorderChrome.h"
#include "Services/Recorder/RecorderClock.h"
#include "Services/Recorder/RecorderSounds.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <set>

namespace vorlen {

DesktopScreenshotDesk::DesktopScreenshotDesk(const DesktopRecorderHooks& hooks, DesktopRecorderX11& desktop,
                                             RecorderClock& clock, RecorderChrome& chrome, RecorderAlerts& alerts,
                                             RecorderSounds& sounds, QString display, QString portalBus)
    : hooks_(hooks), desktop_(desktop), clock_(clock), chrome_(chrome), alerts_(alerts), sounds_(sounds),
      display_(std::move(display)), portalBus_(std::move(portalBus))
{
    toast_.onEdit = [this](const QImage& image, const std::optional<QString>& path) {
        if (hooks_.openScreenshotEditor) {
            hooks_.openScreenshotEditor(image, path);
        } else {
            // Without a hook the editor opens directly, and an image that has no path is given an
            // empty one.
            ScreenshotEditorWindow::show(image, path.value_or(QString()));
        }
    };
}

DesktopScreenshotDesk::~DesktopScreenshotDesk() = default;

std::vector<PinnedScreenshotPanel*> DesktopScreenshotDesk::pins() const
{
    // The pointers are borrowed: pins_ keeps ownership, and a pointer goes bad some time after its
    // pin closes.
    std::vector<PinnedScreenshotPanel*> open;
    for (const auto& pin : pins_) {
        open.push_back(pin.get());
    }
    return open;
}

bool DesktopScreenshotDesk::ensureScreenCapture()
{
    return desktop_.ensureScreenCapture();
}

void DesktopScreenshotDesk::runSelfTimer(int seconds, const QPointF& center, const QString& caption,
                                         std::function<void(bool)> done)
{
    // Assigning here destroys a countdown that is still held from an earlier call.
    selfTimer_ = std::make_unique<CountdownController>(clock_);
    CountdownController* countdown = selfTimer_.get();
    const bool shown = countdown->start(seconds, [this, done = std::move(done)](bool ranOut) {
        chrome_.closeCountdown();
        // The countdown ends inside its own tick: it goes once that returned.
        QTimer::singleShot(0, qApp, [this, ranOut, done] {
            // The timer is cleared before `done` runs, so that `done` may start another countdown
            // without losing it to this reset.
            selfTimer_.reset();
            done(ranOut);
        });
    });
    // `countdown` is still valid even if the callback already ran inside start(), because the
    // reset is posted.
    if (shown) {
        chrome_.showCountdown(*countdown, center, caption);
    }
}

void DesktopScreenshotDesk::captureImage(const CaptureTarget& target, bool includeCursor,
                                         std::function<void(Result<CapturedImage>)> done)
{
    // The X server's picture holds whatever is on screen: the program's chrome steps aside for the grab and
    // comes back after it, and the wait lets the screen repaint where it stood.
    std::vector<QPointer<QWidget>> hidden;
    if (target.kind != CaptureTarget::Kind::window) {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            const bool isChrome = qobject_cast<CapturePanel*>(widget) != nullptr ||
                                  qobject_cast<PinnedScreenshotPanel*>(widget) != nullptr;
            // Only widgets visible now are noted, so showAgain() does not bring up a panel that
            // was hidden already.
            if (isChrome && widget->isVisible()) {
                widget->hide();
                hidden.emplace_back(widget);
            }
        }
    }
    if (desktop_.isWayland()) {
        QTimer::singleShot(120, qApp, [this, target, includeCursor, hidden, done = std::move(done)]() mutable {
            grabFromDesktop(target, includeCursor, std::move(hidden), std::move(done));
        });
        return;
    }
    QTimer::singleShot(120, qApp, [this, target, includeCursor, hidden, done = std::move(done)] {
        Result<CapturedImage> captured = grabStill(target, includeCursor);
        // The chrome returns whether the grab worked or not, and before `done`, so what `done`
        // shows comes up after it.
        showAgain(hidden);
        done(std::move(captured));
    });
}

// On Wayland the X server, if any, holds only its own programs' windows: the screen comes from one frame of the
// desktop's screen sharing, on a pool thread, as the portal may take a moment (or ask the person first).
void DesktopScreenshotDesk::grabFromDesktop(const CaptureTarget& target, bool includeCursor,
                                            std::vector<QPointer<QWidget>> hidden,
                                            std::function<void(Result<CapturedImage>)> done)
{
    // The displays are read here because the desktop object belongs to the main thread; the pool
    // thread works on this copy.
    const std::vector<DisplayInfo> displays = desktop_.displays();
    QThreadPool::globalInstance()->start([this, target, includeCursor, displays, bus = portalBus_,
                                          hidden = std::move(hidden), done = std::move(done)]() mutable {
        Result<CapturedImage> captured = ScreenshotService::sharedScreenStill(target, displays, bus, includeCursor);
        // The result travels back to the main thread, where widgets, alerts and the members of
        // this object may be used.
        QMetaObject::invokeMethod(
            qApp,
            [this, hidden = std::move(hidden), done = std::move(done), captured = std::move(captured)]() mutable {
                showAgain(hidden);
                // Worked out before `done`, since the result is moved away in that call.
                const bool tellsOfPointer = captured && captured->pointerLeftIn && !hasToldOfPointer_;
                done(std::move(captured));
                // Once a run: every still after it comes the same way.
                if (tellsOfPointer) {
                    hasToldOfPointer_ = true;
                    alerts_.warn(QStringLiteral("The pointer is in the screenshot"), pointerLeftInNote());
                }
            },
            Qt::QueuedConnection);
    });
}

QString DesktopScreenshotDesk::pointerLeftInNote()
{
    return QStringLiteral("This desktop's screen sharing cannot leave the pointer out of its pictures, so "
                          "screenshots here show it although \u201CInclude mouse cursor\u201D is off.");
}

void DesktopScreenshotDesk::showAgain(const std::vector<QPointer<QWidget>>& hidden)
{
    for (const QPointer<QWidget>& widget : hidden) {
        // A panel may have been deleted while it was hidden; its QPointer is then null.
        if (widget == nullptr) {
            continue;
        }
        // Capture panels come back through their own showPanel(), pins through the plain show().
        if (auto* panel = qobject_cast<CapturePanel*>(widget.data())) {
            panel->showPanel();
        } else {
            widget->show();
        }
    }
}

Result<CapturedImage> DesktopScreenshotDesk::grabStill(const CaptureTarget& target, bool includeCursor)
{
    // A window target leaves nothing out; for the others the set holds the windows that must not
    // appear in the still.
    const std::set<std::uint32_t> leaveOut = target.kind == CaptureTarget::Kind::window
                                                 ? std::set<std::uint32_t>{}
                                                 : desktop_.windowsLeftOut(target.displayID);
    const std::vector<DisplayInfo> displays = desktop_.displays();
    Result<CapturedImage> captured = ScreenshotService::grabStill(
        target, displays, ChromeGeometry::primaryBottom(), qApp->devicePixelRatio(), includeCursor, display_, leaveOut);
    if (captured && target.kind != CaptureTarget::Kind::window) {
        QRectF global = target.rect;
        // An area target brings its own rectangle. For a whole display the frame is looked up by
        // ID, and a display no longer listed gives an empty one.
        if (target.kind != CaptureTarget::Kind::area) {
            const auto screen = std::find_if(displays.begin(), displays.end(),
                                             [&](const DisplayInfo& each) { return each.id == target.displayID; });
            global = screen != displays.end() ? screen->frame : QRectF();
        }
        // Window frames are in Qt's screen coordinates, so the area is converted to them.
        // toAlignedRect() rounds outwards, so a window over part of an edge pixel counts too: 10.4
        // to 20.2 becomes 10 to 21.
        captured->leftOutOwnWindows = leftOutOwnWindowOver(ChromeGeometry::toScreen(global).toAlignedRect(), leaveOut);
    }
    return captured;
}

bool DesktopScreenshotDesk::leftOutOwnWindowOver(const QRect& area, const std::set<std::uint32_t>& leaveOut)
{
    for (const QWidget* widget : QApplication::topLevelWidgets()) {
        // The capture chrome steps aside for every still; only the windows a person works in count.
        const bool isChrome = qobject_cast<const CapturePanel*>(widget) != nullptr ||
                              qobject_cast<const PinnedScreenshotPanel*>(widget) != nullptr;
        // Popups, tooltips and the tray icon's widget do not count as windows a person works in.
        // The tray class is private to Qt and can be matched only by its name.
        if (isChrome || !widget->isVisible() || widget->windowType() == Qt::Popup ||
            widget->windowType() == Qt::ToolTip || widget->inherits("QSystemTrayIconSys") ||
            !widget->testAttribute(Qt::WA_WState_Created)) {
            continue;
        }
        // winId() would create a native window for a widget that has none; the test of
        // WA_WState_Created above keeps such widgets from getting here.
        if (leaveOut.contains(std::uint32_t(widget->winId())) && widget->frameGeometry().intersects(area)) {
            return true;
        }
    }
    return false;
}

void DesktopScreenshotDesk::playShutter()
{
    if (Prefs::value(Prefs::screenshotSound)) {
        sounds_.play(RecorderSound::shutter);
    }
}

void DesktopScreenshotDesk::presentError(const QString& description)
{
    alerts_.warn(QStringLiteral("Screenshot failed"), description);
}

void DesktopScreenshotDesk::setClipboard(std::unique_ptr<QMimeData> data)
{
    // The clipboard takes ownership of the data, hence release().
    QGuiApplication::clipboard()->setMimeData(data.release());
}

void DesktopScreenshotDesk::showImageToast(const QImage& image, double scale, const std::optional<QString>& path,
                                           const QString& subtitle)
{
    toast_.showImage(image, scale, path, subtitle);
}

void DesktopScreenshotDesk::showMessageToast(const QString& title, const QString& subtitle, const QString& symbol)
{
    toast_.showMessage(title, subtitle, symbol);
}

void DesktopScreenshotDesk::openPin(const QImage& image, double scale, const std::optional<QString>& path)
{
    auto pin = std::make_unique<PinnedScreenshotPanel>(image, scale, path);
    PinnedScreenshotPanel* opened = pin.get();
    // The pin calls this itself when it closes, so it is released from its unique_ptr and deleted
    // later, not destroyed in the middle of its own call. A second close finds no entry and does
    // nothing.
    pin->onClose = [this, opened] {
        const auto found =
            std::find_if(pins_.begin(), pins_.end(), [opened](const auto& each) { return each.get() == opened; });
        if (found != pins_.end()) {
            found->release()->deleteLater();
            pins_.erase(found);
        }
    };
    // Stored before it is shown, so that onClose can find the pin from the first moment it is on
    // screen.
    pins_.push_back(std::move(pin));
    opened->show();
}

void DesktopScreenshotDesk::recordUsage(const QString& event, const JSONValue& properties)
{
    // The hook is optional; without one the event is dropped.
    if (hooks_.recordUsage) {
        hooks_.recordUsage(event, properties);
    }
}

} // namespace vorlen
