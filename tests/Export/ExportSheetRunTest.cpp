/*
 * Drives the export sheet's runs and checks the state they leave behind: progress, stage label,
 * error, result and whether a run is active. The upload test replaces the storage calls with its
 * own functions, so it decides when the storage check answers and can count the sends. The
 * hand-off test starts a real run and keeps events flowing until it has ended.
 */
#include "Export/ExportSheetRun.h"

#include "Core/ScopedPrefsFile.h"
#include "Core/Settings/Prefs.h"
#include "Export/ExportSheetFixtures.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace vorlen {
namespace {

class ExportSheetRunTest : public testing::Test {
protected:
    ScopedPrefsFile prefs_;
};

// An upload checks the storage before anything is exported: a refusal ends the run with its sentence, and Cancel
// ends a check that hangs at once, its late answer then starting nothing.
TEST_F(ExportSheetRunTest, AnUploadChecksTheStorageFirstAndCancelEndsAHangingCheck)
{
    ASSERT_TRUE(Prefs::set(Prefs::s3Bucket, QStringLiteral("bucket")).has_value());
    ASSERT_TRUE(Prefs::set(Prefs::s3AccessKeyID, QStringLiteral("key")).has_value());
    const ExportSheetForm form(fixtures::exportSheetSource(fixtures::exportSheetProject()), false,
                               QStringLiteral("s3"));
    ExportSheetRun run(form);
    std::function<void(Result<void>)> answer;
    int sends = 0;
    // The check only keeps its callback, which leaves the run waiting until the test calls it.
    run.setUpload(ExportSheetRun::Upload{
        [&](std::function<void(Result<void>)> done) { answer = std::move(done); },
        [&](const QString&, std::function<void(qint64, qint64)>, std::function<void(Result<QString>)>) { ++sends; },
        {},
    });
    QTemporaryDir folder;
    const QString output = folder.filePath(QStringLiteral("take.mp4"));

    ASSERT_TRUE(run.startFile(output, {}));
    EXPECT_TRUE(run.progress().has_value());
    EXPECT_EQ(run.stageLabel(), QStringLiteral("Checking your storage\u2026"));
    ASSERT_TRUE(answer);
    answer(Error::make(Error::Code::io, QStringLiteral("Bucket not found (HTTP 404). ")));
    // No events are processed in between, so the run must end inside the callback itself.
    EXPECT_FALSE(run.progress().has_value());
    EXPECT_FALSE(run.result().has_value());
    EXPECT_EQ(run.error(), QStringLiteral("Bucket not found (HTTP 404). "));
    EXPECT_FALSE(run.isRunning());
    // Nothing was exported yet, so there is no file whose upload could be tried again.
    EXPECT_FALSE(run.canRetryUpload());

    // Emptied so that the later check for a callback proves the second start asked the storage
    // again.
    answer = {};
    ASSERT_TRUE(run.startFile(output, {}));
    run.cancel();
    EXPECT_FALSE(run.progress().has_value());
    EXPECT_FALSE(run.result().has_value());
    EXPECT_EQ(run.error(), QStringLiteral("Export cancelled"));
    ASSERT_TRUE(answer);
    answer({});
    // Lets any work queued by the late answer run before the state is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(run.progress().has_value());
    EXPECT_FALSE(run.result().has_value());
    EXPECT_FALSE(run.isRunning());
    EXPECT_FALSE(QFileInfo::exists(output));
    EXPECT_EQ(sends, 0);
}

TEST_F(ExportSheetRunTest, AFailedHandOffEndsOnceWithItsErrorAndNoResult)
{
    QTemporaryDir out;
    // This project has no recording, which makes the hand-off fail after it has started.
    const ExportSheetForm form(fixtures::exportSheetSource(Project(QStringLiteral("Empty"))), true, std::nullopt);
    ExportSheetRun run(form);
    int ends = 0;
    // Connected before the start, so that an early end would be counted too.
    QObject::connect(&run, &ExportSheetRun::ended, [&] { ++ends; });
    ASSERT_TRUE(run.startHandOff(out.filePath(QStringLiteral("Empty (NLE)")), {}));
    EXPECT_TRUE(run.progress().has_value());
    ASSERT_TRUE(fixtures::exportSheetWaitFor([&] { return !run.isRunning(); }));
    EXPECT_EQ(run.error(), QStringLiteral("Project has no recording"));
    EXPECT_FALSE(run.progress().has_value());
    EXPECT_FALSE(run.result().has_value());
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(run.nleResult().has_value());
    // The error outlives the run until it is cleared here.
    run.clearError();
    EXPECT_FALSE(run.error().has_value());
}

} // namespace
} // namespace vorlen
