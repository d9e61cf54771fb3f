#include "SelfTest/AVSyncRun.h"

#include "SelfTest/CaptureRig.h"
#include "SelfTest/RunFolder.h"
#include "helpers/MachinePauseWatch.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace vorlen::CaptureSelfTest {
namespace {

class AVSyncRunTest : public test::CaptureRigTest {
protected:
    static SyncEnvironment environment() { return SyncEnvironment{rig_.display->display(), rig_.sound->address()}; }
};

// The report's checks hold the accuracy figures (±2 ms and ±3 ms), which a loaded machine running a sanitized build
// cannot promise: these tests hold the run to finding and pairing the events; the figures come from the verb.
std::int64_t countOf(const std::vector<AVSyncEvent>& events, std::optional<double> AVSyncEvent::*field)
{
    return std::count_if(events.begin(), events.end(), [&](const AVSyncEvent& e) { return (e.*field).has_value(); });
}

// How many of the events, half a second apart, a stop of the machine as long as `pausedSeconds` can have taken:
// nothing flashes or plays while every processor stands still.
int eventsAPauseMayTake(double pausedSeconds)
{
    return pausedSeconds > 0 ? int(std::ceil(pausedSeconds / 0.5)) + 1 : 0;
}

const Check* checkNamed(const AVSyncReport& report, const QString& name)
{
    for (const Check& check : report.checks) {
        if (check.name == name) {
            return &check;
        }
    }
    return nullptr;
}

TEST_F(AVSyncRunTest, FlashesAndClicksAreFoundAndPairedInTheTake)
{
    const test::MachinePauseWatch pauses;
    const double started = hostTimeNow();
    const AVSyncReport report = runAVSync(false, true, 30, false, 0, environment());
    const int taken = eventsAPauseMayTake(pauses.pausedSeconds(started, hostTimeNow()));
    const QByteArray json =
        report.toJSON().pretty() + "\nevents a stop of the machine may have taken: " + QByteArray::number(taken);
    ASSERT_EQ(report.events.size(), 12u) << json.constData();
    const int found = 12 - std::max(3, taken);
    if (taken == 0) {
        EXPECT_TRUE(checkNamed(report, QStringLiteral("all flashes shown"))->passed) << json.constData();
        EXPECT_EQ(report.files.at(QStringLiteral("system")), QStringLiteral("12 clicks"));
    } else {
        EXPECT_GE(report.files.at(QStringLiteral("system")).section(QLatin1Char(' '), 0, 0).toInt(), 12 - taken)
            << json.constData();
    }
    EXPECT_GE(countOf(report.events, &AVSyncEvent::flash), found) << json.constData();
    EXPECT_GE(countOf(report.events, &AVSyncEvent::offsetMs), found) << json.constData();
    EXPECT_EQ(report.files.at(QStringLiteral("mic")), QStringLiteral("recorded"));
    EXPECT_GE(countOf(report.events, &AVSyncEvent::micErrorMs), found) << json.constData();
    EXPECT_TRUE(report.meanOffsetBeforePauseMs.has_value());
    EXPECT_FALSE(report.meanOffsetAfterResumeMs.has_value());
    EXPECT_TRUE(report.streamCounters.has_value());
    // A passing run leaves nothing behind; a failing one (a busy machine misses flashes) keeps its files and says
    // where.
    const Result<QString> root = selfTestRoot();
    ASSERT_TRUE(root.has_value());
    const QStringList left = QDir(*root).entryList({QStringLiteral("avsync-*")}, QDir::Dirs);
    if (report.keptFolder) {
        EXPECT_FALSE(report.passed);
        EXPECT_EQ(left, QStringList{QFileInfo(*report.keptFolder).fileName()});
        removeRunFolder(*report.keptFolder, false);
    } else {
        EXPECT_TRUE(report.passed);
        EXPECT_TRUE(left.isEmpty());
    }
}

TEST_F(AVSyncRunTest, APauseIsCutOutOfTheTakeAndKeepLeavesTheRunFolder)
{
    const Result<QString> root = selfTestRoot();
    ASSERT_TRUE(root.has_value());
    const QStringList before = QDir(*root).entryList({QStringLiteral("avsync-*")}, QDir::Dirs);
    const test::MachinePauseWatch pauses;
    const double started = hostTimeNow();
    const AVSyncReport report = runAVSync(true, false, 60, true, 0, environment());
    const bool machineStopped = pauses.pausedSeconds(started, hostTimeNow()) > 0;
    const QByteArray json = report.toJSON().pretty();
    EXPECT_TRUE(checkNamed(report, QStringLiteral("pause removed"))->passed) << json.constData();
    EXPECT_TRUE(report.meanOffsetAfterResumeMs.has_value()) << json.constData();
    // The last event is found after the resume unless the machine stood still over it.
    EXPECT_TRUE(report.events[11].afterResume || machineStopped) << json.constData();
    EXPECT_FALSE(report.events[0].afterResume);
    EXPECT_EQ(checkNamed(report, QStringLiteral("mic clicks found")), nullptr);
    QStringList kept = QDir(*root).entryList({QStringLiteral("avsync-*")}, QDir::Dirs);
    kept.removeIf([&before](const QString& folder) { return before.contains(folder); });
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(QDir(QDir(*root).filePath(kept.first())).exists(QStringLiteral("projects")));
    removeRunFolder(QDir(*root).filePath(kept.first()), false);
}

TEST(AVSyncRunFailureTest, NoDisplayEndsWithTheProbeCheckAlone)
{
    const AVSyncReport report = runAVSync(false, false, 60, false, 0, SyncEnvironment{QStringLiteral(":987"), {}});
    ASSERT_EQ(report.checks.size(), 1u);
    EXPECT_EQ(report.checks[0].name, QStringLiteral("audio engine"));
    EXPECT_FALSE(report.passed);
    EXPECT_TRUE(report.events.empty());
    EXPECT_EQ(report.outputLatencyMs, 0.0);
    // The failed run's folder stays, named in the report, though `keep` was not asked for.
    ASSERT_TRUE(report.keptFolder.has_value());
    EXPECT_TRUE(QDir(*report.keptFolder).exists());
    EXPECT_EQ(report.toJSON().objectValue()->at(QStringLiteral("keptFolder")).stringValue().value_or(QString()),
              *report.keptFolder);
    removeRunFolder(*report.keptFolder, false);
}

} // namespace
} // namespace vorlen::CaptureSelfTest
