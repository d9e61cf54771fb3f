#include "BuiltFile.h"
#include "Core/Bundle/ProjectBundle.h"
#include "Editor/Model/EditorFixtures.h"
#include "Platform/Capture/AccessibilityBus.h"
#include "Platform/Capture/XServer.h"
#include "Shell/Launch/PersonDesktop.h"
#include "Shell/Launch/ScreenReader.h"

#include <QDir>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace vorlen {
namespace {

using editor_fixtures::recordedProject;
using test::AccessibilityBus;
using test::Accessible;
using test::AccessibleTree;

// A screen reader's person with a menu open in the real program, on a private X server with a window manager and an
// accessibility bus: the reader presses a button that opens a menu, and while the menu is open presses something
// that makes the page with that button go, as a reader can (its presses reach the program while the menu shows).
// The menu goes with its page; the program goes on, without a report of freed memory (the tests' build stops on one).
class PopUpMenusAsAPersonTest : public test::PersonDesktopSuite<PopUpMenusAsAPersonTest> {
protected:
    void SetUp() override
    {
        PersonDesktopSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        test::startScreenReader(*server_, bus_, environment_, tree_, walker_);
    }

    // The showing control of that role and name in the program's window of that name, once it is there.
    std::optional<Accessible> control(const QString& window, const QString& role, const QString& name) const
    {
        return test::controlIn(*tree_, *application_, window, role, name);
    }

    // Starts the program (with `arguments`) and waits for it on the accessibility bus once `window` shows.
    void launch(const QStringList& arguments, const QString& window)
    {
        app_.setProcessEnvironment(environment_);
        app_.setProcessChannelMode(QProcess::ForwardedChannels);
        app_.start(builtFile(VORLEN_BINARY), arguments);
        ASSERT_TRUE(app_.waitForStarted());
        ASSERT_TRUE(waitForWindow(window)) << "no window " << window.toStdString();
        test::waitForProgramOnTheBus(*tree_, app_, application_);
    }

    // Presses `opener` without waiting, as a reader does, and then, with its menu open, `elsewhere`; expects the
    // menu gone with the page `elsewhere` replaced and the program still answering in `window`, where `after` shows.
    void pressElsewhereWithTheMenuOpen(const Accessible& opener, const Accessible& elsewhere, const QString& window,
                                       const QString& after)
    {
        const qsizetype windowsBefore = shownWindows();
        tree_->pressWithoutWaiting(opener);
        ASSERT_TRUE(test::waitUntil([&] { return shownWindows() > windowsBefore; })) << "the menu never showed";
        tree_->pressWithoutWaiting(elsewhere);
        EXPECT_TRUE(
            test::waitUntil([&] { return shownWindows() == windowsBefore || app_.state() != QProcess::Running; },
                            std::chrono::seconds(60)));
        QThread::msleep(500);
        ASSERT_EQ(app_.state(), QProcess::Running) << "the program ended when the page with the open menu went";
        EXPECT_EQ(shownWindows(), windowsBefore) << "the menu outlived its page";
        // The reader reads on, and the program answers.
        EXPECT_TRUE(control(window, QString(), after)) << after.toStdString() << " never showed";
        EXPECT_EQ(app_.state(), QProcess::Running);
    }

    // The program's windows on screen; an open menu is one of them.
    qsizetype shownWindows() const
    {
        return xdotool({"search", "--onlyvisible", "--classname", "vorlen"})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
            .size();
    }

    AccessibilityBus bus_;
    std::unique_ptr<AccessibleTree> tree_;
    std::optional<Accessible> application_;
};

TEST_F(PopUpMenusAsAPersonTest, ASettingsPaneLeftWhileItsPopUpMenuIsOpenTakesTheMenuAlong)
{
    ASSERT_NO_FATAL_FAILURE(launch({}, QStringLiteral("Recording toolbar")));
    const std::optional<Accessible> settings =
        control(QStringLiteral("Recording toolbar"), QStringLiteral("push button"), QStringLiteral("Settings"));
    ASSERT_TRUE(settings && tree_->press(*settings)) << "the toolbar has no Settings button";
    const std::optional<Accessible> recording =
        control(QStringLiteral("Settings"), QStringLiteral("push button"), QStringLiteral("Recording"));
    ASSERT_TRUE(recording && tree_->press(*recording)) << "the sidebar has no Recording pane";
    std::optional<Accessible> popUp;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const std::optional<Accessible> window = tree_->window(*application_, QStringLiteral("Settings"));
            const std::vector<Accessible> found =
                window ? tree_->all(*window, QStringLiteral("combo box")) : std::vector<Accessible>{};
            for (const Accessible& each : found) {
                if (tree_->isShowing(each)) {
                    popUp = each;
                    return true;
                }
            }
            return false;
        },
        std::chrono::seconds(60)))
        << "the Recording pane shows no pop-up button";
    const std::optional<Accessible> general =
        control(QStringLiteral("Settings"), QStringLiteral("push button"), QStringLiteral("General"));
    ASSERT_TRUE(general) << "the sidebar has no General pane";
    pressElsewhereWithTheMenuOpen(*popUp, *general, QStringLiteral("Settings"), QStringLiteral("Launch at Login"));
}

TEST_F(PopUpMenusAsAPersonTest, AnInspectorPageLeftWhileItsActionsMenuIsOpenTakesTheMenuAlong)
{
    const QString bundle = home_.filePath(QStringLiteral("Menu Take.vorlen"));
    ASSERT_TRUE(QDir().mkpath(bundle));
    ASSERT_TRUE(ProjectBundle::save(recordedProject(), bundle).has_value());
    ASSERT_NO_FATAL_FAILURE(launch({bundle}, QStringLiteral("Menu Take\\.vorlen.*")));
    const QString window = QStringLiteral("Menu Take.vorlen");
    const std::optional<Accessible> zoom = control(window, QStringLiteral("push button"), QStringLiteral("Zoom"));
    ASSERT_TRUE(zoom && tree_->press(*zoom)) << "the inspector has no Zoom tab";
    const std::optional<Accessible> actions =
        control(window, QStringLiteral("push button"), QStringLiteral("Zoom actions"));
    ASSERT_TRUE(actions) << "the Zoom page has no actions menu";
    const std::optional<Accessible> markers = control(window, QStringLiteral("push button"), QStringLiteral("Markers"));
    ASSERT_TRUE(markers) << "the inspector has no Markers tab";
    pressElsewhereWithTheMenuOpen(*actions, *markers, window, QStringLiteral("Marker actions"));
}

} // namespace
} // namespace vorlen
