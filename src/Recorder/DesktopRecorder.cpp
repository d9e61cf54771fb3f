/*
 * Assembles the recorder: builds its parts, hands them to the controller as services, and gives
 * the chrome its toolbar once the controller's model exists. Parts holds what the controller
 * refers to, so it is made first and destroyed last. Screen changes reach the chrome through one
 * restarted timer, after which the toolbar and pills are placed again. The last screenshot is
 * looked for in memory first and then in its saved file.
 */
#include "Recorder/DesktopRecorder.h"

#include "Core/Settings/Prefs.h"
#include "Recorder/CameraPreviewBubble.h"
#include "Recorder/CaptureToast.h"
#include "Recorder/DesktopRecorderAlerts.h"
#include "Recorder/DesktopRecorderChrome.h"
#include "Recorder/DesktopRecorderPickers.h"
#include "Recorder/DesktopRecorderSounds.h"
#include "Recorder/DesktopRecorderX11.h"
#include "Recorder/DesktopScreenshotDesk.h"
#include "Recorder/MagnifierController.h"
#include "Recorder/RecordingToolbarController.h"
#include "Recorder/TeleprompterController.h"
#include "Services/Recorder/RecordingEngineTake.h"
#include "Services/Recorder/ScreenshotService.h"
#include "Services/Recording/RecordingSources.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace vorlen {

namespace {

// Each further screen signal restarts this wait: signals at 0, 50 and 120 ms lead to one placement
// at about 320 ms.
constexpr int kScreenSettleMilliseconds = 200;

} // namespace

// What the recorder is made of, in the order they are made; each is given the ones before it that it needs.
struct DesktopRecorder::Parts {
    // Members are initialised in the order they are declared, whatever order is written here, so a
    // new part belongs below the ones it uses. The hooks are passed on as this->hooks because the
    // parameter of the same name has been moved from.
    Parts(DesktopRecorderHooks hooks, const DesktopRecorderAddresses& addresses)
        : hooks(std::move(hooks)), desktop(addresses.display), engines(RecordingEngineTakeFactory::forThisDesktop()),
          sounds(addresses.soundServer), chrome(this->hooks, desktop, alerts, addresses.display),
          desk(this->hooks, desktop, clock, chrome, alerts, sounds, addresses.display, addresses.sessionBus),
          screenshots(desk, ScreenshotService::textRecognizers()),
          pickers(desktop, screenshots, desk, alerts, addresses.display, addresses.sessionBus)
    {
        // Set in the body because screenshots is built from desk and so comes after it; the
        // callback runs later and reads the raw image of that moment.
        desk.toast().editImage = [this] { return screenshots.lastRawImage(); };
        // With both addresses empty the factory keeps its own way of starting sources; one given
        // address is enough to replace it. The lambda holds its own copy of the addresses, since
        // the constructor's argument may be gone when a take starts.
        if (!addresses.display.isEmpty() || !addresses.soundServer.isEmpty()) {
            RecordingSources::Addresses sources;
            sources.display = addresses.display;
            sources.soundServer = addresses.soundServer;
            engines->startSources = [sources](RecordingEngine& engine) {
                return engine.start(RecordingSources::x11(sources));
            };
        }
    }

    // Declared first and so destroyed last: chrome keeps a reference to it.
    DesktopRecorderHooks hooks;
    SystemRecorderClock clock;
    DesktopRecorderX11 desktop;
    std::unique_ptr<RecordingEngineTakeFactory> engines;
    DesktopRecorderAlerts alerts;
    DesktopRecorderSounds sounds;
    DesktopRecorderChrome chrome;
    DesktopScreenshotDesk desk;
    ScreenshotService screenshots;
    DesktopRecorderPickers pickers;
};

DesktopRecorder::DesktopRecorder(DesktopRecorderHooks hooks, DesktopRecorderAddresses addresses)
    : parts_(std::make_unique<Parts>(std::move(hooks), addresses))
{
    Parts& parts = *parts_;
    const RecorderServices services{parts.clock,  *parts.engines, parts.desktop, parts.pickers,
                                    parts.chrome, parts.alerts,   parts.sounds};
    controller_ = std::make_unique<RecorderController>(services, false);
    ToolbarFolderHooks folder;
    folder.openProjectsFolder = parts.hooks.openProjectsFolder;
    folder.openPanel = parts.hooks.openPanel;
    folder.openProject = parts.hooks.openEditor;
    folder.showsTrayIcon = parts.hooks.showsTrayIcon;
    folder.showLibrary = parts.hooks.showLibrary;
    folder.quit = parts.hooks.quit;
    parts.chrome.attachToolbar(std::make_unique<RecordingToolbarController>(controller_->toolbarModel(),
                                                                            std::move(folder), addresses.soundServer));
    if (parts.hooks.toolbarClosed) {
        ToolbarModel& toolbar = controller_->toolbarModel();
        // The capture copies the present handler before the assignment replaces it, so closing
        // runs that handler first and the hook second. Without a hook the handler is left as it
        // was.
        toolbar.onClose = [closeToolbar = toolbar.onClose, closed = parts.hooks.toolbarClosed] {
            closeToolbar();
            closed();
        };
    }

    // One change of mode sends several signals per screen; the chrome is placed once they have settled.
    auto* settle = new QTimer(this);
    settle->setSingleShot(true);
    settle->setInterval(kScreenSettleMilliseconds);
    connect(settle, &QTimer::timeout, this, [this] {
        // The timer is a child of this object, and children are deleted by the QObject base after
        // parts_ has gone.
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
    // A screen plugged in later needs its own geometry connections, and its arrival is a change in
    // itself.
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
    QObject* running = parts_->pickers.activePicker();
    // Null unless both agree: the controller has a picker active and the pickers hold its object.
    // The cast below crosses from QObject to ActivePicker and gives null for an object that is not
    // one.
    if (!controller_->hasActivePicker() || running == nullptr) {
        return nullptr;
    }
    return dynamic_cast<ActivePicker*>(running);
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
    // Images from this run are enough by themselves; the remembered path counts only while a file
    // still exists there.
    return !shots.lastRawImage().isNull() || !shots.lastImage().isNull() ||
           QFileInfo(Prefs::value(Prefs::lastScreenshotPath)).isFile();
}

void DesktopRecorder::editLastScreenshot()
{
    const ScreenshotService& shots = parts_->screenshots;
    // The raw image is preferred to lastImage(); the path passed along with either is lastURL(),
    // which may be none.
    QImage image = shots.lastRawImage().isNull() ? shots.lastImage() : shots.lastRawImage();
    std::optional<QString> path = shots.lastURL();
    if (image.isNull()) {
        // Taken by an earlier run: its file is all that is left.
        const QString lastPath = Prefs::value(Prefs::lastScreenshotPath);
        // A missing or unreadable file gives a null image, and the check below then does nothing.
        image = QImage(lastPath);
        path = lastPath;
    }
    if (!image.isNull() && parts_->desk.toast().onEdit) {
        parts_->desk.toast().onEdit(image, path);
    }
}

// Two tools share one plural sentence, and a single tool is named in its own: (true, false, false)
// yields "The teleprompter shows in display and area recordings" and the reason. With no tool on
// screen the result is empty, which the caller leaves out of the note.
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
