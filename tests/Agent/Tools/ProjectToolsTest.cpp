/*
 * Runs the project tools by name through the same call path with JSON arguments and checks their
 * JSON answers, error kinds and messages. The fixture gives each of its tests a temporary projects
 * folder, announced through an environment variable, and pins the "application is running" answer
 * so that a real instance cannot change results. Tests write bundles to disk with makeBundle, then
 * call run when they expect an error or ok when they expect an answer. The host decides the mode:
 * the shared headless host is the default, while an AppHost filled with live contexts stands in
 * for the editor and records what was opened. The environment, the override and the current
 * directory belong to the whole process, so changes to them have to end with the test.
 */
#include "Agent/Tools/ProjectTools.h"

#include "Agent/Bridge/BridgeServer.h"
#include "Agent/Context/HeadlessAgentHost.h"
#include "Agent/Context/ProjectResolver.h"
#include "Agent/Framework/AgentToolbox.h"
#include "Agent/Tools/FakeApp.h"
#include "Agent/Tools/RunTool.h"
#include "Core/Bundle/ProjectBundle.h"
#include "Core/ScopedEnvironment.h"
#include "Services/SampleProject.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vorlen {
namespace {

using fixtures::numberAt;
using fixtures::stringAt;
using fixtures::text;

// Returns an empty list for a value that is not an object. Names come in the object's own
// iteration order, and callers compare against alphabetical lists, so a change in how objects
// order their members would show up here.
QStringList keys(const JSONValue& json)
{
    QStringList names;
    if (const JSONValue::Object* object = json.objectValue()) {
        for (const auto& member : *object) {
            names << member.first;
        }
    }
    return names;
}

// A project of `clips` one-second clips.
Project projectWithClips(const QString& name, int clips)
{
    // The name becomes the project title, which some tests set apart from the bundle's file name.
    Project project(name);
    for (int i = 0; i < clips; ++i) {
        Clip clip;
        // Clips follow each other without gaps: three clips cover 0–1, 1–2 and 2–3. The project
        // duration in seconds therefore equals the clip count, and the tests below rely on that
        // when they expect a duration of 3 or 2.
        clip.sourceStart = i;
        clip.sourceEnd = i + 1;
        project.clips.push_back(clip);
    }
    return project;
}

// Shared ground for the tool tests. Paths kept for comparison go through
// ProjectResolver::canonical, because the tools' answers are compared with them as plain strings.
class ProjectToolsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp makes GoogleTest skip the test body, so no tool runs against a
        // folder that could not be made.
        ASSERT_TRUE(root_.isValid());
        projects_ = ProjectResolver::canonical(root_.filePath(QStringLiteral("Projects")));
        ASSERT_TRUE(QDir().mkpath(projects_));
        // The variable's value is known only once the temporary folder exists, hence an optional
        // filled here instead of a plain member. Tools called without a folder work in projects_
        // because of it.
        folderVariable_.emplace("VORLEN_PROJECTS_FOLDER", projects_.toUtf8());
        // Headless is the starting state. Tests that want the other answer set it themselves, as
        // the stat test does per case.
        AgentToolbox::setAppRunningForTesting(false);
    }
    // The override is set through a static function and would outlive the fixture. Clearing it
    // matters to AppPresenceTest, which needs the real detection and not a pinned answer.
    void TearDown() override { AgentToolbox::setAppRunningForTesting(std::nullopt); }

    // Saves a project titled like its file and returns the canonical bundle path. The folder need
    // not exist, since mkpath creates missing parents. The checks are EXPECT because ASSERT macros
    // can only be used in functions that return void.
    QString makeBundle(const QString& folder, const QString& name, int clips)
    {
        const QString bundle = QDir(folder).filePath(name + QStringLiteral(".vorlen"));
        EXPECT_TRUE(QDir().mkpath(bundle));
        EXPECT_TRUE(ProjectBundle::save(projectWithClips(name, clips), bundle).has_value());
        return ProjectResolver::canonical(bundle);
    }

    // Hands back the raw result, so it suits tests that inspect an error or pass a progress
    // callback. Tests that only need the answer go through ok.
    AgentResult<ToolOutput> run(const char* tool, JSONValue arguments = JSONValue::object(),
                                AgentHost& host = HeadlessAgentHost::shared(), ToolCall::Progress progress = {})
    {
        return fixtures::runTool(QString::fromUtf8(tool), std::move(arguments), host, std::move(progress));
    }

    // Records a failure with the tool's name and error text, then returns a default JSONValue, so
    // the calling test goes on after a failed call. The streamed message is evaluated only when
    // the expectation fails, which is why error() may appear there.
    JSONValue ok(const char* tool, JSONValue arguments = JSONValue::object(),
                 AgentHost& host = HeadlessAgentHost::shared())
    {
        const AgentResult<ToolOutput> result = run(tool, std::move(arguments), host);
        EXPECT_TRUE(result.has_value()) << tool << ": " << text(result.error().description());
        return result ? result.value().json : JSONValue();
    }

    // Members are destroyed in reverse order, so the environment variable's guard goes before the
    // directory it points into is removed.
    QTemporaryDir root_;
    QString projects_;
    std::optional<ScopedEnvironment> folderVariable_;
};

// ---- the catalogue's own entries

TEST_F(ProjectToolsTest, CatalogueEntriesHaveTheirNamesKindsAndLimits)
{
    const struct {
        const char* name;
        const char* title;
        AgentTool::Kind kind;
        bool needsProject;
        double timeout;
        // Arguments the tool cannot do without. The project argument is not among them even where
        // needsProject is true.
        QStringList required;
    } expected[] = {
        {"help", "Vorlen help", AgentTool::Kind::read, false, 60, {}},
        {"stat", "Vorlen status", AgentTool::Kind::read, false, 60, {}},
        {"list_projects", "List projects", AgentTool::Kind::read, false, 60, {}},
        {"get_project", "Get project summary", AgentTool::Kind::read, true, 60, {}},
        {"open_project", "Open in editor", AgentTool::Kind::app, true, 60, {}},
        {"create_project_from_video", "Import a video", AgentTool::Kind::edit, false, 600, {"path"}},
    };
    const std::vector<AgentTool>& tools = AgentToolbox::projectTools();
    // Entries are compared by index, so the catalogue's order is part of the expectation. The size
    // check has to be fatal, because the loop indexes expected by the catalogue's size.
    ASSERT_EQ(tools.size(), std::size(expected));
    for (std::size_t i = 0; i < tools.size(); ++i) {
        EXPECT_EQ(tools[i].name, QString::fromUtf8(expected[i].name));
        EXPECT_EQ(tools[i].title, QString::fromUtf8(expected[i].title)) << expected[i].name;
        EXPECT_EQ(tools[i].kind, expected[i].kind) << expected[i].name;
        EXPECT_EQ(tools[i].needsProject, expected[i].needsProject) << expected[i].name;
        EXPECT_EQ(tools[i].timeout, expected[i].timeout) << expected[i].name;
        EXPECT_EQ(tools[i].required, expected[i].required) << expected[i].name;
        // Holds for create_project_from_video as well: it is of kind edit, yet this flag stays
        // false for it.
        EXPECT_FALSE(tools[i].writesFiles) << expected[i].name;
    }
}

// ---- help

TEST_F(ProjectToolsTest, HelpWithoutAToolGivesTheOverviewOfWhatExists)
{
    // A missing tool, an empty one and one of blanks and a newline all mean "no tool given" and
    // lead to the overview, not to an unknown-tool error.
    for (const JSONValue& arguments : {JSONValue::object(), JSONValue::object({{QStringLiteral("tool"), ""}}),
                                       JSONValue::object({{QStringLiteral("tool"), "  \n"}})}) {
        const JSONValue answer = ok("help", arguments);
        EXPECT_EQ(keys(answer), QStringList({"overview", "toolCount", "tools", "workflow"}));
        // Counts UTF-16 units, so the dash in "0–1" is one. Any change to the wording of the
        // overview needs this number changed too.
        EXPECT_EQ(stringAt(answer, "overview").size(), 606);
        EXPECT_TRUE(stringAt(answer, "overview").contains(QStringLiteral("normalized 0–1 with the origin")));
        EXPECT_EQ(numberAt(answer, "toolCount"), static_cast<double>(AgentToolbox::all().size()));
    }

    // Every grouped name is a tool, and every tool of the catalogue is in a group.
    const JSONValue answer = ok("help");
    const JSONValue* groups = answer["tools"];
    ASSERT_TRUE(groups && groups->objectValue());
    std::set<QString> grouped;
    for (const auto& group : *groups->objectValue()) {
        ASSERT_TRUE(group.second.arrayValue()) << text(group.first);
        EXPECT_FALSE(group.second.arrayValue()->empty()) << text(group.first) << " is listed empty";
        for (const JSONValue& name : *group.second.arrayValue()) {
            // value_or turns an entry that is not a string into an empty name, which then fails
            // the lookup instead of being dereferenced.
            EXPECT_TRUE(AgentToolbox::tool(name.stringValue().value_or(QString())).has_value())
                << text(name.stringValue().value_or(QString()));
            grouped.insert(name.stringValue().value_or(QString()));
        }
    }
    // Each grouped name was looked up above, so equal counts mean that no tool of the catalogue is
    // left out. The set counts a name once even if two groups list it.
    EXPECT_EQ(grouped.size(), AgentToolbox::all().size());
    const JSONValue* project = (*groups)["project"];
    ASSERT_TRUE(project);
    // Whole arrays are compared, so the order within a group counts. This group keeps the order of
    // the projectTools catalogue.
    EXPECT_EQ(*project, JSONValue::array({"help", "stat", "list_projects", "get_project", "open_project",
                                          "create_project_from_video"}));
    const JSONValue* history = (*groups)["history & app"];
    ASSERT_TRUE(history);
    EXPECT_EQ(*history, JSONValue::array({"undo", "redo", "save", "seek", "get_playhead", "show_export"}));

    const JSONValue* workflow = answer["workflow"];
    ASSERT_TRUE(workflow && workflow->arrayValue() && !workflow->arrayValue()->empty());
    EXPECT_TRUE(workflow->arrayValue()->front().stringValue()->startsWith(QStringLiteral("get_project first")));
    for (const JSONValue& line : *workflow->arrayValue()) {
        const QString step = line.stringValue().value_or(QString());
        // The workflow may name a tool only if the catalogue has it. Where the tool exists nothing
        // is checked, so the test holds for catalogues with and without it.
        if (!AgentToolbox::tool(QStringLiteral("scan_secrets"))) {
            EXPECT_FALSE(step.contains(QStringLiteral("scan_secrets"))) << text(step);
        }
        if (!AgentToolbox::tool(QStringLiteral("export_nle"))) {
            EXPECT_FALSE(step.contains(QStringLiteral("export_nle"))) << text(step);
        }
    }
}

TEST_F(ProjectToolsTest, HelpForOneToolShowsItsSchemaWithTheProjectArgument)
{
    // The blanks around the name are deliberate: the lookup trims its argument, and the answer
    // carries the bare name.
    const JSONValue answer = ok("help", JSONValue::object({{QStringLiteral("tool"), " get_project "}}));
    EXPECT_EQ(keys(answer), QStringList({"description", "inputSchema", "kind", "name", "title"}));
    EXPECT_EQ(stringAt(answer, "name"), QStringLiteral("get_project"));
    EXPECT_EQ(stringAt(answer, "title"), QStringLiteral("Get project summary"));
    EXPECT_EQ(stringAt(answer, "kind"), QStringLiteral("read"));
    const JSONValue* schema = answer["inputSchema"];
    ASSERT_TRUE(schema);
    const JSONValue* properties = (*schema)["properties"];
    ASSERT_TRUE(properties);
    // The project property belongs to the schema shown to callers, in line with needsProject being
    // true for get_project.
    EXPECT_TRUE((*properties)["project"]);

    const JSONValue create = ok("help", JSONValue::object({{QStringLiteral("tool"), "create_project_from_video"}}));
    EXPECT_EQ(stringAt(create, "kind"), QStringLiteral("edit"));
    ASSERT_TRUE(create["inputSchema"]);
    // The schema's required list mirrors the catalogue entry, where path is the one required
    // argument.
    EXPECT_EQ(*(*create["inputSchema"])["required"], JSONValue::array({"path"}));
}

TEST_F(ProjectToolsTest, HelpForAnUnknownToolIsAReadableToolError)
{
    // Names match exactly: "Stat" is not "stat".
    for (const char* name : {"Stat", "no_such_tool"}) {
        // The rejected name is quoted unchanged in the message, which also tells the caller how to
        // get the valid names.
        const AgentResult<ToolOutput> result = run("help", JSONValue::object({{QStringLiteral("tool"), name}}));
        ASSERT_FALSE(result.has_value()) << name;
        EXPECT_EQ(result.error().kind, AgentError::Kind::notFound) << name;
        EXPECT_EQ(result.error().description(), QStringLiteral("No tool named '") + QString::fromUtf8(name) +
                                                    QStringLiteral("'. Call help without arguments for the list."));
    }
}

// ---- stat

TEST_F(ProjectToolsTest, StatHeadlessTellsWhetherTheAppRunsBeside)
{
    // Two bundles with three clips in total: the projectCount of 2 expected below counts bundles,
    // not clips.
    makeBundle(projects_, QStringLiteral("One"), 1);
    makeBundle(projects_, QStringLiteral("Two"), 2);
    const struct {
        bool appFound;
        const char* note;
    } cases[] = {
        {false, "The app is not running: tools edit project.json directly. Start Vorlen for live preview, seek and "
                "open_project."},
        {true, "The app is running but its agent bridge is not reachable; edits are written to project.json (open "
               "editors reload it)."},
    };
    // A running application changes only appRunning and the note. The host is still the headless
    // one, so mode stays "headless" and liveEditing stays false in both rows.
    for (const auto& row : cases) {
        AgentToolbox::setAppRunningForTesting(row.appFound);
        const JSONValue answer = ok("stat");
        // The twelve members are exactly those checked one by one below, so a new member in the
        // answer needs a new expectation here.
        EXPECT_EQ(keys(answer).size(), 12);
        EXPECT_EQ(stringAt(answer, "server"), QStringLiteral("vorlen"));
        EXPECT_EQ(stringAt(answer, "mode"), QStringLiteral("headless"));
        EXPECT_EQ(*answer["appRunning"], JSONValue(row.appFound));
        EXPECT_EQ(*answer["liveEditing"], JSONValue(false));
        EXPECT_EQ(stringAt(answer, "note"), QString::fromUtf8(row.note));
        EXPECT_EQ(*answer["openProjects"], JSONValue::array());
        // The member is present with a JSON null, not left out, so a caller can tell "no window"
        // from an answer that lacks the field.
        EXPECT_TRUE(answer["frontmostProject"]->isNull());
        EXPECT_EQ(stringAt(answer, "projectsFolder"), projects_);
        EXPECT_EQ(numberAt(answer, "projectCount"), 2);
        EXPECT_FALSE(stringAt(answer, "socket").isEmpty());
        EXPECT_FALSE(stringAt(answer, "executable").isEmpty());
        EXPECT_FALSE(stringAt(answer, "version").isEmpty());
    }
}

TEST_F(ProjectToolsTest, StatInTheAppListsOpenWindowsWithTheirPlayheads)
{
    const QString front = makeBundle(projects_, QStringLiteral("Front"), 3);
    const QString back = makeBundle(projects_, QStringLiteral("Back"), 1);
    testing_app::AppHost host;
    auto frontContext =
        std::make_shared<testing_app::LiveContext>(front, projectWithClips(QStringLiteral("Front title"), 3));
    frontContext->setPlayhead(1.23456, true);
    auto backContext = std::make_shared<testing_app::LiveContext>(back, projectWithClips(QStringLiteral("Back"), 1));
    // A window without a playhead position has to appear as null in the answer, with the key still
    // there.
    backContext->setPlayhead(std::nullopt, false);
    host.show(front, frontContext);
    host.show(back, backContext);

    const JSONValue answer = ok("stat", JSONValue::object(), host);
    EXPECT_EQ(stringAt(answer, "mode"), QStringLiteral("app"));
    // SetUp pinned the override to false and it still applies, so this true comes from the host
    // being the application.
    EXPECT_EQ(*answer["appRunning"], JSONValue(true));
    EXPECT_EQ(*answer["liveEditing"], JSONValue(true));
    EXPECT_EQ(stringAt(answer, "note"),
              QStringLiteral("Edits to projects open in an editor window appear live and are undoable there."));
    EXPECT_EQ(stringAt(answer, "frontmostProject"), front);
    // Windows appear in the order they were shown, the first being the frontmost one. The playhead
    // is rounded to milliseconds: 1.23456 becomes 1.235. Durations of 3 and 1 follow from the
    // number of one-second clips.
    EXPECT_EQ(*answer["openProjects"], JSONValue::array({JSONValue::object({{QStringLiteral("path"), front},
                                                                            {QStringLiteral("name"), "Front title"},
                                                                            {QStringLiteral("duration"), 3},
                                                                            {QStringLiteral("playhead"), 1.235},
                                                                            {QStringLiteral("playing"), true}}),
                                                         JSONValue::object({{QStringLiteral("path"), back},
                                                                            {QStringLiteral("name"), "Back"},
                                                                            {QStringLiteral("duration"), 1},
                                                                            {QStringLiteral("playhead"), JSONValue()},
                                                                            {QStringLiteral("playing"), false}})}));
}

// The application is found by its bridge, whatever its processes are called.
TEST(AppPresenceTest, FoundByAnAnsweringBridgeSocket)
{
    QTemporaryDir folder;
    const QString socket = QDir(folder.path()).filePath(QStringLiteral("agent.sock"));
    // Points detection at a socket path in a fresh folder, so a real application's bridge has no
    // say in the result. This is a plain TEST without the fixture, so no override is set here.
    const ScopedEnvironment environment("VORLEN_AGENT_SOCKET", socket.toUtf8());
    EXPECT_FALSE(AgentToolbox::appIsRunning());
    {
        // The block limits the server's life: detection is false before it starts, true while it
        // listens and false again once it is destroyed. The handler only has to exist, so it
        // returns an empty output.
        AgentBridgeServer server(
            socket,
            [](QString, std::optional<JSONValue>, AgentBridgeServer::Progress) -> QCoro::Task<AgentResult<ToolOutput>> {
                co_return ToolOutput{};
            });
        ASSERT_TRUE(server.start());
        EXPECT_TRUE(AgentToolbox::appIsRunning());
    }
    EXPECT_FALSE(AgentToolbox::appIsRunning());
}

// ---- list_projects

TEST_F(ProjectToolsTest, ListProjectsOfAnEmptyFolderIsEmpty)
{
    const JSONValue answer = ok("list_projects");
    EXPECT_EQ(*answer["count"], JSONValue(0));
    // No projects gives an empty array, not null or a missing member, so callers can iterate
    // without a special case.
    EXPECT_EQ(*answer["projects"], JSONValue::array());
    EXPECT_EQ(stringAt(answer, "folder"), projects_);
}

TEST_F(ProjectToolsTest, ListProjectsDescribesEachBundleAndMarksDamagedOnes)
{
    const QString other = root_.filePath(QStringLiteral("Elsewhere"));
    const QString good = makeBundle(other, QStringLiteral("Good"), 2);
    const QString damaged = makeBundle(other, QStringLiteral("Damaged"), 1);
    QFile file(ProjectBundle::projectFilePath(damaged));
    // Truncating keeps the file in place but leaves content that is not JSON. The entry must then
    // carry an error and still have a modification date, since the file itself exists.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("{ not json");
    file.close();
    const QString empty = ProjectResolver::canonical(QDir(other).filePath(QStringLiteral("Empty.vorlen")));
    ASSERT_TRUE(QDir().mkpath(empty));

    const JSONValue answer = ok("list_projects", JSONValue::object({{QStringLiteral("folder"), other}}));
    EXPECT_EQ(stringAt(answer, "folder"), other);
    // Unreadable bundles count as well: one good, one damaged and one empty make 3.
    EXPECT_EQ(*answer["count"], JSONValue(3));
    const JSONValue::Array* entries = answer["projects"]->arrayValue();
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 3u);
    // Keyed by path because the order of closed projects is not part of this test. Each count
    // check comes before operator[], which would otherwise insert an empty entry and hide a
    // missing bundle.
    std::map<QString, JSONValue> byPath;
    for (const JSONValue& entry : *entries) {
        byPath[stringAt(entry, "path")] = entry;
    }
    ASSERT_EQ(byPath.count(good), 1u);
    const JSONValue& first = byPath[good];
    EXPECT_EQ(keys(first),
              QStringList({"captions", "clips", "duration", "modified", "name", "open", "path", "title", "zooms"}));
    EXPECT_EQ(stringAt(first, "name"), QStringLiteral("Good"));
    EXPECT_EQ(stringAt(first, "title"), QStringLiteral("Good"));
    EXPECT_EQ(numberAt(first, "clips"), 2);
    EXPECT_EQ(numberAt(first, "duration"), 2);
    EXPECT_EQ(*first["open"], JSONValue(false));
    // UTC in whole seconds, such as 2000-01-31T12:00:00Z; fractions or a numeric offset would not
    // match.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"))
                    .match(stringAt(first, "modified"))
                    .hasMatch())
        << text(stringAt(first, "modified"));

    ASSERT_EQ(byPath.count(damaged), 1u);
    EXPECT_EQ(stringAt(byPath[damaged], "error"), QStringLiteral("project.json unreadable"));
    // A title can only come from a project that was read, so it is absent here and not filled from
    // the file name.
    EXPECT_FALSE(byPath[damaged]["title"]);
    EXPECT_TRUE(byPath[damaged]["modified"]);
    // A folder without project.json is listed too, without a modification date.
    ASSERT_EQ(byPath.count(empty), 1u);
    EXPECT_EQ(stringAt(byPath[empty], "error"), QStringLiteral("project.json unreadable"));
    EXPECT_FALSE(byPath[empty]["modified"]);
}

TEST_F(ProjectToolsTest, ListProjectsCountsAllButReturnsUpToTheLimit)
{
    for (int i = 0; i < 120; ++i) {
        const QString bundle = QDir(projects_).filePath(QStringLiteral("P%1.vorlen").arg(i));
        // Bare directories are enough, because a bundle without project.json is listed too. That
        // spares saving 120 projects.
        ASSERT_TRUE(QDir().mkpath(bundle));
    }
    const struct {
        JSONValue arguments;
        std::size_t entries;
    } cases[] = {
        {JSONValue::object(), 50},
        {JSONValue::object({{QStringLiteral("limit"), 7}}), 7},
        {JSONValue::object({{QStringLiteral("limit"), 500}}), 120},
    };
    for (const auto& row : cases) {
        const JSONValue answer = ok("list_projects", row.arguments);
        EXPECT_EQ(*answer["count"], JSONValue(120));
        EXPECT_EQ(answer["projects"]->arrayValue()->size(), row.entries);
    }
    // Just outside the accepted range: 500 passes above, while 501 and 0 are refused as invalid
    // arguments, not clamped.
    for (const int limit : {0, 501}) {
        const AgentResult<ToolOutput> result =
            run("list_projects", JSONValue::object({{QStringLiteral("limit"), limit}}));
        ASSERT_FALSE(result.has_value()) << limit;
        EXPECT_EQ(result.error().kind, AgentError::Kind::invalidArgument);
    }
}

TEST_F(ProjectToolsTest, ListProjectsPutsOpenProjectsFirstAndOnce)
{
    makeBundle(projects_, QStringLiteral("Closed"), 1);
    const QString open = makeBundle(projects_, QStringLiteral("Open"), 1);
    const QString outside = makeBundle(root_.filePath(QStringLiteral("Outside")), QStringLiteral("Far"), 1);
    testing_app::AppHost host;
    // This project lies outside the projects folder and is listed only because a window shows it.
    // It is shown first, so it also comes first in the answer.
    host.show(outside, std::make_shared<testing_app::LiveContext>(outside, projectWithClips(QStringLiteral("Far"), 1)));
    host.show(open, std::make_shared<testing_app::LiveContext>(open, projectWithClips(QStringLiteral("Open"), 1)));

    const JSONValue answer = ok("list_projects", JSONValue::object(), host);
    // Open is found both in the folder and among the windows but counted once: Far, Open and
    // Closed make 3.
    EXPECT_EQ(*answer["count"], JSONValue(3));
    const JSONValue::Array& entries = *answer["projects"]->arrayValue();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(stringAt(entries[0], "path"), outside);
    EXPECT_EQ(stringAt(entries[1], "path"), open);
    EXPECT_EQ(*entries[0]["open"], JSONValue(true));
    EXPECT_EQ(*entries[1]["open"], JSONValue(true));
    EXPECT_EQ(stringAt(entries[2], "name"), QStringLiteral("Closed"));
    EXPECT_EQ(*entries[2]["open"], JSONValue(false));
}

// ---- get_project, open_project

TEST_F(ProjectToolsTest, GetProjectIsTheProjectSummary)
{
    const QString bundle = makeBundle(projects_, QStringLiteral("Demo"), 2);
    const JSONValue answer = ok("get_project", JSONValue::object({{QStringLiteral("project"), bundle}}));
    EXPECT_EQ(stringAt(answer, "name"), QStringLiteral("Demo"));
    EXPECT_EQ(stringAt(answer, "path"), bundle);
    EXPECT_EQ(numberAt(answer, "duration"), 2);

    // A path that names no bundle is reported as notFound, so the caller can tell it from a
    // malformed argument.
    const AgentResult<ToolOutput> missing = run(
        "get_project", JSONValue::object({{QStringLiteral("project"), root_.filePath(QStringLiteral("No.vorlen"))}}));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind, AgentError::Kind::notFound);
}

TEST_F(ProjectToolsTest, OpenProjectNeedsTheAppAndNamesTheBundle)
{
    const QString bundle = makeBundle(projects_, QStringLiteral("Demo"), 1);
    // Without an editor the call fails with its own error kind, and the message carries the full
    // bundle path so the user knows what to open by hand.
    const AgentResult<ToolOutput> headless =
        run("open_project", JSONValue::object({{QStringLiteral("project"), bundle}}));
    ASSERT_FALSE(headless.has_value());
    EXPECT_EQ(headless.error().kind, AgentError::Kind::appRequired);
    EXPECT_TRUE(headless.error().text.contains(bundle)) << text(headless.error().text);

    testing_app::AppHost host;
    // The bare name "Demo" is resolved against the projects folder to the full path. Both the
    // answer and the host receive that path, not the name as typed.
    const JSONValue answer = ok("open_project", JSONValue::object({{QStringLiteral("project"), "Demo"}}), host);
    EXPECT_EQ(answer, JSONValue::object({{QStringLiteral("summary"), "Opened Demo.vorlen in the editor"},
                                         {QStringLiteral("path"), bundle}}));
    EXPECT_EQ(host.opened_, std::vector<QString>({bundle}));
}

// ---- create_project_from_video

class CreateProjectTest : public ProjectToolsTest {
protected:
    // A one-second 64 × 36 movie, made once for the suite.
    static QString movie()
    {
        // Declared before path, so the folder exists when the lambda writes into it. As a static
        // it lives until the program ends, and every test of the suite can read the same file.
        static QTemporaryDir folder;
        static const QString path = [] {
            const QString file = QDir(folder.path()).filePath(QStringLiteral("talk.mov"));
            const Result<void> written = SampleProject::writeScreen(file, QSize(64, 36), 10, 1.0, false);
            // EXPECT again, as the lambda returns a value; a failed write is reported and the path
            // is returned all the same.
            EXPECT_TRUE(written.has_value()) << text(written.error().message);
            return file;
        }();
        return path;
    }
};

TEST_F(CreateProjectTest, MakesABundleFromAMovie)
{
    // Neither level of this folder exists, so the tool has to create both before it can write the
    // bundle.
    const QString destination = root_.filePath(QStringLiteral("New/Deep"));
    std::vector<double> fractions;
    const AgentResult<ToolOutput> result =
        run("create_project_from_video",
            JSONValue::object({{QStringLiteral("path"), movie()},
                               {QStringLiteral("folder"), destination},
                               {QStringLiteral("open"), true}}),
            HeadlessAgentHost::shared(),
            [&fractions](double fraction, const std::optional<QString>&) { fractions.push_back(fraction); });
    ASSERT_TRUE(result.has_value()) << text(result.error().description());
    const JSONValue& answer = result.value().json;
    const QString bundle = ProjectResolver::canonical(QDir(destination).filePath(QStringLiteral("talk.vorlen")));
    EXPECT_EQ(keys(answer), QStringList({"canvas", "duration", "path", "summary"}));
    EXPECT_EQ(stringAt(answer, "summary"), QStringLiteral("Created talk.vorlen"));
    EXPECT_EQ(stringAt(answer, "path"), bundle);
    // The duration is read from the encoded movie, so it may miss the nominal second slightly.
    EXPECT_NEAR(numberAt(answer, "duration"), 1.0, 0.15);
    ASSERT_TRUE(answer["canvas"] && answer["canvas"]->objectValue());
    EXPECT_TRUE(QFileInfo::exists(ProjectBundle::projectFilePath(bundle)));
    ASSERT_FALSE(fractions.empty());
    EXPECT_EQ(fractions.back(), 1.0);
    // Progress may repeat a value but never step back, and the last report has to be exactly 1.0.
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));

    // A second import beside the first never replaces it.
    const JSONValue again =
        ok("create_project_from_video",
           JSONValue::object({{QStringLiteral("path"), movie()}, {QStringLiteral("folder"), destination}}));
    // The same movie in the same folder gets a number after its name, so the first bundle stays
    // untouched.
    EXPECT_EQ(stringAt(again, "summary"), QStringLiteral("Created talk 2.vorlen"));
}

TEST_F(CreateProjectTest, DefaultsToTheProjectsFolderAndOpensInTheApp)
{
    testing_app::AppHost host;
    const JSONValue answer =
        ok("create_project_from_video",
           JSONValue::object({{QStringLiteral("path"), movie()}, {QStringLiteral("open"), true}}), host);
    // No canonical call is needed, as projects_ is canonical already. With no folder argument, the
    // bundle lands directly in it.
    const QString bundle = QDir(projects_).filePath(QStringLiteral("talk.vorlen"));
    EXPECT_EQ(stringAt(answer, "path"), bundle);
    EXPECT_EQ(host.opened_, std::vector<QString>({bundle}));
}

TEST_F(CreateProjectTest, RefusesWhatIsNoMovie)
{
    const QString notes = root_.filePath(QStringLiteral("notes.txt"));
    QFile file(notes);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("just words\n");
    file.close();
    const QString blocked = root_.filePath(QStringLiteral("blocked"));
    QFile blocker(blocked);
    // Creates an ordinary file where the last case needs a directory, so making "blocked/inner"
    // has to fail.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // Relative paths count from the working folder.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(root_.path()));
    const struct {
        JSONValue arguments;
        AgentError::Kind kind;
        QString description;
    } cases[] = {
        {JSONValue::object({{QStringLiteral("path"), "missing.mov"}}), AgentError::Kind::notFound,
         QStringLiteral("No file at ") + QDir(root_.path()).filePath(QStringLiteral("missing.mov"))},
        {JSONValue::object({{QStringLiteral("path"), "notes.txt"}}), AgentError::Kind::invalidArgument,
         QStringLiteral("Invalid argument: notes.txt has no video track")},
        {JSONValue::object({{QStringLiteral("path"), "   "}}), AgentError::Kind::invalidArgument,
         QStringLiteral("Invalid argument: 'path' (string) is required")},
        {JSONValue::object({{QStringLiteral("path"), movie()}, {QStringLiteral("folder"), "blocked/inner"}}),
         AgentError::Kind::failed, QStringLiteral("Could not create the folder ") + blocked + QStringLiteral("/inner")},
    };
    for (const auto& row : cases) {
        const AgentResult<ToolOutput> result = run("create_project_from_video", row.arguments);
        ASSERT_FALSE(result.has_value()) << row.arguments.compact().constData();
        EXPECT_EQ(result.error().kind, row.kind) << row.arguments.compact().constData();
        // Only the beginning is compared, which leaves room for further detail after the expected
        // text.
        EXPECT_TRUE(result.error().description().startsWith(row.description)) << text(result.error().description());
    }
    QDir::setCurrent(previous);
    // A refused import must not leave a half-made bundle in the working folder.
    EXPECT_EQ(QDir(root_.path()).entryList(QStringList{QStringLiteral("*.vorlen")}, QDir::Dirs), QStringList());
}

} // namespace
} // namespace vorlen
