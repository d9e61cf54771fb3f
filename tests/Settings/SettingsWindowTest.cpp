#include "Settings/SettingsWindowController.h"

#include "Design/Settings/SettingsRows.h"
#include "Settings/AudioPane.h"
#include "Settings/SettingsFixture.h"
#include "Settings/SettingsSidebar.h"

#include <QAccessible>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include <string>
#include <vector>

namespace vorlen {
namespace {

using test::SettingsFixture;

struct ShowCase {
    const char* name;
    std::vector<const char*> calls; // the texts passed to show(), in order
    SettingsPane expectedPane;
    KeyboardTab expectedTab;
};

class SettingsShowTest : public SettingsFixture, public testing::WithParamInterface<ShowCase> {};

TEST_P(SettingsShowTest, SelectsListedPanesAndKeepsTheRest)
{
    for (const char* call : GetParam().calls) {
        controller().show(QString::fromUtf8(call));
    }
    EXPECT_EQ(controller().navigation().pane(), GetParam().expectedPane);
    EXPECT_EQ(controller().navigation().keyboardTab(), GetParam().expectedTab);
    ASSERT_NE(controller().window(), nullptr);
    EXPECT_TRUE(controller().window()->isVisible()) << "every call brings the window forward";
    EXPECT_EQ(controller().window()->header()->text(), SettingsPanes::title(GetParam().expectedPane));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SettingsShowTest,
    testing::Values(
        ShowCase{"firstShowIsGeneral", {""}, SettingsPane::general, KeyboardTab::editor},
        ShowCase{"keyboardGlobal", {"keyboard.global"}, SettingsPane::keyboard, KeyboardTab::global},
        // The global tab stays when the pane is named again.
        ShowCase{"keyboardKeepsTab", {"keyboard.global", "keyboard"}, SettingsPane::keyboard, KeyboardTab::global},
        ShowCase{"unlistedIgnored", {"audio", "hyperframes"}, SettingsPane::audio, KeyboardTab::editor},
        ShowCase{"caseMatters", {"export", "Cloud"}, SettingsPane::export_, KeyboardTab::editor},
        ShowCase{"emptyKeepsLast", {"storage", ""}, SettingsPane::storage, KeyboardTab::editor}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(SettingsFixture, OneWindowRaisedAgainWithItsSizeLimits)
{
    SettingsWindow& window = open(QString());
    EXPECT_EQ(window.minimumSize(), QSize(760, 560));
    // A screen reader meets a window (a frame), not a filler.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&window);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Window);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Settings"));
    window.close();
    EXPECT_FALSE(window.isVisible());
    controller().show(QStringLiteral("recording"));
    EXPECT_EQ(controller().window(), &window) << "the same window comes back";
    EXPECT_TRUE(window.isVisible());
}

TEST_F(SettingsFixture, ClickingASidebarRowShowsThatPaneBuiltAnew)
{
    SettingsWindow& window = open(QStringLiteral("audio"));
    auto* audio = qobject_cast<AudioPane*>(window.paneView());
    ASSERT_NE(audio, nullptr);
    QTest::mouseClick(audio->details()->header(), Qt::LeftButton);
    EXPECT_TRUE(audio->details()->isExpanded());

    SidebarRow* general = window.sidebar()->row(SettingsPane::general);
    ASSERT_NE(general, nullptr);
    QTest::mouseClick(general, Qt::LeftButton);
    settle();
    EXPECT_EQ(controller().navigation().pane(), SettingsPane::general);
    EXPECT_TRUE(general->isSelected());
    EXPECT_EQ(window.header()->text(), QStringLiteral("General"));

    QTest::mouseClick(window.sidebar()->row(SettingsPane::audio), Qt::LeftButton);
    settle();
    audio = qobject_cast<AudioPane*>(window.paneView());
    ASSERT_NE(audio, nullptr);
    EXPECT_FALSE(audio->details()->isExpanded()) << "a pane comes back with fresh view state";
}

TEST_F(SettingsFixture, TheSidebarListsTheTwelvePanesInGroups)
{
    SettingsWindow& window = open(QString());
    int rows = 0;
    for (const SettingsPane pane : SettingsPanes::allCases()) {
        const bool shown = window.sidebar()->row(pane) != nullptr;
        EXPECT_EQ(shown, SettingsPanes::isListed(pane)) << SettingsPanes::rawValue(pane).toStdString();
        rows += shown ? 1 : 0;
    }
    EXPECT_EQ(rows, 12);
}

// Our always-on-top strip along the bottom of the screen (the recording toolbar) never covers the window, neither
// when it opens nor when it comes back to a place the strip now covers.
TEST_F(SettingsFixture, OpensWhereTheAlwaysOnTopToolbarDoesNotCoverIt)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget toolbar(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    toolbar.setGeometry(screen.left() + 20, screen.bottom() - 29, screen.width() - 40, 30);
    toolbar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&toolbar));
    ASSERT_GE(screen.height() - toolbar.height(), 560) << "no room for the window beside the strip";

    SettingsWindow& window = open(QString());
    EXPECT_FALSE(window.frameGeometry().intersects(toolbar.frameGeometry())) << "the window opened under the toolbar";
    EXPECT_GE(window.height(), window.minimumHeight());
    window.hide();
    window.move(window.x(), screen.bottom() - window.height() + 1);
    controller().show(QString());
    EXPECT_FALSE(window.frameGeometry().intersects(toolbar.frameGeometry()))
        << "the window came back under the toolbar";
}

TEST_F(SettingsFixture, ASavedPlaceIsRestoredAndNotCentredAgain)
{
    {
        SettingsWindow& window = open(QString());
        window.move(40, 30);
        window.resize(800, 600);
        window.hide();
    }
    controller_.reset();
    SettingsWindow& again = open(QString());
    EXPECT_TRUE(again.hasRestoredFrame());
    EXPECT_EQ(again.size(), QSize(800, 600));
}

// Every pane draws at the window's size and at its minimum size; with VORLEN_SETTINGS_SCREENS set the pictures are
// written there for looking at.
TEST_F(SettingsFixture, EveryPaneDrawsAtTheMinimumSize)
{
    const QString folder = qEnvironmentVariable("VORLEN_SETTINGS_SCREENS");
    SettingsWindow& window = open(QString());
    for (const QSize size : {QSize(910, 960), QSize(760, 560)}) {
        window.resize(size);
        for (const SettingsPane pane : SettingsPanes::allCases()) {
            controller().navigation().setPane(pane);
            if (pane == SettingsPane::keyboard) {
                controller().navigation().setKeyboardTab(KeyboardTab::editor);
            }
            settle();
            const QPixmap picture = window.grab();
            EXPECT_EQ(picture.size(), window.size());
            if (!folder.isEmpty()) {
                QDir().mkpath(folder);
                setSettingsExpandAll(*window.paneView(), true);
                settle();
                window.grab().save(
                    QStringLiteral("%1/%2-%3-open.png").arg(folder, SettingsPanes::rawValue(pane)).arg(size.width()));
                setSettingsExpandAll(*window.paneView(), false);
                picture.save(
                    QStringLiteral("%1/%2-%3.png").arg(folder, SettingsPanes::rawValue(pane)).arg(size.width()));
                if (pane == SettingsPane::keyboard) {
                    controller().navigation().setKeyboardTab(KeyboardTab::global);
                    settle();
                    window.grab().save(QStringLiteral("%1/keyboard-global-%2.png").arg(folder).arg(size.width()));
                }
            }
        }
    }
}

} // namespace
} // namespace vorlen
