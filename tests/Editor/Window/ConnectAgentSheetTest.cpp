#include "Editor/Window/ConnectAgentSheet.h"

#include "Agent/Context/AgentEnvironment.h"
#include "Agent/Framework/AgentDocs.h"
#include "Core/ScopedEnvironment.h"
#include "Design/AccessibleControl.h"
#include "Design/DesignButton.h"
#include "Design/Editor/EditorButtons.h"
#include "Design/Editor/OptionPickers.h"
#include "Editor/Model/EditorFixtures.h"
#include "Editor/Window/EditorTopBar.h"
#include "Editor/Window/EditorView.h"
#include "Editor/Window/EditorWindowController.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace vorlen {
namespace {

using editor_fixtures::EditorHarness;
using editor_fixtures::ScriptedDialogs;
using editor_fixtures::waitUntil;

// A home folder and a system folder of the test's own, and the program the link points at. The privileged step
// is refused, as a person who cancels the authorisation does.
class LinkPlaces {
public:
    LinkPlaces()
    {
        program_ = root_.filePath(QStringLiteral("opt/vorlen"));
        QDir().mkpath(QFileInfo(program_).absolutePath());
        QFile file(program_);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        QDir().mkpath(systemBin());
    }
    QString home() const { return root_.filePath(QStringLiteral("home")); }
    QString userBin() const { return root_.filePath(QStringLiteral("home/.local/bin")); }
    QString systemBin() const { return root_.filePath(QStringLiteral("usr/local/bin")); }
    QString userLink() const { return QDir(userBin()).filePath(QStringLiteral("vorlen")); }
    QString systemLink() const { return QDir(systemBin()).filePath(QStringLiteral("vorlen")); }
    QString program() const { return program_; }
    QString other() const { return root_.filePath(QStringLiteral("other")); }

    CommandLineLink link()
    {
        return CommandLineLink(program_, {userBin(), systemBin()}, [this](const QStringList&) {
            ++elevations;
            return false;
        });
    }

    int elevations = 0;

private:
    QTemporaryDir root_;
    QString program_;
};

// An editor window whose connect sheet installs into `places`, with the window's scripted dialogs.
class ConnectAgentSheetTest : public testing::Test {
protected:
    EditorWindowController& openWindow()
    {
        installDesignAccessibility();
        harness_.open();
        EditorPanels panels = EditorPanels::placeholders();
        panels.connectAgentSheet = [this](EditorModel&, QWidget* parent) -> QDialog* {
            return new ConnectAgentSheet(places_.link(), harness_.dialogs, parent);
        };
        window_ = new EditorWindowController(harness_.model, harness_.dialogs, panels);
        window_->show();
        QApplication::setActiveWindow(window_);
        EXPECT_TRUE(QTest::qWaitForWindowActive(window_));
        return *window_;
    }
    // Opens the sheet with the top bar's "CLI / MCP" button, as a person does.
    ConnectAgentSheet& openSheet()
    {
        if (!window_) {
            openWindow();
        }
        QTest::mouseClick(window_->view()->topBar()->connectButton(), Qt::LeftButton);
        auto* sheet = qobject_cast<ConnectAgentSheet*>(window_->view()->connectAgentSheet());
        EXPECT_NE(sheet, nullptr);
        EXPECT_TRUE(waitUntil([sheet] { return sheet != nullptr && sheet->isVisible(); }));
        return *sheet;
    }
    void TearDown() override
    {
        if (window_) {
            window_->close();
            delete window_.data();
        }
    }
    static void click(QWidget* control)
    {
        ASSERT_NE(control, nullptr);
        ASSERT_TRUE(control->isVisible());
        QTest::mouseClick(control, Qt::LeftButton);
    }
    static QString clipboard() { return QGuiApplication::clipboard()->text(); }

    LinkPlaces places_;
    EditorHarness harness_;
    QPointer<EditorWindowController> window_;
};

TEST_F(ConnectAgentSheetTest, TheTopBarOpensItOverTheWindowAndEscapeClosesIt)
{
    ConnectAgentSheet& sheet = openSheet();
    EXPECT_TRUE(harness_.model->showConnectAgent());
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet.parentWidget(), window_.data());
    EXPECT_EQ(sheet.width(), 740);
    // It opens as it was made: the command line, the group closed, no note.
    EXPECT_EQ(sheet.tab(), 0);
    EXPECT_FALSE(sheet.advancedContent()->isVisible());
    EXPECT_FALSE(sheet.noteLine()->isVisible());

    QPointer<ConnectAgentSheet> shown(&sheet);
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !shown || !shown->isVisible(); }));
    EXPECT_FALSE(harness_.model->showConnectAgent());
    EXPECT_FALSE(window_->view()->hasOpenSheet());

    // Close does the same, and a new showing starts afresh.
    ConnectAgentSheet& again = openSheet();
    click(again.tabPicker()->optionButton(1));
    EXPECT_EQ(again.tab(), 1);
    click(again.closeButton());
    EXPECT_FALSE(harness_.model->showConnectAgent());
    EXPECT_EQ(openSheet().tab(), 0);
}

TEST_F(ConnectAgentSheetTest, EachTabShowsItsPromptAndCopyTakesTheOneShown)
{
    ConnectAgentSheet& sheet = openSheet();
    const QString executable = AgentEnvironment::executablePath();
    EXPECT_EQ(sheet.promptTitle()->text(), QStringLiteral("Connect any agent to the Vorlen CLI"));
    EXPECT_EQ(sheet.promptView()->toPlainText(), AgentDocs::connectPromptCLI(executable));
    click(sheet.copyPromptButton());
    EXPECT_EQ(clipboard(), AgentDocs::connectPromptCLI(executable));

    const QString shellLine = sheet.shellLine()->text();
    const QString config = sheet.configText()->text();
    click(sheet.tabPicker()->optionButton(1));
    EXPECT_EQ(sheet.promptTitle()->text(), QStringLiteral("Connect any agent to Vorlen MCP"));
    EXPECT_EQ(sheet.promptView()->toPlainText(), AgentDocs::connectPromptMCP(executable));
    click(sheet.copyPromptButton());
    EXPECT_EQ(clipboard(), AgentDocs::connectPromptMCP(executable));
    // The commands group is the same in both tabs.
    EXPECT_EQ(sheet.shellLine()->text(), shellLine);
    EXPECT_EQ(sheet.configText()->text(), config);
}

TEST_F(ConnectAgentSheetTest, TheCommandsGroupOpensAndEachCopyTakesItsCommand)
{
    ConnectAgentSheet& sheet = openSheet();
    const QString executable = AgentEnvironment::executablePath();
    EXPECT_FALSE(sheet.advancedContent()->isVisible());
    click(sheet.advancedHeader());
    EXPECT_TRUE(sheet.advancedContent()->isVisible());

    const std::vector<std::pair<QString, QString>> commands = AgentDocs::registrationCommands(executable);
    ASSERT_EQ(sheet.commandCopyButtons().size(), commands.size());
    for (std::size_t index = 0; index < commands.size(); ++index) {
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        click(sheet.commandCopyButtons()[index].second);
        EXPECT_EQ(clipboard(), commands[index].second) << commands[index].first.toStdString();
    }
    EXPECT_EQ(sheet.configText()->text(), AgentDocs::mcpConfigJSON(executable));
    EXPECT_EQ(sheet.shellLine()->text(),
              QStringLiteral("Shell: %1 agent <tool> '{json args}'  \u00B7  %1 mcp").arg(executable));
    // The texts are there to be selected and copied in part.
    EXPECT_TRUE(sheet.configText()->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    EXPECT_TRUE(sheet.promptView()->isReadOnly());

    click(sheet.advancedHeader());
    EXPECT_FALSE(sheet.advancedContent()->isVisible());
}

// ---- Installing the command

enum class Before { nothing, danglingLink, linkToOther, fileOfAnother, blockedWithSystemLink, blocked };

struct InstallCase {
    const char* name;
    Before before;
    bool onPath;
    const char* statusBefore;
    const char* buttonBefore;
    bool linksToProgram; // the user folder's link points at the program afterwards
    const char* note;    // nullptr: none; "PATH" stands for the note of a folder not yet on the PATH
    const char* alert;   // the alert's message, nullptr when none
    bool copiesCommand;  // the clipboard holds the manual command
    const char* statusAfter;
    const char* buttonAfter;
};

class ConnectAgentInstallTest : public ConnectAgentSheetTest, public testing::WithParamInterface<InstallCase> {};

constexpr const char* kNotYet = "Adds 'vorlen' to your PATH so prompts use short names. Not on PATH yet.";
constexpr const char* kInstalled = "Adds 'vorlen' to your PATH so prompts use short names. Installed.";
constexpr const char* kNote = "Installed \u2014 'vorlen' now runs this app from any terminal.";

TEST_P(ConnectAgentInstallTest, InstallsOurLinkAndLeavesAnythingElseAlone)
{
    const InstallCase& row = GetParam();
    switch (row.before) {
    case Before::nothing:
        break;
    case Before::danglingLink:
        ASSERT_TRUE(QDir().mkpath(places_.userBin()));
        ASSERT_TRUE(QFile::link(places_.other(), places_.userLink()));
        break;
    case Before::linkToOther: {
        QFile other(places_.other());
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        ASSERT_TRUE(QDir().mkpath(places_.userBin()));
        ASSERT_TRUE(QFile::link(places_.other(), places_.userLink()));
        break;
    }
    case Before::fileOfAnother: {
        ASSERT_TRUE(QDir().mkpath(places_.userBin()));
        QFile file(places_.userLink());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("another program");
        break;
    }
    case Before::blockedWithSystemLink:
        ASSERT_TRUE(QFile::link(places_.program(), places_.systemLink()));
        [[fallthrough]];
    case Before::blocked: {
        // A file where the home's .local folder would be: nothing can be made under it, by root either.
        ASSERT_TRUE(QDir().mkpath(places_.home()));
        QFile blocker(QDir(places_.home()).filePath(QStringLiteral(".local")));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        break;
    }
    }
    const QByteArray path =
        row.onPath ? (places_.userBin() + QStringLiteral(":/usr/bin:/bin")).toLocal8Bit() : QByteArray("/usr/bin:/bin");
    const ScopedEnvironment pathVariable("PATH", path);

    ConnectAgentSheet& sheet = openSheet();
    EXPECT_EQ(sheet.statusLine()->text(), QString::fromUtf8(row.statusBefore));
    EXPECT_EQ(sheet.installButton()->text(), QString::fromUtf8(row.buttonBefore));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    click(sheet.installButton());

    EXPECT_EQ(QFileInfo(places_.userLink()).symLinkTarget() == places_.program(), row.linksToProgram);
    if (row.note == nullptr) {
        EXPECT_FALSE(sheet.installNote().has_value());
        EXPECT_FALSE(sheet.noteLine()->isVisible());
    } else {
        const QString expected =
            QString::fromUtf8(row.note) == QLatin1String("PATH")
                ? QStringLiteral("Installed in %1 \u2014 'vorlen' runs this app from any terminal after your next "
                                 "login.")
                      .arg(places_.userBin())
                : QString::fromUtf8(row.note);
        EXPECT_EQ(sheet.installNote(), expected);
        EXPECT_TRUE(sheet.noteLine()->isVisible());
        EXPECT_EQ(sheet.noteLine()->text(), expected);
    }
    if (row.alert == nullptr) {
        EXPECT_TRUE(harness_.dialogs->alerts.empty());
    } else {
        ASSERT_EQ(harness_.dialogs->alerts.size(), 1U);
        EXPECT_TRUE(harness_.dialogs->alerts[0].startsWith(QString::fromUtf8(row.alert) + QStringLiteral(" | ")))
            << harness_.dialogs->alerts[0].toStdString();
    }
    const QString command = places_.link().manualCommand();
    EXPECT_EQ(clipboard(), row.copiesCommand ? command : QStringLiteral("before"));
    if (row.copiesCommand) {
        // The alert names what went wrong and ends with the command it copied.
        EXPECT_TRUE(harness_.dialogs->alerts[0].contains(places_.userBin()));
        EXPECT_TRUE(harness_.dialogs->alerts[0].endsWith(
            QStringLiteral("Run this in a terminal (copied to the clipboard):\n\n") + command));
    }
    if (row.before == Before::fileOfAnother) {
        QFile file(places_.userLink());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("another program"));
        EXPECT_TRUE(harness_.dialogs->alerts[0].contains(places_.userLink()));
    }
    EXPECT_EQ(sheet.statusLine()->text(), QString::fromUtf8(row.statusAfter));
    EXPECT_EQ(sheet.installButton()->text(), QString::fromUtf8(row.buttonAfter));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ConnectAgentInstallTest,
    testing::Values(InstallCase{"nothingThere", Before::nothing, true, kNotYet, "Install\u2026", true, kNote, nullptr,
                                false, kInstalled, "Reinstall\u2026"},
                    InstallCase{"folderNotOnPathYet", Before::nothing, false, kNotYet, "Install\u2026", true, "PATH",
                                nullptr, false, kInstalled, "Reinstall\u2026"},
                    // A link to nothing is not installed, and is ours to replace.
                    InstallCase{"danglingLinkReplaced", Before::danglingLink, true, kNotYet, "Install\u2026", true,
                                kNote, nullptr, false, kInstalled, "Reinstall\u2026"},
                    // A link to any existing file counts as installed, wherever it points.
                    InstallCase{"linkElsewhereReplaced", Before::linkToOther, true, kInstalled, "Reinstall\u2026", true,
                                kNote, nullptr, false, kInstalled, "Reinstall\u2026"},
                    InstallCase{"anotherProgramLeftAlone", Before::fileOfAnother, true, kInstalled, "Reinstall\u2026",
                                false, nullptr, "The command line tool wasn't installed", false, kInstalled,
                                "Reinstall\u2026"},
                    InstallCase{"refusedPrivilegesCopyTheCommand", Before::blocked, true, kNotYet, "Install\u2026",
                                false, nullptr, "Administrator permission needed", true, kNotYet, "Install\u2026"},
                    // An old link that still works keeps counting when a new one cannot be made.
                    InstallCase{"oldSystemLinkStillCounts", Before::blockedWithSystemLink, true, kInstalled,
                                "Reinstall\u2026", false, nullptr, "Administrator permission needed", true, kInstalled,
                                "Reinstall\u2026"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ConnectAgentSheetTest, ALinkMadeInATerminalShowsWhenThePersonComesBack)
{
    ConnectAgentSheet& sheet = openSheet();
    EXPECT_EQ(sheet.statusLine()->text(), QString::fromUtf8(kNotYet));
    // Made in a terminal while the sheet stays open; seen once the sheet is active again.
    ASSERT_TRUE(QDir().mkpath(places_.userBin()));
    ASSERT_TRUE(QFile::link(places_.program(), places_.userLink()));
    QApplication::setActiveWindow(window_);
    QApplication::setActiveWindow(&sheet);
    EXPECT_TRUE(waitUntil([&] { return sheet.statusLine()->text() == QString::fromUtf8(kInstalled); }));
    EXPECT_EQ(sheet.installButton()->text(), QStringLiteral("Reinstall\u2026"));

    ASSERT_TRUE(QFile::remove(places_.userLink()));
    QApplication::setActiveWindow(window_);
    QApplication::setActiveWindow(&sheet);
    EXPECT_TRUE(waitUntil([&] { return sheet.statusLine()->text() == QString::fromUtf8(kNotYet); }));
    EXPECT_EQ(sheet.installButton()->text(), QStringLiteral("Install\u2026"));
}

// The sheet the application makes installs into the person's own bin folder, without asking for privileges.
TEST(ConnectAgentStandardSheetTest, InstallsIntoTheHomeFoldersBin)
{
    installDesignAccessibility();
    const QTemporaryDir home;
    const ScopedEnvironment homeVariable("HOME", home.path().toLocal8Bit());
    ConnectAgentSheet sheet;
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    QTest::mouseClick(sheet.installButton(), Qt::LeftButton);
    const QString link = QDir(home.path()).filePath(QStringLiteral(".local/bin/vorlen"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(link));
    EXPECT_TRUE(sheet.installNote().has_value());
    EXPECT_EQ(sheet.installButton()->text(), QStringLiteral("Reinstall\u2026"));
}

} // namespace
} // namespace vorlen
