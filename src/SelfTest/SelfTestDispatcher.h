#pragma once

#include "Base/JSONValue.h"
#include "Base/Result.h"
#include "SelfTest/SelfTestConfig.h"
#include "SelfTest/SelfTestReport.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace vorlen::CaptureSelfTest {

// What the dispatcher asks of the machine and which test each verb runs. platformHooks() gives the real ones; tests
// replace some.
struct DispatchHooks {
    // Whether this process can record the screen: the number of displays, or why not.
    std::function<Result<int>()> probeCapture;
    // What probeCapture asked: the X server, or the desktop's screen cast portal on Wayland.
    bool probesPortal = false;
    // Why capture cannot work now ("the display is asleep", "the screen is locked"), or nothing.
    std::function<std::optional<QString>()> unavailableReason;
    // The tests; each returns its report as JSON with "passed" (and "skipped" for the camera test).
    std::function<JSONValue(const Config& config)> capture;
    std::function<JSONValue()> screenshot;
    std::function<JSONValue()> meter;
    std::function<JSONValue()> controller;
    std::function<JSONValue(std::int64_t fps)> refresh;
    std::function<JSONValue()> arrange;
    std::function<JSONValue(bool pause, bool mic, std::int64_t fps, bool keep, double seconds)> avsync;
    std::function<JSONValue(const Config& config)> camera;
    std::function<JSONValue(const Config& config, bool synthetic)> quality;
    std::function<JSONValue(bool quick)> matrix;
};

// The hooks of the real machine: the X server of $DISPLAY, logind, the sound server of the environment.
DispatchHooks platformHooks();

// A report for a test this build does not carry yet: one failing check "available" saying so.
SimpleReport unavailableReport(const QString& name);
JSONValue unavailableTestReport(const QString& name);

// The `selftest` verb: `args` are the words after it. Takes "--out <file>" out of them (the first one; a final
// "--out" without a value stays), runs the test the first word names ("help" when there is none) and prints its
// report (emitReport). Every verb but "refresh", "help", "permissions", "request-screen" and "quality --synthetic"
// first checks that the screen can be recorded and otherwise prints the "error" report and returns 3.
//
// Returns 0 when the report passed (always for "permissions"), 1 when it did not, 2 after the usage line for
// "help" and unknown verbs, 3 for the failed precondition, 4 for a camera test that was skipped.
// Thread: main thread; blocks for the length of the test.
int dispatch(QStringList args, const DispatchHooks& hooks);

// The usage line the verb prints for "help" and unknown verbs.
QString usageLine();

// The "permissions" report: what this process may use, and whether capture is available now.
SimpleReport permissionsReport(const DispatchHooks& hooks);

} // namespace vorlen::CaptureSelfTest
