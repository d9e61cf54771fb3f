#include "Shell/Menus/MainMenu.h"

#include "Core/ScopedPrefsFile.h"
#include "Core/Settings/Prefs.h"
#include "Shell/Menus/AppCommands.h"
#include "Shell/Menus/CommandRouter.h"
#include "Shell/Menus/MenuDump.h"
#include "Shell/Menus/MenuFixtures.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace vorlen {
namespace {

using namespace menu_fixtures;

// A plain window (not an editor) carrying the full bar, every application target set.
class PlainWindowMenuTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(projects_.isValid());
        ASSERT_TRUE(Prefs::set(Prefs::outputFolder, projects_.path()));
    }
    void open(const MenuLinks& links = {}, AppCommandTargets targets = {})
    {
        commands_ =
            std::make_unique<AppCommands>(std::move(targets), dialogs_, CommandLineLink(QString(), {}, nullptr));
        router_ = std::make_unique<CommandRouter>(commands_.get());
        window_ = std::make_unique<QMainWindow>();
        window_->setWindowTitle(QStringLiteral("Library"));
        MainMenu::install(*window_, *router_, links);
        window_->show();
        QApplication::setActiveWindow(window_.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    }
    QStringList lines(const QString& title)
    {
        QMenu* menu = topMenu(*window_->menuBar(), title);
        return menu != nullptr ? menuLines(*menu) : QStringList{QStringLiteral("no menu ") + title};
    }

    const ScopedPrefsFile prefs_;
    QTemporaryDir projects_;
    std::shared_ptr<std::vector<QString>> calls_ = std::make_shared<std::vector<QString>>();
    std::shared_ptr<RecordingDialogs> dialogs_ = std::make_shared<RecordingDialogs>();
    std::unique_ptr<AppCommands> commands_;
    std::unique_ptr<CommandRouter> router_;
    std::unique_ptr<QMainWindow> window_;
};

const MenuLinks kAllLinks{QStringLiteral("https://vorlen.app/updates.json"),
                          QStringLiteral("feedback@vorlen.app"),
                          QStringLiteral("support@vorlen.app"),
                          QStringLiteral("https://vorlen.app/roadmap"),
                          QStringLiteral("https://vorlen.app"),
                          QStringLiteral("https://x.com/vorlen"),
                          QStringLiteral("https://www.threads.net/@vorlen")};

TEST_F(PlainWindowMenuTest, TheFullBarOfAWindowThatIsNoEditor)
{
    open(kAllLinks, recordingTargets(calls_));
    EXPECT_EQ(barTitles(*window_->menuBar()),
              (QStringList{"Vorlen", "File", "Edit", "View", "Record", "Window", "Help"}));
    EXPECT_EQ(
        lines("Vorlen"),
        (QStringList{"About Vorlen", "---", "Check for Updates\u2026", "Install Command Line Tool\u2026",
                     "Send Feedback\u2026", "Contact Support\u2026", "Roadmap / Community", "---", "Follow us on X",
                     "Follow us on Threads", "---", "Settings\u2026  Ctrl+,", "---", "Quit Vorlen  Ctrl+Q"}));
    // The project's items wait for an editor window; the application's work anywhere.
    EXPECT_EQ(lines("File"), (QStringList{"New Recording\u2026  Ctrl+N",
                                          "---",
                                          "Open\u2026  Ctrl+O",
                                          "Open Recent >",
                                          "---",
                                          "Close Window  Ctrl+W",
                                          "Save  Ctrl+S [off]",
                                          "Duplicate  Ctrl+Shift+S [off]",
                                          "Rename\u2026 [off]",
                                          "Move To\u2026 [off]",
                                          "Revert To >",
                                          "Show in File Manager [off]",
                                          "Move to Trash\u2026 [off]",
                                          "---",
                                          "Share >",
                                          "---",
                                          "Create Project from Video\u2026",
                                          "Import to Timeline\u2026  Ctrl+I [off]",
                                          "---",
                                          "Save Style Preset\u2026 [off]",
                                          "Apply Style Preset >",
                                          "---",
                                          "Export\u2026  Ctrl+E [off]",
                                          "Export Timeline (FCPXML, OTIO, XML)\u2026 [off]",
                                          "Export Captions\u2026 [off]",
                                          "Export Current Frame\u2026 [off]",
                                          "Set Project Cover to Playhead [off]",
                                          "---",
                                          "Take Screenshot",
                                          "Open Image to Edit\u2026",
                                          "Paste from Clipboard",
                                          "---",
                                          "Show Projects Folder"}));
    EXPECT_EQ(lines("Edit"),
              (QStringList{"Undo  Ctrl+Z [off]", "Redo  Ctrl+Shift+Z [off]", "---", "Cut  Ctrl+X [off]",
                           "Copy  Ctrl+C [off]", "Paste  Ctrl+V [off]", "Paste and Match Style  Ctrl+Alt+Shift+V [off]",
                           "Delete [off]", "Select All  Ctrl+A [off]"}));
    EXPECT_EQ(lines("View"),
              (QStringList{"Show Assets [off]", "Show AI Agent [off]", "Show Inspector  Ctrl+Alt+0 [off]", "---",
                           "Maximize Focused Panel  ` [off]", "---", "Layout >", "---",
                           "Command Palette  Ctrl+Shift+P [off]", "Enter Full Screen  F11"}));
    EXPECT_EQ(lines("Record"),
              (QStringList{"Show Recording Toolbar", "Stop Recording", "---", "Record Display", "Record Window",
                           "Record Area", "---", "Teleprompter", "Edit Last Screenshot"}));
    // The open windows follow the fixed rows, this one checked.
    EXPECT_EQ(lines("Window"), (QStringList{"Minimize  Ctrl+M", "Zoom", "---", "Library  Ctrl+L", "Recording Toolbar",
                                            "---", "Library [x]"}));
    EXPECT_EQ(lines("Help"), (QStringList{"Keyboard Shortcuts\u2026  Ctrl+/", "Connect an AI Agent (MCP)\u2026"}));

    QMenu* layouts = item(*topMenu(*window_->menuBar(), QStringLiteral("View")), QStringLiteral("Layout"))->menu();
    EXPECT_EQ(menuLines(*layouts), (QStringList{"Standard  Ctrl+1 [off]", "Focus Timeline  Ctrl+2 [off]",
                                                "Focus Preview  Ctrl+3 [off]", "Focus Inspector  Ctrl+4 [off]",
                                                "Compact  Ctrl+5 [off]", "---", "Reset Layout  Ctrl+Shift+0 [off]"}));
    QMenu* share = item(*topMenu(*window_->menuBar(), QStringLiteral("File")), QStringLiteral("Share"))->menu();
    EXPECT_EQ(menuLines(*share), (QStringList{"Export and Share Link\u2026 [off]", "Export and Share\u2026 [off]"}));
    QMenu* file = topMenu(*window_->menuBar(), QStringLiteral("File"));
    EXPECT_EQ(MainMenu::symbolOf(*item(*file, QStringLiteral("Open\u2026"))), QStringLiteral("arrow.up.right"));
    EXPECT_EQ(MainMenu::symbolOf(*item(*file, QStringLiteral("New Recording\u2026"))), QString());
}

// The recording toolbar is a frameless panel with a title of its own: the Window menu names it once, by its item.
TEST_F(PlainWindowMenuTest, TheWindowListLeavesOutTheRecordersPanels)
{
    open({}, {});
    QWidget panel(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    panel.setWindowTitle(QStringLiteral("Recording toolbar"));
    panel.show();
    QWidget settings;
    settings.setWindowTitle(QStringLiteral("Settings"));
    settings.show();
    const QStringList window = lines("Window");
    EXPECT_FALSE(window.contains(QStringLiteral("Recording toolbar"))) << window.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(window.contains(QStringLiteral("Settings"))) << window.join(QLatin1Char('\n')).toStdString();
}

TEST_F(PlainWindowMenuTest, ItemsWhosePartIsNotRunningAreDisabledNotDead)
{
    AppCommandTargets targets;
    targets.showRecorder = [this] { calls_->push_back(QStringLiteral("showRecorder")); };
    open({}, std::move(targets));
    EXPECT_EQ(lines("Record"), (QStringList{"Show Recording Toolbar", "Stop Recording [off]", "---",
                                            "Record Display [off]", "Record Window [off]", "Record Area [off]", "---",
                                            "Teleprompter [off]", "Edit Last Screenshot [off]"}));
    EXPECT_EQ(lines("Help"),
              (QStringList{"Keyboard Shortcuts\u2026  Ctrl+/ [off]", "Connect an AI Agent (MCP)\u2026 [off]"}));
    // A disabled item's shortcut does not reach the application either.
    QAction* library = item(*topMenu(*window_->menuBar(), QStringLiteral("Window")), QStringLiteral("Library"));
    EXPECT_FALSE(library->isEnabled());
    QTest::keyClick(window_.get(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(*calls_, std::vector<QString>{QStringLiteral("showRecorder")});
}

struct LinkCase {
    const char* name;
    MenuLinks links;
    QStringList rows; // the application menu between About's separator and Settings
};

class LinkConditionTest : public PlainWindowMenuTest, public testing::WithParamInterface<LinkCase> {};

TEST_P(LinkConditionTest, TheLinkRowsFollowTheSettings)
{
    open(GetParam().links, recordingTargets(calls_));
    QStringList rows = lines("Vorlen");
    const QStringList head{"About Vorlen", "---"};
    const QStringList tail{"---", "Settings\u2026  Ctrl+,", "---", "Quit Vorlen  Ctrl+Q"};
    ASSERT_EQ(rows.mid(0, 2), head);
    ASSERT_EQ(rows.mid(rows.size() - 4), tail);
    EXPECT_EQ(rows.mid(2, rows.size() - 6), GetParam().rows);
}

MenuLinks linksWith(void (*set)(MenuLinks&))
{
    MenuLinks links;
    set(links);
    return links;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LinkConditionTest,
    testing::Values(LinkCase{"none", {}, {"Install Command Line Tool\u2026"}},
                    LinkCase{"onlyWebsite",
                             linksWith([](MenuLinks& l) { l.websiteURL = QStringLiteral("https://vorlen.app"); }),
                             {"Install Command Line Tool\u2026", "Vorlen Website"}},
                    LinkCase{"roadmapBeatsWebsite",
                             linksWith([](MenuLinks& l) {
                                 l.websiteURL = QStringLiteral("https://vorlen.app");
                                 l.roadmapURL = QStringLiteral("https://vorlen.app/roadmap");
                             }),
                             {"Install Command Line Tool\u2026", "Roadmap / Community"}},
                    LinkCase{"websiteThatIsNoLink",
                             linksWith([](MenuLinks& l) { l.websiteURL = QStringLiteral("vorlen"); }),
                             {"Install Command Line Tool\u2026"}},
                    LinkCase{"oneSocial",
                             linksWith([](MenuLinks& l) { l.threadsURL = QStringLiteral("https://threads.net/@v"); }),
                             {"Install Command Line Tool\u2026", "---", "Follow us on Threads"}},
                    LinkCase{"feedbackWithoutSupport",
                             linksWith([](MenuLinks& l) { l.feedbackEmail = QStringLiteral("f@vorlen.app"); }),
                             {"Install Command Line Tool\u2026", "Send Feedback\u2026"}},
                    LinkCase{"supportAlone",
                             linksWith([](MenuLinks& l) { l.supportEmail = QStringLiteral("s@vorlen.app"); }),
                             {"Install Command Line Tool\u2026", "Send Feedback\u2026", "Contact Support\u2026"}},
                    LinkCase{"updates",
                             linksWith([](MenuLinks& l) { l.updateFeedURL = QStringLiteral("https://v.app/u.json"); }),
                             {"Check for Updates\u2026", "Install Command Line Tool\u2026"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(PlainWindowMenuTest, TheSignInBarHoldsOnlyAboutQuitAndTheTextEdits)
{
    open();
    QMainWindow signIn;
    signIn.setMenuBar(MainMenu::signInMenu(signIn, *router_));
    EXPECT_EQ(barTitles(*signIn.menuBar()), (QStringList{"Vorlen", "Edit"}));
    EXPECT_EQ(menuLines(*topMenu(*signIn.menuBar(), QStringLiteral("Vorlen"))),
              (QStringList{"About Vorlen", "---", "Quit Vorlen  Ctrl+Q"}));
    EXPECT_EQ(
        menuLines(*topMenu(*signIn.menuBar(), QStringLiteral("Edit"))),
        (QStringList{"Cut  Ctrl+X [off]", "Copy  Ctrl+C [off]", "Paste  Ctrl+V [off]", "Select All  Ctrl+A [off]"}));
}

// ---- Text fields answer the edit items first

class TextFieldMenuTest : public PlainWindowMenuTest {
protected:
    void openWithFields()
    {
        open({}, recordingTargets(calls_));
        auto* central = new QWidget;
        line_ = new QLineEdit(central);
        area_ = new QPlainTextEdit(central);
        area_->move(0, 40);
        button_ = new QPushButton(QStringLiteral("Plain"), central);
        button_->move(0, 200);
        window_->setCentralWidget(central);
    }
    void focus(QWidget* widget)
    {
        widget->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(widget->hasFocus());
    }
    QMenu& edit() { return *topMenu(*window_->menuBar(), QStringLiteral("Edit")); }

    QPointer<QLineEdit> line_;
    QPointer<QPlainTextEdit> area_;
    QPointer<QPushButton> button_;
};

TEST_F(TextFieldMenuTest, CutCopyPasteAndUndoWorkOnTheFocusedField)
{
    openWithFields();
    QGuiApplication::clipboard()->setText(QStringLiteral("on the clipboard"));
    focus(line_);
    QTest::keyClicks(line_, QStringLiteral("hello"));
    line_->setSelection(0, 4);
    EXPECT_EQ(menuLines(edit()), (QStringList{"Undo  Ctrl+Z", "Redo  Ctrl+Shift+Z [off]", "---", "Cut  Ctrl+X",
                                              "Copy  Ctrl+C", "Paste  Ctrl+V",
                                              "Paste and Match Style  "
                                              "Ctrl+Alt+Shift+V [off]",
                                              "Delete", "Select All  Ctrl+A"}));
    item(edit(), QStringLiteral("Cut"))->trigger();
    EXPECT_EQ(line_->text(), QStringLiteral("o"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("hell"));

    focus(area_);
    item(edit(), QStringLiteral("Paste"))->trigger();
    EXPECT_EQ(area_->toPlainText(), QStringLiteral("hell"));
    item(edit(), QStringLiteral("Select All"))->trigger();
    EXPECT_EQ(area_->textCursor().selectedText(), QStringLiteral("hell"));
    item(edit(), QStringLiteral("Undo"))->trigger();
    EXPECT_EQ(area_->toPlainText(), QString());
    EXPECT_EQ(line_->text(), QStringLiteral("o"));
}

TEST_F(TextFieldMenuTest, AFocusChangeUpdatesTheShortcutsWithoutOpeningAMenu)
{
    openWithFields();
    QAction* cut = item(edit(), QStringLiteral("Cut"));
    QAction* copy = item(edit(), QStringLiteral("Copy"));
    line_->setText(QStringLiteral("words"));
    line_->selectAll();
    focus(line_);
    EXPECT_TRUE(cut->isEnabled());
    focus(button_);
    EXPECT_FALSE(cut->isEnabled());
    EXPECT_FALSE(copy->isEnabled());
    // So Ctrl+X reaches nothing, rather than an item nobody answers.
    QTest::keyClick(button_, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(line_->text(), QStringLiteral("words"));
}

} // namespace
} // namespace vorlen
