/*
 * Runs the recorder controller through its whole scripted session on the rig's private servers and
 * compares the report with the steps expected of it. The session is one call to runController, so
 * the test sees its course only through the names and results of the checks and the values in the
 * report. Afterwards it looks into the self-test root for folders the session should have removed.
 */
#include "SelfTest/ControllerRun.h"

#include "SelfTest/CaptureRig.h"
#include "SelfTest/RunFolder.h"

#include <QDir>

#include <gtest/gtest.h>

namespace vorlen::CaptureSelfTest {
namespace {

// Adds nothing to the rig fixture; it gives these tests a suite name and a rig of their own.
class ControllerRunTest : public test::CaptureRigTest {};

// Three real takes through the headless recorder controller: restarted, discarded, then paused once and saved.
TEST_F(ControllerRunTest, TheRecorderControllerPassesEveryStep)
{
    // The test body runs only when both servers are up, so they can be dereferenced here.
    const SimpleReport report = runController(CaptureEnvironment{rig_.display->display(), rig_.sound->address(), {}});
    const QByteArray json = report.toJSON().pretty();
    EXPECT_EQ(report.name, QStringLiteral("controller"));
    std::vector<QString> names;
    for (const Check& check : report.checks) {
        names.push_back(check.name);
    }
    // The comparison covers order and number as well as names: a step that is added, renamed or
    // moved in the controller run has to be changed here too.
    const std::vector<QString> expected{QStringLiteral("starting"),
                                        QStringLiteral("recording"),
                                        QStringLiteral("pill timer runs"),
                                        QStringLiteral("paused"),
                                        QStringLiteral("pill shows paused"),
                                        QStringLiteral("timer frozen while paused"),
                                        QStringLiteral("resumed"),
                                        QStringLiteral("timer runs after resume"),
                                        QStringLiteral("restart begins"),
                                        QStringLiteral("restart resets timer"),
                                        QStringLiteral("restart deletes old take"),
                                        QStringLiteral("discard cancelled keeps recording"),
                                        QStringLiteral("discard"),
                                        QStringLiteral("discard leaves nothing"),
                                        QStringLiteral("second take"),
                                        QStringLiteral("stopping"),
                                        QStringLiteral("saved"),
                                        QStringLiteral("idle after stop"),
                                        QStringLiteral("saved duration matches pill"),
                                        QStringLiteral("pause split into 2 clips"),
                                        QStringLiteral("exactly one bundle")};
    // Does not stop the test, so a run that broke off early also shows the results below, each
    // with the full report.
    EXPECT_EQ(names, expected) << json.constData();
    EXPECT_TRUE(report.passed) << json.constData();
    EXPECT_EQ(report.values.at(QStringLiteral("clips")), QStringLiteral("2"));
    const Result<QString> root = selfTestRoot();
    ASSERT_TRUE(root);
    // Looks at the root as a whole: any folder there whose name starts with "controller-" fails
    // the test, whichever run made it.
    EXPECT_TRUE(QDir(*root).entryList({QStringLiteral("controller-*")}, QDir::Dirs).isEmpty());
}

} // namespace
} // namespace vorlen::CaptureSelfTest
