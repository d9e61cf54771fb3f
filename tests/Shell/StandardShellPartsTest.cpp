#include "Shell/StandardShellParts.h"

#include "Account/SignInWindow.h"
#include "Core/ScopedPrefsFile.h"
#include "Core/Settings/Prefs.h"
#include "Editor/Model/EditorFixtures.h"
#include "Platform/Capture/PulseServerFixture.h"
#include "Platform/Capture/XServer.h"
#include "Recorder/CapturePanel.h"
#include "Recorder/ChromeButton.h"
#include "Settings/SettingsWindowController.h"
#include "Shell/AppRouter.h"
#include "Shell/Menus/MenuDump.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace vorlen {
namespace {

using editor_fixtures::ScriptedDialogs;
using editor_fixtures::waitUntil;
using menu_fixtures::barTitles;
using menu_fixtures::menuLines;
using menu_fixtures::topMenu;
using test::PulseServer;
using test::XServer;

// The shell's parts as the application makes them, over a private X server that the recorder and the hot keys
// use as the desktop (the widgets themselves draw off screen).
class StandardShellPartsTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QString why;
        server_ = XServer::start({}, &why).release();
        if (server_ == nullptr) {
            skipReason_ = new QString(why);
        }
    }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
        delete skipReason_;
        skipReason_ = nullptr;
    }

    void SetUp() override
    {
        if (skipReason_ != nullptr) {
            GTEST_SKIP() << skipReason_->toStdString();
        }
        previousDisplay_ = qgetenv("DISPLAY");
        qputenv("DISPLAY", server_->display().toLocal8Bit());
    }
    void TearDown() override
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            widget->hide();
        }
        if (skipReason_ == nullptr) {
            qputenv("DISPLAY", previousDisplay_);
        }
    }

    // The shown top-level window whose title matches `title` whole; null without one.
    static QWidget* shown(const QString& title)
    {
        const QRegularExpression pattern(QRegularExpression::anchoredPattern(title));
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && pattern.match(widget->windowTitle()).hasMatch()) {
                return widget;
            }
        }
        return nullptr;
    }
    static bool appears(const QString& title, int seconds = 10)
    {
        return waitUntil([&] { return shown(title) != nullptr; }, seconds);
    }
    // Escape on the picker's overlays until none is left.
    static void cancelPicker()
    {
        while (QWidget* overlay = shown(QStringLiteral("Picker on .*"))) {
            QTest::keyClick(overlay, Qt::Key_Escape);
            QApplication::processEvents();
        }
    }
    // The item of `menu` titled `title` (the text before a tab), after the menu was told it opens.
    static QAction* item(QMenu& menu, const QString& title)
    {
        emit menu.aboutToShow();
        for (QAction* action : menu.actions()) {
            if (action->text().section(QLatin1Char('\t'), 0, 0) == title) {
                return action;
            }
        }
        return nullptr;
    }
    // A drag with the left button on `widget`, from `from` to `to` (its own coordinates).
    static void drag(QWidget* widget, const QPoint& from, const QPoint& to)
    {
        const auto send = [widget](QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons) {
            QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)),
                              type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(widget, &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
    static QMenu* barMenu(QMainWindow& window, const QString& title)
    {
        for (QAction* action : window.menuBar()->actions()) {
            if (action->menu() != nullptr && action->text() == title) {
                return action->menu();
            }
        }
        return nullptr;
    }

    static inline XServer* server_ = nullptr;
    static inline QString* skipReason_ = nullptr;
    QByteArray previousDisplay_;
    ScopedPrefsFile prefs_;
    std::shared_ptr<ScriptedDialogs> dialogs_ = std::make_shared<ScriptedDialogs>();
};

struct WiredItem {
    const char* menu; // "tray" for the tray's menu, else the title of the library window's menu
    const char* title;
    const char* opens; // the title of the window the item brings up
};

// With no editor open, the application's own items are enabled in the library window's bar and the tray's menu,
// and each brings up what it is named after: the recording toolbar, the screenshot picker, the library, the
// settings, the teleprompter.
TEST_F(StandardShellPartsTest, EveryApplicationItemIsEnabledAndDoesWhatItsNameSays)
{
    AppRouter::Parts routerParts;
    routerParts.dialogs = dialogs_;
    AppRouter router(std::move(routerParts));
    AppShellParts parts = standardShellParts(router);
    parts.showLibrary();
    auto* library = qobject_cast<QMainWindow*>(shown(QStringLiteral("Library")));
    ASSERT_NE(library, nullptr);
    const std::unique_ptr<QMenu> tray(parts.statusMenu());
    ASSERT_NE(tray, nullptr);

    const QStringList enabled[] = {
        {"File", "New Recording\u2026", "Open\u2026", "Create Project from Video\u2026", "Take Screenshot",
         "Open Image to Edit\u2026", "Paste from Clipboard", "Show Projects Folder"},
        {"Record", "Show Recording Toolbar", "Record Display", "Record Window", "Record Area", "Teleprompter"},
        {"Window", "Library", "Recording Toolbar"},
        {"Help", "Keyboard Shortcuts\u2026", "Connect an AI Agent (MCP)\u2026"},
    };
    for (const QStringList& row : enabled) {
        QMenu* menu = barMenu(*library, row.front());
        ASSERT_NE(menu, nullptr) << row.front().toStdString();
        for (const QString& title : row.mid(1)) {
            QAction* action = item(*menu, title);
            ASSERT_NE(action, nullptr) << title.toStdString();
            EXPECT_TRUE(action->isEnabled()) << row.front().toStdString() << " > " << title.toStdString() << "\n"
                                             << menuLines(*menu).join(QLatin1Char('\n')).toStdString();
        }
    }
    for (const char* title :
         {"New Recording\u2026", "Take Screenshot", "Library", "Open Project\u2026", "Settings\u2026"}) {
        QAction* action = item(*tray, QString::fromUtf8(title));
        ASSERT_NE(action, nullptr) << title;
        EXPECT_TRUE(action->isEnabled()) << "tray > " << title;
    }

    const WiredItem wired[] = {
        {"tray", "Take Screenshot", "Picker on .*"},
        {"File", "Take Screenshot", "Picker on .*"},
        {"Record", "Record Area", "Picker on .*"},
        {"tray", "New Recording\u2026", "Recording toolbar"},
        {"Window", "Recording Toolbar", "Recording toolbar"},
        {"tray", "Library", "Library"},
        {"tray", "Settings\u2026", "Settings"},
        {"Record", "Teleprompter", "Teleprompter"},
    };
    for (const WiredItem& row : wired) {
        SCOPED_TRACE(std::string(row.menu) + " > " + row.title);
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            widget->hide();
        }
        QMenu* menu = QLatin1String(row.menu) == QLatin1String("tray") ? tray.get()
                                                                       : barMenu(*library, QString::fromUtf8(row.menu));
        ASSERT_NE(menu, nullptr);
        QAction* action = item(*menu, QString::fromUtf8(row.title));
        ASSERT_NE(action, nullptr);
        action->trigger();
        EXPECT_TRUE(appears(QString::fromUtf8(row.opens)));
        cancelPicker();
    }
}

// The toolbar's settings button brings the settings window forward on the pane it showed last.
TEST_F(StandardShellPartsTest, TheToolbarsSettingsButtonKeepsTheLastPane)
{
    AppRouter::Parts routerParts;
    routerParts.dialogs = dialogs_;
    AppRouter router(std::move(routerParts));
    AppShellParts parts = standardShellParts(router);
    parts.showSettings(QStringLiteral("keyboard"));
    ASSERT_TRUE(appears(QStringLiteral("Settings")));
    const auto paneTitle = [] {
        auto* header = shown(QStringLiteral("Settings"))->findChild<QLabel*>();
        for (QLabel* label : shown(QStringLiteral("Settings"))->findChildren<QLabel*>()) {
            if (label->accessibleName() == QStringLiteral("Pane title")) {
                header = label;
            }
        }
        return header != nullptr ? header->text() : QString();
    };
    const QString keyboard = paneTitle();
    ASSERT_FALSE(keyboard.isEmpty());
    shown(QStringLiteral("Settings"))->hide();

    parts.showRecorderToolbar();
    ASSERT_TRUE(appears(QStringLiteral("Recording toolbar")));
    ChromeButton* settings = nullptr;
    for (ChromeButton* button : shown(QStringLiteral("Recording toolbar"))->findChildren<ChromeButton*>()) {
        if (button->accessibleName() == QStringLiteral("Settings")) {
            settings = button;
        }
    }
    ASSERT_NE(settings, nullptr);
    QTest::mouseClick(settings, Qt::LeftButton);
    ASSERT_TRUE(appears(QStringLiteral("Settings")));
    EXPECT_EQ(paneTitle(), keyboard);
}

// A screenshot stays reachable once its toast has gone: "Edit Last Screenshot" in the tray's menu and the Record
// menu opens it in the screenshot editor. Before any screenshot the items are disabled; a file left by an earlier
// run counts.
TEST_F(StandardShellPartsTest, TheLastScreenshotStaysReachableAfterItsToast)
{
    QTemporaryDir shots;
    ASSERT_TRUE(shots.isValid());
    ASSERT_TRUE(Prefs::set(Prefs::screenshotFolder, shots.path()));
    AppRouter::Parts routerParts;
    routerParts.dialogs = dialogs_;
    AppRouter router(std::move(routerParts));
    AppShellParts parts = standardShellParts(router);
    const std::unique_ptr<QMenu> tray(parts.statusMenu());
    parts.showLibrary();
    auto* library = qobject_cast<QMainWindow*>(shown(QStringLiteral("Library")));
    ASSERT_NE(library, nullptr);
    QMenu* record = barMenu(*library, QStringLiteral("Record"));
    ASSERT_NE(record, nullptr);
    ASSERT_NE(item(*tray, QStringLiteral("Edit Last Screenshot")), nullptr);
    EXPECT_FALSE(item(*tray, QStringLiteral("Edit Last Screenshot"))->isEnabled());
    EXPECT_FALSE(item(*record, QStringLiteral("Edit Last Screenshot"))->isEnabled());

    item(*tray, QStringLiteral("Take Screenshot"))->trigger();
    ASSERT_TRUE(appears(QStringLiteral("Picker on .*")));
    drag(shown(QStringLiteral("Picker on .*")), QPoint(100, 100), QPoint(340, 260));
    QString file;
    ASSERT_TRUE(waitUntil([&] {
        const QStringList found = QDir(shots.path()).entryList({QStringLiteral("Screenshot *.png")}, QDir::Files);
        file = found.isEmpty() ? QString() : found.front();
        return !file.isEmpty();
    })) << "no screenshot was saved";
    // The toast goes as it does after its few seconds.
    ASSERT_TRUE(appears(QRegularExpression::escape(file)));
    shown(QRegularExpression::escape(file))->hide();

    const auto editorShows = [&] {
        return waitUntil(
            [&] {
                QWidget* window = shown(QRegularExpression::escape(file));
                return window != nullptr && window->width() > 600;
            },
            10);
    };
    for (QMenu* menu : {tray.get(), record}) {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget != library) {
                widget->hide();
            }
        }
        QAction* edit = item(*menu, QStringLiteral("Edit Last Screenshot"));
        ASSERT_TRUE(edit->isEnabled());
        edit->trigger();
        EXPECT_TRUE(editorShows()) << "the screenshot editor did not open on " << file.toStdString();
    }
}

// The tray's "Stop Recording" stops the take at once, even where the pill's stop asks first.
TEST_F(StandardShellPartsTest, TheTraysStopEndsTheTakeWithoutAsking)
{
    QString why;
    const std::unique_ptr<PulseServer> pulse = PulseServer::start(&why);
    if (pulse == nullptr) {
        GTEST_SKIP() << why.toStdString();
    }
    const QByteArray previousPulse = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", pulse->address().toUtf8());
    QTemporaryDir projects;
    ASSERT_TRUE(projects.isValid());
    ASSERT_TRUE(Prefs::set(Prefs::outputFolder, projects.path()));
    ASSERT_TRUE(Prefs::set(Prefs::confirmBeforeStop, true));
    // The saved take shows its card rather than an editor.
    ASSERT_TRUE(Prefs::set(Prefs::customizePostRecording, true));
    ASSERT_TRUE(Prefs::set(Prefs::postRecordingAction, QStringLiteral("save")));
    AppRouter::Parts routerParts;
    routerParts.dialogs = dialogs_;
    AppRouter router(std::move(routerParts));
    AppShellParts parts = standardShellParts(router);
    const std::unique_ptr<QMenu> tray(parts.statusMenu());
    parts.showLibrary();
    auto* library = qobject_cast<QMainWindow*>(shown(QStringLiteral("Library")));
    ASSERT_NE(library, nullptr);

    // Any question is written down and declined, so that it cannot hold the test.
    QStringList questions;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&questions] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            questions << box->text();
            box->reject();
        }
    });
    watch.start(50);

    item(*barMenu(*library, QStringLiteral("Record")), QStringLiteral("Record Display"))->trigger();
    ASSERT_TRUE(appears(QStringLiteral("Picker on .*")));
    QWidget* overlay = shown(QStringLiteral("Picker on .*"));
    QTest::mouseClick(overlay, Qt::LeftButton, Qt::NoModifier, overlay->rect().center());
    const auto stopItem = [&] {
        QAction* stop = item(*tray, QStringLiteral("Stop Recording"));
        return stop != nullptr && stop->isVisible() ? stop : nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return stopItem() != nullptr; }, 30)) << "no take started";
    QTest::qWait(1500);
    stopItem()->trigger();
    EXPECT_TRUE(waitUntil([&] { return stopItem() == nullptr; }, 30)) << "the take did not stop";
    // Saving a take on a busy machine takes a while.
    EXPECT_TRUE(appears(QStringLiteral("Recording saved"), 60)) << "the take was not saved";
    EXPECT_TRUE(questions.isEmpty()) << questions.join(QLatin1Char('\n')).toStdString();
    watch.stop();
    qputenv("PULSE_SERVER", previousPulse);
}

// While someone must sign in, the launch gives the sign-in window the reduced bar: the application's About and Quit
// and the four edits, which work on its e-mail field. The screen keeps its height under the bar.
TEST_F(StandardShellPartsTest, TheSignInWindowWearsTheReducedBarWhoseEditsWorkOnItsField)
{
    AppRouter::Parts routerParts;
    routerParts.dialogs = dialogs_;
    AppRouter router(std::move(routerParts));
    AppShellParts parts = standardShellParts(router);
    SignInWindow& signIn = SignInWindow::shared();
    int quits = 0;
    signIn.quit = [&quits] { ++quits; };
    ASSERT_TRUE(parts.installMainMenu);
    parts.installMainMenu(true);
    parts.account.showSignIn([](const AppSession&) {});
    QWidget* window = signIn.window();
    ASSERT_NE(window, nullptr);
    auto* bar = window->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr) << "the sign-in window has no menu bar";
    EXPECT_EQ(barTitles(*bar), (QStringList{"Vorlen", "Edit"}));
    EXPECT_EQ(menuLines(*topMenu(*bar, QStringLiteral("Vorlen"))),
              (QStringList{"About Vorlen", "---", "Quit Vorlen  Ctrl+Q"}));
    EXPECT_EQ(window->height(), 640 + bar->sizeHint().height());

    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QLineEdit* field = nullptr;
    for (QLineEdit* candidate : window->findChildren<QLineEdit*>()) {
        if (candidate->accessibleName() == QStringLiteral("Email address")) {
            field = candidate;
        }
    }
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(waitUntil([field] { return field->isVisible(); }, 10));
    field->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(field->hasFocus());
    QTest::keyClicks(field, QStringLiteral("ada@example.org"));
    QMenu& edit = *topMenu(*bar, QStringLiteral("Edit"));
    menu_fixtures::item(edit, QStringLiteral("Select All"))->trigger();
    EXPECT_EQ(field->selectedText(), QStringLiteral("ada@example.org"));
    QAction* cut = menu_fixtures::item(edit, QStringLiteral("Cut"));
    ASSERT_TRUE(cut->isEnabled());
    cut->trigger();
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ada@example.org"));
    menu_fixtures::item(edit, QStringLiteral("Paste"))->trigger();
    EXPECT_EQ(field->text(), QStringLiteral("ada@example.org"));
    EXPECT_EQ(quits, 0);
    signIn.quit = nullptr;
}

} // namespace
} // namespace vorlen
