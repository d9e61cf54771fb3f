/*
 * Checks the context that works on a project file directly, with no editor. An edit re-reads
 * project.json, changes the document, prepares a step in AgentHistory, saves, and then adds the
 * step to the undo stack; undo and redo move steps between the stacks and compare the file with
 * what the step expects. Other writers share the file, so the fixture's helpers can rewrite,
 * damage or delete it between calls. Several tests stop the sequence halfway, by an injected disk
 * error or by leaving files as a killed process would, and check that a later call recovers.
 */
#include "Agent/Context/FileContext.h"

#include "Agent/Context/ContextFixtures.h"
#include "Agent/Context/HeadlessAgentHost.h"
#include "Agent/Tools/RunTool.h"
#include "Core/Bundle/ProjectBundle.h"
#include "Platform/Process/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <tuple>

namespace vorlen {
namespace {

std::string text(const QString& value)
{
    return value.toStdString();
}

using fixtures::rename;

class FileContextTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root_.isValid());
        bundle_ = root_.filePath(QStringLiteral("Demo.vorlen"));
        ASSERT_TRUE(QDir().mkpath(bundle_));
        writeDocument(QStringLiteral("Start"));
    }

    // What another writer (the application) puts into project.json.
    void writeDocument(const QString& name)
    {
        // Later calls change nothing but the name, so whatever else a new Project holds stays the
        // same between writes. existing_ follows what the tests write through this function, not
        // what a context saves.
        Project project(name);
        if (existing_) {
            project = *existing_;
            project.name = name;
        }
        existing_ = project;
        ASSERT_TRUE(ProjectBundle::save(project, bundle_).has_value());
    }

    // Bypasses ProjectBundle so that the file can hold bytes that are no valid document. The bytes
    // are written out and the file closed when `file` goes out of scope.
    void writeRaw(const QByteArray& bytes) const
    {
        QFile file(projectFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QByteArray readRaw() const
    {
        QFile file(projectFile());
        // A missing file reads as empty bytes, just like an empty one.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString projectFile() const { return ProjectBundle::projectFilePath(bundle_); }
    // Loads from the disk on each call, so it shows what was saved and not what a context holds.
    // The marker for an unreadable file makes a comparison fail with a clear message.
    QString nameOnDisk() const
    {
        const auto project = ProjectBundle::load(bundle_);
        return project ? project.value().name : QStringLiteral("<unreadable>");
    }

    // Uses EXPECT because ASSERT needs a function that returns void. The result is null on
    // failure, which is why tests assert the pointer before they use it.
    std::shared_ptr<FileContext> open() const
    {
        auto context = FileContext::open(bundle_);
        EXPECT_TRUE(context.has_value()) << (context ? std::string() : text(context.error().description()));
        return context ? context.value() : nullptr;
    }

    // Files of one stack, oldest first: on the undo stack the last entry is the step undo takes
    // next. A new AgentHistory is made for each call, so the list comes from the bundle and not
    // from a context's memory.
    std::vector<QString> steps(AgentHistory::Stack stack) const { return AgentHistory(bundle_).entries(stack); }

    QTemporaryDir root_;
    QString bundle_;
    std::optional<Project> existing_;
};

TEST_F(FileContextTest, MissingProjectFileIsNotFoundNamingTheWholePath)
{
    const QString empty = root_.filePath(QStringLiteral("Empty.vorlen"));
    ASSERT_TRUE(QDir().mkpath(empty));
    const auto context = FileContext::open(empty);
    ASSERT_FALSE(context.has_value());
    EXPECT_EQ(context.error(),
              AgentError::notFound(
                  QStringLiteral("No project.json in %1 — not a Vorlen project.").arg(QDir::cleanPath(empty))));
    // A failed open leaves no cache folder behind in what may be an unrelated folder.
    EXPECT_FALSE(QFileInfo::exists(ProjectBundle::cacheFolderPath(empty)));
}

TEST_F(FileContextTest, UndecodableProjectFileNamesOnlyTheFolderAndWritesNothing)
{
    writeRaw("{not json");
    const auto context = FileContext::open(bundle_);
    ASSERT_FALSE(context.has_value());
    EXPECT_EQ(context.error().kind, AgentError::Kind::failed);
    // Just the start is compared, since the rest is the reader's own reason.
    EXPECT_TRUE(context.error().text.startsWith(QStringLiteral("Could not read Demo.vorlen/project.json: ")))
        << text(context.error().text);
    EXPECT_FALSE(QFileInfo::exists(ProjectBundle::cacheFolderPath(bundle_)));
    EXPECT_EQ(readRaw(), QByteArray("{not json"));
}

TEST_F(FileContextTest, EditorOnlyOperationsAlwaysNeedTheApp)
{
    const auto context = open();
    ASSERT_TRUE(context);
    EXPECT_FALSE(context->isLive());
    EXPECT_FALSE(context->isPlaying());
    EXPECT_FALSE(context->playhead().has_value());
    // The bundle itself opens without trouble, yet seek() and showExport() fail: they need an
    // editor, whatever the state of the file.
    const auto seek = context->seek(1.5);
    ASSERT_FALSE(seek.has_value());
    EXPECT_EQ(seek.error(), AgentError::appRequired(QStringLiteral(
                                "seek needs the Vorlen app running with this project open (open_project). Headless "
                                "tools take explicit times instead.")));
    const auto exportSheet = context->showExport();
    ASSERT_FALSE(exportSheet.has_value());
    EXPECT_EQ(exportSheet.error(), AgentError::appRequired(QStringLiteral(
                                       "show_export needs the Vorlen app running. Use the `export` tool to render "
                                       "headless.")));
}

TEST_F(FileContextTest, EditWritesTheFileAndRecordsOneStep)
{
    const auto context = open();
    ASSERT_TRUE(context);
    const auto changed = context->applyEdit(QStringLiteral("Rename"), rename(QStringLiteral("A")));
    ASSERT_TRUE(changed.has_value());
    EXPECT_TRUE(changed.value());
    EXPECT_EQ(nameOnDisk(), QStringLiteral("A"));
    EXPECT_EQ(context->project().name, QStringLiteral("A"));
    EXPECT_TRUE(context->canUndo());
    EXPECT_FALSE(context->canRedo());
    // A second context of the bundle sees the same history.
    EXPECT_TRUE(open()->canUndo());
}

TEST_F(FileContextTest, EditThatChangesNothingRecordsNothingAndKeepsRedo)
{
    const auto context = open();
    ASSERT_TRUE(context);
    ASSERT_TRUE(context->applyEdit(QStringLiteral("Rename"), rename(QStringLiteral("A"))).has_value());
    // After this undo the file says "Start" again and one step waits on the redo stack.
    ASSERT_TRUE(context->undo(false).has_value());
    const QByteArray before = readRaw();
    // Renaming "Start" to "Start" is no change. Recording it would clear the redo stack, so the
    // call returns false and leaves both the file's bytes and the waiting step alone.
    const auto changed = context->applyEdit(QStringLiteral("Same"), rename(QStringLiteral("Start")));
    ASSERT_TRUE(changed.has_value());
    EXPECT_FALSE(changed.value());
    EXPECT_EQ(readRaw(), before);
    EXPECT_TRUE(steps(AgentHistory::Stack::undo).empty());
    EXPECT_EQ(steps(AgentHistory::Stack::redo).size(), 1u);
}

TEST_F(FileContextTest, FailedEditChangesNothing)
{
    const auto context = open();
    ASSERT_TRUE(context);
    const auto changed = context->applyEdit(QStringLiteral("Broken"), [](Project& project) -> AgentResult<void> {
        // Changes its argument before it fails; neither the held document nor the file may show
        // that.
        project.name = QStringLiteral("half done");
        return AgentError::invalidArgument(QStringLiteral("'start' must be below 'end'"));
    });
    ASSERT_FALSE(changed.has_value());
    EXPECT_EQ(changed.error(), AgentError::invalidArgument(QStringLiteral("'start' must be below 'end'")));
    EXPECT_EQ(context->project().name, QStringLiteral("Start"));
    EXPECT_EQ(nameOnDisk(), QStringLiteral("Start"));
    EXPECT_FALSE(context->canUndo());
}

TEST_F(FileContextTest, EditAppliesOnTopOfAnotherWritersVersion)
{
    const auto context = open();
    ASSERT_TRUE(context);
    writeDocument(QStringLiteral("From the app"));
    ASSERT_TRUE(context
                    ->applyEdit(QStringLiteral("Rename"),
                                [](Project& project) -> AgentResult<void> {
                                    // Appending shows which document the edit began with: the
                                    // file's gives "From the app and the agent", while the copy
                                    // held since open() would give "Start and the agent".
                                    project.name += QStringLiteral(" and the agent");
                                    return {};
                                })
                    .has_value());
    EXPECT_EQ(nameOnDisk(), QStringLiteral("From the app and the agent"));
    const auto record = AgentHistory::read(steps(AgentHistory::Stack::undo).back());
    ASSERT_TRUE(record.has_value());
    // The step remembers the re-read document, so an undo returns to the app's version and not to
    // "Start".
    EXPECT_EQ(record.value().before.name, QStringLiteral("From the app"));
}

TEST_F(FileContextTest, EditAfterProjectFileWasDeletedRewritesIt)
{
    const auto context = open();
    ASSERT_TRUE(context);
    // A missing file does not stop an edit, unlike one that is there but cannot be read.
    ASSERT_TRUE(QFile::remove(projectFile()));
    ASSERT_TRUE(context->applyEdit(QStringLiteral("Rename"), rename(QStringLiteral("A"))).has_value());
    EXPECT_EQ(nameOnDisk(), QStringLiteral("A"));
}

// A file another program wrote in a form this version cannot read must survive the edit.
TEST_F(FileContextTest, EditNeverOverwritesAnUndecodableProjectFile)
{
    const auto context = open();
    ASSERT_TRUE(context);
    // Damaged after open(), so the refusal has to come from the re-read inside applyEdit().
    writeRaw("{\"version\": 99, \"unknown\": true}");
    const auto changed = context->applyEdit(QStringLiteral("Rename"), rename(QStringLiteral("A")));
    ASSERT_FALSE(changed.has_value());
    EXPECT_TRUE(changed.error().text.startsWith(QStringLiteral("Could not read Demo.vorlen/project.json: ")));
    EXPECT_EQ(readRaw(), QByteArray("{\"version\": 99, \"unknown\": true}"));
    EXPECT_FALSE(context->canUndo());
}

// A step whose document never reached the disk would make the next undo report a false conflict.
TEST_F(FileContextTest, FailedWriteLeavesNoStepBehind)
{
    const auto context = open();
    ASSERT_TRUE(context);
    const QString file = projectFile();
    const auto changed = context->applyEdit(QStringLiteral("Rename"), [file](Project& project) -> AgentResult<void> {
        project.name = QStringLiteral("A");
        // Someone replaces the file with one the save refuses to overwrite, after the re-read.
        QFile damaged(file);
        // QFile writes out and closes when the lambda returns, so the garbage is on disk before
        // the save starts.
        damaged.open(QIODevice::WriteOnly | QIODevice::Truncate);
        damaged.write("garbage");
        return {};
    });
    ASSERT_FALSE(changed.has_value());
    EXPECT_EQ(readRaw(), QByteArray("garbage"));
    // The held document may move to the new version after a successful save, not before.
    EXPECT_EQ(context->project().name, QStringLiteral("Start"));
    EXPECT_FALSE(context->canUndo());
}

// The disk refuses the write: the edit fails with the system's reason and neither file changes.
TEST_F(FileContextTest, AWriteTheDiskRefusesChangesNothingAndSaysWhy)
{
    const auto context = open();
    ASSERT_TRUE(context);
    ASSERT_TRUE(context->applyEdit(QStringLiteral("Edit A"), rename(QStringLiteral("A"))).has_value());
    const QByteArray before = readRaw();
    const std::vector<QString> undoSteps = steps(AgentHistory::Stack::undo);
    // The rows make the disk fail at different points: writing, syncing or creating a file. The
    // message must carry the system's text for that error.
    for (const auto& [step, error, reason] : {std::tuple{AtomicFile::Step::write, ENOSPC, "No space left on device"},
                                              std::tuple{AtomicFile::Step::sync, ENOSPC, "No space left on device"},
                                              std::tuple{AtomicFile::Step::create, EROFS, "Read-only file system"}}) {
        // Lives for one pass of the loop, so the next row begins with a working disk and the undo
        // after the loop runs without a fault.
        const ScopedAtomicFileFault fault({step, error});
        const auto changed = context->applyEdit(QStringLiteral("Edit B"), rename(QStringLiteral("B")));
        ASSERT_FALSE(changed.has_value()) << reason;
        EXPECT_TRUE(changed.error().text.contains(QString::fromLatin1(reason))) << text(changed.error().text);
        EXPECT_EQ(readRaw(), before) << reason;
        EXPECT_EQ(steps(AgentHistory::Stack::undo), undoSteps) << reason;
        // No step prepared for "Edit B" may stay pending, or a later call would have to sort it
        // out.
        EXPECT_TRUE(AgentHistory(bundle_).pendingEntries().empty()) << reason;
        // Hidden files are listed too, because the temporary file of an unfinished save begins
        // with a dot.
        EXPECT_EQ(QDir(bundle_).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("project.json")});
    }
    const auto undone = context->undo(false);
    ASSERT_TRUE(undone.has_value()) << text(undone.error().description());
    EXPECT_EQ(undone.value(), QStringLiteral("Edit A"));
}

// A process killed between writing the step and saving the document: the step never happened.
TEST_F(FileContextTest, AStepTheDocumentNeverReachedIsDropped)
{
    const auto context = open();
    ASSERT_TRUE(context);
    ASSERT_TRUE(context->applyEdit(QStringLiteral("Edit A"), rename(QStringLiteral("A"))).has_value());
    Project crashed = context->project();
    crashed.name = QStringLiteral("B");
    // prepare() is the part of an edit that comes before the save. Calling it alone leaves a
    // pending step from A to B while the file still says A.
    ASSERT_TRUE(AgentHistory(bundle_).prepare(QStringLiteral("Edit B"), context->project(), crashed).has_value());

    // The file does not match what the pending step leads to, so that step is thrown away and undo
    // takes "Edit A", back to "Start".
    const auto undone = open()->undo(false);
    ASSERT_TRUE(undone.has_value()) << text(undone.error().description());
    EXPECT_EQ(undone.value(), QStringLiteral("Edit A"));
    EXPECT_EQ(nameOnDisk(), QStringLiteral("Start"));
    EXPECT_TRUE(AgentHistory(bundle_).pendingEntries().empty());
}

// Killed after the document was saved but before its step joined the history: the step is kept.
TEST_F(FileContextTest, AStepTheDocumentReachedIsKept)
{
    const auto context = open();
    ASSERT_TRUE(context);
    ASSERT_TRUE(context->applyEdit(QStringLiteral("Edit A"), rename(QStringLiteral("A"))).has_value());
    Project crashed = context->project();
    crashed.name = QStringLiteral("B");
    ASSERT_TRUE(AgentHistory(bundle_).prepare(QStringLiteral("Edit B"), context->project(), crashed).has_value());
    // The file now says B, which is the result of the pending step, so the step counts as done and
    // belongs on top of "Edit A".
    ASSERT_TRUE(ProjectBundle::save(crashed, bundle_).has_value());

    const auto later = open();
    for (const char* label : {"Edit B", "Edit A"}) {
        const auto undone = later->undo(false);
        ASSERT_TRUE(undone.has_value()) << text(undone.error().description());
        EXPECT_EQ(undone.value(), QString::fromLatin1(label));
    }
    EXPECT_EQ(nameOnDisk(), QStringLiteral("Start"));
}

// Killed after an undo saved the document but before the step moved to the redo stack: the next undo finishes
// that one instead of reporting a conflict or undoing a second step.
TEST_F(FileContextTest, AnInterruptedUndoIsFinished)
{
    const auto context = open();
    ASSERT_TRUE(context);
    ASSERT_TRUE(context->applyEdit(QStringLiteral("Edit A"), rename(QStringLiteral("A"))).has_value());
    ASSERT_TRUE(context->applyEdit(QStringLiteral("Edit B"), rename(QStringLiteral("B"))).has_value());
    // The file goes back to A by hand while "Edit B" stays on the undo stack: the state between
    // the two halves of an undo.
    Project undone = context->project();
    undone.name = QStringLiteral("A");
    ASSERT_TRUE(ProjectBundle::save(undone, bundle_).has_value());

    const auto later = open();
    const auto label = later->undo(false);
    ASSERT_TRUE(label.has_value()) << text(label.error().description());
    EXPECT_EQ(label.value(), QStringLiteral("Edit B"));
    // The file already holds the state before "Edit B", so finishing that step leaves the name at
    // A. Taking a second step would have given "Start".
    EXPECT_EQ(nameOnDisk(), QStringLiteral("A"));
    // This redo needs the finished step to have reached the redo stack.
    const auto redone = later->redo(false);
    ASSERT_TRUE(redone.has_value()) << text(redone.error().description());
    EXPECT_EQ(nameOnDisk(), QStringLiteral("B"));
}

// Killed while renaming a new project.json into place: the temporary file does not stay for good.
TEST_F(FileContextTest, TemporariesOfAKilledSaveAreRemoved)
{
    const QString stale = QDir(bundle_).filePath(QStringLiteral(".project.json.saving-k1LLed"));
    QFile file(stale);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("half a document");
    // Closed before the context opens, so the leftover is complete on disk by then.
    file.close();
    const auto context = open();
    ASSERT_TRUE(context);
    ASSERT_TRUE(context->applyEdit(QStringLiteral("Edit A"), rename(QStringLiteral("A"))).has_value());
    // Checked after both an open and an edit, so either of them may do the cleaning.
    EXPECT_FALSE(QFileInfo::exists(stale));
}

TEST_F(FileContextTest, UndoAndRedoWalkTheStepsInOrder)
{
    const auto context = open();
    ASSERT_TRUE(context);
    ASSERT_TRUE(context->applyEdit(QStringLiteral("Edit A"), rename(QStringLiteral("A"))).has_value());
    ASSERT_TRUE(context->applyEdit(QStringLiteral("Edit B"), rename(QStringLiteral("B"))).has_value());

    struct Expected {
        bool isUndo;
        const char* label;
        const char* nameAfter;
    };
    // From B, two undos pass through A to "Start" and two redos lead back through A to B. File and
    // held document are compared after each step, since both have to move together.
    for (const Expected& row : {Expected{true, "Edit B", "A"}, Expected{true, "Edit A", "Start"},
                                Expected{false, "Edit A", "A"}, Expected{false, "Edit B", "B"}}) {
        const auto label = row.isUndo ? context->undo(false) : context->redo(false);
        ASSERT_TRUE(label.has_value()) << text(label.error().description());
        EXPECT_EQ(label.value(), QString::fromUtf8(row.label));
        EXPECT_EQ(nameOnDisk(), QString::fromUtf8(row.nameAfter));
        EXPECT_EQ(context->project().name, QString::fromUtf8(row.nameAfter));
    }
    EXPECT_FALSE(context->canRedo());

    // Puts "Edit B" on the redo stack. The new edit must clear it: B was made on top of A, and the
    // document is now C.
    ASSERT_TRUE(context->undo(false).has_value());
    ASSERT_TRUE(context->applyEdit(QStringLiteral("Edit C"), rename(QStringLiteral("C"))).has_value());
    const auto redo = context->redo(false);
    ASSERT_FALSE(redo.has_value());
    EXPECT_EQ(redo.error(), AgentError::failed(QStringLiteral("Nothing to redo.")));
}

TEST_F(FileContextTest, UndoRefusesToDiscardAnotherWritersChangeUnlessForced)
{
    const auto context = open();
    ASSERT_TRUE(context);
    ASSERT_TRUE(context->applyEdit(QStringLiteral("Edit A"), rename(QStringLiteral("A"))).has_value());
    // The file now holds neither "Start" nor "A", the two sides of the step, so undo sees work
    // that is not the agent's.
    writeDocument(QStringLiteral("From the app"));

    const auto refused = context->undo(false);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(),
              AgentError::failed(QStringLiteral("project.json changed since the last agent edit (\"Edit A\"), "
                                                "probably in the app. Undo would discard those changes; pass force: "
                                                "true to undo anyway.")));
    EXPECT_EQ(nameOnDisk(), QStringLiteral("From the app"));
    // A refusal keeps the step, so the caller can repeat the call with force.
    EXPECT_TRUE(context->canUndo());

    const auto forced = context->undo(true);
    ASSERT_TRUE(forced.has_value());
    // Force returns to the state before "Edit A"; the app's change is lost.
    EXPECT_EQ(nameOnDisk(), QStringLiteral("Start"));
}

TEST_F(FileContextTest, RedoRefusesToDiscardAnotherWritersChangeUnlessForced)
{
    const auto context = open();
    ASSERT_TRUE(context);
    ASSERT_TRUE(context->applyEdit(QStringLiteral("Edit A"), rename(QStringLiteral("A"))).has_value());
    ASSERT_TRUE(context->undo(false).has_value());
    // A redo expects the file as the undo left it, here "Start"; another name counts as a foreign
    // change.
    writeDocument(QStringLiteral("From the app"));
    const auto refused = context->redo(false);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), AgentError::failed(QStringLiteral("project.json changed since that step was undone. "
                                                                 "Pass force: true to redo anyway.")));
    ASSERT_TRUE(context->redo(true).has_value());
    EXPECT_EQ(nameOnDisk(), QStringLiteral("A"));
}

TEST_F(FileContextTest, UndoRestoresADeletedProjectFile)
{
    const auto context = open();
    ASSERT_TRUE(context);
    ASSERT_TRUE(context->applyEdit(QStringLiteral("Edit A"), rename(QStringLiteral("A"))).has_value());
    // A deleted file holds no changes that undo could discard, so this works without force.
    ASSERT_TRUE(QFile::remove(projectFile()));
    ASSERT_TRUE(context->undo(false).has_value());
    EXPECT_EQ(nameOnDisk(), QStringLiteral("Start"));
}

TEST_F(FileContextTest, UndoNeverOverwritesAnUndecodableProjectFile)
{
    const auto context = open();
    ASSERT_TRUE(context);
    ASSERT_TRUE(context->applyEdit(QStringLiteral("Edit A"), rename(QStringLiteral("A"))).has_value());
    writeRaw("garbage");
    // Force overrides a conflict, not a file that cannot be read, and the step stays for a later
    // try.
    EXPECT_FALSE(context->undo(true).has_value());
    EXPECT_EQ(readRaw(), QByteArray("garbage"));
    EXPECT_EQ(steps(AgentHistory::Stack::undo).size(), 1u);
}

TEST_F(FileContextTest, DamagedStepsOnTopAreDeletedOnTheWay)
{
    const auto context = open();
    ASSERT_TRUE(context);
    ASSERT_TRUE(context->applyEdit(QStringLiteral("Edit A"), rename(QStringLiteral("A"))).has_value());
    ASSERT_TRUE(context->applyEdit(QStringLiteral("Edit B"), rename(QStringLiteral("B"))).has_value());
    const std::vector<QString> files = steps(AgentHistory::Stack::undo);
    ASSERT_EQ(files.size(), 2u);
    QFile newest(files[1]);
    ASSERT_TRUE(newest.open(QIODevice::WriteOnly | QIODevice::Truncate));
    newest.write("{");
    // Flushes the broken step to disk before undo reads it.
    newest.close();

    // B's step is unreadable; A is undone, with the file showing B as no conflict is checked against B's after.
    const auto label = context->undo(true);
    ASSERT_TRUE(label.has_value());
    EXPECT_EQ(label.value(), QStringLiteral("Edit A"));
    EXPECT_FALSE(QFileInfo::exists(files[1]));
    // The result is the state before "Edit A", although the file said B and the step between them
    // is gone.
    EXPECT_EQ(nameOnDisk(), QStringLiteral("Start"));
}

TEST_F(FileContextTest, OnlyDamagedStepsMeanNothingToUndo)
{
    const auto context = open();
    ASSERT_TRUE(context);
    ASSERT_TRUE(context->applyEdit(QStringLiteral("Edit A"), rename(QStringLiteral("A"))).has_value());
    for (const QString& file : steps(AgentHistory::Stack::undo)) {
        QFile damaged(file);
        // Opening with Truncate is enough: it leaves an empty file, which is no readable step.
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }
    // canUndo() looks at whether steps are there, not whether they can be read. The undo deletes
    // the damaged one, after which canUndo() says no.
    EXPECT_TRUE(context->canUndo());
    const auto undo = context->undo(false);
    ASSERT_FALSE(undo.has_value());
    EXPECT_EQ(undo.error(),
              AgentError::failed(QStringLiteral("Nothing to undo (no agent edits recorded for this project).")));
    EXPECT_FALSE(context->canUndo());
}

TEST_F(FileContextTest, SaveWritesTheDocumentAsHeldWithoutAStep)
{
    const auto context = open();
    ASSERT_TRUE(context);
    // With the file gone, the document has to come back from the copy the context holds.
    ASSERT_TRUE(QFile::remove(projectFile()));
    ASSERT_TRUE(context->save().has_value());
    EXPECT_EQ(nameOnDisk(), QStringLiteral("Start"));
    EXPECT_FALSE(context->canUndo());
}

TEST_F(FileContextTest, EventsComeFromTheRecordingsFileOnceAndStay)
{
    RecordingEvents events;
    events.clicks.push_back(ClickEvent{1.0, 0.5, 0.5, 0, true});
    ASSERT_TRUE(events.save(QDir(bundle_).filePath(QStringLiteral("events.json"))).has_value());
    // Starts from the document on disk and keeps the default eventsFile, which has to lead to the
    // events.json written above.
    Project project = *existing_;
    project.recording = RecordingInfo(640, 360, QRectF(0, 0, 640, 360), 2.0);
    ASSERT_TRUE(ProjectBundle::save(project, bundle_).has_value());

    const auto context = open();
    ASSERT_TRUE(context);
    EXPECT_EQ(context->events().value(), events);
    ASSERT_TRUE(context
                    ->applyEdit(QStringLiteral("Drop events"),
                                [](Project& edited) -> AgentResult<void> {
                                    // Takes away the name of the events file. The next call still
                                    // returns the same events, so they are read once and kept, not
                                    // looked up through the document again.
                                    edited.recording->eventsFile = std::nullopt;
                                    return {};
                                })
                    .has_value());
    EXPECT_EQ(context->events().value(), events);
}

TEST_F(FileContextTest, EventsAreEmptyWithoutARecordingOrItsFile)
{
    EXPECT_EQ(open()->events().value(), RecordingEvents{});
    Project project = *existing_;
    project.recording = RecordingInfo(640, 360, QRectF(0, 0, 640, 360), 2.0);
    // The recording names a file that is not there; the answer is an empty set of events and no
    // error, the same as without a recording.
    project.recording->eventsFile = QStringLiteral("missing.json");
    ASSERT_TRUE(ProjectBundle::save(project, bundle_).has_value());
    EXPECT_EQ(open()->events().value(), RecordingEvents{});
}

TEST_F(FileContextTest, HeadlessHostHasNoEditorAndOpensFileContexts)
{
    HeadlessAgentHost& host = HeadlessAgentHost::shared();
    EXPECT_FALSE(host.isApp());
    EXPECT_TRUE(host.openProjects().empty());
    EXPECT_FALSE(host.frontmostProject().has_value());

    const auto context = host.context(bundle_);
    ASSERT_TRUE(context.has_value());
    EXPECT_FALSE(context.value()->isLive());
    EXPECT_EQ(context.value()->project().name, QStringLiteral("Start"));
    const auto missing = host.context(root_.filePath(QStringLiteral("Nowhere.vorlen")));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind, AgentError::Kind::notFound);

    // The quotes and spaces must come out in the message exactly as in the path, without escaping.
    const QString odd = QStringLiteral("/tmp/My \"odd\" project.vorlen");
    const auto editor = fixtures::waitForResult(host.openEditor(odd));
    ASSERT_FALSE(editor.has_value());
    EXPECT_EQ(editor.error().wireKind(), QStringLiteral("app_required"));
    EXPECT_EQ(editor.error().text,
              QStringLiteral("Opening an editor window needs the Vorlen app. Launch it (vorlen, or vorlen \"") + odd +
                  QStringLiteral("\") and call open_project again. Every other tool also works without the app: "
                                 "edits are written to project.json."));
}

} // namespace
} // namespace vorlen
