#include "Services/SelfTest/AVSyncRun.h"

#include "Services/SelfTest/CaptureRig.h"
#include "Services/SelfTest/RunFolder.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>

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
    const AVSyncReport report = runAVSync(false, true, 30, false, 0, environment());
    const QByteArray json = report.toJSON().pretty();
    ASSERT_EQ(report.events.size(), 12u) << json.constData();
    EXPECT_TRUE(checkNamed(report, QStringLiteral("all flashes shown"))->passed) << json.constData();
    EXPECT_GE(countOf(report.events, &AVSyncEvent::flash), 9) << json.constData();
    EXPECT_GE(countOf(report.events, &AVSyncEvent::offsetMs), 9) << json.constData();
    EXPECT_EQ(report.files.at(QStringLiteral("system")), QStringLiteral("12 clicks"));
    EXPECT_EQ(report.files.at(QStringLiteral("mic")), QStringLiteral("recorded"));
    EXPECT_GE(countOf(report.events, &AVSyncEvent::micErrorMs), 9) << json.constData();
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
    const AVSyncReport report = runAVSync(true, false, 60, true, 0, environment());
    const QByteArray json = report.toJSON().pretty();
    EXPECT_TRUE(checkNamed(report, QStringLiteral("pause removed"))->passed) << json.constData();
    EXPECT_TRUE(report.meanOffsetAfterResumeMs.has_value()) << json.constData();
    EXPECT_TRUE(report.events[11].afterResume);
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
