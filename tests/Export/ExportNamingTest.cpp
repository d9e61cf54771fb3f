/*
 * Pins down the name offered for an export: which template picks the target, the project or the
 * bare date stamp, and how that stamp is written. The template and the moment are arguments, so
 * the table can fix both while the stored preference deliberately disagrees. Separate tests cover
 * reading that preference, the stamp's format and the fallback to the current time.
 */
#include "Export/ExportNaming.h"

#include "Core/Document/Project.h"
#include "Core/ScopedPrefsFile.h"
#include "Core/Settings/Prefs.h"
#include "Export/ExportPreferences.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vorlen {
namespace {

// 09:05:07 on 4 March 2025, local time.
const QDateTime kMorning(QDate(2025, 3, 4), QTime(9, 5, 7), Qt::LocalTime);

struct NamingCase {
    const char* name;
    const char* naming;                    // the naming template passed in
    std::optional<const char*> targetName; // nothing: no recording information
    const char* expected;
};
class ExportNamingTest : public testing::TestWithParam<NamingCase> {
protected:
    // A member rather than a local, so it exists before the body writes the preference and lasts
    // until the row is done.
    ScopedPrefsFile prefs_;
};
TEST_P(ExportNamingTest, FollowsTheTemplatePassedIn)
{
    const NamingCase& row = GetParam();
    // The preference says otherwise: the name must follow the value passed in, never the store.
    ASSERT_TRUE(Prefs::set(Prefs::namingTemplate, QStringLiteral("date")).has_value());
    Project project(QStringLiteral("Onboarding"));
    // An empty target still creates a recording, which is why that row expects a name starting
    // with the separator and not the project's name.
    if (row.targetName) {
        project.recording = RecordingInfo();
        project.recording->targetName = QString::fromUtf8(*row.targetName);
    }
    EXPECT_EQ(ExportNaming::name(project, QString::fromUtf8(row.naming), kMorning), QString::fromUtf8(row.expected));
}
// Only the exact lower-case words select the project or date form; the project form carries no
// stamp at all.
INSTANTIATE_TEST_SUITE_P(
    Rows, ExportNamingTest,
    testing::Values(
        NamingCase{"contextualUsesTheTarget", "contextual", "Terminal", "Terminal - 2025-03-04 09.05.07"},
        NamingCase{"contextualWithoutRecording", "contextual", std::nullopt, "Onboarding - 2025-03-04 09.05.07"},
        NamingCase{"emptyTargetStillWins", "contextual", "", " - 2025-03-04 09.05.07"},
        NamingCase{"project", "project", "Terminal", "Onboarding"},
        NamingCase{"emptyIsContextual", "", "Terminal", "Terminal - 2025-03-04 09.05.07"},
        NamingCase{"capitalisedProjectIsContextual", "Project", "Terminal", "Terminal - 2025-03-04 09.05.07"},
        NamingCase{"capitalisedDateIsContextual", "DATE", std::nullopt, "Onboarding - 2025-03-04 09.05.07"},
        NamingCase{"unknownIsContextual", "weekly", "Terminal", "Terminal - 2025-03-04 09.05.07"},
        // The name is offered as it is; callers make it safe for a path.
        NamingCase{"unsafeCharactersPassThrough", "contextual", "a/b:c", "a/b:c - 2025-03-04 09.05.07"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ExportNamingPreference, IsReadWhereTheExportStarts)
{
    ScopedPrefsFile prefs;
    // Has to be read before the preference is set below, or the default would go untested.
    EXPECT_EQ(ExportPreferences::namingTemplate(), QStringLiteral("contextual")) << "the default";
    ASSERT_TRUE(Prefs::set(Prefs::namingTemplate, QStringLiteral("project")).has_value());
    EXPECT_EQ(ExportPreferences::namingTemplate(), QStringLiteral("project"));
}

TEST(ExportNamingStamp, IsTwentyFourHourLocalTimeWithFullStops)
{
    EXPECT_EQ(ExportNaming::dateStamp(QDateTime(QDate(2025, 12, 31), QTime(23, 59, 58), Qt::LocalTime)),
              QStringLiteral("2025-12-31 23.59.58"));
    // Midnight reads 00, and single-digit months and days keep their leading zero.
    EXPECT_EQ(ExportNaming::dateStamp(QDateTime(QDate(2026, 1, 2), QTime(0, 0, 0), Qt::LocalTime)),
              QStringLiteral("2026-01-02 00.00.00"));
}

TEST(ExportNamingStamp, UsesTheClockWhenNoTimeIsGiven)
{
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    // With no moment passed, the date template returns the stamp alone, so the whole name can be
    // parsed back as a time.
    const QString stamp = ExportNaming::name(Project(QStringLiteral("Any")), QStringLiteral("date"));
    const QDateTime read = QDateTime::fromString(stamp, QStringLiteral("yyyy-MM-dd HH.mm.ss"));
    ASSERT_TRUE(read.isValid()) << stamp.toStdString();
    // The stamp has whole seconds only, so the lower bound drops its milliseconds too: started at
    // 10:00:05.700, the bound is 10:00:04.000 and a stamp of 10:00:05 passes.
    EXPECT_GE(read, before.addMSecs(-before.time().msec()));
    EXPECT_LE(read, QDateTime::currentDateTime().addSecs(1));
}

} // namespace
} // namespace vorlen
