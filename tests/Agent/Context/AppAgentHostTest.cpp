/*
 * Checks the host and the editor context that let agent tools work on projects open in the
 * application, without a real editor. StandInWindows supplies the open editors and their windows,
 * and StandInEditor keeps one document with undo and redo stacks; both record calls in public
 * fields. The host turns a path into a context: an EditorAgentContext when an editor has that
 * project open, a FileContext otherwise. Tests share these objects with the host and contexts, so
 * they can change the state behind them at any time and then read what was asked.
 */
#include "Agent/Context/AppAgentHost.h"

#include "Agent/Context/ContextFixtures.h"
#include "Agent/Context/EditorAgentContext.h"
#include "Agent/Context/FileContext.h"
#include "Agent/Tools/RunTool.h"
#include "Core/Bundle/ProjectBundle.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace vorlen {
namespace {

// An editor model that records what the context asks of it; its history holds (document, author) steps.
class StandInEditor final : public LiveEditor {
public:
    StandInEditor(QString bundle, Project project) : bundle_(std::move(bundle)), project_(std::move(project)) {}

    QString bundleURL() const override { return bundle_; }
    const Project& project() const override { return project_; }
    const RecordingEvents& events() const override { return events_; }
    double currentTime() const override { return time; }
    bool isPlaying() const override { return playing; }
    bool canUndo() const override { return !undo_.empty(); }
    bool canRedo() const override { return !redo_.empty(); }
    std::optional<EditAuthor> nextUndoAuthor() const override
    {
        return undo_.empty() ? std::nullopt : std::optional<EditAuthor>(undo_.back().second);
    }
    // The old document goes on the undo stack before it is replaced, marked as the agent's. Redo
    // is cleared because its documents no longer follow from the current one.
    void applyAgentEdit(const QString& label, Project edited) override
    {
        agentEdits.push_back(label);
        undo_.emplace_back(project_, EditAuthor::agent);
        redo_.clear();
        project_ = std::move(edited);
    }
    bool save() override
    {
        ++saves;
        return true;
    }
    void flash(const QString& message) override { flashes.push_back(message); }
    void pause() override { playing = false; }
    void seek(double seconds, bool precise) override
    {
        time = seconds;
        preciseSeek = precise;
    }
    void rebuild(bool) override { ++rebuilds; }
    // Needs a step on the stack, since back() on an empty vector is undefined; callers check
    // first. The author travels with the step: with "New" as the document and ("Live", agent) on
    // the stack, the document becomes "Live" and ("New", agent) goes to redo.
    void undo() override
    {
        redo_.emplace_back(project_, undo_.back().second);
        project_ = undo_.back().first;
        undo_.pop_back();
    }
    void redo() override
    {
        undo_.emplace_back(project_, redo_.back().second);
        project_ = redo_.back().first;
        redo_.pop_back();
    }
    std::optional<Waveform> waveform() const override { return held; }
    void setShowExport(bool show) override { showExport = show; }

    // The user's own edit in the editor.
    void userEdit(const QString& name)
    {
        // Marked as the user's, so nextUndoAuthor() reports the user until this step is undone or
        // another edit lands on top.
        undo_.emplace_back(project_, EditAuthor::user);
        redo_.clear();
        project_.name = name;
    }

    double time = 0;
    bool playing = true;
    bool preciseSeek = false;
    int rebuilds = 0;
    int saves = 0;
    bool showExport = false;
    std::vector<QString> agentEdits;
    std::vector<QString> flashes;
    std::optional<Waveform> held;

private:
    QString bundle_;
    Project project_;
    RecordingEvents events_;
    std::vector<std::pair<Project, EditAuthor>> undo_;
    std::vector<std::pair<Project, EditAuthor>> redo_;
};

class StandInWindows final : public LiveEditorWindows {
public:
    std::vector<Editor> editors() const override { return open; }
    std::vector<int> windowOrder() const override { return order; }
    std::optional<int> keyWindow() const override { return key; }
    QCoro::Task<std::optional<QString>> openEditor(QString projectURL) override
    {
        // Notes the request and returns `reason`, but adds nothing to `open`; a test that wants an
        // editor to appear adds it itself.
        opened.push_back(projectURL);
        co_return reason;
    }
    void bringForward(int window) override { raised.push_back(window); }

    std::vector<Editor> open;
    std::vector<int> order;
    std::optional<int> key;
    std::vector<QString> opened;
    std::optional<QString> reason; // what openEditor() reports
    std::vector<int> raised;
};

using fixtures::rename;

class AppAgentHostTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"A.vorlen", "B.vorlen", "C.vorlen"}) {
            const QString bundle = QDir(root_.path()).filePath(QString::fromLatin1(name));
            ASSERT_TRUE(QDir().mkpath(bundle));
            // On disk each project is named after its file, while open() gives the editor's copy
            // the name "Live", so a name shows which document was used.
            ASSERT_TRUE(ProjectBundle::save(Project(QString::fromLatin1(name)), bundle).has_value());
        }
        windows_ = std::make_shared<StandInWindows>();
        host_ = std::make_unique<AppAgentHost>(windows_);
    }

    QString bundle(const char* name) const { return QDir(root_.path()).filePath(QString::fromLatin1(name)); }

    // Adds the project to the list of open editors and returns its model. The host shares
    // windows_, so it sees the new entry although it was built earlier.
    std::shared_ptr<StandInEditor> open(const char* name, int window)
    {
        auto model = std::make_shared<StandInEditor>(bundle(name), Project(QStringLiteral("Live")));
        windows_->open.push_back({bundle(name), bundle(name), model, window});
        return model;
    }

    QTemporaryDir root_;
    std::shared_ptr<StandInWindows> windows_;
    std::unique_ptr<AppAgentHost> host_;
};

TEST_F(AppAgentHostTest, WithoutEditorsEverythingIsHeadless)
{
    EXPECT_TRUE(host_->isApp());
    EXPECT_TRUE(host_->openProjects().empty());
    EXPECT_FALSE(host_->frontmostProject().has_value());
    const AgentResult<std::shared_ptr<AgentContext>> context = host_->context(bundle("A.vorlen"));
    ASSERT_TRUE(context.has_value());
    EXPECT_FALSE(context.value()->isLive());
    EXPECT_NE(dynamic_cast<FileContext*>(context.value().get()), nullptr);

    const AgentResult<std::shared_ptr<AgentContext>> missing = host_->context(bundle("None.vorlen"));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind, AgentError::Kind::notFound);
}

TEST_F(AppAgentHostTest, WindowOrderAndKeyWindowDecideTheFront)
{
    open("A.vorlen", 1);
    open("B.vorlen", 2);
    open("C.vorlen", 3); // its window is not in the window list
    windows_->order = {9, 2, 1};
    // Window 9 has no editor and is skipped, 2 gives B and 1 gives A; C, whose window 3 is not
    // listed, comes last instead of being left out.
    const std::vector<QString> expected{bundle("B.vorlen"), bundle("A.vorlen"), bundle("C.vorlen")};
    EXPECT_EQ(host_->openProjects(), expected);

    // The key window counts when it belongs to an editor. 9 does not, so B, the first editor in
    // the order, is the front; 1 belongs to A and beats the order.
    windows_->key = 9; // a settings window, say
    EXPECT_EQ(host_->frontmostProject(), bundle("B.vorlen"));
    windows_->key = 1;
    EXPECT_EQ(host_->frontmostProject(), bundle("A.vorlen"));
}

TEST_F(AppAgentHostTest, EditorIsFoundThroughLinksAndDotDot)
{
    const std::shared_ptr<StandInEditor> model = open("A.vorlen", 1);
    const QString link = QDir(root_.path()).filePath(QStringLiteral("link.vorlen"));
    ASSERT_TRUE(QFile::link(bundle("A.vorlen"), link));
    // The editor list holds the plain path, so comparing the text alone would miss both spellings
    // and hand out a FileContext, letting the agent write behind the editor's back.
    for (const QString& path : {link, bundle("B.vorlen") + QStringLiteral("/../A.vorlen")}) {
        const AgentResult<std::shared_ptr<AgentContext>> context = host_->context(path);
        ASSERT_TRUE(context.has_value()) << path.toStdString();
        auto* live = dynamic_cast<EditorAgentContext*>(context.value().get());
        ASSERT_NE(live, nullptr) << path.toStdString();
        EXPECT_EQ(live->model(), model);
        EXPECT_TRUE(live->isLive());
        EXPECT_EQ(live->playhead(), 0.0);
    }
}

TEST_F(AppAgentHostTest, OpenEditorFailsWhenNoEditorAppears)
{
    // The trailing "/" must not cost the message its name: the part after the last slash is empty,
    // yet the text still says B.vorlen.
    const AgentResult<void> failed =
        fixtures::waitForResult(host_->openEditor(bundle("B.vorlen") + QStringLiteral("/")));
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().text, QStringLiteral("The editor could not open B.vorlen."));
    EXPECT_EQ(windows_->opened.size(), 1u);

    // The application's reason is passed on.
    windows_->reason = QStringLiteral("project.json is not valid JSON.");
    const AgentResult<void> refused = fixtures::waitForResult(host_->openEditor(bundle("B.vorlen")));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text,
              QStringLiteral("The editor could not open B.vorlen. project.json is not valid JSON."));

    windows_->reason.reset();
    open("B.vorlen", 4);
    EXPECT_TRUE(fixtures::waitForResult(host_->openEditor(bundle("B.vorlen"))).has_value());
}

TEST_F(AppAgentHostTest, AgentEditGoesToTheEditorOnlyWhenItChangesSomething)
{
    const std::shared_ptr<StandInEditor> model = open("A.vorlen", 1);
    EditorAgentContext context(model, windows_);

    // open() named the document "Live", so this rename changes nothing. That is a success with the
    // value false, and no step reaches the editor's history.
    const AgentResult<bool> same = context.applyEdit(QStringLiteral("Rename"), rename(QStringLiteral("Live")));
    ASSERT_TRUE(same.has_value());
    EXPECT_FALSE(same.value());
    EXPECT_TRUE(model->agentEdits.empty());

    const AgentResult<bool> changed = context.applyEdit(QStringLiteral("Rename"), rename(QStringLiteral("New")));
    ASSERT_TRUE(changed.has_value());
    EXPECT_TRUE(changed.value());
    EXPECT_EQ(model->project().name, QStringLiteral("New"));
    EXPECT_EQ(model->agentEdits, std::vector<QString>{QStringLiteral("Rename")});

    const AgentResult<bool> failing =
        context.applyEdit(QStringLiteral("Fail"), [](Project& project) -> AgentResult<void> {
            // The name is changed before the failure is returned; the editor still shows "New", so
            // a half-done edit stays out of its document.
            project.name = QStringLiteral("Half");
            return AgentError::invalidArgument(QStringLiteral("no"));
        });
    ASSERT_FALSE(failing.has_value());
    EXPECT_EQ(model->project().name, QStringLiteral("New"));
    EXPECT_EQ(model->agentEdits.size(), 1u);

    const AgentResult<QString> undone = context.undo(false);
    ASSERT_TRUE(undone.has_value());
    EXPECT_EQ(undone.value(), QStringLiteral("editor undo"));
    EXPECT_EQ(model->project().name, QStringLiteral("Live"));
    EXPECT_EQ(context.redo(false).value(), QStringLiteral("editor redo"));
    EXPECT_EQ(model->project().name, QStringLiteral("New"));
    // Undo and redo account for both saves. An applied edit alone causes none, as the next test
    // shows with its count of 0.
    EXPECT_EQ(model->saves, 2);
}

TEST_F(AppAgentHostTest, AgentUndoLeavesTheUsersOwnEdit)
{
    const std::shared_ptr<StandInEditor> model = open("A.vorlen", 1);
    EditorAgentContext context(model);
    ASSERT_TRUE(context.applyEdit(QStringLiteral("Rename"), rename(QStringLiteral("Agent's"))).value());
    model->userEdit(QStringLiteral("User's"));

    // The user's step now lies on top of the agent's, so an undo would take back the user's work.
    // Force does not help: the refusal comes before the document is touched or saved.
    const AgentResult<QString> refused = context.undo(true);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, AgentError::Kind::failed);
    EXPECT_TRUE(refused.error().text.contains(QStringLiteral("user")));
    EXPECT_EQ(model->project().name, QStringLiteral("User's"));
    EXPECT_EQ(model->saves, 0);
}

TEST_F(AppAgentHostTest, EmptyStacksFailEvenWhenForced)
{
    EditorAgentContext context(open("A.vorlen", 1));
    EXPECT_FALSE(context.canUndo());
    // The model's undo() would call back() on an empty vector, so the context must refuse before
    // it gets there, even with force.
    EXPECT_EQ(context.undo(true).error(), AgentError::failed(QStringLiteral("Nothing to undo in the editor.")));
    EXPECT_EQ(context.redo(true).error(), AgentError::failed(QStringLiteral("Nothing to redo in the editor.")));
}

TEST_F(AppAgentHostTest, SeekWaveformAndExportSheet)
{
    const std::shared_ptr<StandInEditor> model = open("A.vorlen", 7);
    EditorAgentContext context(model, windows_);
    ASSERT_TRUE(context.seek(2.5).has_value());
    // A seek pauses playback, asks for the precise position and calls rebuild() once; playhead()
    // then reads the model's time.
    EXPECT_FALSE(model->playing);
    EXPECT_TRUE(model->preciseSeek);
    EXPECT_EQ(model->rebuilds, 1);
    EXPECT_EQ(context.playhead(), 2.5);

    // Set after the context was made, so waveform() has to ask the model at the time of the call.
    model->held = Waveform({0.5F}, {});
    const std::optional<Waveform> held = QCoro::waitFor(context.waveform());
    EXPECT_EQ(held, model->held);

    ASSERT_TRUE(context.showExport().has_value());
    EXPECT_TRUE(model->showExport);
    EXPECT_EQ(windows_->raised, std::vector<int>{7});

    // The window closed after the context was made: the flag is set all the same and nothing fails.
    windows_->open.clear();
    // Cleared first, or the flag left over from the earlier call would satisfy the check below.
    model->showExport = false;
    ASSERT_TRUE(context.showExport().has_value());
    EXPECT_TRUE(model->showExport);
    EXPECT_EQ(windows_->raised.size(), 1u);
}

} // namespace
} // namespace vorlen
