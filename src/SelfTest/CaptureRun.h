#pragma once

#include "Base/Result.h"
#include "Platform/Capture/DesktopInfo.h"
#include "SelfTest/SelfTestConfig.h"
#include "SelfTest/SelfTestReport.h"
#include "Services/Recording/CaptureTarget.h"
#include "Services/Recording/RecordingEngine.h"

#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace vorlen {
class CameraCapture;
}

namespace vorlen::CaptureSelfTest {

// The rectangle of `area` (X screen pixels, origin top left) in the engine's global points (origin at the bottom
// left, y upward) on a screen `screenHeight` pixels high.
QRectF globalRectOf(const QRect& area, int screenHeight);

// The primary screen of `screens`, else the first; null without screens.
const DesktopScreen* primaryScreen(const std::vector<DesktopScreen>& screens);
// The height in pixels of the X screen holding `screens`.
int desktopHeight(const std::vector<DesktopScreen>& screens);

// What a self-test take records: the target, its rectangle in X screen pixels, the window followed (0: none) and
// the description the report shows.
struct TargetChoice {
    CaptureTarget target;
    QRect pixels;
    std::uint32_t windowID = 0;
    std::map<QString, QString> description;
};

// The target `config` names on this desktop: the primary screen ("display", and any unknown mode), the frontmost
// window of at least 300 x 200 pixels whose owner name contains `windowApp` in any case ("window"), or an 801 x 451
// area centred on the primary screen's work area ("area"). Fails "no suitable on-screen window" when a window take
// finds none.
[[nodiscard]] Result<TargetChoice> makeTarget(const Config& config, const std::vector<DesktopScreen>& screens,
                                              const std::vector<DesktopWindow>& windows);

// The pixel size a take of `choice` should have: its rectangle (a display less the panel strip along its top when
// `includeMenuBar` is false), scaled down to a longest side of 4096 for "h264" and 5120 otherwise, each side rounded
// down to even and at least 2.
QSize expectedPixels(const TargetChoice& choice, const QString& codec, bool includeMenuBar,
                     const std::vector<DesktopScreen>& screens);

// Where the capture test records (empty: the environment's servers).
struct CaptureEnvironment {
    QString display;
    QString pulseServer;
    // Opens the camera a take asks for instead of this machine's V4L2 cameras, when set.
    std::function<Result<std::unique_ptr<CameraCapture>>(const QString& id, const QString& resolution, int frameRate)>
        camera;
};

// The display the take's sources connect to: the environment's X display, or the session's Wayland one.
QString sessionDisplay(const CaptureEnvironment& environment);
// The screens and windows of the session's display server; null when it does not answer.
std::unique_ptr<DesktopInfo> openSessionDesktop(const CaptureEnvironment& environment);

// Saves the take into `folder`'s "projects" (made now; a failure shows when the take is saved) with its work
// folder at `folder`'s "work".
void recordInto(RecordingOptions& options, const QString& folder);

// A self-test's live take: a recording engine made from `options` and started on this desktop's sources at the
// environment's addresses, the one way every take starts. Fails with the engine's error (nothing left running).
// `prepare`, when given, sets the engine's writer up (a settings override, a frame tap) before samples flow.
[[nodiscard]] Result<std::unique_ptr<RecordingEngine>>
startLiveTake(RecordingOptions options, const CaptureEnvironment& environment,
              const std::function<void(RecordingEngine& engine)>& prepare = {});
// The host time of the take's first frame, waiting for it up to 5 s (polling every 5 ms); nothing when none came.
std::optional<double> waitForFirstFrame(const RecordingEngine& engine);
// The screen source's counts of a live take so far.
ScreenSourceCounters liveCounters(const RecordingEngine& engine);

// The saved take's project check: appends "ProjectBundle.load" (project.json of `bundle` opens; nothing else is
// checked when it does not), "CompositionBuilder.build" (the composition built at 720p and 30 fps lasts within
// 0.1 s of the project) and, when `exportDraft`, "Exporter (1 s draft)" (the first second, or the whole of a
// shorter take, exported to "export.mp4" in `runFolder` lasts within 0.15 s of that), setting the report's export
// duration. A missing or broken events.json counts as no events. Never fails: every failure is a check with the
// error's text. Blocks for the build and the export.
// Thread: main thread.
void checkProject(const QString& bundle, const QString& runFolder, bool exportDraft, Checks& checks,
                  CaptureReport& report);

// The real-capture test: records the configured target through the recording engine for `config.seconds` (playing
// test tones into the system audio and pausing as configured), then judges the saved bundle, the movie's length,
// size, pacing, codec and content, the audio and its tones, the cursor samples, the pause and whether the project
// opens and exports. Never fails: every failure is a check. Blocks for the take plus the analysis.
// Thread: main thread.
CaptureReport runCapture(const Config& config, const CaptureEnvironment& environment = {});

} // namespace vorlen::CaptureSelfTest
