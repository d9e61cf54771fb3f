#include "Editor/Window/EditorWindowController.h"

#include "Core/ScopedEnvironment.h"
#include "Core/ScopedPrefsFile.h"
#include "Core/Settings/PrefsStore.h"
#include "Core/Settings/UserPresets.h"
#include "Design/AccessibleControl.h"
#include "Design/DesignButton.h"
#include "Design/Editor/EditorButtons.h"
#include "Editor/Audio/AudioAddPanel.h"
#include "Editor/Canvas/CanvasOverlay.h"
#include "Editor/Model/EditorFixtures.h"
#include "Editor/Timeline/TimelineLane.h"
#include "Editor/Timeline/TimelinePanel.h"
#include "Editor/Window/EditorTopBar.h"
#include "Editor/Window/EditorView.h"
#include "Platform/Capture/FakeAudioDevices.h"
#include "Platform/Process/HostClock.h"
#include "Services/AudioPreview/AudioPreviewPlayer.h"
#include "Services/Voiceover/VoiceoverRecorder.h"
#include "Shell/Menus/ApplicationMenus.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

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
        // The application's menu bar, as the application gives every editor window.
        menus_ = std::make_unique<ApplicationMenus>(AppCommandTargets{}, MenuLinks{}, harness_.dialogs,
                                                    CommandLineLink(QString(), {}, nullptr));
        panels_.installMenuBar = menus_->installer();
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
    std::unique_ptr<ApplicationMenus> menus_;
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

// The palette holds every editor key while it is open: a click elsewhere in the window closes it and does nothing
// else (a click on the zoom lane adds no zoom), Escape closes it wherever the focus is, and its own button closes it
// without opening it again.
TEST_F(EditorWindowTest, TheCommandPaletteClosesOnAClickOutsideAndOnEscapeFromAnywhere)
{
    panels_.timeline = [](EditorModel& model, QWidget* parent) { return new TimelinePanel(model, parent); };
    openWindow();
    renameProject(QStringLiteral("Renamed"));
    model().setShowCommandPalette(true);
    QPointer<QWidget> palette = window_->view()->commandPalette();
    ASSERT_TRUE(palette);
    ASSERT_TRUE(waitUntil([&] { return palette->isVisible(); }));

    // A click on the field keeps it open.
    auto* field = palette->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, field->rect().center());
    EXPECT_TRUE(model().showCommandPalette());

    // A click on the zoom lane's track, well below the palette, only closes it.
    auto* timeline = window_->findChild<TimelinePanel*>();
    ASSERT_NE(timeline, nullptr);
    QWidget* zoomLane = timeline->lane(TimelineRow::Kind::zoom);
    ASSERT_NE(zoomLane, nullptr);
    ASSERT_TRUE(waitUntil([&] { return zoomLane->isVisible() && zoomLane->width() > 100; }));
    const QPoint onTrack(zoomLane->width() / 3, zoomLane->height() / 2);
    const std::size_t zooms = model().project().zooms.size();
    QTest::mouseClick(zoomLane, Qt::LeftButton, Qt::NoModifier, onTrack);
    EXPECT_FALSE(model().showCommandPalette());
    EXPECT_EQ(model().project().zooms.size(), zooms) << "the click that closed the palette added a zoom";
    // With the palette closed the same click adds one, so it did land on the track.
    QTest::mouseClick(zoomLane, Qt::LeftButton, Qt::NoModifier, onTrack);
    EXPECT_EQ(model().project().zooms.size(), zooms + 1);
    model().undo();
    ASSERT_EQ(model().project().zooms.size(), zooms);
    press(Qt::Key_Space, Qt::NoModifier, QApplication::focusWidget());
    EXPECT_EQ(plays(), 1U);
    press(Qt::Key_Space, Qt::NoModifier, QApplication::focusWidget());
    press(Qt::Key_Z, Qt::ControlModifier, QApplication::focusWidget());
    EXPECT_EQ(model().project().name, model().projectWhenOpened()->name);

    // Open again with the focus left outside it: Escape still closes it.
    model().setShowCommandPalette(true);
    ASSERT_TRUE(window_->view()->commandPalette());
    window_->setFocus(Qt::OtherFocusReason);
    press(Qt::Key_Escape, Qt::NoModifier, QApplication::focusWidget());
    EXPECT_FALSE(model().showCommandPalette());
    press(Qt::Key_Space, Qt::NoModifier, QApplication::focusWidget());
    EXPECT_EQ(plays(), 2U);

    // Its button in the top bar closes it for good.
    model().setShowCommandPalette(true);
    BarButton* button = window_->view()->topBar()->paletteButton();
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    EXPECT_FALSE(model().showCommandPalette());
}

// ---- Delete and the layout keys

struct DeleteKeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    // The X11 key code of a press from the keyboard, 0 for one without.
    quint32 nativeScanCode;
};

class DeleteKeyTest : public EditorWindowTest, public testing::WithParamInterface<DeleteKeyCase> {};

TEST_P(DeleteKeyTest, DeletesTheSelectedClip)
{
    openWindow();
    model().edit(std::nullopt, [](Project& project) { project.clips.push_back(Clip(2, 6, RecordingSource{})); });
    const QUuid second = model().project().clips.back().id;
    model().setSelection(ClipsSelection{{second}});
    const DeleteKeyCase& row = GetParam();
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent event(type, row.key, row.modifiers, row.nativeScanCode, 0, 0);
        QApplication::sendEvent(window_.data(), &event);
    }
    ASSERT_EQ(model().project().clips.size(), 1U);
    EXPECT_NE(model().project().clips.front().id, second);
}

INSTANTIATE_TEST_SUITE_P(Rows, DeleteKeyTest,
                         testing::Values(DeleteKeyCase{"backspace", Qt::Key_Backspace, Qt::NoModifier, 22},
                                         DeleteKeyCase{"delete", Qt::Key_Delete, Qt::NoModifier, 119},
                                         DeleteKeyCase{"deleteWithoutPosition", Qt::Key_Delete, Qt::NoModifier, 0},
                                         // Num Lock off: the keypad's decimal key is Delete.
                                         DeleteKeyCase{"keypadDelete", Qt::Key_Delete, Qt::KeypadModifier, 91},
                                         DeleteKeyCase{"keypadDeleteWithoutPosition", Qt::Key_Delete,
                                                       Qt::KeypadModifier, 0}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(EditorWindowTest, CtrlDigitsPickTheLayoutsAndSuperLeavesThemToTheDesktop)
{
    const ScopedPrefsFile prefs;
    openWindow();
    press(Qt::Key_4, Qt::ControlModifier);
    EXPECT_EQ(model().layoutPreset(), 4);
    press(Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(model().layoutPreset(), 1);
    press(Qt::Key_3, Qt::MetaModifier);
    EXPECT_EQ(model().layoutPreset(), 1);

    press(Qt::Key_5, Qt::ControlModifier);
    model().setShowInspector(false);
    press(Qt::Key_0, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(model().layoutPreset(), 1);
    EXPECT_TRUE(model().showInspector());

    // Alt+V shows the zoom settings, bringing the inspector back from Focus Preview.
    press(Qt::Key_3, Qt::ControlModifier);
    press(Qt::Key_V, Qt::AltModifier);
    EXPECT_EQ(model().layoutPreset(), 1);
    EXPECT_TRUE(model().showInspector());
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
            spin_ = new QSpinBox(panel);
            spin_->move(0, 160);
            combo_ = new QComboBox(panel);
            combo_->setEditable(true);
            combo_->move(0, 200);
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
    QPointer<QSpinBox> spin_;
    QPointer<QComboBox> combo_;
};

TEST_F(TextEditingTest, SpinBoxesAndEditableComboBoxesKeepTheirKeys)
{
    openWindow();
    focus(spin_);
    const std::size_t seeks = harness_.player->seeks.size();
    press(Qt::Key_Up, Qt::NoModifier, spin_);
    press(Qt::Key_Space, Qt::NoModifier, spin_);
    EXPECT_EQ(spin_->value(), 1);
    EXPECT_EQ(harness_.player->seeks.size(), seeks);
    EXPECT_EQ(plays(), 0U);

    focus(combo_);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("io m"));
    EXPECT_EQ(combo_->currentText(), QStringLiteral("io m"));
    EXPECT_EQ(plays(), 0U);
    EXPECT_FALSE(model().project().inPoint.has_value());
    EXPECT_FALSE(model().project().outPoint.has_value());
    EXPECT_TRUE(model().project().markers.empty());
}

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

TEST_F(EditorWindowTest, TypingTheWordsOfATextOverlayRunsNoShortcut)
{
    QPointer<CanvasOverlay> canvas;
    panels_.preview = [&canvas](EditorModel& model, QWidget* parent) {
        canvas = new CanvasOverlay(model, parent);
        return canvas.data();
    };
    openWindow();
    const Overlay words(Overlay::Kind::text, 0, 10, QRectF(0.25, 0.25, 0.5, 0.5));
    model().edit(std::nullopt, [&words](Project& project) { project.overlays.push_back(words); });
    ASSERT_TRUE(canvas);
    const QPoint middle = canvas->mapTo(window_.data(), canvas->rect().center());
    QTest::mouseDClick(window_->windowHandle(), Qt::LeftButton, {}, middle);
    ASSERT_TRUE(waitUntil([&canvas] { return canvas->textEditor().hasFocus(); }));

    // As a person types: into whatever has the keyboard.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Hello "));
    press(Qt::Key_Delete, Qt::NoModifier, QApplication::focusWidget());
    press(Qt::Key_Return, Qt::NoModifier, QApplication::focusWidget());
    EXPECT_EQ(model().project().overlays.back().text, QStringLiteral("Hello "));
    EXPECT_FALSE(model().project().outPoint.has_value());
    EXPECT_FALSE(model().project().inPoint.has_value());
    EXPECT_EQ(model().project().overlays.size(), 1U);
    EXPECT_EQ(plays(), 0U);

    // The words are one step of the project's history, taken back by the window's Undo.
    QAction* undo = menuAction(QStringLiteral("Edit"), QStringLiteral("Undo"));
    ASSERT_NE(undo, nullptr);
    undo->trigger();
    EXPECT_EQ(model().project().overlays.back().text, QStringLiteral("Text"));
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

TEST_F(EditorWindowTest, TheFileDialogsSayWhatTheyDoAndStartWhereTheProjectIs)
{
    openWindow();
    const auto trigger = [this](const QString& title) {
        QAction* item = menuAction(QStringLiteral("File"), title);
        ASSERT_NE(item, nullptr) << title.toStdString();
        item->trigger();
    };
    // Every question is cancelled: nothing changes but what was asked.
    trigger(QStringLiteral("Rename\u2026"));
    trigger(QStringLiteral("Save Style Preset\u2026"));
    trigger(QStringLiteral("Move To\u2026"));
    EXPECT_EQ(harness_.dialogs->acceptLabels,
              (std::vector<QString>{QStringLiteral("Rename"), QStringLiteral("Save"), QStringLiteral("Move Here")}));
    EXPECT_EQ(harness_.dialogs->folderStarts, std::vector<QString>{QFileInfo(harness_.bundle).absolutePath()});

    model().edit(std::nullopt, [](Project& project) {
        project.captions.segments.push_back(CaptionSegment(0.5, 1.5, QStringLiteral("Hello"), {}));
    });
    trigger(QStringLiteral("Export Current Frame\u2026"));
    trigger(QStringLiteral("Export Captions\u2026"));
    EXPECT_EQ(harness_.dialogs->saveFilters,
              (std::vector<QStringList>{{QStringLiteral("PNG image (*.png)")},
                                        {QStringLiteral("SubRip (*.srt)"), QStringLiteral("WebVTT (*.vtt)"),
                                         QStringLiteral("Plain text (*.txt)"), QStringLiteral("All files (*)")}}));
    EXPECT_TRUE(QFileInfo::exists(harness_.bundle));
}

// A folder holding an xdg-open that records its argument and exits with `status`, put first on the PATH.
class FakeOpener {
public:
    explicit FakeOpener(int status)
    {
        const QString script = folder_.filePath(QStringLiteral("xdg-open"));
        QFile file(script);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\nexit %2\n")
                       .arg(argumentFile(), QString::number(status))
                       .toUtf8());
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QString path() const { return folder_.path(); }
    QString argumentFile() const { return folder_.filePath(QStringLiteral("argument")); }

private:
    QTemporaryDir folder_;
};

TEST_F(EditorWindowTest, ShowInFileManagerSaysWhenNothingCouldShowTheProject)
{
    // No session bus, so no file manager answers there.
    const ScopedEnvironment bus("DBUS_SESSION_BUS_ADDRESS", QByteArray("unix:path=/nonexistent/bus"));
    openWindow();
    const QString expected = QStringLiteral("Couldn't show \u201CEditor fixture\u201D in the file manager | ");
    {
        const QTemporaryDir empty;
        const ScopedEnvironment path("PATH", empty.path().toUtf8());
        QAction* item = menuAction(QStringLiteral("File"), QStringLiteral("Show in File Manager"));
        ASSERT_NE(item, nullptr);
        item->trigger();
        ASSERT_TRUE(waitUntil([this] { return !harness_.dialogs->alerts.empty(); }));
        EXPECT_TRUE(harness_.dialogs->alerts.back().startsWith(expected))
            << harness_.dialogs->alerts.back().toStdString();
        EXPECT_TRUE(harness_.dialogs->alerts.back().contains(QDir::cleanPath(harness_.bundle)));
    }
    {
        const FakeOpener opener(3); // xdg-open's "no program for this kind of file"
        const ScopedEnvironment path("PATH", opener.path().toUtf8());
        window_->view()->topBar()->revealButton()->click();
        ASSERT_TRUE(waitUntil([this] { return harness_.dialogs->alerts.size() == 2; }));
        EXPECT_TRUE(harness_.dialogs->alerts.back().startsWith(expected))
            << harness_.dialogs->alerts.back().toStdString();
    }
    {
        const FakeOpener opener(0);
        const ScopedEnvironment path("PATH", opener.path().toUtf8());
        window_->view()->topBar()->revealButton()->click();
        // The last opener may still be a child waiting for its deferred delete, so wait for every one.
        ASSERT_TRUE(waitUntil([this, &opener] {
            const QList<QProcess*> openers = window_->findChildren<QProcess*>();
            return QFileInfo::exists(opener.argumentFile()) &&
                   std::ranges::all_of(openers, [](const QProcess* p) { return p->state() == QProcess::NotRunning; });
        }));
        QFile argument(opener.argumentFile());
        ASSERT_TRUE(argument.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(argument.readAll()), QFileInfo(harness_.bundle).absolutePath());
        EXPECT_EQ(harness_.dialogs->alerts.size(), 2U);
    }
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

TEST(EditorWindowNoticeTest, ATakeThatRepeatsManyPicturesSaysSoAsItOpens)
{
    struct Row {
        std::optional<std::int64_t> frameCount;
        std::optional<std::int64_t> repeatedFrames;
        bool said;
    };
    // 30 fps: 50 repeats are 5 % of 1000 frames; frames counted by an older take are not there at all.
    for (const Row& row : {Row{1000, 120, true}, Row{1000, 50, false}, Row{std::nullopt, std::nullopt, false}}) {
        Project project = recordedProject();
        project.recording->frameRate = 30;
        project.recording->frameCount = row.frameCount;
        project.recording->repeatedFrames = row.repeatedFrames;
        EditorHarness harness(project);
        harness.open();
        EditorWindowController window(harness.model, harness.dialogs, EditorPanels::placeholders());
        window.show();
        const auto* notice = window.findChild<QLabel*>(QStringLiteral("statusMessage"));
        ASSERT_NE(notice, nullptr);
        if (row.said) {
            const QString expected = QStringLiteral(
                "The computer was too busy to record every picture: 120 of the recording's 1000 frames (12 %) repeat "
                "the picture before them, so movement in it may look jerky.");
            EXPECT_EQ(harness.model->statusMessage(), expected);
            EXPECT_TRUE(notice->isVisible());
            EXPECT_EQ(notice->accessibleName(), expected);
            // It stays until the person puts it away: a flashed message shows over it for its time only.
            harness.clock->advance(600);
            EXPECT_EQ(harness.model->statusMessage(), expected);
            harness.model->flash(QStringLiteral("Saved"));
            EXPECT_EQ(harness.model->statusMessage(), QStringLiteral("Saved"));
            harness.clock->advance(EditorModel::kFlashSeconds + 1);
            EXPECT_EQ(harness.model->statusMessage(), expected);
            QApplication::processEvents();
            QAbstractButton* dismiss = window.view()->dismissNoteButton();
            ASSERT_TRUE(dismiss->isVisible());
            EXPECT_EQ(dismiss->accessibleName(), QStringLiteral("Dismiss"));
            if (const QString folder = qEnvironmentVariable("VORLEN_SCREENSHOTS"); !folder.isEmpty()) {
                QTest::qWait(400); // its fade in
                window.grab().save(QDir(folder).filePath(QStringLiteral("editor-repeated-pictures-note.png")));
            }
            QTest::mouseClick(dismiss, Qt::LeftButton);
            EXPECT_FALSE(harness.model->statusMessage());
            harness.model->flash(QStringLiteral("Saved"));
            harness.clock->advance(EditorModel::kFlashSeconds + 1);
            EXPECT_FALSE(harness.model->statusMessage()) << "the note came back after it was put away";
        } else {
            EXPECT_FALSE(harness.model->statusMessage()) << harness.model->statusMessage()->toStdString();
        }
        window.close();
    }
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
