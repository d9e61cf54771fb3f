/*
 * Tests the matrix of self-test runs: the table rows made from reports, the lists of
 * configurations, and the run that ties them together. The row tests fill reports by hand and
 * compare the finished text. The run test replaces each real test with a function that notes its
 * call and returns a ready report, so nothing is recorded and the order of calls can be checked.
 */
#include "SelfTest/MatrixRun.h"

#include <gtest/gtest.h>

namespace vorlen::CaptureSelfTest {
namespace {

TEST(MatrixRowsTest, ACaptureRowShowsTheTakeAndItsFailures)
{
    CaptureReport report;
    report.label = QStringLiteral("display hevc 60fps");
    report.pixelWidth = 1280;
    report.pixelHeight = 720;
    report.videoDuration = 2.2;
    report.expectedDuration = 2.2;
    report.frameCount = 132;
    report.measuredFPS = 60;
    report.writer =
        JSONValue::object({{QStringLiteral("encoderBusyDrops"), 1}, {QStringLiteral("duplicatedFrames"), 4}});
    report.firstFrameLatencyMs = 120.4;
    report.checks = {Check{QStringLiteral("fps"), false, QStringLiteral("29.1")},
                     Check{QStringLiteral("start"), true, {}},
                     Check{QStringLiteral("dropped"), false, QStringLiteral("3")}};
    // The last cell lists the failed checks with their details and leaves out "start", which
    // passed. The writer's cell is drops before duplicates, 1/4, and the latency of 120.4 is shown
    // as 120. Without audio its cell is a dash.
    EXPECT_EQ(matrixCaptureRow(report), QStringLiteral("| display hevc 60fps | FAIL | 1280x720 | 2.200/2.200 s | 132 | "
                                                       "60.0 | 1/4 | 120 ms | - | fps (29.1); dropped (3) |"));
    report.passed = true;
    report.checks.clear();
    report.audio = AudioReport{};
    report.audio->rms = 0.01234;
    // A missing tone delay is shown as -1 behind the fixed plus sign, hence "+-1 ms".
    EXPECT_TRUE(matrixCaptureRow(report).endsWith(QStringLiteral("| rms 0.0123, tone +-1 ms | - |")));
    report.audio->toneDelayMs = 42.4;
    EXPECT_TRUE(matrixCaptureRow(report).contains(QStringLiteral("| PASS |")));
    EXPECT_TRUE(matrixCaptureRow(report).contains(QStringLiteral("tone +42 ms")));
}

TEST(MatrixRowsTest, SingleAndRefreshRows)
{
    SimpleReport meter;
    meter.values = {{QStringLiteral("b"), QStringLiteral("2")}, {QStringLiteral("a"), QStringLiteral("1")}};
    meter.passed = true;
    // The values come out sorted by key, although b was given before a. The blank cells bring the
    // row to the ten columns of a capture row.
    EXPECT_EQ(matrixSingleRow(QStringLiteral("meter"), meter),
              QStringLiteral("| meter | PASS | a=1, b=2 | | | | | | | - |"));
    SimpleReport failed;
    failed.checks = {Check{QStringLiteral("start"), false, QStringLiteral("no device")}};
    EXPECT_EQ(matrixSingleRow(QStringLiteral("meter"), failed),
              QStringLiteral("| meter | FAIL |  | | | | | | | start (no device) |"));
    SimpleReport refresh;
    refresh.passed = true;
    refresh.values = {{QStringLiteral("display 1"), QStringLiteral("60.00 Hz \u2192 no change for 30 fps")}};
    // The refresh row shows the value without its key "display 1", unlike the single row above
    // with its a=1.
    EXPECT_EQ(
        matrixRefreshRow(refresh),
        QStringLiteral("| refresh (dry run, 30 fps) | PASS | 60.00 Hz \u2192 no change for 30 fps | | | | | | | - |"));
}

TEST(MatrixRunTest, TheQuickListRunsTwoTakesAndEverySingleTest)
{
    std::vector<Config> seen;
    MatrixTests tests;
    tests.capture = [&](const Config& config) {
        seen.push_back(config);
        CaptureReport report;
        report.label = config.label();
        report.passed = true;
        return report;
    };
    std::vector<QString> order;
    const auto single = [&](const char* name) {
        return [&order, name] {
            order.push_back(QString::fromLatin1(name));
            SimpleReport report;
            report.passed = true;
            return report;
        };
    };
    tests.screenshot = single("screenshot");
    tests.meter = single("meter");
    tests.controller = single("controller");
    tests.arrange = single("arrange");
    tests.refresh = [](std::int64_t fps) {
        EXPECT_EQ(fps, 30);
        SimpleReport report;
        report.passed = false; // a failing dry run does not fail the matrix
        return report;
    };
    const MatrixReport report = runMatrix(true, tests);
    // Two takes, four single tests and the refresh account for seven of the nine lines. The
    // captures alone are kept as full reports.
    EXPECT_EQ(report.table.size(), 9u);
    EXPECT_EQ(report.reports.size(), 2u);
    EXPECT_TRUE(report.passed);
    EXPECT_EQ(seen, matrixConfigs(true));
    EXPECT_FALSE(seen[0].exportProject);
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("screenshot"), QStringLiteral("meter"),
                                           QStringLiteral("controller"), QStringLiteral("arrange")}));
    // The refresh row is the last one and says FAIL, while the matrix as a whole has passed.
    EXPECT_TRUE(report.table.back().contains(QStringLiteral("| FAIL |")));

    // A fresh SimpleReport has not passed, and one such single test is enough to fail the matrix.
    // This second run adds to `seen` and `order` again, so it has to follow the comparisons above.
    tests.meter = [] { return SimpleReport{}; };
    EXPECT_FALSE(runMatrix(true, tests).passed);
}

TEST(MatrixRunTest, TheFullListHasThirteenConfigurations)
{
    const std::vector<Config> configs = matrixConfigs(false);
    ASSERT_EQ(configs.size(), 13u);
    EXPECT_TRUE(configs[0].exportProject);
    // The rows are checked by their index, so a configuration put in anywhere but at the end
    // shifts the ones tested here.
    EXPECT_EQ(configs[5].includeMenuBar, false);
    EXPECT_EQ(configs[12].seconds, 12.0);
    EXPECT_EQ(configs[12].pauseAt, 4.5);
    EXPECT_EQ(configs[7].mode, QStringLiteral("window"));
    EXPECT_TRUE(configs[7].systemAudio);
}

} // namespace
} // namespace vorlen::CaptureSelfTest
