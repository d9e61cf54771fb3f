#pragma once

#include "SelfTest/CaptureRun.h"
#include "SelfTest/SelfTestConfig.h"
#include "SelfTest/SelfTestReport.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace vorlen::CaptureSelfTest {

// The tests a matrix run calls, one after another; the dispatcher gives the real ones.
struct MatrixTests {
    std::function<CaptureReport(const Config& config)> capture;
    std::function<SimpleReport()> screenshot;
    std::function<SimpleReport()> meter;
    std::function<SimpleReport()> controller;
    std::function<SimpleReport()> arrange;
    std::function<SimpleReport(std::int64_t fps)> refresh;
};

// The real tests, recording on the environment's servers.
MatrixTests platformMatrixTests(const CaptureEnvironment& environment = {});

// The capture configurations of a matrix run: 13, or 2 without exports for `quick`.
std::vector<Config> matrixConfigs(bool quick);

// The table's rows: a capture run, a single test under `key`, the refresh dry run.
QString matrixCaptureRow(const CaptureReport& report);
QString matrixSingleRow(const QString& key, const SimpleReport& report);
QString matrixRefreshRow(const SimpleReport& report);
// The failing checks as "name (detail); …", "-" when none failed.
QString matrixFailures(const std::vector<Check>& checks);

// The `matrix` verb: the real-capture test over every configuration, then the screenshot, meter, controller and
// window-lookup tests and the refresh plan at 30 fps, summed up in a Markdown table written to standard error.
// Passes when every capture and single test passed (the refresh row does not count). Long: minutes for the full
// list. Thread: main thread.
MatrixReport runMatrix(bool quick, const MatrixTests& tests);

} // namespace vorlen::CaptureSelfTest
