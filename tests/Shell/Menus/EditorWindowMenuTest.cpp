#include "Core/Input/EditorCommand.h"
#include "Core/Input/ShortcutStore.h"
#include "Editor/Model/EditorFixtures.h"
#include "Editor/Window/EditorWindowController.h"
#include "Shell/Menus/ApplicationMenus.h"
#include "Shell/Menus/CommandRouter.h"
#include "Shell/Menus/MenuDump.h"
#include "Shell/Menus/MenuFixtures.h"

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

namespace vorlen {
namespace {

using editor_fixtures::EditorHarness;
using namespace menu_fixtures;

// A real editor window (offscreen) with the application's bar, and beside it a plain window with the same bar.
class EditorWindowMenuTest : public testing::Test {
protected:
    void SetUp() override
    {
        harness_.open();
        menus_ = std::make_unique<ApplicationMenus>(recordingTargets(calls_), MenuLinks{}, harness_.dialogs,
                                                    CommandLineLink(QString(), {}, nullptr));
        EditorPanels panels = EditorPanels::placeholders();
        panels.inspector = [this](EditorModel&, QWidget* parent) {
            field_ = new QLineEdit(parent);
            return field_.data();
        };
        panels.installMenuBar = menus_->installer();
        window_ = new EditorWindowController(harness_.model, harness_.dialogs, panels);
        other_ = std::make_unique<QMainWindow>();
        other_->setWindowTitle(QStringLiteral("Library"));
        menus_->install(*other_);
        activate(window_);
    }
    void TearDown() override
    {
        if (window_) {
            harness_.dialogs->confirmAnswer = true;
            window_->close();
            delete window_.data();
        }
    }
    void activate(QWidget* window)
    {
        window->show();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    QMenu& menu(QMainWindow& window, const QString& title) { return *topMenu(*window.menuBar(), title); }
    QMenu& editorMenu(const QString& title) { return menu(*window_, title); }
    EditorModel& model() { return *harness_.model; }

    EditorHarness harness_;
    std::shared_ptr<std::vector<QString>> calls_ = std::make_shared<std::vector<QString>>();
    std::unique_ptr<ApplicationMenus> menus_;
    QPointer<EditorWindowController> window_;
    QPointer<QLineEdit> field_;
    std::unique_ptr<QMainWindow> other_;
};

TEST_F(EditorWindowMenuTest, TheEditorWindowCarriesTheFullBarWithItsOwnCommandMenus)
{
    EXPECT_EQ(barTitles(*window_->menuBar()), (QStringList{"Vorlen", "File", "Edit", "View", "Playback", "Timeline",
                                                           "Markers", "Record", "Window", "Help"}));
    // Every editor command is in the bar once, under its own title, showing the key the window runs for it.
    std::set<QString> listed;
    const std::function<void(QMenu&)> collect = [&](QMenu& menu) {
        emit menu.aboutToShow();
        for (QAction* action : menu.actions()) {
            if (action->menu() != nullptr) {
                collect(*action->menu());
            } else if (CommandRouter::selectorOf(*action) == QLatin1String("performEditorCommand:")) {
                const EditorCommand command = *EditorCommand::fromRawValue(action->data().toString());
                EXPECT_TRUE(listed.insert(command.rawValue()).second) << command.rawValue().toStdString();
                EXPECT_EQ(action->text().section(QLatin1Char('\t'), 0, 0), command.title());
                const std::optional<KeyCombo> combo = ShortcutStore::combo(command);
                EXPECT_EQ(action->text().section(QLatin1Char('\t'), 1), combo ? combo->display() : QString());
                EXPECT_TRUE(action->shortcut().isEmpty());
                EXPECT_TRUE(action->isEnabled());
            }
        }
    };
    for (QAction* top : window_->menuBar()->actions()) {
        collect(*top->menu());
    }
    // Those with their own menu items instead.
    const std::set<QString> ownItems{"commandPalette", "resetLayout", "maximizePanel", "importToTimeline",
                                     "export",         "exportNLE",   "undo",          "redo"};
    for (const EditorCommand command : EditorCommand::allCases()) {
        EXPECT_EQ(listed.count(command.rawValue()) + ownItems.count(command.rawValue()), 1U)
            << command.rawValue().toStdString();
    }
}

TEST_F(EditorWindowMenuTest, ProjectItemsAreEnabledOnlyInTheEditorWindowsBar)
{
    const QStringList projectItems{"Save",
                                   "Duplicate",
                                   "Rename\u2026",
                                   "Move To\u2026",
                                   "Show in File Manager",
                                   "Move to Trash\u2026",
                                   "Import to Timeline\u2026",
                                   "Save Style Preset\u2026",
                                   "Export\u2026",
                                   "Export Timeline (FCPXML, OTIO, XML)\u2026",
                                   "Export Current Frame\u2026",
                                   "Set Project Cover to Playhead"};
    const QStringList applicationItems{"New Recording\u2026",
                                       "Open\u2026",
                                       "Create Project from Video\u2026",
                                       "Take Screenshot",
                                       "Open Image to Edit\u2026",
                                       "Paste from Clipboard",
                                       "Show Projects Folder",
                                       "Close Window"};
    for (QMainWindow* window : {static_cast<QMainWindow*>(window_.data()), other_.get()}) {
        activate(window);
        QMenu& file = menu(*window, QStringLiteral("File"));
        for (const QString& title : projectItems) {
            QAction* action = item(file, title);
            ASSERT_NE(action, nullptr) << title.toStdString();
            EXPECT_EQ(action->isEnabled(), window == window_) << title.toStdString();
        }
        for (const QString& title : applicationItems) {
            EXPECT_TRUE(item(file, title)->isEnabled()) << title.toStdString();
        }
        QMenu& looks = *item(file, QStringLiteral("Apply Style Preset"))->menu();
        emit looks.aboutToShow();
        EXPECT_EQ(looks.actions().front()->isEnabled(), window == window_);
    }
    // The application's items still reach the application from the editor's bar.
    activate(window_);
    item(editorMenu(QStringLiteral("Record")), QStringLiteral("Record Area"))->trigger();
    EXPECT_EQ(*calls_, (std::vector<QString>{"showRecorder", "selectRecordMode(area)"}));
}

TEST_F(EditorWindowMenuTest, TheLayoutCheckMarkFollowsTheModel)
{
    QMenu& layouts = *item(editorMenu(QStringLiteral("View")), QStringLiteral("Layout"))->menu();
    item(layouts, QStringLiteral("Focus Preview"))->trigger();
    EXPECT_EQ(model().layoutPreset(), 3);
    EXPECT_EQ(menuLines(layouts),
              (QStringList{"Standard  Ctrl+1", "Focus Timeline  Ctrl+2", "Focus Preview  Ctrl+3 [x]",
                           "Focus Inspector  Ctrl+4", "Compact  Ctrl+5", "---", "Reset Layout  Ctrl+Shift+0"}));
    // Changed by its key, not the menu: the mark moves at the next opening.
    QTest::keyClick(window_.data(), Qt::Key_5, Qt::ControlModifier);
    EXPECT_EQ(model().layoutPreset(), 5);
    QStringList checked;
    for (const QString& line : menuLines(layouts)) {
        if (line.endsWith(QStringLiteral("[x]"))) {
            checked << line;
        }
    }
    EXPECT_EQ(checked, QStringList{"Compact  Ctrl+5 [x]"});
}

TEST_F(EditorWindowMenuTest, TheMenuShowsTheKeysTheWindowRunsAndRegistersNoneOfThem)
{
    const ScopedPrefsFile prefs;
    ASSERT_TRUE(ShortcutStore::set(KeyCombo{QStringLiteral("9"), KeyCombo::command}, EditorCommand::layout2));
    QMenu& layouts = *item(editorMenu(QStringLiteral("View")), QStringLiteral("Layout"))->menu();
    EXPECT_EQ(item(layouts, QStringLiteral("Focus Timeline"))->text(), QStringLiteral("Focus Timeline\tCtrl+9"));
    QTest::keyClick(window_.data(), Qt::Key_9, Qt::ControlModifier);
    EXPECT_EQ(model().layoutPreset(), 2);
    // The old key does nothing now, and the menu's fixed keys stay as they were.
    QTest::keyClick(window_.data(), Qt::Key_1, Qt::ControlModifier);
    QTest::keyClick(window_.data(), Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(model().layoutPreset(), 1);
    EXPECT_EQ(item(editorMenu(QStringLiteral("File")), QStringLiteral("Save"))->shortcut(),
              QKeySequence(Qt::ControlModifier | Qt::Key_S));
}

TEST_F(EditorWindowMenuTest, FixedKeysNeverTakeAKeyOfAnEditorCommand)
{
    std::set<QString> editorKeys;
    for (const EditorCommand command : EditorCommand::allCases()) {
        if (const std::optional<KeyCombo> combo = command.defaultCombo()) {
            editorKeys.insert(combo->display());
        }
    }
    const std::function<void(QMenu&)> check = [&](QMenu& menu) {
        for (QAction* action : menu.actions()) {
            if (action->menu() != nullptr) {
                check(*action->menu());
            } else if (!action->shortcut().isEmpty()) {
                const QString key = action->shortcut().toString(QKeySequence::PortableText);
                EXPECT_EQ(editorKeys.count(key), 0U) << action->text().toStdString() << " " << key.toStdString();
            }
        }
    };
    for (QAction* top : window_->menuBar()->actions()) {
        check(*top->menu());
    }
}

TEST_F(EditorWindowMenuTest, MenuShortcutsRunThroughTheRouterInTheEditor)
{
    model().edit(std::nullopt, [](Project& project) { project.name = QStringLiteral("Changed"); });
    ASSERT_TRUE(model().isDirty());
    QTest::keyClick(window_.data(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(model().isDirty());
    EXPECT_EQ(model().statusMessage(), QStringLiteral("Saved"));
    // Ctrl+Alt+0 shows the inspector from Focus Preview.
    model().applyLayout(3);
    QTest::keyClick(window_.data(), Qt::Key_0, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(model().layoutPreset(), 1);
}

TEST_F(EditorWindowMenuTest, SelectAllAndDeleteGoToTheFocusedFieldBeforeTheTimeline)
{
    QMenu& edit = editorMenu(QStringLiteral("Edit"));
    ASSERT_TRUE(field_);
    field_->setText(QStringLiteral("caption"));
    field_->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(field_->hasFocus());
    const std::size_t clips = model().project().clips.size();
    item(edit, QStringLiteral("Select All"))->trigger();
    EXPECT_EQ(field_->selectedText(), QStringLiteral("caption"));
    EXPECT_EQ(model().selection(), EditorSelection{});
    EXPECT_EQ(menus_->router().responderFor(QStringLiteral("delete:"), {}, window_),
              CommandRouter::Responder::focusWidget);
    item(edit, QStringLiteral("Delete"))->trigger();
    EXPECT_EQ(field_->text(), QString());
    EXPECT_EQ(model().project().clips.size(), clips);

    // Without a field in charge they work on the clips.
    field_->clearFocus();
    window_->setFocus();
    item(edit, QStringLiteral("Select All"))->trigger();
    EXPECT_NE(model().selection(), EditorSelection{});
    EXPECT_EQ(menus_->router().responderFor(QStringLiteral("delete:"), {}, window_), CommandRouter::Responder::window);
}

} // namespace
} // namespace vorlen
