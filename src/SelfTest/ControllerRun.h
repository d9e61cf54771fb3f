#pragma once

#include "SelfTest/CaptureRun.h"
#include "SelfTest/SelfTestReport.h"

namespace vorlen::CaptureSelfTest {

// The `controller` verb: drives the real recorder controller, headless, through real takes of the primary display
// (start, pause, resume, restart, a cancelled and a confirmed discard, a fresh take paused once, stop) and checks
// its state, the pill's timer, the work folders, the saved bundle and its callbacks after each step. Returns the
// "controller" report; never fails: every failure is a check. The "controller-" folder is always removed.
// Runs the Qt event loop while it waits. Thread: main thread, with a Qt application.
SimpleReport runController(const CaptureEnvironment& environment = {});

} // namespace vorlen::CaptureSelfTest
