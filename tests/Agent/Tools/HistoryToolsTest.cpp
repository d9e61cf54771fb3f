/*
 * Checks the undo, redo, save, seek, get_playhead and show_export tools, first on a bundle on disk
 * and then with an editor open. HistoryToolsTest saves a 6 s project to a temporary bundle, and
 * its helpers add the project argument, run a tool and check the answer or the error. agentEdit
 * makes the recorded steps that undo and redo walk through, while a direct ProjectBundle::save
 * plays the part of an outside change. LiveHistoryToolsTest reuses all this but passes a host
 * whose window holds a longer project in memory.
 */
#include "Agent/Framework/AgentToolbox.h"

#include "Agent/Context/ContextFixtures.h"
#include "Agent/Context/FileContext.h"
#include "Agent/Context/HeadlessAgentHost.h"
#include "Agent/Context/ProjectResolver.h"
#include "Agent/Framework/AgentSummary.h"
#include "Agent/Tools/FakeApp.h"
#include "Agent/Tools/RunTool.h"
#include "Core/Bundle/ProjectBundle.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace vorlen {
namespace {

using fixtures::stringAt;
using fixtures::text;

// Clips of 2, 3 and 1 timeline seconds: 6 s in all, each showing the recording from its start.
Project threeClips()
{
    Project project(QStringLiteral("History"));
    for (const double length : {2.0, 3.0, 1.0}) {
        Clip clip;
        clip.sourceEnd = length;
        project.clips.push_back(clip);
    }
    return project;
}

// Takes the first 2 s clip off the timeline, so threeClips() goes from 6 s to 4 s and a changed
// duration shows which state is loaded. The project must have at least one clip, since erasing
// begin() of an empty list is undefined.
AgentContext::Edit dropFirstClip()
{
    return [](Project& project) -> AgentResult<void> {
        project.clips.erase(project.clips.begin());
        return {};
    };
}

using fixtures::rename;

class HistoryToolsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root_.isValid());
        // The canonical spelling is kept because the save answer is compared with this path, and
        // AppHost finds its windows by comparing path strings.
        bundle_ = ProjectResolver::canonical(root_.filePath(QStringLiteral("Demo.vorlen")));
        ASSERT_TRUE(QDir().mkpath(bundle_));
        ASSERT_TRUE(ProjectBundle::save(threeClips(), bundle_).has_value());
    }

    // One agent edit recorded in the bundle's history, as an edit tool makes it.
    void agentEdit(const QString& label, const AgentContext::Edit& edit)
    {
        // The context is local to this call, and the tools under test get theirs from the host.
        // The last check makes sure the edit really changed something, as an edit without effect
        // would leave the later undo assertions without their step.
        AgentResult<std::shared_ptr<FileContext>> context = FileContext::open(bundle_);
        ASSERT_TRUE(context.has_value());
        const AgentResult<bool> changed = context.value()->applyEdit(label, edit);
        ASSERT_TRUE(changed.has_value() && changed.value());
    }

    AgentResult<ToolOutput> run(const char* tool, JSONValue::Object arguments = {},
                                AgentHost& host = HeadlessAgentHost::shared())
    {
        // emplace leaves an existing key alone, so a test that passes its own project argument
        // keeps it.
        arguments.emplace(QStringLiteral("project"), bundle_);
        return fixtures::runTool(QString::fromUtf8(tool), JSONValue(arguments), host);
    }

    JSONValue ok(const char* tool, JSONValue::Object arguments = {}, AgentHost& host = HeadlessAgentHost::shared())
    {
        const AgentResult<ToolOutput> result = run(tool, std::move(arguments), host);
        // gtest evaluates the streamed text only when the check fails, so error() is not read on a
        // successful result.
        EXPECT_TRUE(result.has_value()) << tool << ": " << text(result.error().description());
        return result ? result.value().json : JSONValue();
    }

    void expectFailure(const char* tool, JSONValue::Object arguments, AgentError::Kind kind, const QString& message,
                       AgentHost& host = HeadlessAgentHost::shared())
    {
        const AgentResult<ToolOutput> result = run(tool, std::move(arguments), host);
        // ASSERT leaves the helper here on an unexpected success, before error() is read. It
        // leaves only the helper, though, and the calling test carries on.
        ASSERT_FALSE(result.has_value()) << tool;
        EXPECT_EQ(result.error().kind, kind) << tool;
        EXPECT_EQ(result.error().description(), message) << tool;
    }

    Project onDisk() const { return ProjectBundle::load(bundle_).value(); }

    QTemporaryDir root_;
    QString bundle_;
};

TEST_F(HistoryToolsTest, CatalogueEntriesHaveTheirNamesKindsAndSchemas)
{
    // The rows are in catalogue order, since the loop below pairs them with the tools by index.
    // The size check before it keeps both lookups in range.
    const struct {
        const char* name;
        const char* title;
        AgentTool::Kind kind;
        QStringList properties;
        QStringList required;
    } expected[] = {
        {"undo", "Undo", AgentTool::Kind::edit, {"force"}, {}},
        {"redo", "Redo", AgentTool::Kind::edit, {"force"}, {}},
        {"save", "Save", AgentTool::Kind::edit, {}, {}},
        {"seek", "Move playhead", AgentTool::Kind::app, {"time"}, {"time"}},
        {"get_playhead", "Get playhead", AgentTool::Kind::app, {}, {}},
        {"show_export", "Show export sheet", AgentTool::Kind::app, {}, {}},
    };
    const std::vector<AgentTool>& tools = AgentToolbox::historyTools();
    ASSERT_EQ(tools.size(), std::size(expected));
    for (std::size_t i = 0; i < tools.size(); ++i) {
        EXPECT_EQ(tools[i].name, QString::fromUtf8(expected[i].name));
        EXPECT_EQ(tools[i].title, QString::fromUtf8(expected[i].title));
        EXPECT_EQ(tools[i].kind, expected[i].kind) << expected[i].name;
        EXPECT_TRUE(tools[i].needsProject) << expected[i].name;
        QStringList names;
        for (const AgentTool::Property& property : tools[i].properties) {
            names << property.first;
        }
        EXPECT_EQ(names, expected[i].properties) << expected[i].name;
        EXPECT_EQ(tools[i].required, expected[i].required) << expected[i].name;
    }
    // The history tools close the complete catalogue, so its last entry is also the last row
    // above.
    EXPECT_EQ(AgentToolbox::all().back().name, QStringLiteral("show_export"));
}

TEST_F(HistoryToolsTest, UndoRedoStepThroughAgentEdits)
{
    agentEdit(QStringLiteral("Delete clip"), dropFirstClip());
    EXPECT_EQ(onDisk().duration(), 4);

    const JSONValue undone = ok("undo");
    // Comparing the whole object also catches a member too many. The edit took 6 s down to 4 s, so
    // undoing it reports duration 6 and previousDuration 4. It was the only step, hence canUndo is
    // false and canRedo true.
    EXPECT_EQ(undone, JSONValue::object({{QStringLiteral("summary"), "Undid Delete clip"},
                                         {QStringLiteral("changed"), true},
                                         {QStringLiteral("duration"), 6},
                                         {QStringLiteral("previousDuration"), 4},
                                         {QStringLiteral("live"), false},
                                         {QStringLiteral("canUndo"), false},
                                         {QStringLiteral("canRedo"), true}}));
    EXPECT_EQ(onDisk().duration(), 6);

    const JSONValue redone = ok("redo");
    EXPECT_EQ(stringAt(redone, "summary"), QStringLiteral("Redid Delete clip"));
    EXPECT_EQ(*redone["duration"], JSONValue(4));
    EXPECT_EQ(*redone["previousDuration"], JSONValue(6));
    EXPECT_EQ(*redone["canUndo"], JSONValue(true));
    EXPECT_EQ(*redone["canRedo"], JSONValue(false));
    EXPECT_EQ(onDisk().duration(), 4);

    // The single step has been redone, so nothing is left to redo. The undo that follows uses it
    // up again, and the second undo must then fail.
    expectFailure("redo", {}, AgentError::Kind::failed, QStringLiteral("Nothing to redo."));
    ok("undo");
    expectFailure("undo", {}, AgentError::Kind::failed,
                  QStringLiteral("Nothing to undo (no agent edits recorded for this project)."));
}

TEST_F(HistoryToolsTest, UndoThatKeepsTheLengthHasNoPreviousDuration)
{
    agentEdit(QStringLiteral("Rename"), rename(QStringLiteral("Renamed")));
    const JSONValue undone = ok("undo");
    EXPECT_EQ(stringAt(undone, "summary"), QStringLiteral("Undid Rename"));
    // Renaming leaves the timeline at 6 s, and the member is then left out altogether instead of
    // repeating the same number.
    EXPECT_FALSE(undone["previousDuration"]);
    EXPECT_EQ(onDisk().name, QStringLiteral("History"));
}

TEST_F(HistoryToolsTest, UndoRefusesToDiscardOutsideChangesUnlessForced)
{
    agentEdit(QStringLiteral("Delete clip"), dropFirstClip());
    // Saving through ProjectBundle bypasses the edit history, so project.json no longer matches
    // what the last agent edit left behind.
    Project changedInApp = onDisk();
    changedInApp.name = QStringLiteral("Edited in the app");
    ASSERT_TRUE(ProjectBundle::save(changedInApp, bundle_).has_value());

    expectFailure("undo", {}, AgentError::Kind::failed,
                  QStringLiteral("project.json changed since the last agent edit (\"Delete clip\"), probably in the "
                                 "app. Undo would discard those changes; pass force: true to undo anyway."));
    // The refused undo must not have written anything: the file still holds the outside rename and
    // the 4 s timeline.
    EXPECT_EQ(onDisk(), changedInApp);

    const JSONValue forced = ok("undo", {{QStringLiteral("force"), true}});
    EXPECT_EQ(stringAt(forced, "summary"), QStringLiteral("Undid Delete clip"));
    // A forced undo restores the whole project from before the edit and does not merge. The clip
    // comes back, 4 s to 6 s, and the outside rename is lost with it.
    EXPECT_EQ(onDisk().name, QStringLiteral("History"));
    EXPECT_EQ(onDisk().duration(), 6);

    // The mirror case: project.json changed after the undo.
    Project changedAgain = onDisk();
    changedAgain.name = QStringLiteral("Again");
    ASSERT_TRUE(ProjectBundle::save(changedAgain, bundle_).has_value());
    expectFailure("redo", {}, AgentError::Kind::failed,
                  QStringLiteral("project.json changed since that step was undone. Pass force: true to redo anyway."));
    EXPECT_EQ(stringAt(ok("redo", {{QStringLiteral("force"), true}}), "summary"), QStringLiteral("Redid Delete clip"));
}

TEST_F(HistoryToolsTest, SaveNamesTheBundle)
{
    const JSONValue saved = ok("save");
    EXPECT_EQ(saved, JSONValue::object({{QStringLiteral("summary"), "Saved Demo.vorlen"},
                                        {QStringLiteral("path"), bundle_},
                                        {QStringLiteral("duration"), 6}}));
    EXPECT_EQ(onDisk().duration(), 6);
}

TEST_F(HistoryToolsTest, AppToolsFailHeadlessBeforeReadingArguments)
{
    // The second row asks for 9999 s on a 6 s timeline and still gets appRequired, so the need for
    // an open editor is checked before the time is compared with the duration.
    const struct {
        const char* tool;
        JSONValue::Object arguments;
    } cases[] = {
        {"seek", {{QStringLiteral("time"), 1}}},
        {"seek", {{QStringLiteral("time"), 9999}}},
        {"get_playhead", {}},
        {"show_export", {}},
    };
    for (const auto& row : cases) {
        expectFailure(row.tool, row.arguments, AgentError::Kind::appRequired,
                      QString::fromUtf8(row.tool) +
                          QStringLiteral(" needs the project open in the Vorlen app (call open_project first)."));
    }
    // The schema's minimum is checked before any handler.
    const AgentResult<ToolOutput> negative = run("seek", {{QStringLiteral("time"), -1}});
    ASSERT_FALSE(negative.has_value());
    EXPECT_EQ(negative.error().kind, AgentError::Kind::invalidArgument);
    EXPECT_TRUE(negative.error().text.contains(QStringLiteral("time"))) << text(negative.error().text);
}

// ---- in the application's editor

class LiveHistoryToolsTest : public HistoryToolsTest {
protected:
    void SetUp() override
    {
        HistoryToolsTest::SetUp();
        Project project = threeClips();
        // 70 s: room for a time past a minute.
        project.clips[1].sourceEnd = 67;
        live_ = std::make_shared<testing_app::LiveContext>(bundle_, project);
        host_.show(bundle_, live_);
    }

    std::shared_ptr<testing_app::LiveContext> live_;
    testing_app::AppHost host_;
};

TEST_F(LiveHistoryToolsTest, SeekMovesThePlayheadWithinTheTimeline)
{
    // The summary cuts the time to hundredths and does not round: 65.257 s is 1 min 5.257 s, shown
    // as 1:05.25 where rounding would give 1:05.26. A time slightly past the end, 70.0005 s, is
    // still accepted. 7.29 has no exact binary form, and cutting must not turn it into 7.28.
    const struct {
        double time;
        const char* summary;
        double playhead;
    } accepted[] = {
        {65.257, "Playhead at 1:05.25", 65.257},
        {70.0005, "Playhead at 1:10.00", AgentSummary::r3(70.0005)},
        {0, "Playhead at 0:00.00", 0},
        {7.29, "Playhead at 0:07.29", 7.29},
    };
    for (const auto& row : accepted) {
        const JSONValue answer = ok("seek", {{QStringLiteral("time"), row.time}}, host_);
        EXPECT_EQ(answer, JSONValue::object(
                              {{QStringLiteral("summary"), row.summary}, {QStringLiteral("playhead"), row.playhead}}))
            << answer.compact().constData();
    }
    expectFailure("seek", {{QStringLiteral("time"), 71}}, AgentError::Kind::invalidArgument,
                  QStringLiteral("Invalid argument: 'time' = 71 s is outside the timeline (0…70 s)"), host_);
    // The four accepted rows reached the editor. The refused 71 s did not, so the range is checked
    // before seek() is called.
    EXPECT_EQ(live_->seeks_, 4);
}

TEST_F(LiveHistoryToolsTest, GetPlayheadReportsTheClipAndSourceTime)
{
    // The clips start at 0, 2 and 69 s. Time 3 falls in clip 1, 3 − 2 = 1 s after its start; time
    // 70 is 1 s into clip 2.
    const struct {
        double playhead;
        bool playing;
        JSONValue expected;
    } cases[] = {
        {3, true,
         JSONValue::object({{QStringLiteral("time"), 3},
                            {QStringLiteral("duration"), 70},
                            {QStringLiteral("playing"), true},
                            {QStringLiteral("clipIndex"), 1},
                            {QStringLiteral("sourceTime"), 1}})},
        // At the very end the last clip still counts.
        {70, false,
         JSONValue::object({{QStringLiteral("time"), 70},
                            {QStringLiteral("duration"), 70},
                            {QStringLiteral("playing"), false},
                            {QStringLiteral("clipIndex"), 2},
                            {QStringLiteral("sourceTime"), 1}})},
    };
    for (const auto& row : cases) {
        live_->setPlayhead(row.playhead, row.playing);
        EXPECT_EQ(ok("get_playhead", {}, host_), row.expected) << row.playhead;
    }

    // An editor without a playhead position gives the same error as having no editor at all.
    live_->setPlayhead(std::nullopt, false);
    expectFailure("get_playhead", {}, AgentError::Kind::appRequired,
                  QStringLiteral("get_playhead needs the project open in the Vorlen app (call open_project first)."),
                  host_);
}

TEST_F(LiveHistoryToolsTest, GetPlayheadOfAnEmptyTimelineHasNoClip)
{
    // This needs a host of its own: host_ already has a window for bundle_, and its first match
    // would be returned instead of the empty project. With no clips, clipIndex and sourceTime are
    // left out of the answer.
    testing_app::AppHost host;
    auto empty = std::make_shared<testing_app::LiveContext>(bundle_, Project(QStringLiteral("Empty")));
    host.show(bundle_, empty);
    EXPECT_EQ(ok("get_playhead", {}, host),
              JSONValue::object(
                  {{QStringLiteral("time"), 0}, {QStringLiteral("duration"), 0}, {QStringLiteral("playing"), false}}));
}

TEST_F(LiveHistoryToolsTest, EditorUndoRedoAndExportSheet)
{
    expectFailure("undo", {}, AgentError::Kind::failed, QStringLiteral("Nothing to undo in the editor."), host_);
    // The edit goes straight to the context, as if made by the user, and takes the timeline from
    // 70 s to 68 s. That is the previousDuration expected after the undo.
    ASSERT_TRUE(live_->applyEdit(QStringLiteral("user edit"), dropFirstClip()).value());
    const JSONValue undone = ok("undo", {{QStringLiteral("force"), true}}, host_);
    EXPECT_EQ(stringAt(undone, "summary"), QStringLiteral("Undid editor undo"));
    EXPECT_EQ(*undone["live"], JSONValue(true));
    EXPECT_EQ(*undone["previousDuration"], JSONValue(68));
    EXPECT_EQ(stringAt(ok("redo", {}, host_), "summary"), QStringLiteral("Redid editor redo"));
    expectFailure("redo", {}, AgentError::Kind::failed, QStringLiteral("Nothing to redo in the editor."), host_);

    EXPECT_EQ(ok("show_export", {}, host_), JSONValue::object({{QStringLiteral("summary"), "Export sheet shown"}}));
    EXPECT_EQ(live_->exportSheets_, 1);
    EXPECT_EQ(stringAt(ok("save", {}, host_), "summary"), QStringLiteral("Saved Demo.vorlen"));
    // Exactly one save, from the save tool: undo, redo and show_export did not call it.
    EXPECT_EQ(live_->saves_, 1);
}

} // namespace
} // namespace vorlen
