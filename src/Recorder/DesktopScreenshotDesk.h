#pragma once

#include "Recorder/CaptureToast.h"
#include "Recorder/DesktopRecorder.h"
#include "Services/Recorder/ScreenshotService.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace vorlen {

class CountdownController;
class DesktopRecorderX11;
class PinnedScreenshotPanel;
class RecorderAlerts;
class RecorderChrome;
class RecorderClock;
class RecorderSounds;

// What the screenshot service asks of this desktop: stills of the screen with the program's own chrome stepped
// aside, the self-timer on the recorder's countdown panel, the shutter, the alert, the clipboard, the toast and the
// pinned screenshots. A click on the toast opens the still through the hooks, else in the screenshot editor.
// Thread: main thread only; needs a QApplication.
class DesktopScreenshotDesk final : public ScreenshotDesk {
public:
    // Everything given outlives the desk. The self-timer counts on `clock` and shows on `chrome`'s countdown panel;
    // stills come from the X display `display` (empty: the environment's), on Wayland from the screen sharing
    // portal asked on the session bus `portalBus` (empty: the session's).
    DesktopScreenshotDesk(const DesktopRecorderHooks& hooks, DesktopRecorderX11& desktop, RecorderClock& clock,
                          RecorderChrome& chrome, RecorderAlerts& alerts, RecorderSounds& sounds, QString display,
                          QString portalBus = {});
    ~DesktopScreenshotDesk() override;
    DesktopScreenshotDesk(const DesktopScreenshotDesk&) = delete;
    DesktopScreenshotDesk& operator=(const DesktopScreenshotDesk&) = delete;

    CaptureToast& toast() { return toast_; }
    // Said once a run when a desktop drew the pointer into a still asked for without it.
    static QString pointerLeftInNote();
    // The pins on screen, oldest first.
    std::vector<PinnedScreenshotPanel*> pins() const;

    bool ensureScreenCapture() override;
    void runSelfTimer(int seconds, const QPointF& center, const QString& caption,
                      std::function<void(bool ranOut)> done) override;
    void captureImage(const CaptureTarget& target, bool includeCursor,
                      std::function<void(Result<CapturedImage>)> done) override;
    void playShutter() override;
    void presentError(const QString& description) override;
    void setClipboard(std::unique_ptr<QMimeData> data) override;
    void showImageToast(const QImage& image, double scale, const std::optional<QString>& path,
                        const QString& subtitle) override;
    void showMessageToast(const QString& title, const QString& subtitle, const QString& symbol) override;
    void openPin(const QImage& image, double scale, const std::optional<QString>& path) override;
    void recordUsage(const QString& event, const JSONValue& properties) override;

private:
    Result<CapturedImage> grabStill(const CaptureTarget& target, bool includeCursor);
    // Whether a window of this program a person works in (not its capture chrome) lies over `area` (the screen's
    // pixels) and is among `leaveOut`.
    static bool leftOutOwnWindowOver(const QRect& area, const std::set<std::uint32_t>& leaveOut);
    // Answers `done` on the main thread once the desktop gave a picture or failed to.
    void grabFromDesktop(const CaptureTarget& target, bool includeCursor, std::vector<QPointer<QWidget>> hidden,
                         std::function<void(Result<CapturedImage>)> done);
    static void showAgain(const std::vector<QPointer<QWidget>>& hidden);

    const DesktopRecorderHooks& hooks_;
    DesktopRecorderX11& desktop_;
    RecorderClock& clock_;
    RecorderChrome& chrome_;
    RecorderAlerts& alerts_;
    RecorderSounds& sounds_;
    QString display_;
    QString portalBus_;
    CaptureToast toast_;
    std::vector<std::unique_ptr<PinnedScreenshotPanel>> pins_;
    std::unique_ptr<CountdownController> selfTimer_;
    bool hasToldOfPointer_ = false;
};

} // namespace vorlen
