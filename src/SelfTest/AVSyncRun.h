#pragma once

#include "SelfTest/AVSyncReport.h"

#include <QString>

#include <cstdint>

namespace vorlen::CaptureSelfTest {

// Where the sync test records: the X server and the sound server (empty: the environment's).
struct SyncEnvironment {
    QString display;
    QString pulseServer;
};

// The audio/video sync test: records the probe's window with system audio (and the default microphone with `mic`)
// through the recording engine while it flashes and clicks twelve times, optionally pausing in the middle; then
// finds every flash in the movie and every click in the audio files and reports how far apart they landed. Never
// fails: each failure is a failing check. The run folder is removed afterwards unless `keep` or the run failed
// (then `keptFolder` names it). Blocks for about
// 8 s plus the analysis.
// Thread: main thread.
AVSyncReport runAVSync(bool pause, bool mic, std::int64_t fps, bool keep, double seconds = 0,
                       const SyncEnvironment& environment = {});

} // namespace vorlen::CaptureSelfTest
