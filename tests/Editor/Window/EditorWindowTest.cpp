#include "Editor/Window/EditorWindowController.h"

#include "Core/ScopedEnvironment.h"
#include "Core/ScopedPrefsFile.h"
#include "Core/Settings/PrefsStore.h"
#include "Core/Settings/UserPresets.h"
#include "Design/AccessibleControl.h"
#include "Design/DesignButton.h"
#include "Design/Editor/EditorButtons.h"
#include "Editor/Audio/AudioAddPanel.h"
#include "Editor/Model/EditorFixtures.h"
#include "Editor/Window/EditorTopBar.h"
#include "Editor/Window/EditorView.h"
#include "Platform/Capture/FakeAudioDevices.h"
#include "Platform/Process/HostClock.h"
#include "Services/AudioPreview/AudioPreviewPlayer.h"
#include "Services/Voiceover/VoiceoverRecorder.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

using editor_fixtures::EditorHarness;
using editor_fixtures::recordedProject;
using editor_fixtures::waitUntil;

// One window over a harness model with fakes; panels may be replaced before the window is made.
class EditorWindowTest : public testing::Test {
protected:
    EditorWindowController& openWindow()
    {
        installDesignAccessibility();
        harness_.open();
        window_ = new EditorWindowController(harness_.model, harness_.dialogs, panels_);
        window_->show();
        QApplication::setActiveWindow(window_);
        EXPECT_TRUE(QTest::qWaitForWindowActive(window_));
        return *window_;
    }

    void TearDown() override
    {
        if (window_) {
            harness_.dialogs->confirmAnswer = true;
            window_->close();
            delete window_.data();
        }
    }

    EditorModel& model() { return *harness_.model; }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, QWidget* target = nullptr)
    {
        QTest::keyClick(target ? target : window_.data(), key, modifiers);
    }
    std::size_t plays() const { return harness_.player->playRates.size(); }
    void renameProject(const QString& name)
    {
        model().edit(std::nullopt, [&name](Project& project) { project.name = name; });
    }
    // The menu bar's action titled `title` (before any tab), in the menu titled `menu`.
    QAction* menuAction(const QString& menuTitle, const QString& title)
    {
        for (QAction* top : window_->menuBar()->actions()) {
            if (top->text() != menuTitle || top->menu() == nullptr) {
                continue;
            }
            emit top->menu()->aboutToShow();
            for (QAction* action : top->menu()->actions()) {
                if (action->text().section(QLatin1Char('\t'), 0, 0) == title) {
                    return action;
                }
            }
        }
        return nullptr;
    }

    EditorHarness harness_;
    EditorPanels panels_ = EditorPanels::placeholders();
    QPointer<EditorWindowController> window_;
};

// ---- Keys

struct KeyPlayCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool plays;
};

class KeysToCommandsTest : public EditorWindowTest, public testing::WithParamInterface<KeyPlayCase> {};

TEST_P(KeysToCommandsTest, OnlyTheExactCombinationRunsPlayPause)
{
    openWindow();
    press(GetParam().key, GetParam().modifiers);
    EXPECT_EQ(plays(), GetParam().plays ? 1U : 0U);
    EXPECT_EQ(model().isPlaying(), GetParam().plays);
}

INSTANTIATE_TEST_SUITE_P(Rows, KeysToCommandsTest,
                         testing::Values(KeyPlayCase{"space", Qt::Key_Space, Qt::NoModifier, true},
                                         KeyPlayCase{"ctrlSpace", Qt::Key_Space, Qt::ControlModifier, false},
                                         KeyPlayCase{"shiftSpace", Qt::Key_Space, Qt::ShiftModifier, false},
                                         KeyPlayCase{"letter", Qt::Key_Q, Qt::NoModifier, false}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(EditorWindowTest, ArrowKeysStepThePlayheadByAFrame)
{
    openWindow();
    press(Qt::Key_Right);
    ASSERT_FALSE(harness_.player->seeks.empty());
    EXPECT_NEAR(harness_.player->seeks.back().seconds, 1.0 / 30.0, 1e-6);
    EXPECT_EQ(harness_.player->seeks.back().tolerance, 0.0);
}

TEST_F(EditorWindowTest, AnOpenSheetBlocksShortcutsUntilItCloses)
{
    openWindow();
    model().setShowExport(true);
    QPointer<QDialog> sheet = window_->view()->exportSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(waitUntil([&] { return sheet->isVisible(); }));
    press(Qt::Key_Space);
    EXPECT_EQ(plays(), 0U);

    sheet->reject();
    EXPECT_FALSE(model().showExport());
    press(Qt::Key_Space);
    EXPECT_EQ(plays(), 1U);
}

TEST_F(EditorWindowTest, ClearingTheSheetFlagClosesTheSheet)
{
    openWindow();
    model().setShowConnectAgent(true);
    QPointer<QDialog> sheet = window_->view()->connectAgentSheet();
    ASSERT_TRUE(sheet);
    model().setShowConnectAgent(false);
    EXPECT_TRUE(waitUntil([&] { return !sheet || !sheet->isVisible(); }));
    EXPECT_FALSE(window_->view()->hasOpenSheet());
}

TEST_F(EditorWindowTest, TheExportSheetOpensInHandOffModeWhenAsked)
{
    openWindow();
    model().setExportToNLE(true);
    model().setShowExport(true);
    ASSERT_TRUE(window_->view()->exportSheet());
    EXPECT_EQ(window_->view()->exportSheet()->windowTitle(), QStringLiteral("Send to Another Editor"));
}

TEST_F(EditorWindowTest, TheCommandPaletteTakesTheKeysAndEscapeClosesIt)
{
    openWindow();
    model().setShowCommandPalette(true);
    ASSERT_TRUE(window_->view()->commandPalette());
    auto* field = window_->view()->commandPalette()->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    // Keys go where the focus is, as a person's do.
    ASSERT_TRUE(waitUntil([field] { return field->hasFocus(); }));
    press(Qt::Key_Space, Qt::NoModifier, QApplication::focusWidget());
    EXPECT_EQ(plays(), 0U);
    EXPECT_EQ(field->text(), QStringLiteral(" "));
    press(Qt::Key_Escape, Qt::NoModifier, QApplication::focusWidget());
    EXPECT_FALSE(model().showCommandPalette());
}

// ---- Text editing

class TextEditingTest : public EditorWindowTest {
protected:
    TextEditingTest()
    {
        panels_.inspector = [this](EditorModel&, QWidget* parent) {
            auto* panel = new QWidget(parent);
            line_ = new QLineEdit(panel);
            area_ = new QPlainTextEdit(panel);
            area_->move(0, 40);
            return panel;
        };
    }
    void focus(QWidget* widget)
    {
        widget->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(waitUntil([widget] { return widget->hasFocus(); }));
    }

    QPointer<QLineEdit> line_;
    QPointer<QPlainTextEdit> area_;
};

TEST_F(TextEditingTest, EveryKeyGoesToTheFieldAndEscapeOnlyEndsTheEditing)
{
    openWindow();
    const QUuid clip = model().project().clips.front().id;
    model().setSelection(ClipsSelection{{clip}});
    focus(line_);

    press(Qt::Key_Space, Qt::NoModifier, line_);
    press(Qt::Key_Delete, Qt::NoModifier, line_);
    EXPECT_EQ(plays(), 0U);
    EXPECT_EQ(line_->text(), QStringLiteral(" "));

    press(Qt::Key_Escape, Qt::NoModifier, line_);
    EXPECT_FALSE(line_->hasFocus());
    EXPECT_EQ(model().selection(), EditorSelection(ClipsSelection{{clip}}));

    // The second Escape is the cancel command, which in the select tool also clears the selection.
    press(Qt::Key_Escape);
    EXPECT_EQ(model().selection(), EditorSelection{});
}

TEST_F(TextEditingTest, ReturnLeavesASingleLineFieldButNotATextArea)
{
    openWindow();
    focus(line_);
    press(Qt::Key_Return, Qt::NoModifier, line_);
    EXPECT_TRUE(waitUntil([this] { return !line_->hasFocus(); }));

    focus(area_);
    QTest::keyClicks(area_, QStringLiteral("a"));
    press(Qt::Key_Return, Qt::NoModifier, area_);
    QCoreApplication::processEvents();
    EXPECT_TRUE(area_->hasFocus());
    EXPECT_EQ(area_->toPlainText(), QStringLiteral("a\n"));
}

TEST_F(TextEditingTest, AClickOutsideEndsTheEditingAndStillActs)
{
    openWindow();
    focus(line_);
    QTest::mouseClick(window_->view()->topBar()->agentButton(), Qt::LeftButton);
    EXPECT_FALSE(line_->hasFocus());
    EXPECT_TRUE(model().showAIAgent());

    // A click into another text field keeps editing there.
    focus(line_);
    QTest::mouseClick(area_->viewport(), Qt::LeftButton);
    EXPECT_TRUE(area_->hasFocus());
}

TEST_F(TextEditingTest, UndoFromTheMenuTakesBackTypingBeforeTheProject)
{
    openWindow();
    renameProject(QStringLiteral("Edited"));
    focus(line_);
    QTest::keyClicks(line_, QStringLiteral("ab"));
    QAction* undo = menuAction(QStringLiteral("Edit"), QStringLiteral("Undo"));
    ASSERT_NE(undo, nullptr);
    undo->trigger();
    EXPECT_NE(line_->text(), QStringLiteral("ab"));
    EXPECT_EQ(model().project().name, QStringLiteral("Edited"));

    line_->clearFocus();
    undo->trigger();
    EXPECT_EQ(model().project().name, recordedProject().name);
}

// ---- Menus

TEST_F(EditorWindowTest, MenuItemsShowTheStateOfTheModelWhenTheMenuOpens)
{
    openWindow();
    model().setLayoutPreset(3);
    model().setShowInspector(true);
    // Focus Preview hides the inspector whatever its flag says, so the item offers to show it.
    QAction* inspector = menuAction(QStringLiteral("View"), QStringLiteral("Show Inspector"));
    ASSERT_NE(inspector, nullptr);
    inspector->trigger();
    EXPECT_EQ(model().layoutPreset(), 1);
    EXPECT_TRUE(model().showInspector());
    EXPECT_NE(menuAction(QStringLiteral("View"), QStringLiteral("Hide Inspector")), nullptr);

    QAction* captions = menuAction(QStringLiteral("File"), QStringLiteral("Export Captions\u2026"));
    ASSERT_NE(captions, nullptr);
    EXPECT_FALSE(captions->isEnabled());
}

// ---- Looks

// The "Apply Style Preset" submenu's entries as text: "---" for a separator, else the title and what it applies.
QStringList stylePresetEntries(const QMenu& menu)
{
    QStringList entries;
    for (const QAction* action : menu.actions()) {
        entries << (action->isSeparator() ? QStringLiteral("---")
                                          : action->text() + QStringLiteral(" = ") + action->data().toString());
    }
    return entries;
}

TEST_F(EditorWindowTest, TheApplyStylePresetMenuFollowsTheSavedLooks)
{
    const ScopedPrefsFile prefs;
    openWindow();
    QAction* submenu = menuAction(QStringLiteral("File"), QStringLiteral("Apply Style Preset"));
    ASSERT_NE(submenu, nullptr);
    ASSERT_NE(submenu->menu(), nullptr);
    QMenu& looks = *submenu->menu();
    emit looks.aboutToShow();
    QStringList builtIn;
    for (const StylePreset& look : StylePreset::builtIn()) {
        builtIn << look.name + QStringLiteral(" = ") + look.name;
    }
    EXPECT_EQ(stylePresetEntries(looks), builtIn);

    // Saved from this window's File menu: listed at once, without reopening the menu.
    harness_.dialogs->textAnswer = QStringLiteral("Talk look");
    QAction* save = menuAction(QStringLiteral("File"), QStringLiteral("Save Style Preset\u2026"));
    ASSERT_NE(save, nullptr);
    save->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(stylePresetEntries(looks),
              (builtIn + QStringList{QStringLiteral("---"), QStringLiteral("Talk look = user:Talk look")}));

    // Saved in another window, then applied from here.
    StylePreset alpha = StylePreset::builtIn()[2];
    alpha.name = QStringLiteral("Alpha");
    alpha.background.padding = 0.2;
    ASSERT_TRUE(UserPresets::add(alpha).has_value());
    QCoreApplication::processEvents();
    EXPECT_EQ(stylePresetEntries(looks),
              (builtIn + QStringList{QStringLiteral("---"), QStringLiteral("Alpha = user:Alpha"),
                                     QStringLiteral("Talk look = user:Talk look")}));
    const std::size_t stepsBefore = model().history().undoCount();
    looks.actions()[builtIn.size() + 1]->trigger();
    EXPECT_DOUBLE_EQ(model().project().background.padding, 0.2);
    EXPECT_EQ(model().statusMessage(), QStringLiteral("Applied \u201CAlpha\u201D"));
    EXPECT_EQ(model().history().undoCount(), stepsBefore + 1);

    // Removed elsewhere: gone from the menu.
    ASSERT_TRUE(PrefsStore::standard().remove(UserPresets::key.key));
    QCoreApplication::processEvents();
    EXPECT_EQ(stylePresetEntries(looks), builtIn);
}

// ---- Title, saving and closing

TEST_F(EditorWindowTest, TheTitleFollowsUnsavedChanges)
{
    openWindow();
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("Fixture.vorlen"));
    renameProject(QStringLiteral("Renamed"));
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("Fixture.vorlen \u2014 Edited"));
    harness_.clock->advance(EditorModel::kAutosaveSeconds);
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("Fixture.vorlen"));
}

TEST_F(EditorWindowTest, ClosingSavesTheProjectAndCallsOnCloseOnce)
{
    openWindow();
    int closes = 0;
    window_->onClose = [&closes] { ++closes; };
    renameProject(QStringLiteral("Saved on close"));
    EXPECT_TRUE(window_->close());
    EXPECT_EQ(closes, 1);
    const auto saved = ProjectBundle::load(harness_.bundle);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->name, QStringLiteral("Saved on close"));
}

// Panels holding the add-audio panel over a recorder with a fake microphone.
class EditorWindowVoiceoverTest : public EditorWindowTest {
protected:
    // A preview output that "plays" until it is released.
    struct SilentSound final : AudioPreviewSound {
        void play() override {}
        bool isPlaying() const override { return true; }
        double duration() const override { return 60; }
    };

    void SetUp() override
    {
        panels_.inspector = [this](EditorModel& model, QWidget* parent) -> QWidget* {
            AudioAddPanel::Sources sources;
            sources.listDevices = [] { return Result<AudioDeviceList>(AudioDeviceList{}); };
            return new AudioAddPanel(model, preview_, recorder_, std::move(sources), parent);
        };
    }

    DesignButton* button(const QString& name) const
    {
        for (DesignButton* candidate : window_->findChildren<DesignButton*>()) {
            if (candidate->accessibleControlName() == name) {
                return candidate;
            }
        }
        return nullptr;
    }

    AudioPreviewPlayer preview_{[](const QString&) -> Result<std::unique_ptr<AudioPreviewSound>> {
        return std::unique_ptr<AudioPreviewSound>(std::make_unique<SilentSound>());
    }};
    test::FakeAudioDevices devices_;
    VoiceoverRecorder recorder_{devices_};
};

TEST_F(EditorWindowVoiceoverTest, ClosingDuringATakeAddsTheTakeToTheSavedProject)
{
    openWindow();
    DesignButton* record = button(QStringLiteral("Record voiceover from playhead"));
    ASSERT_NE(record, nullptr);
    record->click();
    ASSERT_TRUE(recorder_.isRecording());
    devices_.deliver(hostTimeNow(), 1.0);

    EXPECT_TRUE(window_->close());

    EXPECT_FALSE(recorder_.isRecording());
    EXPECT_FALSE(devices_.state->isRunning);
    const auto saved = ProjectBundle::load(harness_.bundle);
    ASSERT_TRUE(saved.has_value());
    ASSERT_EQ(saved->media.size(), 1U);
    ASSERT_EQ(saved->audio.extraTracks.size(), 1U);
    EXPECT_EQ(saved->media.front().folder, QStringLiteral("Voiceover"));
    EXPECT_EQ(saved->audio.extraTracks.front().mediaID, saved->media.front().id);
    EXPECT_TRUE(QFileInfo::exists(QDir(harness_.bundle).filePath(saved->media.front().path)));
}

TEST_F(EditorWindowTest, AFailedSaveOnCloseAsksBeforeLosingTheChanges)
{
    openWindow();
    renameProject(QStringLiteral("Unsaved"));
    // A folder where project.json belongs: the save cannot replace it.
    const QString file = ProjectBundle::projectFilePath(harness_.bundle);
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkpath(file));

    harness_.dialogs->confirmAnswer = false;
    EXPECT_FALSE(window_->close());
    EXPECT_TRUE(window_->isVisible());
    ASSERT_FALSE(harness_.dialogs->asked.empty());
    EXPECT_TRUE(harness_.dialogs->asked.back().startsWith(QStringLiteral("Couldn't save")));

    harness_.dialogs->confirmAnswer = true;
    EXPECT_TRUE(window_->close());
}

TEST_F(EditorWindowTest, SaveFromTheMenuSaysSavedOnlyWhenItSaved)
{
    openWindow();
    renameProject(QStringLiteral("Menu save"));
    QAction* save = menuAction(QStringLiteral("File"), QStringLiteral("Save"));
    ASSERT_NE(save, nullptr);
    save->trigger();
    EXPECT_EQ(model().statusMessage(), QStringLiteral("Saved"));
    EXPECT_FALSE(model().isDirty());
}

// ---- Outside changes and faults

TEST_F(EditorWindowTest, AProjectChangedOnDiskIsReloadedAndCanBeUndone)
{
    openWindow();
    Project outside = model().project();
    outside.name = QStringLiteral("Changed by an agent");
    ASSERT_TRUE(ProjectBundle::save(outside, harness_.bundle).has_value());
    ASSERT_TRUE(waitUntil([&] {
        harness_.clock->advance(EditorModel::kReloadDelaySeconds);
        return model().project().name == outside.name;
    }));
    EXPECT_EQ(model().statusMessage(), QStringLiteral("Updated from disk"));
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("Fixture.vorlen"));

    QAction* undo = menuAction(QStringLiteral("Edit"), QStringLiteral("Undo"));
    ASSERT_NE(undo, nullptr);
    EXPECT_TRUE(undo->isEnabled());
    undo->trigger();
    EXPECT_EQ(model().project().name, recordedProject().name);
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("Fixture.vorlen \u2014 Edited"));
}

// A look applied and not yet saved, another process replacing project.json, and the window closed at once: the
// saved project holds both changes.
TEST_F(EditorWindowTest, ClosingRightAfterAnOutsideWriteKeepsTheUnsavedLook)
{
    openWindow();
    const Project opened = model().project();
    model().edit(std::nullopt, [](Project& project) {
        project.screen.radius = 30;
        project.background.padding = 0.12;
    });
    Project outside = opened;
    outside.name = QStringLiteral("Renamed by an agent");
    const QString staged = QDir(harness_.bundle).filePath(QStringLiteral("staged.json"));
    {
        QFile file(staged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*ProjectBundle::encode(outside));
    }
    ASSERT_EQ(QProcess::execute(QStringLiteral("mv"), {staged, ProjectBundle::projectFilePath(harness_.bundle)}), 0);

    EXPECT_TRUE(window_->close());

    const auto saved = ProjectBundle::load(harness_.bundle);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->name, outside.name);
    EXPECT_EQ(saved->screen.radius, 30);
    EXPECT_EQ(saved->background.padding, 0.12);
}

TEST(EditorWindowFaultTest, APreviewThatCannotBeBuiltIsShownAndEditingGoesOn)
{
    Project project = recordedProject();
    project.name = QStringLiteral("fail: missing screen.mov");
    EditorHarness harness(project);
    harness.open();
    EditorWindowController window(harness.model, harness.dialogs, EditorPanels::placeholders());
    const std::optional<QString>& status = harness.model->statusMessage();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->contains(QStringLiteral("missing screen.mov"))) << status->toStdString();

    harness.model->edit(std::nullopt, [](Project& changed) { changed.name = QStringLiteral("fail: still editing"); });
    EXPECT_TRUE(window.windowTitle().endsWith(QStringLiteral("Edited")));
    window.close();
}

// ---- Trash

TEST_F(EditorWindowTest, CancellingTheTrashKeepsEverything)
{
    openWindow();
    harness_.dialogs->confirmAnswer = false;
    window_->view()->topBar()->trashButton()->click();
    ASSERT_EQ(harness_.dialogs->asked.size(), 1U);
    EXPECT_EQ(harness_.dialogs->asked.front(), QStringLiteral("Delete \u201CFixture\u201D?"));
    EXPECT_TRUE(QFileInfo::exists(harness_.bundle));
    EXPECT_TRUE(window_->isVisible());
}

TEST_F(EditorWindowTest, ConfirmingTheTrashSavesMovesAndClosesWithoutWritingBack)
{
    // A home of the test's own, so the Trash it fills is thrown away with it.
    QTemporaryDir home;
    ScopedEnvironment homeVariable("HOME", home.path().toUtf8());
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral(".qttest/share"))));
    openWindow();
    renameProject(QStringLiteral("Edited before the trash"));
    harness_.dialogs->confirmAnswer = true;
    window_->view()->topBar()->trashButton()->click();
    ASSERT_TRUE(harness_.dialogs->alerts.empty()) << harness_.dialogs->alerts.front().toStdString();
    EXPECT_FALSE(QFileInfo::exists(harness_.bundle));
    EXPECT_FALSE(window_->isVisible());

    // The edit made just before reached the Trash with the project, and closing wrote nothing back.
    const QString inTrash = home.filePath(QStringLiteral(".qttest/share/Trash/files/Fixture.vorlen"));
    const auto saved = ProjectBundle::load(inTrash);
    ASSERT_TRUE(saved.has_value()) << saved.error().message.toStdString();
    EXPECT_EQ(saved->name, QStringLiteral("Edited before the trash"));
    window_->close();
    EXPECT_FALSE(QFileInfo::exists(harness_.bundle));
}

TEST_F(EditorWindowTest, TheTrashButtonDoesNothingWithoutAnOwner)
{
    openWindow();
    model().requestMoveToTrash = nullptr;
    window_->view()->topBar()->trashButton()->click();
    EXPECT_TRUE(harness_.dialogs->asked.empty());
    EXPECT_FALSE(model().statusMessage().has_value());
}

} // namespace
} // namespace vorlen
