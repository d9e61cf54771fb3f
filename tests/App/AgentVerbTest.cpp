/*
 * Each test starts the program with the `agent` verb and judges it by exit status and by what it
 * printed, mostly parsed as JSON. The statuses expected here fall into three groups: 0 for an
 * answer, 1 for a tool call that failed, 2 for a command line or arguments that could not be used.
 * Tests that need a project save one with ProjectBundle first and pass its path, relative or
 * absolute. Those about failed edits also keep the bytes of the project file and compare them
 * afterwards.
 */
#include "App/VorlenProcess.h"
#include "Base/JSONValue.h"
#include "Core/Bundle/ProjectBundle.h"
#include "Core/Document/Project.h"
#include "Core/FileBytes.h"
#include "Platform/Process/FilledDisk.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

// GoogleTest builds a new fixture object for each test, so runs within one test share this member
// and its work folder, while the next test starts with another one.
class AgentVerbTest : public testing::Test {
protected:
    VorlenProcess vorlen_;
};

TEST_F(AgentVerbTest, UsageAndHelpAreTold)
{
    const ProcessRun bare = vorlen_.run({QStringLiteral("agent")});
    ASSERT_TRUE(bare.finished);
    EXPECT_EQ(bare.status, 2);
    EXPECT_TRUE(bare.out.startsWith(QStringLiteral("usage: vorlen agent <tool>"))) << bare.out.toStdString();

    const ProcessRun help = vorlen_.run({QStringLiteral("agent"), QStringLiteral("--help")});
    ASSERT_TRUE(help.finished);
    EXPECT_EQ(help.status, 0);
    // Both runs print the same usage on standard output; only the status tells a forgotten tool
    // name (2) from a request for help (0).
    EXPECT_EQ(help.out, bare.out);

    // `help` is a tool: its answer is one JSON object, never the usage.
    const ProcessRun tool = vorlen_.run({QStringLiteral("agent"), QStringLiteral("help")});
    ASSERT_TRUE(tool.finished);
    EXPECT_EQ(tool.status, 0) << tool.out.toStdString();
    const auto answer = JSONValue::parse(tool.out);
    ASSERT_TRUE(answer.has_value()) << tool.out.toStdString();
    // Valid JSON could still be an array or a plain string, so the object check comes before the
    // lookup by key.
    ASSERT_TRUE(answer.value().objectValue());
    EXPECT_TRUE(answer.value()["overview"]) << tool.out.toStdString();
}

// One tool's help, asked the shell's way or with JSON or key=value arguments, is the same answer.
TEST_F(AgentVerbTest, HelpAboutOneToolTakesItsNameInEveryForm)
{
    // This run is the reference: its content is checked here, and the loop below then only has to
    // compare the other two forms with it, character for character.
    const ProcessRun json =
        vorlen_.run({QStringLiteral("agent"), QStringLiteral("help"), QStringLiteral(R"({"tool":"add_text"})")});
    ASSERT_TRUE(json.finished);
    ASSERT_EQ(json.status, 0) << json.out.toStdString();
    const auto answer = JSONValue::parse(json.out);
    ASSERT_TRUE(answer.has_value()) << json.out.toStdString();
    ASSERT_TRUE(answer.value()["name"]) << json.out.toStdString();
    EXPECT_EQ(answer.value()["name"]->stringValue(), QStringLiteral("add_text"));
    EXPECT_TRUE(answer.value()["inputSchema"]) << json.out.toStdString();

    for (const QString& form : {QStringLiteral("add_text"), QStringLiteral("tool=add_text")}) {
        const ProcessRun run = vorlen_.run({QStringLiteral("agent"), QStringLiteral("help"), form});
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.status, 0) << form.toStdString() << ": " << run.out.toStdString();
        EXPECT_EQ(run.out, json.out) << form.toStdString();
    }

    // A misspelt tool name is a failed call of `help`, status 1, not a usage error with status 2.
    // The message repeats the name as it was typed.
    const ProcessRun unknown =
        vorlen_.run({QStringLiteral("agent"), QStringLiteral("help"), QStringLiteral("add_txt")});
    ASSERT_TRUE(unknown.finished);
    EXPECT_EQ(unknown.status, 1);
    EXPECT_TRUE(unknown.out.contains(QStringLiteral("No tool named 'add_txt'"))) << unknown.out.toStdString();
}

TEST_F(AgentVerbTest, ReadToolRunsHeadlessOnARelativeProjectPath)
{
    // The bundle is saved by its full path inside the program's work folder, so that the bare name
    // Demo.vorlen passed below can be found from there.
    const QString bundle = QDir(vorlen_.workFolder()).filePath(QStringLiteral("Demo.vorlen"));
    ASSERT_TRUE(QDir().mkpath(bundle));
    ASSERT_TRUE(ProjectBundle::save(Project(QStringLiteral("Agent demo")), bundle).has_value());

    const ProcessRun run =
        vorlen_.run({QStringLiteral("agent"), QStringLiteral("get_project"), QStringLiteral("project=Demo.vorlen")});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, 0) << run.out.toStdString() << run.err.toStdString();
    const auto answer = JSONValue::parse(run.out);
    ASSERT_TRUE(answer.has_value()) << run.out.toStdString();
    ASSERT_TRUE(answer.value()["name"]);
    EXPECT_EQ(answer.value()["name"]->stringValue(), QStringLiteral("Agent demo"));
    // Pretty form: two-space indentation.
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("{\n  \""))) << run.out.toStdString();
}

TEST_F(AgentVerbTest, FailedCallAndBadArgumentsHaveTheirOwnStatus)
{
    // These arguments are well-formed JSON, so the failure comes from the tool itself: status 1,
    // with the reason as a string under "error".
    const ProcessRun missing = vorlen_.run({QStringLiteral("agent"), QStringLiteral("get_project"),
                                            QStringLiteral("{\"project\": \"missing/None.vorlen\"}")});
    ASSERT_TRUE(missing.finished);
    EXPECT_EQ(missing.status, 1);
    const auto error = JSONValue::parse(missing.out);
    ASSERT_TRUE(error.has_value()) << missing.out.toStdString();
    EXPECT_TRUE(error.value()["error"] && error.value()["error"]->stringValue()) << missing.out.toStdString();

    // A lone brace does not parse, so the call ends with status 2 rather than 1.
    const ProcessRun bad = vorlen_.run({QStringLiteral("agent"), QStringLiteral("get_project"), QStringLiteral("{")});
    ASSERT_TRUE(bad.finished);
    EXPECT_EQ(bad.status, 2);
    EXPECT_TRUE(bad.out.contains(QStringLiteral("\"error\""))) << bad.out.toStdString();
}

// A project on a full disk: the edit fails with the reason, and the project stays as it was.
TEST_F(AgentVerbTest, AnEditOnAFullDiskFailsAndKeepsTheProject)
{
    FilledDisk disk;
    // Without a mounted disk to fill there is nothing to test, so the test is skipped with the
    // reason instead of failing.
    if (!disk.isMounted()) {
        GTEST_SKIP() << disk.whyNot().toStdString();
    }
    const QString bundle = disk.filePath(QStringLiteral("Full.vorlen"));
    ASSERT_TRUE(QDir().mkpath(bundle));
    Project project(QStringLiteral("Full"));
    project.recording = RecordingInfo(64, 36, QRectF(0, 0, 32, 18), 5);
    // The clip is built from 0 and 5, so the marker at time 2 lies within it and the full disk is
    // left as the cause of the failure.
    project.clips.emplace_back(0, 5, RecordingSource{});
    ASSERT_TRUE(ProjectBundle::save(project, bundle).has_value());
    // The order matters: the project is saved and its bytes are read while there is still room.
    // Filling the disk any earlier would make the save above fail instead of the edit.
    const QByteArray before = readBytes(ProjectBundle::projectFilePath(bundle));
    disk.fill();

    const ProcessRun run = vorlen_.run({QStringLiteral("agent"), QStringLiteral("add_marker"),
                                        QStringLiteral(R"({"project": "%1", "time": 2, "note": "x"})").arg(bundle)});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, 1) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("No space left on device"))) << run.out.toStdString();
    // Comparing the whole content also catches a file that was cut short or half written before
    // the disk refused more.
    EXPECT_EQ(readBytes(ProjectBundle::projectFilePath(bundle)), before);
}

// A cut-off events file is an error the tool reports; a missing one means a recording without events.
TEST_F(AgentVerbTest, ADamagedEventsFileIsAnErrorNeverNoEvents)
{
    const QString bundle = QDir(vorlen_.workFolder()).filePath(QStringLiteral("Events.vorlen"));
    ASSERT_TRUE(QDir().mkpath(bundle));
    Project project(QStringLiteral("Events"));
    project.recording = RecordingInfo(64, 36, QRectF(0, 0, 32, 18), 5);
    project.clips.emplace_back(0, 5, RecordingSource{});
    ASSERT_TRUE(ProjectBundle::save(project, bundle).has_value());
    const QString eventsPath = QDir(bundle).filePath(QStringLiteral("events.json"));
    const QString projectFile = ProjectBundle::projectFilePath(bundle);
    const QByteArray before = readBytes(projectFile);

    // One tool call, run twice: with a damaged events file, where each row must end with status 1,
    // and with no events file, where the row gives the status.
    struct ToolCase {
        const char* tool;
        const char* arguments;
        int statusWithoutEvents;
    };
    // set_cursor comes last because its second run succeeds and may change the project file. A row
    // after it could no longer be compared with the bytes read before the loop.
    const ToolCase cases[] = {
        {"get_project", "{}", 0},
        {"auto_zoom", "{}", 1}, // "no click or key events"
        {"set_cursor", R"({"show": true})", 0},
    };
    for (const ToolCase& row : cases) {
        SCOPED_TRACE(row.tool);
        // Written anew in each pass, since the pass removes the file further down. The text breaks
        // off inside the first click, after "x": 0.5, so its brackets are never closed.
        writeBytes(eventsPath, R"({"cursor": [], "clicks": [{"time": 1.0, "x": 0.5)");
        QString arguments = QString::fromUtf8(row.arguments);
        // The project is inserted right after the opening brace, and a comma is needed only if
        // other arguments follow. "{}" has size 2 and becomes {"project": "…"}; {"show": true} is
        // longer and becomes {"project": "…","show": true}.
        const QString comma = arguments.size() > 2 ? QStringLiteral(",") : QString();
        arguments.insert(1, QStringLiteral(R"("project": "%1"%2)").arg(bundle, comma));
        const ProcessRun damaged = vorlen_.run({QStringLiteral("agent"), QString::fromUtf8(row.tool), arguments});
        ASSERT_TRUE(damaged.finished);
        EXPECT_EQ(damaged.status, 1) << damaged.out.toStdString();
        const auto error = JSONValue::parse(damaged.out);
        ASSERT_TRUE(error.has_value()) << damaged.out.toStdString();
        ASSERT_TRUE(error.value()["error"]) << damaged.out.toStdString();
        EXPECT_TRUE(error.value()["error"]->stringValue()->startsWith(
            QStringLiteral("Could not read Events.vorlen/events.json: ")))
            << damaged.out.toStdString();
        EXPECT_EQ(readBytes(projectFile), before) << "nothing saved";

        ASSERT_TRUE(QFile::remove(eventsPath));
        const ProcessRun missing = vorlen_.run({QStringLiteral("agent"), QString::fromUtf8(row.tool), arguments});
        ASSERT_TRUE(missing.finished);
        EXPECT_EQ(missing.status, row.statusWithoutEvents) << missing.out.toStdString();
        // The status alone is not enough: auto_zoom ends with 1 in both runs, and only the message
        // shows that a missing file was not taken for a damaged one.
        EXPECT_FALSE(missing.out.contains(QStringLiteral("Could not read"))) << missing.out.toStdString();
    }
}

TEST_F(AgentVerbTest, ListNamesTheCatalogue)
{
    const ProcessRun run = vorlen_.run({QStringLiteral("agent"), QStringLiteral("list")});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, 0);
    // The spaces between name and title and the line break are part of the expectation, so a
    // change of the column width fails here too.
    EXPECT_TRUE(run.out.contains(QStringLiteral("get_project                Get project summary\n")))
        << run.out.toStdString();
}

} // namespace
} // namespace vorlen
