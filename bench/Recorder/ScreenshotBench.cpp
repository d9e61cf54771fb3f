#include "Core/Settings/Prefs.h"
#include "Platform/Capture/X11DesktopInfo.h"
#include "Recorder/CaptureToast.h"
#include "Recorder/DesktopRecorder.h"
#include "Recorder/PickerOverlay.h"
#include "Recorder/RecorderBenchDesktop.h"
#include "Services/Recorder/ScreenshotService.h"
#include "Services/Recording/CaptureContent.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFont>
#include <QLabel>
#include <QTest>

#include <benchmark/benchmark.h>

#include <memory>

namespace vorlen {
namespace {

bool screenshotBenchWait(const std::function<bool()>& condition, double seconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < seconds * 1000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return condition();
}

qsizetype screenshotBenchFiles(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("Screenshot *.png")}, QDir::Files).size();
}

PickerOverlay* screenshotBenchOverlay()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* overlay = qobject_cast<PickerOverlay*>(widget); overlay != nullptr && overlay->isVisible()) {
            return overlay;
        }
    }
    return nullptr;
}

// A full-HD desktop with a window of text over it, as a person's screen shows it.
std::unique_ptr<QLabel> screenshotBenchPage()
{
    QString text;
    for (int line = 0; line < 24; ++line) {
        text += QStringLiteral("Line %1: the quarterly figures are ready for review by the team.\n").arg(line + 1);
    }
    auto page = std::make_unique<QLabel>(text);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(20);
    page->setFont(font);
    page->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    page->setStyleSheet(QStringLiteral("background: white; color: #202020; padding: 20px;"));
    page->setGeometry(0, 0, 1920, 1080);
    page->show();
    return page;
}

// From the pick of the display picker that the "Capture Display" hot key opened to the PNG of the full-HD display
// on disk (self-timer off): the settling wait for the chrome to step aside, the grab, the encoding and the
// checked write.
void BM_HotKeyToSavedDisplayPng(benchmark::State& state)
{
    RecorderBenchDesktop desktop;
    if (const QString why = desktop.start({.width = 1920, .height = 1080, .windowManager = true}); !why.isEmpty()) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    const QString folder = desktop.folder.filePath(QStringLiteral("shots"));
    (void)Prefs::set(Prefs::screenshotFolder, folder);
    (void)Prefs::set(Prefs::screenshotSound, false);
    const std::unique_ptr<QLabel> page = screenshotBenchPage();
    DesktopRecorder recorder(DesktopRecorderHooks{},
                             DesktopRecorderAddresses{desktop.server->display(), desktop.pulse->address()});
    screenshotBenchWait([] { return false; }, 0.5);
    double longest = 0;
    for (auto _ : state) {
        const qsizetype before = screenshotBenchFiles(folder);
        recorder.controller().perform(GlobalCommand::captureDisplay);
        PickerOverlay* overlay = nullptr;
        screenshotBenchWait([&] { return (overlay = screenshotBenchOverlay()) != nullptr; }, 5);
        if (overlay == nullptr) {
            state.SkipWithError("the hot key opened no picker");
            return;
        }
        QElapsedTimer timer;
        timer.start();
        QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(400, 400));
        const bool saved = screenshotBenchWait([&] { return screenshotBenchFiles(folder) > before; }, 10);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        if (!saved) {
            state.SkipWithError("no file within 10 s");
            return;
        }
        state.SetIterationTime(seconds);
        longest = std::max(longest, seconds);
        recorder.captureToast().hide();
        screenshotBenchWait([] { return false; }, 0.3);
    }
    state.counters["longestMs"] = longest * 1000;
}
BENCHMARK(BM_HotKeyToSavedDisplayPng)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

// From a text capture of a full-HD area (the picker's result) to its lines on the clipboard: the settling wait, the
// grab and the recognition of 24 lines of text.
void BM_TextCaptureOfFullHDArea(benchmark::State& state)
{
    RecorderBenchDesktop desktop;
    if (const QString why = desktop.start({.width = 1920, .height = 1080, .windowManager = true}); !why.isEmpty()) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    (void)Prefs::set(Prefs::screenshotSound, false);
    const std::unique_ptr<QLabel> page = screenshotBenchPage();
    DesktopRecorder recorder(DesktopRecorderHooks{},
                             DesktopRecorderAddresses{desktop.server->display(), desktop.pulse->address()});
    screenshotBenchWait([] { return false; }, 0.5);
    ScreenshotService& screenshots = recorder.screenshots();
    bool done = false;
    screenshots.onTextCaptured = [&done] { done = true; };
    CaptureTarget area;
    area.kind = CaptureTarget::Kind::area;
    area.rect = QRectF(0, 0, 1920, 1080);
    area.name = QStringLiteral("Area");
    if (Result<std::unique_ptr<X11DesktopInfo>> info = X11DesktopInfo::open(desktop.server->display())) {
        const ShareableContent content = shareableContent((*info)->screens(), {});
        if (!content.displays.empty()) {
            area.displayID = content.displays.front().id;
        }
    }
    // The recogniser is made on the first capture; a person's first one pays for it once.
    screenshots.captureText(area);
    screenshotBenchWait([&] { return done; }, 20);
    double longest = 0;
    for (auto _ : state) {
        done = false;
        QElapsedTimer timer;
        timer.start();
        screenshots.captureText(area);
        const bool copied = screenshotBenchWait([&] { return done; }, 20);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        if (!copied || recorder.captureToast().card() == nullptr ||
            !recorder.captureToast().card()->title().startsWith(QStringLiteral("Copied"))) {
            state.SkipWithError("no text copied");
            return;
        }
        state.SetIterationTime(seconds);
        longest = std::max(longest, seconds);
    }
    state.counters["longestMs"] = longest * 1000;
}
BENCHMARK(BM_TextCaptureOfFullHDArea)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
} // namespace vorlen
