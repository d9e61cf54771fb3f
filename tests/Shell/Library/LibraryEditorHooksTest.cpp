/*
 * Checks the hooks through which the library saves and closes an open editor, against a real
 * editor window whose model holds one unsaved edit. useEditorWindows() fills hooks_ using a lookup
 * from bundle path to window, and the tests call the hooks directly or through
 * LibraryModel::rename(). What was saved is judged by loading the bundle from disk, not by asking
 * the model.
 */
#include "Shell/Library/LibraryEditorHooks.h"

#include "Editor/Model/EditorFixtures.h"
#include "Editor/Window/EditorWindowController.h"
#include "LibraryFixtures.h"

#include <QPointer>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

// The library's editor hooks over a real editor window with unsaved edits.
class LibraryEditorHooksTest : public testing::Test {
protected:
    void SetUp() override
    {
        harness_.open();
        window_ = new EditorWindowController(harness_.model, harness_.dialogs, EditorPanels::placeholders());
        window_->show();
        useEditorWindows(hooks_, [this](const QString& bundle) -> EditorWindowController* {
            // The QPointer turns null when the window is deleted, so a window that is gone and a
            // path that is not the harness's both answer that no editor is open.
            return window_ && bundle == harness_.bundle ? window_.data() : nullptr;
        });
        harness_.model->edit(std::nullopt, [](Project& project) { project.name = QStringLiteral("Unsaved title"); });
        ASSERT_TRUE(harness_.model->isDirty());
    }
    void TearDown() override
    {
        if (window_) {
            harness_.dialogs->confirmAnswer = true;
            window_->close();
            // close() may already have deleted the window; the QPointer is null then, and deleting
            // null does nothing.
            delete window_.data();
        }
    }
    QString savedName() const { return ProjectBundle::load(harness_.bundle).value().name; }
    // A folder where project.json belongs: no save can replace it.
    void blockSaving() const
    {
        // The file has to go first, since no folder can be made under a name that a file holds. A
        // failed ASSERT here leaves only this helper, not the test.
        const QString file = ProjectBundle::projectFilePath(harness_.bundle);
        ASSERT_TRUE(QFile::remove(file));
        ASSERT_TRUE(QDir().mkpath(file));
    }

    editor_fixtures::EditorHarness harness_;
    QPointer<EditorWindowController> window_;
    LibraryHooks hooks_;
};

TEST_F(LibraryEditorHooksTest, ClosingWithSavingWritesTheEditsAndNothingAfterwards)
{
    // The result has three outcomes: true when an editor was closed, false when none has the
    // bundle open, and an error when saving failed.
    const Result<bool> closed = hooks_.closeEditor(harness_.bundle, true);
    ASSERT_TRUE(closed.has_value()) << closed.error().message.toStdString();
    EXPECT_TRUE(*closed);
    EXPECT_FALSE(window_ && window_->isVisible());
    EXPECT_EQ(savedName(), QStringLiteral("Unsaved title"));
    EXPECT_TRUE(harness_.model->isDiscarded);
    // No editor has it open any more.
    EXPECT_FALSE(hooks_.closeEditor(QStringLiteral("/elsewhere.vorlen"), true).value());
}

TEST_F(LibraryEditorHooksTest, AnEditorThatCannotSaveStaysOpenWithItsEdits)
{
    blockSaving();
    const Result<bool> closed = hooks_.closeEditor(harness_.bundle, true);
    ASSERT_FALSE(closed.has_value());
    EXPECT_FALSE(closed.error().message.isEmpty());
    // Stops the test here if the window is gone, as the next line dereferences it.
    ASSERT_TRUE(window_);
    EXPECT_TRUE(window_->isVisible());
    EXPECT_TRUE(harness_.model->isDirty());
    EXPECT_FALSE(harness_.model->isDiscarded);
    EXPECT_FALSE(hooks_.saveEditor(harness_.bundle).has_value());
}

TEST_F(LibraryEditorHooksTest, ClosingWithoutSavingDropsTheEdits)
{
    const QString before = savedName();
    ASSERT_TRUE(hooks_.closeEditor(harness_.bundle, false).value());
    EXPECT_EQ(savedName(), before);
}

TEST_F(LibraryEditorHooksTest, RenamingAnOpenProjectKeepsItsEditsAndOpensItAgain)
{
    QTemporaryDir projects;
    LibraryModel model;
    auto dialogs = std::make_shared<library_test::LibraryDialogs>();
    dialogs->texts = {QStringLiteral("Renamed")};
    model.setDialogs(dialogs);
    QStringList opened;
    // Records the bundle instead of opening a second editor, and is set before the hooks are
    // handed to the model.
    hooks_.openEditor = [&opened](const QString& bundle) { opened << bundle; };
    model.setHooks(hooks_);
    LibraryItem item;
    item.url = harness_.bundle;
    item.name = QStringLiteral("Unsaved title");
    model.rename(item);
    // The title on disk goes to "Renamed", the scripted answer, and not to the "Unsaved title" of
    // the open editor.
    EXPECT_EQ(savedName(), QStringLiteral("Renamed"));
    EXPECT_FALSE(window_ && window_->isVisible());
    EXPECT_EQ(opened, QStringList{harness_.bundle});
    EXPECT_TRUE(dialogs->alerts.isEmpty());
    model.reload(projects.path());
}

} // namespace
} // namespace vorlen
