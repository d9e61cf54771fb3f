#include "Shell/Menus/ConnectAgentWindow.h"

#include "Design/DesignButton.h"
#include "Design/Editor/OptionPickers.h"
#include "Editor/Window/ConnectAgentSheet.h"
#include "Shell/Menus/ApplicationMenus.h"
#include "Shell/Menus/MenuFixtures.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

// The Help menu's item in a window's menu bar, as a person picks it.
QAction* helpItem(QMainWindow& window, const QString& title)
{
    for (QAction* top : window.menuBar()->actions()) {
        if (top->text() != QLatin1String("Help") || top->menu() == nullptr) {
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

TEST(ConnectAgentWindowTest, TheHelpCommandShowsOneKeptWindow)
{
    const QTemporaryDir root;
    ConnectAgentWindow connect([&root] {
        return CommandLineLink(root.filePath(QStringLiteral("vorlen")),
                               {root.filePath(QStringLiteral("home/.local/bin")), root.filePath(QStringLiteral("usr"))},
                               nullptr);
    });
    AppCommandTargets targets;
    targets.showConnectAgent = [&connect] { connect.show(); };
    ApplicationMenus menus(std::move(targets), MenuLinks{}, std::make_shared<menu_fixtures::RecordingDialogs>(),
                           CommandLineLink(QString(), {}, nullptr));
    QMainWindow window;
    menus.install(window);
    QAction* item = helpItem(window, QStringLiteral("Connect an AI Agent (MCP)\u2026"));
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled());

    item->trigger();
    ConnectAgentSheet* sheet = connect.sheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Connect an AI Agent"));
    EXPECT_EQ(sheet->size(), QSize(740, 900));
    EXPECT_EQ(sheet->minimumSize(), sheet->maximumSize());
    EXPECT_EQ(sheet->windowModality(), Qt::NonModal);

    // Left on the protocol tab with the commands open, closed, and shown again: as it was left.
    QTest::mouseClick(sheet->tabPicker()->optionButton(1), Qt::LeftButton);
    QTest::mouseClick(sheet->advancedHeader(), Qt::LeftButton);
    QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
    item->trigger();
    EXPECT_EQ(connect.sheet(), sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->tab(), 1);
    EXPECT_TRUE(sheet->advancedContent()->isVisible());

    // Escape hides it too, and the window stays for the next showing.
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
    connect.show();
    EXPECT_EQ(connect.sheet(), sheet);
}

} // namespace
} // namespace vorlen
