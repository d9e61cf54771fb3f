#include "Platform/Capture/AccessibilityBus.h"
#include "Platform/Capture/XServer.h"
#include "Shell/Launch/PersonDesktop.h"

#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace vorlen {
namespace {

using test::AccessibilityBus;
using test::Accessible;
using test::AccessibleTree;

// A screen reader's person in the settings window of the real program, on a private X server with a window manager
// and an accessibility bus: the reader presses a pane's pop-up button, and while its menu is open presses another
// pane in the sidebar, as a reader can (its presses reach the program while the menu shows). The pane with the
// pop-up goes; the program must go on, without a report of freed memory (the tests' build stops on one).
class SettingsPopUpAsAPersonTest : public test::PersonDesktopSuite<SettingsPopUpAsAPersonTest> {
protected:
    void SetUp() override
    {
        PersonDesktopSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        QString why;
        if (!bus_.start(server_->display(), &why)) {
            GTEST_SKIP() << why.toStdString();
        }
        environment_.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                            bus_.environment().value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")));
        environment_.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        tree_ = std::make_unique<AccessibleTree>(bus_.accessibilityAddress());
        ASSERT_TRUE(tree_->listenForEvents()) << "the accessibility registry took no event listener";
    }

    // The showing control of that role and name in the program's window of that name, once it is there.
    std::optional<Accessible> control(const QString& window, const QString& role, const QString& name) const
    {
        std::optional<Accessible> found;
        test::waitUntil(
            [&] {
                const std::optional<Accessible> top = tree_->window(*application_, window);
                return top && (found = tree_->find(*top, role, name)).has_value();
            },
            std::chrono::seconds(60));
        return found;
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

TEST_F(SettingsPopUpAsAPersonTest, APaneLeftWhileItsPopUpMenuIsOpenTakesTheMenuAlong)
{
    app_.setProcessEnvironment(environment_);
    app_.setProcessChannelMode(QProcess::ForwardedChannels);
    app_.start(QStringLiteral(VORLEN_BINARY), {});
    ASSERT_TRUE(app_.waitForStarted());
    ASSERT_TRUE(waitForWindow(QStringLiteral("Recording toolbar"))) << "no toolbar";
    ASSERT_TRUE(test::waitUntil([&] { return (application_ = tree_->application(app_.processId())).has_value(); },
                                std::chrono::seconds(60)))
        << "the program never showed on the accessibility bus";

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

    const qsizetype windowsBefore = shownWindows();
    tree_->pressWithoutWaiting(*popUp);
    ASSERT_TRUE(test::waitUntil([&] { return shownWindows() > windowsBefore; })) << "the pop-up menu never showed";

    const std::optional<Accessible> general =
        control(QStringLiteral("Settings"), QStringLiteral("push button"), QStringLiteral("General"));
    ASSERT_TRUE(general) << "the sidebar has no General pane";
    tree_->pressWithoutWaiting(*general);
    // The pane with the open menu goes, and the menu with it.
    EXPECT_TRUE(test::waitUntil([&] { return shownWindows() == windowsBefore || app_.state() != QProcess::Running; },
                                std::chrono::seconds(60)));
    QThread::msleep(500);
    ASSERT_EQ(app_.state(), QProcess::Running) << "the program ended when the pane with the open menu went";
    EXPECT_EQ(shownWindows(), windowsBefore) << "the menu outlived its pane";
    // The reader reads on, and the program answers.
    EXPECT_TRUE(control(QStringLiteral("Settings"), QString(), QStringLiteral("Launch at Login")))
        << "the General pane never showed";
    EXPECT_EQ(app_.state(), QProcess::Running);
}

} // namespace
} // namespace vorlen
