#include "Services/SelfTest/ScreenshotCheck.h"

#include <gtest/gtest.h>

namespace vorlen::CaptureSelfTest {
namespace {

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
    desk.captureImage = [screen = desk.screen,
                         all = desk.windows](const CaptureTarget& target) -> Result<std::pair<QImage, double>> {
        QSizeF size = target.kind == CaptureTarget::Kind::display ? screen.frame.size() : target.rect.size();
        QImage image(size.toSize(), QImage::Format_RGB32);
        image.fill(QColor(120, 120, 120));
        return std::pair<QImage, double>(image, 1.0);
    };
    desk.recognizeText = [lines](const QImage&) { return lines; };
    return desk;
}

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
    const SimpleReport report = runScreenshots(
        shotCheckDesk({shotCheckWindow(1, "Finder", {800, 600}), shotCheckWindow(2, "Xcode", {400, 300}),
                       shotCheckWindow(3, "Terminal", {500, 300}), shotCheckWindow(4, "Terminal", {90, 90})},
                      QStringList{"hello there"}));
    EXPECT_EQ(checkNames(report), "display size+ display not black+ area size+ window size+ window not black+ "
                                  "OCR finds text+");
    EXPECT_TRUE(report.passed);
    EXPECT_EQ(report.values.at("display"), "1280x720 @1.0x");
    EXPECT_EQ(report.values.at("area"), "641x401");
    EXPECT_EQ(report.values.at("window app"), "Terminal");
    EXPECT_EQ(report.values.at("window"), "500x300");
    EXPECT_EQ(report.values.at("ocr characters"), "11");
}

TEST(ScreenshotCheckTest, FailuresBecomeFailingChecks)
{
    struct Case {
        std::vector<WindowInfo> windows;
        Result<QStringList> lines;
        const char* checks;
    };
    const Case cases[] = {
        {{shotCheckWindow(1, "Editor", {299, 500})},
         QStringList{},
         "display size+ display not black+ area size+ window-"},
        {{shotCheckWindow(1, "Editor", {300, 200})},
         QStringList{"12345"},
         "display size+ display not black+ area size+ window size+ window not black+ OCR finds text-"},
        {{shotCheckWindow(1, "Editor", {300, 200})},
         QStringList{"123456"},
         "display size+ display not black+ area size+ window size+ window not black+ OCR finds text+"},
        {{shotCheckWindow(1, "Editor", {300, 200})},
         Error::make(Error::Code::generic, "no engine"),
         "display size+ display not black+ area size+ window size+ window not black+ window-"},
    };
    for (const Case& each : cases) {
        const SimpleReport report = runScreenshots(shotCheckDesk(each.windows, each.lines));
        EXPECT_EQ(checkNames(report), QString::fromLatin1(each.checks));
        EXPECT_FALSE(report.passed && checkNames(report).contains('-'));
    }
}

} // namespace
} // namespace vorlen::CaptureSelfTest
