/*
 * Tests the part of a take's judging that opens the saved bundle, builds its composition and
 * exports a draft. The fixture makes a fresh bundle from a small movie before each test, and a
 * test may then damage it on disk, because checkProject works from the bundle's path. The checks
 * come in the order load, build, export, and the tests show which failures end that chain and
 * which let it go on.
 */
#include "SelfTest/CaptureRun.h"

#include "Core/Bundle/ProjectBundle.h"
#include "Core/Document/NewProjectDefaults.h"
#include "SelfTest/SelfTestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vorlen::CaptureSelfTest {
namespace {

// A take of a two-second movie saved as a bundle, as the recording engine leaves one, and a run folder beside it.
class ProjectCheckTest : public testing::Test {
protected:
    // The 60 frames at 30 fps make the two seconds the tests count on. A failed ASSERT in here
    // keeps the test body from running, so the tests can rely on the bundle and the run folder.
    // The random background is off so that each run starts from the same project.
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        const QString movie = folder_.filePath(QStringLiteral("take.mp4"));
        ASSERT_TRUE(test::writeFlashMovie(movie, 30, 60, {10}));
        NewProjectDefaults defaults;
        defaults.randomBackground = false;
        const Result<QString> made = ProjectBundle::importMovie(movie, true, folder_.path(), defaults);
        ASSERT_TRUE(made.has_value()) << made.error().message.toStdString();
        bundle_ = *made;
        run_ = folder_.filePath(QStringLiteral("run"));
        ASSERT_TRUE(QDir().mkpath(run_));
    }

    // Runs the check on whatever the bundle holds at that moment, so changes to it must be saved
    // first. The export's figures go to `report_`, which the tests read afterwards.
    std::vector<Check> check(bool exportDraft)
    {
        Checks checks;
        checkProject(bundle_, run_, exportDraft, checks, report_);
        return checks.items;
    }

    static std::vector<QString> names(const std::vector<Check>& checks)
    {
        std::vector<QString> result;
        for (const Check& check : checks) {
            result.push_back(check.name);
        }
        return result;
    }

    QTemporaryDir folder_;
    QString bundle_;
    QString run_;
    CaptureReport report_;
};

TEST_F(ProjectCheckTest, ASavedTakeOpensBuildsAsLongAsTheProjectAndExportsItsFirstSecond)
{
    const std::vector<Check> checks = check(true);
    ASSERT_EQ(names(checks),
              (std::vector<QString>{QStringLiteral("ProjectBundle.load"), QStringLiteral("CompositionBuilder.build"),
                                    QStringLiteral("Exporter (1 s draft)")}));
    for (const Check& item : checks) {
        EXPECT_TRUE(item.passed) << item.name.toStdString() << ": " << item.detail.toStdString();
    }
    EXPECT_EQ(checks[1].detail, QStringLiteral("2.0 s vs project 2.0 s"));
    EXPECT_TRUE(QFileInfo::exists(QDir(run_).filePath(QStringLiteral("export.mp4"))));
    EXPECT_EQ(report_.exportResult.count(QStringLiteral("duration")), 1u);
}

TEST_F(ProjectCheckTest, ACompositionShorterThanTheProjectFailsWithBothLengthsAndTheExportStillRuns)
{
    // Clips too short to be laid add up to 0.15 s that the project counts and the composition does not.
    Result<Project> project = ProjectBundle::load(bundle_);
    ASSERT_TRUE(project.has_value());
    // A copy, since clear() below destroys the clip it is taken from. The slivers inherit its
    // other fields.
    const Clip whole = project->clips.front();
    project->clips.clear();
    // Each sliver lasts 0.5004 - 0.5 = 0.4 ms, and 375 of them make 0.15 s.
    for (int i = 0; i < 375; ++i) {
        Clip sliver = whole;
        sliver.sourceStart = 0.5;
        sliver.sourceEnd = 0.5004;
        project->clips.push_back(sliver);
    }
    ASSERT_TRUE(ProjectBundle::save(*project, bundle_).has_value());

    const std::vector<Check> checks = check(true);
    ASSERT_EQ(checks.size(), 3u);
    EXPECT_TRUE(checks[0].passed);
    EXPECT_EQ(checks[1].name, QStringLiteral("CompositionBuilder.build"));
    EXPECT_FALSE(checks[1].passed);
    // The prefix stops after "0.1", so it does not depend on what follows that digit. The
    // composition's own length is 0.0 because none of the slivers is laid.
    EXPECT_TRUE(checks[1].detail.startsWith(QStringLiteral("0.0 s vs project 0.1"))) << checks[1].detail.toStdString();
    // Only the presence of the export check is tested: a build of the wrong length does not end
    // the chain. How the export of such a project turns out is left open.
    EXPECT_EQ(checks[2].name, QStringLiteral("Exporter (1 s draft)"));
}

TEST_F(ProjectCheckTest, AScreenFileThatWillNotOpenFailsTheBuildWithTheReadersError)
{
    Result<Project> project = ProjectBundle::load(bundle_);
    ASSERT_TRUE(project.has_value() && project->recording.has_value());
    // The path has to be worked out from the project, which names its screen file relative to the
    // bundle.
    const QString screen = ProjectBundle::resolve(bundle_, project->recording->screenFile).value();
    ASSERT_TRUE(QFile::remove(screen));

    const std::vector<Check> checks = check(false);
    // The project file is untouched, so the run gets past loading and the lost movie shows up in
    // the build. With exportDraft false there is no third check and no export file.
    ASSERT_EQ(names(checks),
              (std::vector<QString>{QStringLiteral("ProjectBundle.load"), QStringLiteral("CompositionBuilder.build")}));
    EXPECT_FALSE(checks[1].passed);
    // The detail names the file that would not open, so a reader of the report can tell which one
    // it was.
    EXPECT_TRUE(checks[1].detail.contains(QFileInfo(screen).fileName())) << checks[1].detail.toStdString();
    EXPECT_FALSE(QFileInfo::exists(QDir(run_).filePath(QStringLiteral("export.mp4"))));
}

TEST_F(ProjectCheckTest, AProjectFileThatIsMissingIsTheOnlyCheck)
{
    ASSERT_TRUE(QFile::remove(ProjectBundle::projectFilePath(bundle_)));
    const std::vector<Check> checks = check(true);
    // Nothing can be built or exported without a project, so the chain ends here even though a
    // draft was asked for.
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].name, QStringLiteral("ProjectBundle.load"));
    EXPECT_FALSE(checks[0].passed);
    EXPECT_FALSE(checks[0].detail.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(QDir(run_).filePath(QStringLiteral("export.mp4"))));
    EXPECT_TRUE(report_.exportResult.empty());
}

} // namespace
} // namespace vorlen::CaptureSelfTest
