#include "Agent/Context/AppAgentHost.h"
#include "Agent/Context/EditorAgentContext.h"
#include "Agent/Tools/RunTool.h"
#include "Editor/Model/EditorFixtures.h"

#include <gtest/gtest.h>

namespace vorlen {
namespace {

using editor_fixtures::EditorHarness;

// The application as the agent host sees it: one editor window over the harness's model.
class EditorModelWindows final : public LiveEditorWindows {
public:
    explicit EditorModelWindows(std::shared_ptr<EditorModel> model) : model_(std::move(model)) {}
    std::vector<Editor> editors() const override
    {
        return {Editor{model_->bundleURL(), model_->bundleURL(), model_, 1}};
    }
    std::vector<int> windowOrder() const override { return {1}; }
    std::optional<int> keyWindow() const override { return 1; }
    QCoro::Task<std::optional<QString>> openEditor(QString) override { co_return std::nullopt; }
    void bringForward(int window) override { raised.push_back(window); }

    std::vector<int> raised;

private:
    std::shared_ptr<EditorModel> model_;
};

class EditorAgentTest : public testing::Test {
protected:
    void SetUp() override
    {
        harness_.open();
        windows_ = std::make_shared<EditorModelWindows>(harness_.model);
        host_ = std::make_unique<AppAgentHost>(windows_);
    }

    AgentResult<ToolOutput> run(const char* tool, JSONValue::Object arguments = {})
    {
        arguments[QStringLiteral("project")] = harness_.bundle;
        AgentResult<ToolOutput> output = fixtures::runTool(QString::fromLatin1(tool), JSONValue(arguments), *host_);
        harness_.settle();
        return output;
    }

    EditorModel& model() { return *harness_.model; }

    EditorHarness harness_;
    std::shared_ptr<EditorModelWindows> windows_;
    std::unique_ptr<AppAgentHost> host_;
};

TEST_F(EditorAgentTest, ToolEditIsOneSavedStepOnTheEditorsHistory)
{
    ASSERT_TRUE(run("add_marker", {{QStringLiteral("time"), 2}}).has_value());
    ASSERT_EQ(model().project().markers.size(), 1u);
    EXPECT_EQ(model().history().undoCount(), 1u);
    EXPECT_EQ(model().nextUndoAuthor(), EditAuthor::agent);
    EXPECT_FALSE(model().isDirty());
    EXPECT_EQ(ProjectBundle::load(harness_.bundle)->markers.size(), 1u);
    ASSERT_TRUE(model().statusMessage());
    EXPECT_TRUE(model().statusMessage()->startsWith(QStringLiteral("Agent: ")));

    ASSERT_TRUE(run("undo").has_value());
    EXPECT_TRUE(model().project().markers.empty());
    EXPECT_TRUE(ProjectBundle::load(harness_.bundle)->markers.empty());
    ASSERT_TRUE(run("redo").has_value());
    EXPECT_EQ(model().project().markers.size(), 1u);
}

TEST_F(EditorAgentTest, AgentEditRightAfterAUserEditIsItsOwnStep)
{
    model().edit(QStringLiteral("Add marker"), [](Project& project) { project.name = QStringLiteral("User"); });
    ASSERT_TRUE(run("add_marker", {{QStringLiteral("time"), 1}}).has_value());
    // The user's next edit of the same control starts a step of its own too.
    model().edit(QStringLiteral("Add marker"), [](Project& project) { project.name = QStringLiteral("User 2"); });
    EXPECT_EQ(model().history().undoCount(), 3u);
    model().undo();
    model().undo();
    EXPECT_EQ(model().project().name, QStringLiteral("User"));
    EXPECT_TRUE(model().project().markers.empty());
}

TEST_F(EditorAgentTest, AgentUndoRefusesTheUsersOwnEdit)
{
    ASSERT_TRUE(run("add_marker", {{QStringLiteral("time"), 1}}).has_value());
    model().edit(std::nullopt, [](Project& project) { project.name = QStringLiteral("User's work"); });
    const AgentResult<ToolOutput> refused = run("undo", {{QStringLiteral("force"), true}});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, AgentError::Kind::failed);
    EXPECT_EQ(model().project().name, QStringLiteral("User's work"));
    EXPECT_EQ(model().project().markers.size(), 1u);
}

TEST_F(EditorAgentTest, AgentEditKeepsTheHistoryAtTwoHundredSteps)
{
    for (int i = 0; i < 200; ++i) {
        model().edit(std::nullopt, [i](Project& project) { project.name = QString::number(i); });
    }
    ASSERT_TRUE(run("add_marker", {{QStringLiteral("time"), 1}}).has_value());
    EXPECT_EQ(model().history().undoCount(), 200u);
    EXPECT_EQ(model().history().undoSteps().front().project.name, QStringLiteral("0"));
}

TEST_F(EditorAgentTest, EmptyHistoryFailsWithTheEditorsWords)
{
    const AgentResult<ToolOutput> undo = run("undo");
    ASSERT_FALSE(undo.has_value());
    EXPECT_EQ(undo.error(), AgentError::failed(QStringLiteral("Nothing to undo in the editor.")));
}

TEST_F(EditorAgentTest, SeekPlayheadAndExportSheetReachTheEditor)
{
    ASSERT_TRUE(run("seek", {{QStringLiteral("time"), 4.5}}).has_value());
    EXPECT_DOUBLE_EQ(model().currentTime(), 4.5);
    EXPECT_FALSE(model().isPlaying());
    const AgentResult<ToolOutput> playhead = run("get_playhead");
    ASSERT_TRUE(playhead.has_value());
    ASSERT_TRUE(run("show_export").has_value());
    EXPECT_TRUE(model().showExport());
    EXPECT_EQ(windows_->raised, std::vector<int>{1});
}

TEST_F(EditorAgentTest, ContextOfAnOpenBundleIsTheEditor)
{
    const AgentResult<std::shared_ptr<AgentContext>> context = host_->context(harness_.bundle);
    ASSERT_TRUE(context.has_value());
    EXPECT_TRUE(context.value()->isLive());
    EXPECT_EQ(host_->frontmostProject(), QDir(harness_.bundle).canonicalPath());
}

} // namespace
} // namespace vorlen
