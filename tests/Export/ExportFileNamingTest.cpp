/*
 * Pins down the file name an export gets from a template, an optional target name, a project name
 * and a moment. A table of rows runs through one parameterised test, with the moment fixed so that
 * whole names can be compared exactly. A last test checks the readable pattern for a template,
 * which must fall back the same way as the naming does.
 */
#include "Export/ExportFileNaming.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vorlen {
namespace {

// 2026-03-04 21:05:03 local time.
QDateTime fileNamingMoment()
{
    return QDateTime(QDate(2026, 3, 4), QTime(21, 5, 3));
}

struct FileNamingCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    const char* namingTemplate;
    // Nothing and blank are different cases: without a target the contextual name falls back to
    // the project, while a blank one leaves the date alone.
    std::optional<const char*> target;
    const char* project;
    const char* expected;
};

class ExportFileNamingTest : public testing::TestWithParam<FileNamingCase> {};

TEST_P(ExportFileNamingTest, NamesAfterTheTemplate)
{
    // An absent target has to stay absent here; turned into an empty string it would no longer
    // test the fallback to the project.
    const std::optional<QString> target =
        GetParam().target ? std::optional<QString>(QString::fromUtf8(*GetParam().target)) : std::nullopt;
    EXPECT_EQ(ExportFileNaming::name(QString::fromUtf8(GetParam().namingTemplate), target,
                                     QString::fromUtf8(GetParam().project), fileNamingMoment()),
              QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ExportFileNamingTest,
    testing::Values(
        FileNamingCase{"dateOnly", "date", "Firefox", "Demo", "2026-03-04 21.05.03"},
        FileNamingCase{"contextualTarget", "contextual", "Firefox", "Demo", "Firefox - 2026-03-04 21.05.03"},
        FileNamingCase{"contextualNoTarget", "contextual", std::nullopt, "Demo", "Demo - 2026-03-04 21.05.03"},
        FileNamingCase{"blankTarget", "contextual", "   ", "Demo", "2026-03-04 21.05.03"},
        FileNamingCase{"projectTrimmed", "project", "Firefox", "  Demo ", "Demo - 2026-03-04 21.05.03"},
        FileNamingCase{"emptyProject", "project", "Firefox", "", "2026-03-04 21.05.03"},
        FileNamingCase{"pathCharacters", "contextual", "Notes: A/B", "Demo", "Notes- A-B - 2026-03-04 21.05.03"},
        // A line break inside a window title would make a file name with a newline.
        FileNamingCase{"controlCharacters", "contextual", "a\nb", "Demo", "a b - 2026-03-04 21.05.03"},
        FileNamingCase{"otherCaseIsContextual", "Project", "Firefox", "Demo", "Firefox - 2026-03-04 21.05.03"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ExportFileNamingPattern, DescribesEachTemplate)
{
    EXPECT_EQ(ExportFileNaming::pattern(QStringLiteral("project")),
              QStringLiteral("[Project Name] - YYYY-MM-DD HH.mm.ss"));
    EXPECT_EQ(ExportFileNaming::pattern(QStringLiteral("date")), QStringLiteral("YYYY-MM-DD HH.mm.ss"));
    // A template it does not know is described as the contextual one.
    EXPECT_EQ(ExportFileNaming::pattern(QStringLiteral("weekly")),
              QStringLiteral("[Target Name] - YYYY-MM-DD HH.mm.ss"));
}

} // namespace
} // namespace vorlen
