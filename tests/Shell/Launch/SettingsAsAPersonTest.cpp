#include "BuiltFile.h"
#include "Platform/Capture/AccessibilityBus.h"
#include "Platform/Capture/XServer.h"
#include "Shell/Launch/PersonDesktop.h"
#include "Shell/Launch/ScreenReader.h"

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

// The settings window of the real program as a screen reader uses it, with another reader walking the whole tree
// all along: on a private X server with a window manager and an accessibility bus.
class SettingsAsAPersonTest : public test::PersonDesktopSuite<SettingsAsAPersonTest> {
protected:
    void SetUp() override
    {
        PersonDesktopSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        test::startScreenReader(*server_, bus_, environment_, tree_, walker_);
    }

    AccessibilityBus bus_;
    std::unique_ptr<AccessibleTree> tree_;
    std::optional<Accessible> application_;
};

TEST_F(SettingsAsAPersonTest, EveryPaneIsPickedFromTheSidebarAndTheWindowCloses)
{
    app_.setProcessEnvironment(environment_);
    app_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app_.start(builtFile(VORLEN_BINARY), {});
    ASSERT_TRUE(app_.waitForStarted());
    ASSERT_TRUE(waitForWindow(QStringLiteral("Recording toolbar"))) << "no toolbar";
    test::waitForProgramOnTheBus(*tree_, app_, application_);
    const auto control = [&](const QString& window, const QString& role, const QString& name) {
        return test::controlIn(*tree_, *application_, window, role, name);
    };
    const std::optional<Accessible> settings =
        control(QStringLiteral("Recording toolbar"), QStringLiteral("push button"), QStringLiteral("Settings"));
    ASSERT_TRUE(settings && tree_->press(*settings)) << "the toolbar has no Settings button";
    ASSERT_TRUE(waitForWindow(QStringLiteral("Settings"))) << "the Settings button opened nothing";

    // Each sidebar row and a control only its pane shows.
    const std::pair<const char*, const char*> panes[] = {
        {"General", "Launch at Login"},          {"Appearance", "Show filmstrips on video clips"},
        {"Keyboard", "Editor Shortcuts"},        {"Recording", "Capture Frame Rate"},
        {"Screenshots", "Include mouse cursor"}, {"Editor", "New recordings start with"},
        {"Playback", "Generated music"},         {"Audio", "Engine details"},
        {"Captions", "Transcription"},           {"Export", "Encoder"},
        {"Custom Storage", "Provider"},          {"Account", nullptr},
    };
    for (const auto& [pane, only] : panes) {
        const std::optional<Accessible> row =
            control(QStringLiteral("Settings"), QStringLiteral("push button"), QString::fromUtf8(pane));
        ASSERT_TRUE(row && tree_->press(*row)) << "the sidebar has no " << pane << " row";
        if (only != nullptr) {
            EXPECT_TRUE(control(QStringLiteral("Settings"), QString(), QString::fromUtf8(only)))
                << "the " << pane << " pane shows no " << only;
        }
        EXPECT_TRUE(walker_.waitForWalk()) << "the tree walker never read the " << pane << " pane";
    }

    // The window manager's Alt+F4 closes it; the program stays with its toolbar.
    xdotool({"search", "--onlyvisible", "--name", "^Settings$", "windowactivate", "--sync"});
    xdotool({"key", "alt+F4"});
    EXPECT_TRUE(test::waitUntil([&] { return !windowNamed(QStringLiteral("Settings")); }))
        << "Alt+F4 left the settings window open";
    QThread::msleep(500);
    EXPECT_EQ(app_.state(), QProcess::Running) << "the program ended with its settings window";
}

} // namespace
} // namespace vorlen
