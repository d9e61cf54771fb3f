#pragma once

#include "Base/JSONValue.h"
#include "SelfTest/CaptureRun.h"
#include "SelfTest/SelfTestConfig.h"
#include "SelfTest/SelfTestReport.h"
#include "Services/Recording/CameraRecorder.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace vorlen::CaptureSelfTest {

// The report of the camera test.
struct CameraReport {
    bool skipped = false;
    // The camera's name when the test ran; why not when skipped.
    QString status;
    std::optional<CameraChoice> format;
    double screenDuration = 0; // s, to 1 ms
    double cameraDuration = 0; // s, to 1 ms; 0 when unreadable
    double cameraOffset = 0;   // s, to 1 ms: where the camera file's time 0 lies on the screen's
    std::int64_t cameraFrames = 0;
    double cameraFPS = 0;                // to 0.1
    QString cameraSize;                  // "1280x720"
    QString cameraCodec;                 // "avc1", "hvc1"; empty when unreadable
    double maxGapMs = 0;                 // whole ms
    std::optional<double> maxGapAt;      // screen time of the frame opening the largest gap, to 1 ms
    std::optional<double> gapAtResumeMs; // the camera's gap across the resume point, whole ms
    std::vector<Check> checks;
    bool passed = false;
    // Where a failed run's files were kept ("keptFolder"); absent after a pass.
    std::optional<QString> keptFolder;

    JSONValue toJSON() const;
};

JSONValue cameraChoiceJSON(const CameraChoice& choice);

// The camera measured from its file: the frame times (ascending, camera seconds), the offset on the screen's
// timeline, the resume points (recording seconds), the file's duration, size and codec.
struct CameraTrack {
    std::vector<double> times;
    double offset = 0;
    std::vector<double> resumeTimes;
    double duration = 0;
    QString size;
    QString codec;
};

// Fills the measurements and the checks after "camera.mov" from `track` against `screenDuration` (unrounded):
// size and resolution against the chosen format ("format chosen" fails without one), codec, frame rate, offset,
// end, the gap across the resume point and the largest gap.
void judgeCameraTrack(CameraReport& report, const CameraTrack& track, double screenDuration, Checks& checks);

// Where the camera test records; the default camera as (id, name), nothing when none is connected. Without a
// `defaultCamera` the machine's first V4L2 camera is taken.
struct CameraEnvironment {
    CaptureEnvironment capture;
    std::function<std::optional<std::pair<QString, QString>>()> defaultCamera;
};

// The `camera` verb: records a 320 × 200 area of the primary screen with the default camera for 1.6 s, pauses
// 0.6 s, records 1.6 s more, saves the take and measures its camera file. Skipped without a camera. Never fails:
// every failure is a check. The "camera-" work folder goes unless config.keep or the run failed (then
// `keptFolder` names it). Blocks for the take.
// Thread: main thread.
CameraReport runCamera(const Config& config, const CameraEnvironment& environment = {});

} // namespace vorlen::CaptureSelfTest
