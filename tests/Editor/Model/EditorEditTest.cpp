#include "Core/Settings/NewRecordingLook.h"
#include "Core/Settings/Prefs.h"
#include "Editor/Model/EditorFixtures.h"
#include "Platform/Process/AtomicFile.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>

namespace vorlen {
namespace {

using editor_fixtures::EditorHarness;

void rename(EditorModel& model, const std::optional<QString>& label, const QString& name)
{
    model.edit(label, [&name](Project& project) { project.name = name; });
}

int undoSteps(EditorModel& model)
{
    int steps = 0;
    while (model.canUndo()) {
        model.undo();
        ++steps;
    }
    return steps;
}

// Edits at virtual times: each row's steps are (seconds after the previous edit, label or none).
struct CoalesceStep {
    double after;
    const char* label;
};
struct CoalesceCase {
    const char* name;
    std::vector<CoalesceStep> steps;
    int expectedUndoSteps;
};

class EditorCoalesceTest : public testing::TestWithParam<CoalesceCase> {};

TEST_P(EditorCoalesceTest, MergesCloseEditsWithTheSameLabel)
{
    EditorHarness harness;
    EditorModel& model = harness.open();
    const QString original = model.project().name;
    int index = 0;
    for (const CoalesceStep& step : GetParam().steps) {
        harness.clock->advance(step.after);
        rename(model, step.label ? std::optional<QString>(QString::fromUtf8(step.label)) : std::nullopt,
               QString::number(index++));
    }
    EXPECT_EQ(undoSteps(model), GetParam().expectedUndoSteps);
    EXPECT_EQ(model.project().name, original);
}

std::vector<CoalesceStep> editorTwentyDragSteps()
{
    return std::vector<CoalesceStep>(20, CoalesceStep{0.5, "crop"});
}

INSTANTIATE_TEST_SUITE_P(
    Rows, EditorCoalesceTest,
    testing::Values(CoalesceCase{"closeSameLabel", {{0, "crop"}, {0.9, "crop"}}, 1},
                    // Nearly ten seconds in all, but every step follows the previous one within 1.0 s.
                    CoalesceCase{"longDrag", editorTwentyDragSteps(), 1},
                    CoalesceCase{"exactlyOneSecond", {{0, "crop"}, {1.0, "crop"}}, 2},
                    CoalesceCase{"differentLabels", {{0, "crop"}, {0.1, "overlay-move"}}, 2},
                    CoalesceCase{"unlabelledBetween", {{0, "crop"}, {0.1, nullptr}, {0.1, "crop"}}, 3},
                    CoalesceCase{"unlabelled", {{0, nullptr}, {0.1, nullptr}}, 2}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(EditorEditTest, UndoEndsTheMergeOfTheNextEdit)
{
    EditorHarness harness;
    EditorModel& model = harness.open();
    rename(model, QStringLiteral("crop"), QStringLiteral("A"));
    rename(model, QStringLiteral("crop"), QStringLiteral("B"));
    model.undo();
    harness.clock->advance(0.1);
    rename(model, QStringLiteral("crop"), QStringLiteral("C"));
    EXPECT_EQ(model.history().undoCount(), 1u);
    EXPECT_EQ(model.statusMessage(), QStringLiteral("Undo"));
}

TEST(EditorEditTest, EditChangingNothingKeepsEverything)
{
    EditorHarness harness;
    EditorModel& model = harness.open();
    rename(model, std::nullopt, QStringLiteral("A"));
    model.undo();
    ASSERT_TRUE(model.canRedo());
    rename(model, std::nullopt, model.project().name);
    EXPECT_TRUE(model.canRedo());
    EXPECT_EQ(model.history().undoCount(), 0u);
}

TEST(EditorEditTest, KeepsTwoHundredSteps)
{
    EditorHarness harness;
    EditorModel& model = harness.open();
    for (int i = 0; i < 201; ++i) {
        rename(model, std::nullopt, QString::number(i));
    }
    EXPECT_EQ(undoSteps(model), 200);
    // The first edit's document went with the oldest step.
    EXPECT_EQ(model.project().name, QStringLiteral("0"));
    model.undo();
    EXPECT_EQ(model.statusMessage(), QStringLiteral("Nothing to undo"));
}

TEST(EditorEditTest, UndoRedoRoundTripAndANewEditEndsRedo)
{
    EditorHarness harness;
    EditorModel& model = harness.open();
    rename(model, std::nullopt, QStringLiteral("A"));
    const Project edited = model.project();
    model.undo();
    model.redo();
    EXPECT_EQ(model.project(), edited);
    EXPECT_EQ(model.statusMessage(), QStringLiteral("Redo"));
    model.undo();
    rename(model, std::nullopt, QStringLiteral("B"));
    model.redo();
    EXPECT_EQ(model.statusMessage(), QStringLiteral("Nothing to redo"));
    EXPECT_EQ(model.project().name, QStringLiteral("B"));
}

TEST(EditorEditTest, UndoIsSavedLikeAnEdit)
{
    EditorHarness harness;
    EditorModel& model = harness.open();
    rename(model, std::nullopt, QStringLiteral("A"));
    harness.clock->advance(EditorModel::kAutosaveSeconds);
    ASSERT_FALSE(model.isDirty());
    model.undo();
    EXPECT_TRUE(model.isDirty());
    harness.clock->advance(EditorModel::kAutosaveSeconds);
    EXPECT_FALSE(model.isDirty());
    EXPECT_EQ(ProjectBundle::load(harness.bundle)->name, QStringLiteral("Editor fixture"));
}

TEST(EditorEditTest, BindingReadsAndWritesOneValue)
{
    EditorHarness harness;
    EditorModel& model = harness.open();
    auto padding = model.binding<double>(
        QStringLiteral("background.padding"), [](auto& project) -> auto& { return project.background.padding; }, true);
    padding.set(0.1);
    harness.clock->advance(0.2);
    padding.set(0.2);
    EXPECT_DOUBLE_EQ(padding.get(), 0.2);
    EXPECT_EQ(model.history().undoCount(), 1u);
}

TEST(EditorEditTest, FailingExternalChangeLeavesEverything)
{
    EditorHarness harness;
    EditorModel& model = harness.open();
    rename(model, std::nullopt, QStringLiteral("A"));
    model.undo();
    const Result<void> failed = model.applyExternal(QStringLiteral("Agent: x"), [](Project& project) -> Result<void> {
        project.name = QStringLiteral("half");
        return Error::make(Error::Code::invalidArgument, QStringLiteral("no"));
    });
    EXPECT_FALSE(failed.has_value());
    EXPECT_EQ(model.project().name, QStringLiteral("Editor fixture"));
    EXPECT_FALSE(model.canUndo());
    EXPECT_TRUE(model.canRedo());
}

TEST(EditorEditTest, ExternalChangeIsSavedAtOnceAndNeverMerged)
{
    EditorHarness harness;
    EditorModel& model = harness.open();
    rename(model, QStringLiteral("name"), QStringLiteral("A"));
    const Result<void> done =
        model.applyExternal(QStringLiteral("Agent: Rename"), [](Project& project) -> Result<void> {
            project.name = QStringLiteral("Agent");
            return {};
        });
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(ProjectBundle::load(harness.bundle)->name, QStringLiteral("Agent"));
    EXPECT_FALSE(model.isDirty());
    EXPECT_EQ(model.statusMessage(), QStringLiteral("Agent: Rename"));
    rename(model, QStringLiteral("name"), QStringLiteral("B"));
    EXPECT_EQ(model.history().undoCount(), 3u);
}

TEST(EditorEditTest, FailedSaveShowsALastingMessageAndStaysDirty)
{
    EditorHarness harness;
    EditorModel& model = harness.open();
    {
        ScopedAtomicFileFault fault({AtomicFile::Step::write, ENOSPC});
        rename(model, std::nullopt, QStringLiteral("A"));
        EXPECT_FALSE(model.save());
    }
    ASSERT_TRUE(model.statusMessage());
    EXPECT_TRUE(model.statusMessage()->startsWith(QStringLiteral("Save failed: ")));
    EXPECT_TRUE(model.statusMessage()->contains(QStringLiteral("No space left on device")));
    EXPECT_TRUE(model.isDirty());
    EXPECT_EQ(ProjectBundle::load(harness.bundle)->name, QStringLiteral("Editor fixture"));
    // The pending autosave tries again; the message stays until another replaces it.
    harness.clock->advance(30);
    EXPECT_TRUE(model.statusMessage()->startsWith(QStringLiteral("Save failed: ")));
    EXPECT_EQ(ProjectBundle::load(harness.bundle)->name, QStringLiteral("A"));
    EXPECT_FALSE(model.isDirty());
}

TEST(EditorAutosaveTest, WritesOnceAfterTheLastOfABurst)
{
    EditorHarness harness;
    EditorModel& model = harness.open();
    const QByteArray before = harness.fileBytes();
    for (int i = 0; i < 10; ++i) {
        rename(model, std::nullopt, QString::number(i));
        harness.clock->advance(0.1);
    }
    // The last change came 0.1 s ago: its save is due 0.7 s from now.
    harness.clock->advance(0.69);
    EXPECT_EQ(harness.fileBytes(), before);
    harness.clock->advance(0.01);
    EXPECT_EQ(ProjectBundle::load(harness.bundle)->name, QStringLiteral("9"));
    EXPECT_FALSE(model.isDirty());
}

TEST(EditorAutosaveTest, DiscardedModelWritesNothing)
{
    EditorHarness harness;
    EditorModel& model = harness.open();
    const QByteArray before = harness.fileBytes();
    rename(model, std::nullopt, QStringLiteral("A"));
    model.isDiscarded = true;
    rename(model, std::nullopt, QStringLiteral("B"));
    harness.clock->advance(5);
    EXPECT_EQ(harness.fileBytes(), before);
    EXPECT_FALSE(model.save());
}

TEST(EditorAutosaveTest, ReleasedModelWritesNothing)
{
    EditorHarness harness;
    EditorModel& model = harness.open();
    const QByteArray before = harness.fileBytes();
    rename(model, std::nullopt, QStringLiteral("A"));
    harness.model.reset();
    harness.clock->advance(5);
    EXPECT_EQ(harness.fileBytes(), before);
}

// Another program writes project.json after our save and before the watch has reported it, changing the value
// the user changes too: the user's value is written, and the other program's stays one undo away.
TEST(EditorSaveTest, OutsideWriteBeforeTheNextAutosaveIsNotLost)
{
    EditorHarness harness;
    EditorModel& model = harness.open();
    rename(model, std::nullopt, QStringLiteral("Ours"));
    harness.clock->advance(EditorModel::kAutosaveSeconds);
    ASSERT_EQ(ProjectBundle::load(harness.bundle)->name, QStringLiteral("Ours"));

    Project outside = model.project();
    outside.name = QStringLiteral("Outside");
    ASSERT_TRUE(ProjectBundle::save(outside, harness.bundle).has_value());
    rename(model, std::nullopt, QStringLiteral("Ours again"));
    harness.clock->advance(EditorModel::kAutosaveSeconds);

    EXPECT_EQ(ProjectBundle::load(harness.bundle)->name, QStringLiteral("Ours again"));
    EXPECT_EQ(model.project().name, QStringLiteral("Ours again"));
    EXPECT_FALSE(model.isDirty());
    model.undo();
    EXPECT_EQ(model.project().name, QStringLiteral("Outside"));
    model.undo();
    EXPECT_EQ(model.project().name, QStringLiteral("Ours"));
}

// What the window's close does right after another program's write: the save reports success only with the
// user's edit in the file, next to the other program's change.
TEST(EditorSaveTest, SaveRightAfterAnOutsideWriteWritesBothChanges)
{
    EditorHarness harness;
    EditorModel& model = harness.open();
    const Project opened = model.project();
    model.edit(std::nullopt, [](Project& project) { project.screen.radius = 30; });
    Project outside = opened;
    outside.name = QStringLiteral("Renamed outside");
    ASSERT_TRUE(ProjectBundle::save(outside, harness.bundle).has_value());

    ASSERT_TRUE(model.save());

    const auto saved = ProjectBundle::load(harness.bundle);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->name, QStringLiteral("Renamed outside"));
    EXPECT_EQ(saved->screen.radius, 30);
    EXPECT_EQ(model.project(), *saved);
    EXPECT_FALSE(model.isDirty());
    // The outside document is the step below; below it, the user's edit without the rename.
    model.undo();
    EXPECT_EQ(model.project(), outside);
    model.undo();
    EXPECT_EQ(model.project().name, opened.name);
    EXPECT_EQ(model.project().screen.radius, 30);
}

TEST(EditorSaveTest, CorruptFileIsKeptAsideBeforeItIsReplaced)
{
    EditorHarness harness;
    EditorModel& model = harness.open();
    {
        QFile file(ProjectBundle::projectFilePath(harness.bundle));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("{\"half\": ");
    }
    rename(model, std::nullopt, QStringLiteral("A"));
    harness.clock->advance(EditorModel::kAutosaveSeconds);

    EXPECT_EQ(ProjectBundle::load(harness.bundle)->name, QStringLiteral("A"));
    const QStringList aside =
        QDir(harness.bundle).entryList({QStringLiteral("project.json.corrupt-*")}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(aside.size(), 1);
    QFile kept(QDir(harness.bundle).filePath(aside.front()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("{\"half\": "));
}

TEST(EditorSaveTest, SnapshotModeWritesNothing)
{
    EditorHarness harness(editor_fixtures::recordedProject(), true);
    EditorModel& model = harness.open();
    const QByteArray before = harness.fileBytes();
    rename(model, std::nullopt, QStringLiteral("A"));
    harness.clock->advance(5);
    EXPECT_FALSE(model.save());
    EXPECT_EQ(harness.fileBytes(), before);
}

TEST(EditorLookTest, LookOfADragIsWrittenOnceAfterABreath)
{
    EditorHarness harness;
    EditorModel& model = harness.open();
    const QString prefsFile = PrefsStore::standard().filePath();
    for (int i = 1; i <= 10; ++i) {
        model.edit(QStringLiteral("padding"), [i](Project& project) { project.background.padding = 0.01 * i; });
        harness.clock->advance(0.01);
    }
    EXPECT_FALSE(QFile::exists(prefsFile));
    harness.clock->advance(RememberedLookWriter::kWriteDelaySeconds);
    const std::optional<StylePreset> saved = NewRecordingLook::saved();
    ASSERT_TRUE(saved);
    EXPECT_DOUBLE_EQ(saved->background.padding, 0.1);
    EXPECT_EQ(saved->name, QStringLiteral("Last look"));
}

TEST(EditorLookTest, NameChangeAndSwitchedOffPreferenceRememberNothing)
{
    EditorHarness harness;
    EditorModel& model = harness.open();
    rename(model, std::nullopt, QStringLiteral("A"));
    harness.clock->advance(1);
    EXPECT_FALSE(NewRecordingLook::saved());

    ASSERT_TRUE(Prefs::set(Prefs::rememberLook, false).has_value());
    model.edit(std::nullopt, [](Project& project) { project.background.padding = 0.2; });
    harness.clock->advance(1);
    EXPECT_FALSE(NewRecordingLook::saved());
}

} // namespace
} // namespace vorlen
