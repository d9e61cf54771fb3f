/*
 * Takes stills through the callbacks of a ScreenshotCheckDesk and turns sizes, brightness and
 * recognised text into checks of one report. screenshotReport() picks the desktop:
 * sharedScreenDesk() fills the desk for Wayland, and otherwise it is filled from the X server.
 * Both end in runScreenshots(), which sees the desk alone and so runs the same steps on either.
 * The display and area stills come first and are independent of each other. The window part comes
 * last because it can end the report early.
 */
#include "SelfTest/ScreenshotCheck.h"

#include "Platform/Capture/ScreenSource.h"
#include "Platform/Capture/X11DesktopInfo.h"
#include "Platform/Desktop/DesktopSession.h"
#include "Platform/Wayland/WaylandDesktopInfo.h"
#include "SelfTest/VideoAnalysis.h"
#include "Services/Recorder/ScreenshotService.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QTextBoundaryFinder>

#include <cmath>
#include <unistd.h>

namespace vorlen::CaptureSelfTest {

namespace {

// testWindow() tries these from first to last, so the order is a ranking. Each is matched as a
// case-sensitive part of the owner's name: "Code" does not match "Xcode", which has its own entry.
const char* const kPreferredApplications[] = {"Terminal", "iTerm", "Claude",   "Safari", "Google Chrome", "Code",
                                              "Xcode",    "Notes", "TextEdit", "Mail",   "Slack",         "Finder"};

QString sizeText(const QImage& image)
{
    return QStringLiteral("%1x%2").arg(image.width()).arg(image.height());
}

// Shortest round-trip form with at least one fractional digit: 2.0, 1.5.
QString scaleText(double scale)
{
    // The 'g' format writes 2.0 as "2", so ".0" is added below. Text with an exponent is left
    // alone, as a suffix after it would not be a number.
    QString text = QString::number(scale, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) {
        text += QStringLiteral(".0");
    }
    return text;
}

int evenDown(double value)
{
    return std::max(2, int(std::floor(value / 2)) * 2);
}

qsizetype characters(const QString& text)
{
    // Counts what a reader sees as characters: a letter followed by a combining accent is one. The
    // finder starts at 0 and returns -1 past the end, so empty text counts 0.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0) {
        ++count;
    }
    return count;
}

// Picks a window of at least 300 x 200 points, large enough to be likely to hold text. The loop
// over names is the outer one, so a better-ranked program wins over a window further in front.
// Without a match the first candidate is taken, and with no candidate the result is absent.
std::optional<WindowInfo> testWindow(const std::vector<WindowInfo>& windows)
{
    std::vector<WindowInfo> candidates;
    for (const WindowInfo& window : windows) {
        if (window.frame.width() >= 300 && window.frame.height() >= 200) {
            candidates.push_back(window);
        }
    }
    for (const char* name : kPreferredApplications) {
        for (const WindowInfo& window : candidates) {
            if (window.ownerName.contains(QLatin1String(name))) {
                return window;
            }
        }
    }
    return candidates.empty() ? std::nullopt : std::optional<WindowInfo>(candidates.front());
}

Result<QStringList> recognizeAsTextCapture(const QImage& image)
{
    return ScreenshotService::recognizeLines(ScreenshotService::textRecognizers(), image);
}

// A Wayland desktop as the screenshot tools see it: the compositor's screens, no other program's window, and
// stills from one picture of the desktop's screen sharing.
ScreenshotCheckDesk sharedScreenDesk()
{
    ScreenshotCheckDesk desk;
    std::vector<DisplayInfo> displays;
    // When the compositor's screens cannot be read, `displays` stays empty and `desk.screen` keeps
    // its defaults. The run still goes on with them.
    if (Result<std::unique_ptr<WaylandDesktopInfo>> info = WaylandDesktopInfo::open()) {
        displays = shareableContent((*info)->screens(), {}).displays;
        if (!displays.empty()) {
            desk.screen = displays.front();
        }
    }
    // `displays` is captured by value because the callback outlives this function inside the
    // returned desk.
    desk.captureImage = [displays](const CaptureTarget& target) -> Result<std::pair<QImage, double>> {
        Result<CapturedImage> still = ScreenshotService::sharedScreenStill(target, displays, {}, false);
        if (!still) {
            return still.error();
        }
        return std::pair<QImage, double>(std::move(still->image), still->scale);
    };
    // The refusal comes before the portal is asked: nothing is taken for it.
    CaptureTarget window;
    // A window still is asked for just to get the refusal text. If it were granted, windowRefusal
    // would stay unset, and runScreenshots() would look for a window in the empty list and fail
    // with "no on-screen window".
    window.kind = CaptureTarget::Kind::window;
    window.displayID = desk.screen.id;
    if (const Result<CapturedImage> refused = ScreenshotService::sharedScreenStill(window, displays, {}, false);
        !refused) {
        desk.windowRefusal = refused.error().message;
    }
    desk.recognizeText = recognizeAsTextCapture;
    return desk;
}

} // namespace

// A failed display or area still adds a failing check and the run goes on. From the window part
// on, each early return must call finish() first, since that is what hands the collected checks to
// the report.
SimpleReport runScreenshots(const ScreenshotCheckDesk& desk)
{
    SimpleReport report;
    report.name = QStringLiteral("screenshot");
    Checks checks;
    const DisplayInfo& screen = desk.screen;

    CaptureTarget display = CaptureTarget::display(screen, 1);
    if (Result<std::pair<QImage, double>> still = desk.captureImage(display)) {
        const auto& [image, scale] = *still;
        report.values[QStringLiteral("display")] = sizeText(image) + QStringLiteral(" @") + scaleText(scale) + "x";
        // The expected size is worked out from the screen's points and scale, not from the still's
        // own scale, so a still taken at a wrong scale fails the size check.
        double width = screen.frame.width() * screen.scale;
        double height = screen.frame.height() * screen.scale;
        // Both sides shrink by the same factor, so the proportions stay. `longer` is computed
        // before either changes: 120000 x 60000 becomes 100000 x 50000.
        if (const double longer = std::max(width, height); longer > 100000) {
            width *= 100000 / longer;
            height *= 100000 / longer;
        }
        const int expectedWidth = evenDown(width);
        const int expectedHeight = evenDown(height);
        // Each side may be off by 2 pixels: for an expected width of 1920, 1918 to 1922 pass.
        checks.add(QStringLiteral("display size"),
                   std::abs(image.width() - expectedWidth) <= 2 && std::abs(image.height() - expectedHeight) <= 2,
                   sizeText(image) + QStringLiteral(" vs %1x%2").arg(expectedWidth).arg(expectedHeight));
        // The size alone would also be right for a still without a picture, so more than 2 percent
        // must be non-black.
        checks.add(QStringLiteral("display not black"), nonBlackRatio(image) > 0.02);
    } else {
        checks.add(QStringLiteral("display"), false, still.error().message);
    }

    const QPointF middle = screen.visibleFrame.center();
    // With the visible frame 1920 x 1080 at the origin, the middle is (960, 540) and the area runs
    // from (640, 340) to (1281, 741). The odd size of 641 x 401 shows whether an area still keeps
    // odd sizes, as the check below allows no tolerance.
    QRectF area(std::round(middle.x() - 320), std::round(middle.y() - 200), 641, 401);
    // A screen smaller than the area, or a middle near an edge, cuts the area down to what the
    // screen has.
    area = area.intersected(screen.frame);
    // Rounding outwards matters only after the cut: the corners were whole points before it, but a
    // frame with fractional edges can leave fractions.
    area = QRectF(QPointF(std::floor(area.left()), std::floor(area.top())),
                  QPointF(std::ceil(area.right()), std::ceil(area.bottom())));
    CaptureTarget areaTarget;
    areaTarget.kind = CaptureTarget::Kind::area;
    areaTarget.displayID = screen.id;
    areaTarget.rect = area;
    areaTarget.name = QStringLiteral("Area");
    if (Result<std::pair<QImage, double>> still = desk.captureImage(areaTarget)) {
        const QImage& image = still->first;
        report.values[QStringLiteral("area")] = sizeText(image);
        // The size must match pixelArea() exactly, unlike the display still, which is compared
        // after rounding to even numbers.
        checks.add(QStringLiteral("area size"), image.size() == pixelArea(area, screen.scale).size(), sizeText(image));
        checks.add(QStringLiteral("area not black"), nonBlackRatio(image) > 0.02);
    } else {
        checks.add(QStringLiteral("area"), false, still.error().message);
    }

    // The refusal goes to `skipped` and not into `checks`, so it does not count as a failing
    // check. The display and area checks above still decide the result.
    if (desk.windowRefusal) {
        // Not a fault of this machine: the desktop takes no still of one window, as the screenshot tools say.
        report.skipped.push_back(Check{QStringLiteral("window"), false, *desk.windowRefusal});
        report.finish(checks);
        return report;
    }
    const std::optional<WindowInfo> chosen = testWindow(desk.windows);
    if (!chosen) {
        checks.add(QStringLiteral("window"), false, QStringLiteral("no on-screen window"));
        report.finish(checks);
        return report;
    }
    report.values[QStringLiteral("window app")] = chosen->ownerName;
    CaptureTarget windowTarget = CaptureTarget::window(*chosen, {screen}, screen.id);
    Result<std::pair<QImage, double>> still = desk.captureImage(windowTarget);
    if (!still) {
        checks.add(QStringLiteral("window"), false, still.error().message);
        report.finish(checks);
        return report;
    }
    // These names refer into `still`, which must therefore live until the text has been
    // recognised.
    const auto& [image, scale] = *still;
    report.values[QStringLiteral("window")] = sizeText(image);
    // Uses the scale that came with this still, not the screen's. A window 800 points wide at
    // scale 1.5 should give 1200 pixels, and 1196 to 1204 pass.
    const double expectedWidth = chosen->frame.width() * scale;
    const double expectedHeight = chosen->frame.height() * scale;
    checks.add(QStringLiteral("window size"),
               std::abs(image.width() - expectedWidth) <= 4.0 && std::abs(image.height() - expectedHeight) <= 4.0,
               sizeText(image) + QStringLiteral(" vs %1x%2").arg(int(expectedWidth)).arg(int(expectedHeight)));
    checks.add(QStringLiteral("window not black"), nonBlackRatio(image) > 0.02);
    // At least six characters over all lines are needed, so a stray mark or two read from an image
    // does not pass as text. If recognition itself fails, that is recorded as a failing "window"
    // check.
    if (Result<QStringList> lines = desk.recognizeText(image)) {
        qsizetype count = 0;
        for (const QString& line : *lines) {
            count += characters(line);
        }
        report.values[QStringLiteral("ocr lines")] = QString::number(lines->size());
        report.values[QStringLiteral("ocr characters")] = QString::number(count);
        checks.add(QStringLiteral("OCR finds text"), !lines->isEmpty() && count > 5,
                   QStringLiteral("%1 lines").arg(lines->size()));
    } else {
        checks.add(QStringLiteral("window"), false, lines.error().message);
    }
    report.finish(checks);
    return report;
}

// The `display` argument is used for X11 only; the Wayland branch returns before it is read.
SimpleReport screenshotReport(const QString& display)
{
    if (DesktopSession::current() == DesktopSession::Kind::wayland) {
        return runScreenshots(sharedScreenDesk());
    }
    ScreenshotCheckDesk desk;
    std::vector<DisplayInfo> displays;
    Result<std::unique_ptr<X11DesktopInfo>> info = X11DesktopInfo::open(display);
    // A server that cannot be opened does not end the run. The window list stays empty, so at
    // least the window check fails and the report does not pass.
    if (info) {
        const ShareableContent content = shareableContent((*info)->screens(), (*info)->windows());
        displays = content.displays;
        if (!displays.empty()) {
            desk.screen = displays.front();
        }
        desk.windows = WindowInfo::onScreen(content.windows, desk.screen.frame.height(), std::int32_t(getpid()), false);
    }
    // The screenshot tools' own still and text path: the same grab (the program's pixels per point, global
    // points to the X screen's pixels) and the same banded, row-keeping recognition.
    const auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // A program running without a QGuiApplication has no device pixel ratio, so 1.0 is used.
    const double scale = gui != nullptr ? gui->devicePixelRatio() : 1.0;
    // Read after `desk.screen` has been filled in; taken earlier, it would be the bottom of a
    // default frame.
    const double primaryBottom = desk.screen.frame.bottom();
    desk.captureImage = [display, displays, primaryBottom,
                         scale](const CaptureTarget& target) -> Result<std::pair<QImage, double>> {
        Result<CapturedImage> still =
            ScreenshotService::grabStill(target, displays, primaryBottom, scale, false, display);
        if (!still) {
            return still.error();
        }
        return std::pair<QImage, double>(std::move(still->image), still->scale);
    };
    desk.recognizeText = recognizeAsTextCapture;
    return runScreenshots(desk);
}

} // namespace vorlen::CaptureSelfTest
