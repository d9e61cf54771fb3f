#pragma once

#include "Base/JSONValue.h"
#include "Base/Result.h"
#include "Platform/Image/StillImageEncoder.h"
#include "Platform/Vision/TextRecognizer.h"
#include "Services/Recording/CaptureContent.h"
#include "Services/Recording/CaptureFilters.h"
#include "Services/Recording/CaptureTarget.h"

#include <QDateTime>
#include <QImage>
#include <QMimeData>
#include <QRectF>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace vorlen {

// A still as captured, with its pixels per point.
struct CapturedImage {
    QImage image;
    double scale = 1.0;
    // Asked for without the pointer, the desktop could not leave it out (Wayland screen sharing without a hidden
    // pointer): the still may show it.
    bool pointerLeftIn = false;
    // A window of this program (an editor, the library) lay over the picture and was left out: the picture shows
    // what lies beneath it.
    bool leftOutOwnWindows = false;
};

// What the screenshot service asks of the desktop. Each asynchronous call answers once, on the main thread,
// never during the call itself.
// Thread: main thread only.
class ScreenshotDesk {
public:
    virtual ~ScreenshotDesk() = default;

    // False after telling the person why nothing can be captured.
    virtual bool ensureScreenCapture() = 0;
    // The self-timer countdown centred on `center` (global points); false when the person cancelled it.
    virtual void runSelfTimer(int seconds, const QPointF& center, const QString& caption,
                              std::function<void(bool ranOut)> done) = 0;
    // One still of `target`, the program's own chrome kept out of it, after the short settling wait.
    virtual void captureImage(const CaptureTarget& target, bool includeCursor,
                              std::function<void(Result<CapturedImage>)> done) = 0;
    virtual void playShutter() = 0;
    // The modal alert "Screenshot failed" with `description`; returns when it was dismissed.
    virtual void presentError(const QString& description) = 0;
    virtual void setClipboard(std::unique_ptr<QMimeData> data) = 0;
    // The image toast; `path` is the saved file, if any. A second line of `subtitle` is a note under it.
    virtual void showImageToast(const QImage& image, double scale, const std::optional<QString>& path,
                                const QString& subtitle) = 0;
    virtual void showMessageToast(const QString& title, const QString& subtitle, const QString& symbol) = 0;
    // A new pinned screenshot.
    virtual void openPin(const QImage& image, double scale, const std::optional<QString>& path) = 0;
    virtual void recordUsage(const QString& event, const JSONValue& properties) = 0;
    virtual QDateTime now() { return QDateTime::currentDateTime(); }
};

// Takes, saves, copies, pins and announces stills, and copies the text shown in an area. One service for the
// whole run of the recorder.
// Thread: main thread only; text recognition runs on a worker and reports back on the main thread.
class ScreenshotService {
public:
    // `recognizers` makes the text recognizers on first use, one per core, kept for the next captures; both
    // outlive the service.
    ScreenshotService(ScreenshotDesk& desk, const TextRecognizerFactory& recognizers);
    ~ScreenshotService();
    ScreenshotService(const ScreenshotService&) = delete;
    ScreenshotService& operator=(const ScreenshotService&) = delete;

    // The whole road of a still: self-timer, capture, shutter, delivery, usage event. Returns at once.
    void capture(const CaptureTarget& target);
    // Styles, saves, copies and announces `image`, and remembers it for pinning. With `leftOutOwnWindows` the
    // first such toast of the run says that this program's windows were left out.
    void deliver(const QImage& image, double scale, bool leftOutOwnWindows = false);
    // Copies the text shown in an area target to the clipboard. Returns at once.
    void captureText(const CaptureTarget& target);
    // Pins the last delivered still, else the file last saved (also by an earlier run).
    void pinLast();

    const QImage& lastImage() const { return lastImage_; }
    const QImage& lastRawImage() const { return lastRawImage_; }
    double lastScale() const { return lastScale_; }
    const std::optional<QString>& lastURL() const { return lastURL_; }

    // Called with the recognised lines once a text capture's recognition ended, for tests and benchmarks.
    std::function<void()> onTextCaptured;

    // ---- the pieces, as pure functions

    // "Screenshot 2025-03-07 14.05.09" in the local time of `date`.
    static QString fileName(const QDateTime& date);
    // The file format and extension for the preference "screenshots.format" (exact, case-sensitive).
    struct FileType {
        StillImageEncoder::Format format = StillImageEncoder::Format::png;
        QString fileExtension;
    };
    static FileType fileType(const QString& preference);
    // Writes `image` as a new file in `folder` (created when missing): the first of "<name>.<ext>",
    // "<name> 2.<ext>", "<name> 3.<ext>"… that does not exist, never replacing a file. Returns its path.
    // Fails with the screenshot's wording: "Could not save the screenshot: cannot create png file", or the file
    // system's text for the folder.
    [[nodiscard]] static Result<QString> save(const QImage& image, double scale, const QString& folder,
                                              const QString& formatPreference, const QDateTime& now);
    // The clipboard content of a still: the image, and its PNG bytes under "image/png".
    static std::unique_ptr<QMimeData> clipboardData(const QImage& image, double scale);
    // Recognised words in reading order grouped into lines of text.
    static QStringList lines(const std::vector<RecognizedText>& words);
    // The folder of "screenshots.folder", a leading "~" standing for the home folder.
    static QString folderPath(const QString& preference);
    // The still at `path` with its pixels per point (its density ÷ 72, at least 1; 2 when it records none).
    static std::optional<CapturedImage> readStill(const QString& path);

    // Where a pinned screenshot opens: at most half the visible frame each way and never larger than the still's
    // own size, centred in `visibleFrame`; and its smallest size, 80 points wide with its proportions.
    struct PinGeometry {
        QRectF frame;
        QSizeF minimumSize;
    };
    static PinGeometry pinGeometry(const QSize& pixels, double scale, const QRectF& visibleFrame);

    // The pixels of `image` as the platform recognizer reads them, lines in reading order. Slow; any thread.
    [[nodiscard]] static Result<QStringList> recognizeText(TextRecognizer& recognizer, const QImage& image);
    // What text capture reads: `image` in horizontal bands side by side (one recognizer each, made from `factory`
    // for this call), lines top to bottom, each word once. Slow; any thread.
    [[nodiscard]] static Result<QStringList> recognizeLines(const TextRecognizerFactory& factory, const QImage& image);
    // The recognizers text capture reads with: Tesseract reading rows, so that the columns of a table or a
    // terminal listing stay on their rows instead of coming one column after another.
    static const TextRecognizerFactory& textRecognizers();
    // The windows a still of the display `displayID` leaves out: this program's (`ownWindows`, and every window of
    // process `ownPID` in `content`) while `hideSelf`, its `chrome` always, and the windows `exclusions` name.
    [[nodiscard]] static std::set<std::uint32_t>
    windowsLeftOut(const ShareableContent& content, std::uint32_t displayID, bool hideSelf,
                   const CaptureFilters::ExclusionSettings& exclusions, std::int32_t ownPID,
                   const std::set<std::uint32_t>& chrome, const std::set<std::uint32_t>& ownWindows);
    // One still of `target` from the X server `display` (empty: $DISPLAY), without the program's own chrome being
    // dealt with (the desk's business): an area or display target is taken in pixels of `scale` per point from
    // its global points (origin bottom left of the primary screen, whose bottom edge in the X screen's
    // coordinates is `primaryBottom`). An area or display still shows what lies under the windows `leaveOut`.
    // Fails when the display is not among `displays` or the window is gone.
    [[nodiscard]] static Result<CapturedImage> grabStill(const CaptureTarget& target,
                                                         const std::vector<DisplayInfo>& displays, double primaryBottom,
                                                         double scale, bool includeCursor, const QString& display,
                                                         const std::set<std::uint32_t>& leaveOut = {});
    // The still of a display or area `target` cut from `screen`, a picture of one whole display from the desktop's
    // screen sharing (Wayland, where only the desktop reads the screen); its pixels per point are the picture's
    // width over the display's. Fails, saying so, when the target is a window, its display is not among `displays`,
    // the picture is not of that display's proportions, or the area lies outside it.
    [[nodiscard]] static Result<CapturedImage> cutStill(const QImage& screen, const CaptureTarget& target,
                                                        const std::vector<DisplayInfo>& displays);
    // One still of `target` on Wayland: a picture of the screen from the desktop's screen sharing, asked of the
    // portal on the session bus `sessionBus` (empty: the session's) with its restore token kept in the preferences,
    // cut by cutStill(), the pointer in it only with `includeCursor` (where the desktop can leave it out). A window
    // is refused before the portal is asked. Slow, and the portal may ask the person first; any thread with a Qt
    // event loop available; blocks.
    [[nodiscard]] static Result<CapturedImage> sharedScreenStill(const CaptureTarget& target,
                                                                 const std::vector<DisplayInfo>& displays,
                                                                 const QString& sessionBus, bool includeCursor);

private:
    void captureNow(const CaptureTarget& target);
    void recognize(QImage image);
    void textRecognized(const Result<QStringList>& lines);

    ScreenshotDesk& desk_;
    const TextRecognizerFactory& recognizers_;
    QImage lastImage_;
    QImage lastRawImage_;
    double lastScale_ = 2.0;
    bool hasToldOwnWindowsLeftOut_ = false;
    std::optional<QString> lastURL_;

    struct Worker;
    std::shared_ptr<Worker> worker_;
    // Callbacks that outlive the service find it expired.
    std::shared_ptr<int> alive_;
};

} // namespace vorlen
