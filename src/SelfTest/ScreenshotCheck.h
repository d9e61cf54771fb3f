#pragma once

#include "Base/Result.h"
#include "SelfTest/SelfTestReport.h"
#include "Services/Recording/CaptureContent.h"
#include "Services/Recording/CaptureTarget.h"

#include <QImage>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace vorlen::CaptureSelfTest {

// What the screenshot test needs of the desktop.
struct ScreenshotCheckDesk {
    // The primary screen (frame, visible frame, scale).
    DisplayInfo screen;
    // Other programs' visible windows, front to back.
    std::vector<WindowInfo> windows;
    // Where the desktop takes no still of a single window (Wayland): the screenshot tools' reason, with which the
    // window check is skipped in place of choosing a window.
    std::optional<QString> windowRefusal;
    // A still of the target without the pointer, and its pixels per point.
    std::function<Result<std::pair<QImage, double>>(const CaptureTarget& target)> captureImage;
    std::function<Result<QStringList>(const QImage& image)> recognizeText;
};

// The "screenshot" report: a still of the primary display, of a 641 x 401 point area in its middle and of one
// ordinary window, each checked for its pixel size and for not being black, and the window's text read back.
// Every failure becomes a failing check; a window check the desktop cannot run is skipped, saying why. Nothing is
// saved or shown.
// Thread: main thread; blocks while capturing and recognising.
SimpleReport runScreenshots(const ScreenshotCheckDesk& desk);

// The same through the screenshot tools' own still path and Tesseract: on the X server `display` (empty: the
// environment's), or in a Wayland session from the desktop's screen sharing on the compositor's screens.
SimpleReport screenshotReport(const QString& display);

} // namespace vorlen::CaptureSelfTest
