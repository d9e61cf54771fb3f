/*
 * Runs the editor's menu actions and its undo bridge against a model, project bundles on disk and
 * scripted dialog answers. MenuWindow takes the window's part: the actions call its hooks to
 * close, to open another bundle and to list or save looks, and the tests read the results from it.
 * A menu test first opens the harness's model, builds the MenuWindow on it, sets any dialog answer
 * it needs and only then triggers the action. Results on disk are checked by loading the bundle
 * again or reading the file. The Trash tests also redirect HOME, which holds for the whole
 * process.
 */
#include "Editor/Model/EditorMenuActions.h"
#include "Editor/Model/EditorFixtures.h"
#include "Editor/Model/EditorUndoBridge.h"
#include "Platform/Process/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>
#include <QUrl>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace vorlen {
namespace {

using editor_fixtures::EditorHarness;
using editor_fixtures::recordedProject;
using editor_fixtures::waitUntil;

// Menu actions over a harness's model, recording what they ask of the window.
struct MenuWindow {
    // The harness must hold a model by now, because it is dereferenced here. The hooks capture
    // this, so the MenuWindow must stay at its address for as long as the actions may call them.
    explicit MenuWindow(EditorHarness& harness)
    {
        EditorWindowHooks hooks;
        hooks.closeWindow = [this] { ++closes; };
        hooks.openEditor = [this](const QString& bundle) { opened.push_back(bundle); };
        hooks.userLooks = [this] { return looks; };
        // A look saved under a name already in the list replaces the old one and goes to the end,
        // so names stay unique.
        hooks.addUserLook = [this](const StylePreset& look) -> Result<void> {
            std::erase_if(looks, [&look](const StylePreset& saved) { return saved.name == look.name; });
            looks.push_back(look);
            return {};
        };
        actions.emplace(*harness.model, harness.dialogs, hooks);
    }
    // Optional because the actions can only be built once the constructor has filled in the hooks.
    std::optional<EditorMenuActions> actions;
    int closes = 0;
    std::vector<QString> opened;
    std::vector<StylePreset> looks;
};

TEST(EditorMenuPanelTest, FocusPreviewCountsTheSidePanelsAsHidden)
{
    EditorHarness harness;
    EditorModel& model = harness.open();
    MenuWindow window(harness);
    EditorMenuActions& actions = *window.actions;

    EXPECT_EQ(actions.toggleInspectorPanelState().title, QStringLiteral("Hide Inspector"));
    EXPECT_EQ(actions.maximizeFocusedPanelState().title, QStringLiteral("Maximize Preview"));
    actions.applyLayoutFromMenu(3);
    // The model's own flag stays true while layout 3, Focus Preview, hides the panel. The menu
    // titles therefore have to come from the layout and the flag together.
    EXPECT_TRUE(model.showInspector());
    EXPECT_EQ(actions.toggleInspectorPanelState().title, QStringLiteral("Show Inspector"));
    EXPECT_EQ(actions.toggleAssetsPanelState().title, QStringLiteral("Show Assets"));
    EXPECT_EQ(actions.maximizeFocusedPanelState().title, QStringLiteral("Restore Panels"));
    EXPECT_EQ(actions.applyLayoutFromMenuState(3).isChecked, true);
    EXPECT_EQ(actions.applyLayoutFromMenuState(1).isChecked, false);
    EXPECT_EQ(actions.toggleAIAgentPanelState().title, QStringLiteral("Show AI Agent"));
    // The agent panel's flag does count under layout 3, unlike the inspector's: setting it is
    // enough to turn the title to Hide.
    model.setShowAIAgent(true);
    EXPECT_EQ(actions.toggleAIAgentPanelState().title, QStringLiteral("Hide AI Agent"));

    // Showing the inspector from Focus Preview switches to Standard with it shown, not hidden.
    actions.toggleInspectorPanel();
    // Flipping the flag alone would have turned true into false and left the panel hidden. The
    // toggle moves to layout 1 instead, and only the next toggle clears the flag.
    EXPECT_EQ(model.layoutPreset(), 1);
    EXPECT_TRUE(model.showInspector());
    actions.toggleInspectorPanel();
    EXPECT_FALSE(model.showInspector());
    EXPECT_EQ(actions.toggleInspectorPanelState().title, QStringLiteral("Show Inspector"));

    actions.toggleAIAgentPanel();
    EXPECT_FALSE(model.showAIAgent());

    actions.applyLayoutFromMenu(4);
    EXPECT_TRUE(model.showInspector());
    actions.exportAndShareLink();
    EXPECT_EQ(model.exportStartDestination, QStringLiteral("s3"));
    EXPECT_TRUE(model.showExport());
}

TEST(EditorMenuLookTest, SavedAndBuiltInLooksAreFoundByName)
{
    Project project = recordedProject();
    project.name = QStringLiteral("Demo");
    EditorHarness harness(project);
    EditorModel& model = harness.open();
    MenuWindow window(harness);
    EditorMenuActions& actions = *window.actions;

    harness.dialogs->textAnswer = QString();
    actions.saveStylePreset();
    EXPECT_TRUE(window.looks.empty());

    // Spaces are a name like any other; "user:" is dropped once from the menu item.
    harness.dialogs->textAnswer = QStringLiteral("user:  ");
    actions.saveStylePreset();
    ASSERT_EQ(window.looks.size(), 1u);
    EXPECT_EQ(window.looks[0].background, project.background);
    EXPECT_EQ(model.statusMessage(), QStringLiteral("Saved “user:  ” — File → Apply Style Preset, or Presets"));
    // The look was saved from this project, so applying it unchanged would prove nothing; the
    // stored padding is altered first.
    window.looks[0].background.padding = 0.2;
    // The saved name is exactly what was typed, with its "user:" and both spaces. The menu item
    // puts its own "user:" in front, so dropping that once gives the saved name again; dropping it
    // twice would look for a name of two spaces.
    actions.applyStylePreset(QStringLiteral("user:user:  "));
    EXPECT_DOUBLE_EQ(model.project().background.padding, 0.2);
    EXPECT_EQ(model.history().undoCount(), 1u);

    const StylePreset builtIn = StylePreset::builtIn().at(1);
    // Built-in looks are asked for by their plain name, without "user:". Applying one is a second
    // step, while the unknown name below adds none.
    actions.applyStylePreset(builtIn.name);
    EXPECT_EQ(model.statusMessage(), QStringLiteral("Applied “%1”").arg(builtIn.name));
    EXPECT_EQ(model.history().undoCount(), 2u);
    actions.applyStylePreset(QStringLiteral("No such look"));
    EXPECT_EQ(model.history().undoCount(), 2u);
}

TEST(EditorMenuCaptionTest, TheExtensionChoosesTheFormat)
{
    Project project = recordedProject();
    project.name = QStringLiteral("Talk");
    project.captions.segments = {CaptionSegment(0.5, 2, QStringLiteral("Hello there"), {})};
    EditorHarness harness(project);
    harness.open();
    MenuWindow window(harness);
    EditorMenuActions& actions = *window.actions;
    EXPECT_TRUE(actions.exportCaptionsState().enabled);

    // Exports to the given name and returns the file's text. A file that cannot be opened gives an
    // empty string, which fails the comparisons below instead of stopping the test.
    const auto exported = [&](const QString& name) {
        harness.dialogs->saveFile = harness.folder.filePath(name);
        actions.exportCaptions();
        QFile file(*harness.dialogs->saveFile);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    // The extension is matched without regard to case, and plain text holds only the words, with
    // no times.
    EXPECT_EQ(exported(QStringLiteral("plain.TXT")).trimmed(), QStringLiteral("Hello there"));
    EXPECT_TRUE(exported(QStringLiteral("web.vtt")).startsWith(QStringLiteral("WEBVTT")));
    // With no extension the file is SubRip: a cue number, then the times with a comma before the
    // milliseconds, so 0.5 s reads 00:00:00,500.
    EXPECT_TRUE(exported(QStringLiteral("noextension")).startsWith(QStringLiteral("1\n00:00:00,500 --> ")));
    EXPECT_EQ(harness.model->statusMessage(), QStringLiteral("Exported 1 captions"));

    // The parent folders do not exist, so the file cannot be created. The alert count of one also
    // shows that the three exports before it raised none.
    harness.dialogs->saveFile = harness.folder.filePath(QStringLiteral("missing/folder/talk.srt"));
    actions.exportCaptions();
    ASSERT_EQ(harness.dialogs->alerts.size(), 1u);
    EXPECT_TRUE(harness.dialogs->alerts[0].startsWith(QStringLiteral("Couldn't export the captions | ")));
}

TEST(EditorMenuCaptionTest, WithoutCaptionsTheItemIsDisabled)
{
    EditorHarness harness;
    harness.open();
    MenuWindow window(harness);
    EXPECT_FALSE(window.actions->exportCaptionsState().enabled);
}

struct FrameNameCase {
    const char* name;
    double seconds;
    const char* expected;
};

class EditorFrameNameTest : public testing::TestWithParam<FrameNameCase> {};

TEST_P(EditorFrameNameTest, ShowsMinutesAndSeconds)
{
    // Whole minutes come first and the remaining seconds are padded to two digits: 65.4 gives 1
    // and 05, with the fraction not shown. A time below zero counts as 0, and 4500 s stays 75
    // minutes.
    EXPECT_EQ(EditorMenuActions::frameFileName(QStringLiteral("Demo"), GetParam().seconds),
              QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Rows, EditorFrameNameTest,
                         testing::Values(FrameNameCase{"minuteAndSeconds", 65.4, "Demo 1.05.png"},
                                         FrameNameCase{"negative", -3, "Demo 0.00.png"},
                                         FrameNameCase{"zero", 0, "Demo 0.00.png"},
                                         // Minutes are not split into hours.
                                         FrameNameCase{"pastAnHour", 4500, "Demo 75.00.png"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(EditorMenuFrameTest, TheFrameAtThePlayheadIsWrittenAsPNG)
{
    EditorHarness harness;
    EditorModel& model = harness.open();
    ASSERT_TRUE(model.built());
    MenuWindow window(harness);
    model.seek(1.5, true);
    harness.dialogs->saveFile = harness.folder.filePath(QStringLiteral("frame.png"));
    window.actions->exportCurrentFrame();
    // The action may return before the image is written, so the test polls for the file, then lets
    // the harness settle before it reads the image and the status message.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(*harness.dialogs->saveFile); }));
    harness.settle();
    EXPECT_FALSE(QImage(*harness.dialogs->saveFile).isNull());
    EXPECT_EQ(model.statusMessage(), QStringLiteral("Saved frame at 0:01.50"));
}

TEST(EditorMenuCoverTest, TheCoverAtTheSamePlayheadIsOneStep)
{
    EditorHarness harness;
    EditorModel& model = harness.open();
    MenuWindow window(harness);
    model.seek(2, true);
    window.actions->editProjectCover();
    harness.settle();
    // The second call finds the same time, 2 s, already set, so it must not add another step.
    window.actions->editProjectCover();
    harness.settle();
    EXPECT_EQ(model.project().thumbnailTime, 2.0);
    EXPECT_EQ(model.history().undoCount(), 1u);
    EXPECT_TRUE(QFileInfo::exists(QDir(harness.bundle).filePath(QStringLiteral("thumbnail.png"))));
}

TEST(EditorFileActionTest, UniqueNamesCountFromTwo)
{
    QTemporaryDir folder;
    // The plain name is used while it is free. After that the number starts at 2 and goes up past
    // names already taken, so with Demo and Demo 2 present the result is Demo 3.
    EXPECT_EQ(EditorMenuActions::uniqueURL(folder.path(), QStringLiteral("Demo")),
              QDir(folder.path()).filePath(QStringLiteral("Demo.vorlen")));
    QDir(folder.path()).mkdir(QStringLiteral("Demo.vorlen"));
    QDir(folder.path()).mkdir(QStringLiteral("Demo 2.vorlen"));
    EXPECT_EQ(EditorMenuActions::uniqueURL(folder.path(), QStringLiteral("Demo")),
              QDir(folder.path()).filePath(QStringLiteral("Demo 3.vorlen")));
}

TEST(EditorFileActionTest, DuplicatesGetTheirOwnNameAndID)
{
    EditorHarness harness;
    EditorModel& model = harness.open();
    MenuWindow window(harness);
    model.perform(EditorCommand::addText); // not yet autosaved: duplicating saves first
    window.actions->duplicateProject();
    window.actions->duplicateProject();
    const QDir parent(harness.folder.path());
    ASSERT_EQ(window.opened.size(), 2u);
    // The copies are named after the bundle's file name, Fixture, and not after the project's own
    // name, which is Editor fixture.
    EXPECT_EQ(window.opened[0], parent.filePath(QStringLiteral("Fixture copy.vorlen")));
    EXPECT_EQ(window.opened[1], parent.filePath(QStringLiteral("Fixture copy 2.vorlen")));
    for (const QString& copy : window.opened) {
        const Result<Project> project = ProjectBundle::load(copy);
        ASSERT_TRUE(project.has_value());
        // The copy's document is renamed to match its file and gets an id other than the
        // original's. The one overlay shows that the unsaved text was written before the copying.
        EXPECT_EQ(project->name, QFileInfo(copy).completeBaseName());
        EXPECT_NE(project->id, model.project().id);
        EXPECT_EQ(project->overlays.size(), 1u);
    }
    // The original's window stays open. The three folders counted below are the original and its
    // two copies; hidden ones are listed too, so a leftover with a dot name would be noticed.
    EXPECT_EQ(window.closes, 0);
    // No half-made copies are left beside them.
    EXPECT_EQ(parent.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).size(), 3);
}

TEST(EditorFileActionTest, RenamingMovesTheBundleAndNamesTheDocument)
{
    EditorHarness harness;
    EditorModel& model = harness.open();
    MenuWindow window(harness);
    const QDir parent(harness.folder.path());
    // Takes the cleaned-up name in advance, so the rename below has to settle for a-b-c 2.
    QDir().mkpath(parent.filePath(QStringLiteral("a-b-c.vorlen")));

    // The unchanged name (even with spaces around it) and white space do nothing.
    harness.dialogs->textAnswer = QStringLiteral("  Fixture ");
    window.actions->renameProject();
    harness.dialogs->textAnswer = QStringLiteral("   ");
    window.actions->renameProject();
    EXPECT_EQ(window.closes, 0);

    model.perform(EditorCommand::addText);
    // The answer is trimmed, and the slash and the colon become hyphens, which gives a-b-c.
    harness.dialogs->textAnswer = QStringLiteral(" a/b:c ");
    window.actions->renameProject();
    EXPECT_EQ(window.closes, 1);
    // The old model is marked discarded and its window closed; work goes on in an editor opened on
    // the moved bundle.
    EXPECT_TRUE(model.isDiscarded);
    const QString moved = parent.filePath(QStringLiteral("a-b-c 2.vorlen"));
    ASSERT_EQ(window.opened, std::vector<QString>{moved});
    EXPECT_FALSE(QFileInfo::exists(harness.bundle));
    const Result<Project> project = ProjectBundle::load(moved);
    ASSERT_TRUE(project.has_value());
    // The number belongs to the file name only; the document keeps the name without it.
    EXPECT_EQ(project->name, QStringLiteral("a-b-c"));
    EXPECT_EQ(project->overlays.size(), 1u);
}

TEST(EditorFileActionTest, MovingToAnotherFolderKeepsTheName)
{
    EditorHarness harness;
    harness.open();
    MenuWindow window(harness);
    const QDir parent(harness.folder.path());
    // Choosing the folder the project is already in does nothing.
    harness.dialogs->folder = parent.path();
    window.actions->moveProject();
    EXPECT_EQ(window.closes, 0);

    const QString target = parent.filePath(QStringLiteral("Elsewhere"));
    // A bundle of the same name waits in the target, so the moved one becomes Fixture 2 there.
    QDir().mkpath(QDir(target).filePath(QStringLiteral("Fixture.vorlen")));
    harness.dialogs->folder = target;
    window.actions->moveProject();
    const QString moved = QDir(target).filePath(QStringLiteral("Fixture 2.vorlen"));
    ASSERT_EQ(window.opened, std::vector<QString>{moved});
    const Result<Project> project = ProjectBundle::load(moved);
    ASSERT_TRUE(project.has_value());
    // Unlike a rename, a move leaves the document's name alone, even when the file name gets a
    // number.
    EXPECT_EQ(project->name, QStringLiteral("Editor fixture"));
}

TEST(EditorFileActionTest, AFailedMoveReopensTheProjectWhereItWas)
{
    EditorHarness harness;
    harness.open();
    MenuWindow window(harness);
    harness.dialogs->folder = harness.folder.filePath(QStringLiteral("no/such/folder"));
    window.actions->moveProject();
    ASSERT_EQ(harness.dialogs->alerts.size(), 1u);
    EXPECT_TRUE(harness.dialogs->alerts[0].startsWith(QStringLiteral("Couldn't move the project | ")));
    // The bundle is still at its old path and is opened again from there.
    EXPECT_EQ(window.opened, std::vector<QString>{harness.bundle});
    EXPECT_TRUE(QFileInfo::exists(ProjectBundle::projectFilePath(harness.bundle)));
}

// The desktop's Trash of a home of the test's own (tests see the home's ".qttest" data folder).
class TrashHome {
public:
    // The old value is read while the members are initialised, before the body replaces it. HOME
    // belongs to the whole process, so two of these must not overlap unless the later one ends
    // first.
    explicit TrashHome(const QString& folder) : home_(folder), oldHome_(qgetenv("HOME"))
    {
        QDir().mkpath(home_);
        qputenv("HOME", home_.toUtf8());
    }
    ~TrashHome() { qputenv("HOME", oldHome_); }
    // A copy's destructor would put the old HOME back while the first object still relies on the
    // new one.
    TrashHome(const TrashHome&) = delete;
    TrashHome& operator=(const TrashHome&) = delete;

    // Looked up on every call from the HOME in force, so it has to be asked while a TrashHome is
    // alive.
    static QString trashFolder()
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
    }

private:
    QString home_;
    QByteArray oldHome_;
};

TEST(EditorFileActionTest, TheTrashKeepsTheProjectRestorable)
{
    EditorHarness harness;
    EditorModel& model = harness.open();
    const TrashHome home(harness.folder.filePath(QStringLiteral("home")));
    const QString trashFolder = TrashHome::trashFolder();
    // Stops the test before anything is trashed if the lookup did not follow the new HOME;
    // otherwise the project could land in the real Trash of whoever runs it.
    ASSERT_TRUE(trashFolder.startsWith(harness.folder.path()));
    MenuWindow window(harness);

    harness.dialogs->confirmAnswer = false;
    window.actions->moveProjectToTrash();
    ASSERT_EQ(harness.dialogs->asked.size(), 1u);
    EXPECT_EQ(harness.dialogs->asked.front(), QStringLiteral("Delete \u201CFixture\u201D?"));
    EXPECT_TRUE(QFileInfo::exists(harness.bundle));

    // An edit not yet saved goes to the Trash with the project.
    model.edit(std::nullopt, [](Project& project) { project.name = QStringLiteral("Edited before the trash"); });
    harness.dialogs->confirmAnswer = true;
    window.actions->moveProjectToTrash();
    EXPECT_TRUE(harness.dialogs->alerts.empty());
    EXPECT_EQ(window.closes, 1);
    EXPECT_FALSE(QFileInfo::exists(harness.bundle));
    EXPECT_TRUE(window.opened.empty());
    EXPECT_TRUE(model.isDiscarded);
    const QDir trash(trashFolder);
    // The freedesktop Trash keeps the item under files and a matching .trashinfo under info. The
    // item keeps its bundle name even though the project inside was renamed.
    const Result<Project> trashed = ProjectBundle::load(trash.filePath(QStringLiteral("files/Fixture.vorlen")));
    ASSERT_TRUE(trashed.has_value());
    EXPECT_EQ(trashed->name, QStringLiteral("Edited before the trash"));
    QFile info(trash.filePath(QStringLiteral("info/Fixture.vorlen.trashinfo")));
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(info.readAll());
    // The path is percent-encoded with its slashes left as they are. The deletion date changes
    // from run to run, so the check ends at its key.
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Trash Info]\nPath=") +
                                QString::fromUtf8(QUrl::toPercentEncoding(harness.bundle, "/")) +
                                QStringLiteral("\nDeletionDate=")))
        << text.toStdString();
}

// Nothing is lost when the project cannot reach the Trash: the window stays open on it, still saving.
struct TrashFaultCase {
    const char* name;
    bool failsToSave;
    bool failsToTrash;
    const char* reason; // part of the alert's informative text
};

class EditorTrashFaultTest : public testing::TestWithParam<TrashFaultCase> {};

TEST_P(EditorTrashFaultTest, KeepsTheWindowOpenOnTheProject)
{
    const TrashFaultCase& row = GetParam();
    EditorHarness harness;
    EditorModel& model = harness.open();
    const TrashHome home(harness.folder.filePath(QStringLiteral("home")));
    if (row.failsToTrash) {
        // A file where the Trash folder would go.
        QDir().mkpath(QFileInfo(TrashHome::trashFolder()).path());
        // Only the parent folder is made above; a plain file takes the Trash's own path, so no
        // folder can be created there. It is closed at the end of this block and stays on disk.
        QFile blocker(TrashHome::trashFolder());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    MenuWindow window(harness);
    model.edit(std::nullopt, [](Project& project) { project.name = QStringLiteral("Unsaved"); });
    harness.dialogs->confirmAnswer = true;
    {
        // The fault lasts only for this inner block. It has to be gone before model.save() below,
        // which is expected to succeed.
        std::optional<ScopedAtomicFileFault> fault;
        if (row.failsToSave) {
            // ENOSPC is the system's error for a full disk; its text supplies the "No space left"
            // that the row looks for.
            fault.emplace(AtomicFile::Fault{AtomicFile::Step::write, ENOSPC});
        }
        window.actions->moveProjectToTrash();
    }
    ASSERT_EQ(harness.dialogs->alerts.size(), 1u);
    EXPECT_TRUE(harness.dialogs->alerts[0].startsWith(QStringLiteral("Couldn't move the project to the Trash | ")));
    EXPECT_TRUE(harness.dialogs->alerts[0].contains(QString::fromLatin1(row.reason)))
        << harness.dialogs->alerts[0].toStdString();
    EXPECT_EQ(window.closes, 0);
    EXPECT_TRUE(window.opened.empty());
    // The model must not be marked discarded here: the save that follows has to write the pending
    // edit to the old place.
    EXPECT_FALSE(model.isDiscarded);
    ASSERT_TRUE(QFileInfo::exists(ProjectBundle::projectFilePath(harness.bundle)));
    EXPECT_TRUE(model.save());
    EXPECT_EQ(ProjectBundle::load(harness.bundle)->name, QStringLiteral("Unsaved"));
}

INSTANTIATE_TEST_SUITE_P(Rows, EditorTrashFaultTest,
                         testing::Values(TrashFaultCase{"projectCannotBeSaved", true, false, "No space left"},
                                         TrashFaultCase{"trashCannotBeMade", false, true, "Fixture.vorlen"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(EditorFileActionTest, RevertingIsOneUndoableStep)
{
    EditorHarness harness;
    EditorModel& model = harness.open();
    MenuWindow window(harness);
    // Reverting is offered only while the project differs from the opened one: adding text enables
    // it, and undoing that disables it again although there is now something to redo.
    EXPECT_FALSE(window.actions->revertToOpenedState().enabled);
    model.perform(EditorCommand::addText);
    EXPECT_TRUE(window.actions->revertToOpenedState().enabled);
    model.undo();
    EXPECT_FALSE(window.actions->revertToOpenedState().enabled);
    model.redo();

    // The saved file does not have the added text yet, so going back to it removes the overlay.
    window.actions->revertToSaved();
    EXPECT_TRUE(model.project().overlays.empty());
    EXPECT_EQ(model.statusMessage(),
              QStringLiteral("Reverted to the last saved version (undo brings your changes back)"));
    // The revert is itself a step in the history, so one undo brings the text back.
    model.undo();
    EXPECT_EQ(model.project().overlays.size(), 1u);

    window.actions->revertToOpened();
    EXPECT_EQ(model.project(), *model.projectWhenOpened());
    EXPECT_EQ(model.statusMessage(),
              QStringLiteral("Reverted to the version you opened (undo brings your changes back)"));

    // A saved document that no longer reads changes nothing.
    QFile file(ProjectBundle::projectFilePath(harness.bundle));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A lone brace is cut-off JSON, so loading fails; the unchanged step count shows that the
    // project was not replaced.
    file.write("{");
    file.close();
    const std::size_t steps = model.history().undoCount();
    window.actions->revertToSaved();
    EXPECT_EQ(model.history().undoCount(), steps);
}

TEST(EditorFileActionTest, ActionsOutlivingTheirModelDoNothing)
{
    EditorHarness harness;
    harness.open();
    MenuWindow window(harness);
    // From here the actions have no model. The text answer is a new name, so a rename that went
    // ahead would show as an opened or missing bundle.
    harness.model.reset();
    harness.dialogs->textAnswer = QStringLiteral("Other");
    window.actions->renameProject();
    window.actions->duplicateProject();
    window.actions->toggleInspectorPanel();
    EXPECT_FALSE(window.actions->revertToOpenedState().enabled);
    EXPECT_TRUE(window.opened.empty());
    EXPECT_EQ(window.closes, 0);
    EXPECT_TRUE(QFileInfo::exists(harness.bundle));
}

// A text field's typing history.
struct TypingField {
    // Counts of the entries the field could undo or redo. Undoing moves one across, so the test
    // can tell whether the bridge went to the field or to the project.
    int undoable = 0;
    int redoable = 0;
    // The functions capture this, so the field must outlive the targets it hands out. Their order
    // is can undo, can redo, undo, redo.
    EditorTypingTarget target()
    {
        return {[this] { return undoable > 0; }, [this] { return redoable > 0; },
                [this] {
                    --undoable;
                    ++redoable;
                },
                [this] {
                    --redoable;
                    ++undoable;
                }};
    }
};

TEST(EditorUndoBridgeTest, TypingComesFirstWhileItHasHistory)
{
    EditorHarness harness;
    EditorModel& model = harness.open();
    TypingField field;
    field.undoable = 1;
    bool editing = true;
    // The bridge asks for the typing target through this function, so changing editing later takes
    // effect without a new bridge.
    EditorUndoBridge bridge(&model, [&]() -> std::optional<EditorTypingTarget> {
        return editing ? std::optional(field.target()) : std::nullopt;
    });
    EXPECT_TRUE(bridge.canUndo());
    model.perform(EditorCommand::addText);

    // The project edit is the newer of the two, yet the typing is undone first: the order goes by
    // place, not by time.
    bridge.undo();
    EXPECT_EQ(field.undoable, 0);
    EXPECT_EQ(model.project().overlays.size(), 1u);
    // The typing is all undone: the project's history is next.
    EXPECT_TRUE(bridge.canUndo());
    bridge.undo();
    EXPECT_TRUE(model.project().overlays.empty());
    EXPECT_FALSE(bridge.canUndo());
    EXPECT_TRUE(bridge.canRedo());
    bridge.redo(); // the typing's redo first
    EXPECT_EQ(field.undoable, 1);
    EXPECT_TRUE(model.project().overlays.empty());

    // Focus on text that is not editable: the project.
    editing = false;
    // The field still has one entry to undo but is no longer a target, so redo and undo both go to
    // the project and the count stays at 1.
    bridge.redo();
    EXPECT_EQ(model.project().overlays.size(), 1u);
    bridge.undo();
    EXPECT_EQ(field.undoable, 1);
    EXPECT_TRUE(model.project().overlays.empty());
}

TEST(EditorUndoBridgeTest, EachWindowUndoesItsOwnProject)
{
    EditorHarness first;
    EditorHarness second;
    first.open();
    second.open();
    // With an empty function there is no typing to ask about, and the bridge goes straight to its
    // model.
    EditorUndoBridge firstBridge(first.model.get(), {});
    EditorUndoBridge secondBridge(second.model.get(), {});
    first.model->perform(EditorCommand::addText);
    EXPECT_FALSE(secondBridge.canUndo());
    secondBridge.undo();
    EXPECT_EQ(first.model->project().overlays.size(), 1u);
    firstBridge.undo();
    EXPECT_TRUE(first.model->project().overlays.empty());

    // The bridge outlives its model. It then has to report nothing to undo or redo, and undo must
    // return without reaching for the model.
    first.model.reset();
    EXPECT_FALSE(firstBridge.canUndo());
    EXPECT_FALSE(firstBridge.canRedo());
    firstBridge.undo();
}

} // namespace
} // namespace vorlen
