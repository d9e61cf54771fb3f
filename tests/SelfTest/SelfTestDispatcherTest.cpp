/*
 * Checks how the self-test command chooses a test from its words, runs it and turns the report
 * into an exit status. The tests are reached through DispatchHooks, which FakeMachine fills with
 * lambdas that log their arguments and return a prepared report. For most verbs the dispatcher
 * first asks whether the machine can capture at all. The statuses seen here are 0 for a pass, 1
 * for a failure, 2 for help or an unknown verb, 3 when capture is impossible and 4 for a skipped
 * camera test.
 */
#include "SelfTest/SelfTestDispatcher.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vorlen::CaptureSelfTest {
namespace {

// Builds a finished report with a single check, so despite the name the whole report fails when
// passed is false.
JSONValue passingReport(const QString& name, bool passed)
{
    SimpleReport report;
    report.name = name;
    Checks checks;
    checks.add(QStringLiteral("step"), passed);
    report.finish(checks);
    return report.toJSON();
}

// Hooks that record which test ran with what, on a machine that can or cannot capture.
struct FakeMachine {
    bool canCapture = true;
    std::optional<QString> reason;
    bool testPasses = true;
    bool cameraSkipped = false;
    QStringList ran;

    // The lambdas hold a pointer to this machine and read its fields when called. The machine must
    // therefore outlive the hooks, and a field changed later still takes effect.
    DispatchHooks hooks()
    {
        DispatchHooks hooks;
        // The number is the count of displays found, which the permissions report prints.
        hooks.probeCapture = [this]() -> Result<int> {
            if (canCapture) {
                return 1;
            }
            return Error::make(Error::Code::unsupported, QStringLiteral("No X server answers at :99."));
        };
        // Separate from the probe: a server may answer while the screen still cannot be recorded,
        // for instance because it is locked.
        hooks.unavailableReason = [this] { return reason; };
        hooks.capture = [this](const Config& config) {
            ran.append(QStringLiteral("capture %1").arg(config.seconds));
            return passingReport(QStringLiteral("capture"), testPasses);
        };
        // The comma operator logs the run first and then yields the report as the return value.
        hooks.screenshot = [this] { return ran.append(QStringLiteral("screenshot")), passingReport({}, testPasses); };
        hooks.meter = [this] { return ran.append(QStringLiteral("meter")), passingReport({}, testPasses); };
        hooks.controller = [this] { return ran.append(QStringLiteral("controller")), passingReport({}, testPasses); };
        hooks.refresh = [this](std::int64_t fps) {
            ran.append(QStringLiteral("refresh %1").arg(fps));
            return passingReport(QStringLiteral("refresh"), testPasses);
        };
        hooks.arrange = [this] { return ran.append(QStringLiteral("arrange")), passingReport({}, testPasses); };
        hooks.avsync = [this](bool pause, bool mic, std::int64_t fps, bool keep, double seconds) {
            // The flags print as 0 or 1, so "avsync 0 1 30 1 3" means no pause, microphone on, 30
            // fps, files kept and the default three seconds.
            ran.append(QStringLiteral("avsync %1 %2 %3 %4 %5").arg(pause).arg(mic).arg(fps).arg(keep).arg(seconds));
            return passingReport({}, testPasses);
        };
        hooks.camera = [this](const Config&) {
            ran.append(QStringLiteral("camera"));
            // The camera report carries an extra "skipped" member, from which the dispatcher tells
            // a skipped test from a failed one.
            JSONValue report = passingReport({}, testPasses);
            (*report.objectValue())[QStringLiteral("skipped")] = cameraSkipped;
            return report;
        };
        hooks.quality = [this](const Config&, bool synthetic) {
            ran.append(QStringLiteral("quality %1").arg(synthetic));
            return passingReport({}, testPasses);
        };
        hooks.matrix = [this](bool quick) {
            ran.append(QStringLiteral("matrix %1").arg(quick));
            return passingReport({}, testPasses);
        };
        return hooks;
    }
};

// An empty expectedRuns asserts that no test was started at all.
struct DispatchCase {
    const char* name;
    QStringList args;
    bool canCapture;
    bool testPasses;
    int expectedStatus;
    QStringList expectedRuns;
};
class SelfTestDispatchTest : public testing::TestWithParam<DispatchCase> {};
TEST_P(SelfTestDispatchTest, RunsTheVerbAndReturnsItsStatus)
{
    FakeMachine machine;
    machine.canCapture = GetParam().canCapture;
    machine.testPasses = GetParam().testPasses;
    EXPECT_EQ(dispatch(GetParam().args, machine.hooks()), GetParam().expectedStatus);
    EXPECT_EQ(machine.ran, GetParam().expectedRuns);
}
// No words and "help" are answered before the capture check, so they give 2 even where capture is
// impossible. An unknown verb is turned down only after it: "--help" gives 3 on such a machine,
// while "Capture", wrong by its capital, gives 2 on a working one. The verbs refresh, permissions
// and synthetic quality need no capture and give 0 without it, and a refused request-screen gives
// 1. An unreadable rate is run as 60.
INSTANTIATE_TEST_SUITE_P(
    Rows, SelfTestDispatchTest,
    testing::Values(
        DispatchCase{"noArguments", {}, false, true, 2, {}}, DispatchCase{"help", {"help"}, false, true, 2, {}},
        DispatchCase{"unknownVerbAfterThePrecondition", {"Capture"}, true, true, 2, {}},
        DispatchCase{"unknownVerbCannotCapture", {"--help"}, false, true, 3, {}},
        DispatchCase{"capturePasses", {"capture", "--seconds", "2"}, true, true, 0, {"capture 2"}},
        DispatchCase{"captureFails", {"capture"}, true, false, 1, {"capture 3"}},
        DispatchCase{"captureCannotCapture", {"capture"}, false, true, 3, {}},
        DispatchCase{"refreshIsExempt", {"refresh", "--fps", "abc"}, false, true, 0, {"refresh 60"}},
        DispatchCase{"refreshRate", {"refresh", "--fps", "120"}, true, true, 0, {"refresh 120"}},
        DispatchCase{"avsyncFlags", {"avsync", "--mic", "--fps", "30", "--keep"}, true, true, 0, {"avsync 0 1 30 1 3"}},
        DispatchCase{"avsyncLong", {"avsync", "--seconds", "600"}, true, true, 0, {"avsync 0 0 60 0 600"}},
        DispatchCase{"qualitySyntheticIsExempt", {"quality", "--synthetic"}, false, true, 0, {"quality 1"}},
        DispatchCase{"qualityNeedsCapture", {"quality"}, false, true, 3, {}},
        DispatchCase{"matrixQuick", {"matrix", "--quick"}, true, false, 1, {"matrix 1"}},
        DispatchCase{"permissionsAlwaysZero", {"permissions"}, false, true, 0, {}},
        DispatchCase{"requestScreenRefused", {"request-screen"}, false, true, 1, {}},
        DispatchCase{"meter", {"meter"}, true, true, 0, {"meter"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(SelfTestDispatcherTest, AScreenThatCannotBeRecordedNowEndsWithTheErrorReport)
{
    QTemporaryDir folder;
    FakeMachine machine;
    // The probe still succeeds here, so the reason alone has to stop the run.
    machine.reason = QStringLiteral("the screen is locked");
    const QString out = folder.filePath(QStringLiteral("r.json"));
    EXPECT_EQ(dispatch({QStringLiteral("capture"), QStringLiteral("--out"), out}, machine.hooks()), 3);
    EXPECT_TRUE(machine.ran.isEmpty());
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Even a run that never starts leaves a readable report at the path given with --out.
    const Result<JSONValue> report = JSONValue::parse(file.readAll());
    ASSERT_TRUE(report.has_value());
    const JSONValue::Object& object = *report->objectValue();
    EXPECT_EQ(object.at(QStringLiteral("name")).stringValue(), QStringLiteral("error"));
    EXPECT_EQ(object.at(QStringLiteral("values")).objectValue()->at(QStringLiteral("error")).stringValue(),
              QStringLiteral("cannot capture: the screen is locked"));
}

TEST(SelfTestDispatcherTest, OutIsTakenOutWhereverItStandsAndAFinalOutStays)
{
    QTemporaryDir folder;
    FakeMachine machine;
    // The folder "sub" does not exist yet, so the dispatcher has to create it.
    const QString out = folder.filePath(QStringLiteral("sub/r.json"));
    // The option and its path are removed before the verb is looked for, which leaves refresh as
    // the first word.
    EXPECT_EQ(dispatch({QStringLiteral("--out"), out, QStringLiteral("refresh")}, machine.hooks()), 0);
    EXPECT_TRUE(QFile::exists(out));
    EXPECT_EQ(machine.ran, QStringList{QStringLiteral("refresh 60")});

    // A final --out has no path after it, so it stays among the words and capture runs with its
    // defaults.
    EXPECT_EQ(dispatch({QStringLiteral("capture"), QStringLiteral("--out")}, machine.hooks()), 0);
    EXPECT_EQ(machine.ran.last(), QStringLiteral("capture 3"));
}

TEST(SelfTestDispatcherTest, HelpWritesNoFile)
{
    QTemporaryDir folder;
    FakeMachine machine;
    const QString out = folder.filePath(QStringLiteral("r.json"));
    // Help ends before a report exists, so the path is left untouched.
    EXPECT_EQ(dispatch({QStringLiteral("help"), QStringLiteral("--out"), out}, machine.hooks()), 2);
    EXPECT_FALSE(QFile::exists(out));
}

TEST(SelfTestDispatcherTest, ASkippedCameraTestEndsWithFourAndAFailedOneWithOne)
{
    FakeMachine machine;
    // The report is both failed and skipped, and the skip decides the status. Once the flag is
    // cleared, the same failure gives 1.
    machine.testPasses = false;
    machine.cameraSkipped = true;
    EXPECT_EQ(dispatch({QStringLiteral("camera")}, machine.hooks()), 4);
    machine.cameraSkipped = false;
    EXPECT_EQ(dispatch({QStringLiteral("camera")}, machine.hooks()), 1);
}

TEST(SelfTestDispatcherTest, PermissionsListWhatTheProcessMayUse)
{
    FakeMachine machine;
    // Neither the failed probe nor the sleeping display fails this report: it states what it found
    // and holds no checks.
    machine.canCapture = false;
    machine.reason = QStringLiteral("the display is asleep");
    const SimpleReport report = permissionsReport(machine.hooks());
    EXPECT_TRUE(report.passed);
    EXPECT_TRUE(report.checks.empty());
    EXPECT_EQ(report.values.size(), 8u);
    EXPECT_TRUE(
        report.values.at(QStringLiteral("measured")).contains(QStringLiteral("microphone and camera: not measured")));
    // The two obstacles show up apart: the reason goes under "capture available" and the probe's
    // own error under the X11 entry.
    EXPECT_EQ(report.values.at(QStringLiteral("screen recording")), QStringLiteral("not authorized"));
    EXPECT_EQ(report.values.at(QStringLiteral("capture available")), QStringLiteral("the display is asleep"));
    EXPECT_EQ(report.values.at(QStringLiteral("screen capture (X11)")),
              QStringLiteral("error: No X server answers at :99."));
}

// On Wayland the probe asks the screen cast portal: the report names that, not an X11 check.
TEST(SelfTestDispatcherTest, PermissionsOnWaylandNameThePortal)
{
    FakeMachine machine;
    DispatchHooks hooks = machine.hooks();
    // Set on the hooks and not on the machine, whose probe still finds its one display.
    hooks.probesPortal = true;
    const SimpleReport report = permissionsReport(hooks);
    // The portal entry takes the place of the X11 one, so the number of values stays the same.
    EXPECT_EQ(report.values.size(), 8u);
    EXPECT_EQ(report.values.count(QStringLiteral("screen capture (X11)")), 0u);
    EXPECT_EQ(report.values.at(QStringLiteral("screen capture (Wayland portal)")), QStringLiteral("ok (1 display(s))"));
    EXPECT_TRUE(report.values.at(QStringLiteral("measured")).contains(QStringLiteral("screen cast portal")));
    EXPECT_FALSE(report.values.at(QStringLiteral("measured")).contains(QStringLiteral("X server")));
}

} // namespace
} // namespace vorlen::CaptureSelfTest
