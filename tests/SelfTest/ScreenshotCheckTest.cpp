/*
 * Exercises the screenshot self-test, which takes stills of a display, an area and a window,
 * checks their size and content, and then looks for text. It works on a ScreenshotCheckDesk, a set
 * of windows plus replaceable callbacks, which most tests fill with grey pictures and fixed text
 * lines. The last test instead runs the whole path on a real X server with a terminal window, and
 * is skipped when xterm or the server is not available.
 */
#include "SelfTest/ScreenshotCheck.h"

#include "Platform/Capture/X11StillGrab.h"
#include "Platform/Capture/XServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace vorlen::CaptureSelfTest {
namespace {

// The position is the same for all windows made here, since the tests vary only the owner and the
// size.
WindowInfo shotCheckWindow(std::uint32_t id, const QString& owner, const QSizeF& size)
{
    WindowInfo window;
    window.id = id;
    window.ownerName = owner;
    window.frame = QRectF(QPointF(100, 100), size);
    return window;
}

// A desktop whose stills are grey pictures of the asked size (one pixel a point) and whose windows read `lines`.
ScreenshotCheckDesk shotCheckDesk(std::vector<WindowInfo> windows, Result<QStringList> lines)
{
    ScreenshotCheckDesk desk;
    desk.screen.id = 7;
    desk.screen.frame = QRectF(0, 0, 1280, 720);
    desk.screen.visibleFrame = desk.screen.frame;
    desk.windows = std::move(windows);
    // The lambda keeps its own copy of the screen, because desk is a local that is gone from here
    // once the function returns.
    desk.captureImage = [screen = desk.screen,
                         all = desk.windows](const CaptureTarget& target) -> Result<std::pair<QImage, double>> {
        // A display still covers the whole screen and other stills take the target's rectangle, so
        // the size checks pass unless a test replaces this callback.
        QSizeF size = target.kind == CaptureTarget::Kind::display ? screen.frame.size() : target.rect.size();
        QImage image(size.toSize(), QImage::Format_RGB32);
        // Any clearly non-black grey will do; this fill is what lets the "not black" checks pass.
        image.fill(QColor(120, 120, 120));
        return std::pair<QImage, double>(image, 1.0);
    };
    // The picture is ignored: the given lines, or the given error, come back for whichever still
    // is read.
    desk.recognizeText = [lines](const QImage&) { return lines; };
    return desk;
}

// Writes the checks in report order as "name+" for a pass and "name-" for a failure, joined by
// spaces. Comparing this one string covers the order and outcome of the checks and also shows a
// check that is missing or extra.
QString checkNames(const SimpleReport& report)
{
    QStringList names;
    for (const Check& check : report.checks) {
        names << check.name + (check.passed ? "+" : "-");
    }
    return names.join(QLatin1Char(' '));
}

TEST(ScreenshotCheckTest, ChoosesThePreferredApplicationsWindowAndChecksEachStill)
{
    // Terminal's 500x300 window must win although Finder's is first in the list and larger. The
    // 90x90 window of the same application must not be taken.
    const SimpleReport report = runScreenshots(
        shotCheckDesk({shotCheckWindow(1, "Finder", {800, 600}), shotCheckWindow(2, "Xcode", {400, 300}),
                       shotCheckWindow(3, "Terminal", {500, 300}), shotCheckWindow(4, "Terminal", {90, 90})},
                      QStringList{"hello there"}));
    EXPECT_EQ(checkNames(report),
              "display size+ display not black+ area size+ area not black+ window size+ window not black+ "
              "OCR finds text+");
    EXPECT_TRUE(report.passed);
    EXPECT_EQ(report.values.at("display"), "1280x720 @1.0x");
    EXPECT_EQ(report.values.at("area"), "641x401");
    EXPECT_EQ(report.values.at("window app"), "Terminal");
    EXPECT_EQ(report.values.at("window"), "500x300");
    // "hello there" is eleven characters with its space counted.
    EXPECT_EQ(report.values.at("ocr characters"), "11");
}

// A black area still (a desktop that gives a picture of the right size but nothing in it) fails as a black display
// still does, its size check still passing.
TEST(ScreenshotCheckTest, ABlackAreaStillFailsItsCheck)
{
    ScreenshotCheckDesk desk = shotCheckDesk({shotCheckWindow(1, "Terminal", {500, 300})}, QStringList{"hello there"});
    // The capture copies the current callback before the assignment replaces it. Calling
    // desk.captureImage from inside the new one would make it call itself without end.
    desk.captureImage = [grey = desk.captureImage](const CaptureTarget& target) -> Result<std::pair<QImage, double>> {
        Result<std::pair<QImage, double>> still = grey(target);
        // A still that failed holds no picture to paint, so the result is tested before it is
        // used.
        if (still && target.kind == CaptureTarget::Kind::area) {
            still->first.fill(Qt::black);
        }
        return still;
    };
    const SimpleReport report = runScreenshots(desk);
    EXPECT_EQ(checkNames(report), "display size+ display not black+ area size+ area not black- window size+ "
                                  "window not black+ OCR finds text+");
    EXPECT_FALSE(report.passed);
}

TEST(ScreenshotCheckTest, FailuresBecomeFailingChecks)
{
    struct Case {
        std::vector<WindowInfo> windows;
        Result<QStringList> lines;
        const char* checks;
    };
    // The rows sit on both sides of the limits. A window 299 wide is too narrow and leaves a lone
    // failing window check, while 300x200 is accepted, also from an application that is not a
    // preferred one. Five characters fail the text check and six pass it. When the reader itself
    // fails, the window stills have already been checked, so their results stay and a failing
    // window check follows in place of the text check.
    const Case cases[] = {
        {{shotCheckWindow(1, "Editor", {299, 500})},
         QStringList{},
         "display size+ display not black+ area size+ area not black+ window-"},
        {{shotCheckWindow(1, "Editor", {300, 200})},
         QStringList{"12345"},
         "display size+ display not black+ area size+ area not black+ window size+ window not black+ OCR finds text-"},
        {{shotCheckWindow(1, "Editor", {300, 200})},
         QStringList{"123456"},
         "display size+ display not black+ area size+ area not black+ window size+ window not black+ OCR finds text+"},
        {{shotCheckWindow(1, "Editor", {300, 200})},
         Error::make(Error::Code::generic, "no engine"),
         "display size+ display not black+ area size+ area not black+ window size+ window not black+ window-"},
    };
    for (const Case& each : cases) {
        const SimpleReport report = runScreenshots(shotCheckDesk(each.windows, each.lines));
        EXPECT_EQ(checkNames(report), QString::fromLatin1(each.checks));
        // One row has only passing checks, so this asks just that a report never passes with a
        // failed check in it.
        EXPECT_FALSE(report.passed && checkNames(report).contains('-'));
    }
}

// A desktop that takes no still of a single window (Wayland) skips the window check with its reason, whatever
// windows are known, and is never asked for one: the report passes on the stills it can take.
TEST(ScreenshotCheckTest, ARefusedWindowStillIsSkippedWithTheDesktopsReason)
{
    ScreenshotCheckDesk desk = shotCheckDesk({shotCheckWindow(1, "Terminal", {500, 300})}, QStringList{"hello there"});
    // A non-empty refusal is what turns the window check into a skipped entry; the Terminal window
    // above would otherwise have been taken.
    desk.windowRefusal = QStringLiteral("whole displays only");
    std::vector<CaptureTarget::Kind> asked;
    // Notes the kind of each still asked for and hands the work to the grey callback. The list is
    // captured by reference, so it has to live until runScreenshots() returns.
    desk.captureImage = [&asked, grey = desk.captureImage](const CaptureTarget& target) {
        asked.push_back(target.kind);
        return grey(target);
    };
    const SimpleReport report = runScreenshots(desk);
    EXPECT_EQ(checkNames(report), "display size+ display not black+ area size+ area not black+");
    ASSERT_EQ(report.skipped.size(), 1U);
    EXPECT_EQ(report.skipped.front().name, "window");
    EXPECT_EQ(report.skipped.front().detail, "whole displays only");
    EXPECT_TRUE(report.passed);
    // The skipped entries must reach the written report too, not only the struct.
    const JSONValue json = report.toJSON();
    ASSERT_NE(json.objectValue(), nullptr);
    EXPECT_EQ(json.objectValue()->count(QStringLiteral("skipped")), 1U);
    EXPECT_EQ(report.values.count(QStringLiteral("window app")), 0U);
    // Exactly one display and one area were asked for, so the refusal was respected before any
    // window still was tried.
    EXPECT_EQ(asked, (std::vector<CaptureTarget::Kind>{CaptureTarget::Kind::display, CaptureTarget::Kind::area}));
}

// The self-test on a real X server, through the screenshot tools' own still and text path, reading a terminal
// that shows a directory listing: every row comes back as one line, not one line per cell.
TEST(ScreenshotCheckTest, ReadsATerminalListingRowByRowOnARealScreen)
{
    const QString xterm = QStandardPaths::findExecutable(QStringLiteral("xterm"));
    if (xterm.isEmpty()) {
        GTEST_SKIP() << "xterm is not installed (scripts/setup installs it)";
    }
    test::XServer::Options options;
    options.windowManager = true;
    QString why;
    const std::unique_ptr<test::XServer> server = test::XServer::start(options, &why);
    if (!server) {
        GTEST_SKIP() << why.toStdString();
    }
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A listing as a terminal prints it, its columns far apart: permissions, links, owner, size, date, name.
    QFile table(QDir(folder.path()).filePath(QStringLiteral("listing.txt")));
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    table.write("total 48\n"
                "drwxr-xr-x     4    mara       4096    Dec 14 09:12    .\n"
                "drwxr-xr-x    18    mara       4096    Dec 11 17:40    ..\n"
                "-rw-r--r--     1    mara        220    Dec  2 08:03    budget.csv\n"
                "-rw-r--r--     1    root      18734    Nov 28 21:55    draft-notes.txt\n"
                "drwx------     2    mara       4096    Dec 14 09:12    keys\n"
                "-rwxr-xr-x     1    mara        913    Oct 30 11:20    launch.sh\n"
                "-rw-------     1    mara         64    Dec  9 13:47    token.json\n"
                "-rw-r--r--     1    mara       1180    Dec 13 18:02    notes.md\n");
    // Closing writes out the buffered text, so the terminal's shell finds the complete file.
    table.close();
    QProcess terminal;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Sends the terminal to the test's own server instead of the desktop the tests are run from.
    environment.insert(QStringLiteral("DISPLAY"), server->display());
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    terminal.setProcessEnvironment(environment);
    // The shell command names listing.txt without a folder, so it has to start in this one.
    terminal.setWorkingDirectory(folder.path());
    // Nine rows in six columns.
    terminal.start(xterm, {QStringLiteral("-geometry"), QStringLiteral("90x14+60+60"), QStringLiteral("-fa"),
                           QStringLiteral("DejaVu Sans Mono"), QStringLiteral("-fs"), QStringLiteral("13"),
                           QStringLiteral("-bg"), QStringLiteral("#181818"), QStringLiteral("-fg"),
                           QStringLiteral("#DCDCDC"), QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                           QStringLiteral("cat listing.txt; exec sleep 600")});
    // The sleep after cat keeps the shell, and with it the window, alive until the test kills the
    // terminal.
    ASSERT_TRUE(terminal.waitForStarted());
    QString found;
    ASSERT_TRUE(test::waitUntil([&] {
        // The window appears some time after the process has started, so the search is repeated
        // until it succeeds.
        return server->run(QStringLiteral("xdotool"),
                           {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                            QStringLiteral("xterm")},
                           &found);
    }));
    ScreenSourceRequest window;
    // xdotool prints one window id per line and the first is used. With no line at all, value(0)
    // gives an empty string that converts to 0, which the next assertion catches.
    window.windowID = found.split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(0).toUInt();
    ASSERT_NE(window.windowID, 0U) << found.toStdString();
    // The listing is on screen once its last row (row 9 of the terminal's 14) has light text.
    ASSERT_TRUE(test::waitUntil([&] {
        // A grab may fail while the window is still being set up; that counts as not ready yet and
        // is tried again.
        const Result<QImage> still = X11StillGrab::grab(window, false, server->display());
        if (!still) {
            return false;
        }
        // The geometry asks for 14 text rows, so a fourteenth of the height is about one row. Row
        // nine starts after eight of them: at a height of 308 a row is 22 pixels and the strip
        // starts at 176.
        const int rowHeight = still->height() / 14;
        const QImage lastRow =
            still->copy(0, 8 * rowHeight, still->width(), rowHeight).convertToFormat(QImage::Format_Grayscale8);
        for (int y = 0; y < lastRow.height(); ++y) {
            const uchar* row = lastRow.constScanLine(y);
            // The background #181818 is grey 24 and the text #DCDCDC is grey 220, so 160 is
            // reached only by text. The scan stops at the width because QImage may pad its rows
            // beyond the last pixel.
            if (std::any_of(row, row + lastRow.width(), [](uchar grey) { return grey > 160; })) {
                return true;
            }
        }
        return false;
    }));

    const SimpleReport report = screenshotReport(server->display());
    // The terminal is ended before the results are judged, so a failed assertion below cannot
    // leave it running.
    terminal.kill();
    terminal.waitForFinished();
    for (const Check& check : report.checks) {
        EXPECT_TRUE(check.passed) << check.name.toStdString() << ": " << check.detail.toStdString();
    }
    // Looked up with find(), since at() would throw on a missing value instead of failing the
    // assertion.
    const auto lines = report.values.find(QStringLiteral("ocr lines"));
    ASSERT_NE(lines, report.values.end());
    // The "total" line and the eight entries below it make nine.
    EXPECT_EQ(lines->second.toStdString(), "9");
}

} // namespace
} // namespace vorlen::CaptureSelfTest
