/*
 * Runs the hot keys against a fake global shortcuts portal on a private bus and checks what they
 * ask of the desktop and what they make of its answer. The answer to reload() arrives through the
 * event loop, so the tests turn the loop until changed is emitted before they read the final
 * commands() and failures(). Presses sent by the fake come back over the same bus and end in
 * PortalRecorder, whose isRecording flag decides whether flagMistake is asked for.
 */
#include "Shell/HotKeys/GlobalHotKeys.h"

#include "Core/ScopedPrefsFile.h"
#include "Core/Settings/PrefsStore.h"
#include "Platform/Capture/SessionBusFixture.h"
#include "Platform/Wayland/FakeGlobalShortcutsPortal.h"
#include "Settings/SettingsWindowController.h"
#include "Shell/Links/AppLinks.h"
#include "Shell/SettingsParts.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace vorlen {
namespace {

using G = GlobalCommand;
using test::FakeGlobalShortcutsPortal;
using test::portalEventsUntil;

// What the hot keys asked of the application.
struct PortalRecorder {
    bool isRecording = false;
    int toolbarShown = 0;
    std::vector<GlobalCommand> performed;

    // The lambdas point at this recorder, so it has to stay in place and outlive the hot keys.
    // isRecording is read when the hook is called: a test flips it and reloads, without making new
    // hooks.
    GlobalHotKeyHooks hooks()
    {
        return {[this] { ++toolbarShown; }, [this](GlobalCommand command) { performed.push_back(command); },
                [this] { return isRecording; }};
    }
};

// A process in a Wayland session whose desktop has a global shortcuts portal (a fake one on a private bus).
class GlobalHotKeysPortalTest : public testing::Test {
protected:
    void SetUp() override
    {
        qputenv("XDG_SESSION_TYPE", "wayland");
        qputenv("WAYLAND_DISPLAY", "wayland-vl48");
        QString failure;
        bus_ = test::SessionBus::start(&failure);
        // A fatal failure in SetUp() keeps the test body from running, where a null bus_ or
        // portal_ would be dereferenced.
        ASSERT_TRUE(bus_) << failure.toStdString();
        portal_ = FakeGlobalShortcutsPortal::start(bus_->address(), {}, &failure);
        ASSERT_TRUE(portal_) << failure.toStdString();
    }
    void TearDown() override
    {
        qunsetenv("XDG_SESSION_TYPE");
        qunsetenv("WAYLAND_DISPLAY");
    }

    std::unique_ptr<GlobalHotKeys> loaded()
    {
        std::unique_ptr<GlobalHotKeys> hotKeys = GlobalHotKeys::forDesktop(recorder_.hooks(), bus_->address());
        EXPECT_TRUE(hotKeys->isAvailable());
        waitForAnswer(*hotKeys, [&] { hotKeys->reload(); });
        return hotKeys;
    }
    // Runs `change`, then the event loop until the desktop's answer has been applied.
    static void waitForAnswer(GlobalHotKeys& hotKeys, const std::function<void()>& change)
    {
        int answers = 0;
        // Connected before `change` runs, so that an answer applied inside the call is counted
        // too. The lambda writes to a local variable, hence the disconnect before returning:
        // hotKeys lives on and can emit changed again.
        const QMetaObject::Connection counting =
            QObject::connect(&hotKeys, &GlobalHotKeys::changed, [&answers] { ++answers; });
        change();
        EXPECT_TRUE(portalEventsUntil([&] { return answers > 0; }));
        QObject::disconnect(counting);
    }
    // The commands held now, as a set because their order does not matter here. Checks on the way
    // that each is filed under the id hotKeyID() gives it.
    static std::set<GlobalCommand> registered(const GlobalHotKeys& hotKeys)
    {
        std::set<GlobalCommand> commands;
        for (const auto& [id, command] : hotKeys.commands()) {
            EXPECT_EQ(id, GlobalHotKeys::hotKeyID(command));
            commands.insert(command);
        }
        return commands;
    }

    ScopedPrefsFile prefs_;
    PortalRecorder recorder_;
    std::unique_ptr<test::SessionBus> bus_;
    // Declared after bus_, so it is destroyed first, while the bus it talks over still exists.
    std::unique_ptr<FakeGlobalShortcutsPortal> portal_;
};

TEST_F(GlobalHotKeysPortalTest, TheDefaultsAreAskedOfTheDesktopAndItsPressesReachTheRecorder)
{
    const std::unique_ptr<GlobalHotKeys> hotKeys = loaded();
    // The defaults as the keyboard settings show them (Ctrl+Alt+Enter, Ctrl+Alt+Shift+3 ...), in the portal's
    // notation with the keys' xkb names.
    EXPECT_EQ(portal_->calls().bound,
              (QStringList{QStringLiteral("showRecordingToolbar|Show Recording Toolbar|CTRL+ALT+Return"),
                           QStringLiteral("pickerDisplay|Record Display|CTRL+ALT+SHIFT+3"),
                           QStringLiteral("pickerWindow|Record Window|CTRL+ALT+SHIFT+4"),
                           QStringLiteral("pickerArea|Record Area|CTRL+ALT+SHIFT+5"),
                           QStringLiteral("toggleTeleprompter|Toggle Teleprompter|CTRL+ALT+period")}));
    EXPECT_EQ(registered(*hotKeys), (std::set<GlobalCommand>{G::showRecordingToolbar, G::pickerDisplay, G::pickerWindow,
                                                             G::pickerArea, G::toggleTeleprompter}));
    EXPECT_TRUE(hotKeys->failures().empty());

    portal_->press(QStringLiteral("pickerWindow"));
    portal_->press(QStringLiteral("showRecordingToolbar"));
    // Only the later press is waited for: the two are expected in the order they were sent, so
    // pickerWindow must be in by then. The toolbar has a hook of its own and never shows up in
    // performed.
    ASSERT_TRUE(portalEventsUntil([&] { return recorder_.toolbarShown == 1; }));
    EXPECT_EQ(recorder_.performed, std::vector<GlobalCommand>{G::pickerWindow});

    // A take starts: flagMistake joins, in a new session of the desktop's, the old one closed.
    recorder_.isRecording = true;
    waitForAnswer(*hotKeys, [&] { hotKeys->reload(); });
    EXPECT_TRUE(registered(*hotKeys).contains(G::flagMistake));
    FakeGlobalShortcutsPortal::Calls calls = portal_->calls();
    ASSERT_EQ(calls.sessions.size(), 2);
    EXPECT_EQ(calls.closedSessions, QStringList{calls.sessions.front()});
    EXPECT_TRUE(calls.bound.contains(QStringLiteral("flagMistake|Flag a Mistake|CTRL+ALT+m")));
    portal_->press(QStringLiteral("flagMistake"));
    ASSERT_TRUE(portalEventsUntil([&] { return recorder_.performed.size() == 2; }));
    EXPECT_EQ(recorder_.performed.back(), G::flagMistake);

    // The same list again is not asked again: the desktop could show its dialog once more.
    waitForAnswer(*hotKeys, [&] { hotKeys->reload(); });
    // Two bindings in all: the five defaults, then the six commands with flagMistake. The third
    // reload still emits changed, which lets waitForAnswer() return, but binds nothing.
    EXPECT_EQ(portal_->calls().binds, 2);
}

TEST_F(GlobalHotKeysPortalTest, AReloadBeforeTheDesktopAnswersReportsNothingMissing)
{
    std::unique_ptr<GlobalHotKeys> hotKeys = GlobalHotKeys::forDesktop(recorder_.hooks(), bus_->address());
    int changes = 0;
    QObject::connect(hotKeys.get(), &GlobalHotKeys::changed, [&changes] { ++changes; });
    hotKeys->reload();
    // The same list again while the desktop has not answered: not a refusal of everything.
    hotKeys->reload();
    EXPECT_TRUE(hotKeys->failures().empty());
    // No event has been processed since the reloads, so there is no answer yet and neither of them
    // may have emitted changed.
    EXPECT_EQ(changes, 0);
    ASSERT_TRUE(portalEventsUntil([&] { return changes == 1; }));
    EXPECT_TRUE(hotKeys->failures().empty());
    EXPECT_EQ(registered(*hotKeys).size(), 5u);
    // The second reload sends no request of its own while the first is waiting.
    EXPECT_EQ(portal_->calls().binds, 1);
}

TEST_F(GlobalHotKeysPortalTest, WhatTheDesktopDoesNotTakeIsListedWithItsReason)
{
    struct Case {
        const char* name;
        // The values stand for whether the portal is there, the result code of its answer and the
        // ids it leaves out.
        FakeGlobalShortcutsPortal::Options options;
        std::vector<GlobalCommand> failed;
    };
    const std::vector<Case> cases{
        {"one left out", {true, 0, {QStringLiteral("pickerArea")}}, {G::pickerArea}},
        {"all declined",
         {true, 1, {}},
         {G::showRecordingToolbar, G::pickerDisplay, G::pickerWindow, G::pickerArea, G::toggleTeleprompter}},
    };
    for (const Case& c : cases) {
        // Set before loaded(), whose first reload has to be answered by this row's rules. Each row
        // makes its own GlobalHotKeys, so the failures read below are this row's alone.
        portal_->setOptions(c.options);
        const std::unique_ptr<GlobalHotKeys> hotKeys = loaded();
        std::vector<GlobalCommand> failed;
        for (const GlobalHotKeyFailure& failure : hotKeys->failures()) {
            failed.push_back(failure.command);
            EXPECT_EQ(failure.reasonText(), QStringLiteral("Not taken by the desktop's shortcut service")) << c.name;
        }
        // Compared as a list: the failures must also come in the order in which the commands are
        // asked for.
        EXPECT_EQ(failed, c.failed) << c.name;
        // What failed is not registered: 5 - 1 = 4 commands remain in the first row, 5 - 5 = 0 in
        // the second.
        EXPECT_EQ(registered(*hotKeys).size(), 5 - c.failed.size()) << c.name;
    }
}

TEST_F(GlobalHotKeysPortalTest, WhileAShortcutFieldRecordsTheDesktopLetsGoOfTheKeys)
{
    const std::unique_ptr<GlobalHotKeys> hotKeys = loaded();
    hotKeys->setSuspended(true);
    // The commands go at once, without the event loop, while the closing of the session travels
    // over the bus and has to be waited for.
    EXPECT_TRUE(hotKeys->commands().empty());
    ASSERT_TRUE(portalEventsUntil([&] { return portal_->calls().closedSessions.size() == 1; }));
    // Pressed while no session is open. Resuming turns the event loop, so a press that still got
    // through would be in performed by the last check.
    portal_->press(QStringLiteral("pickerArea"));
    waitForAnswer(*hotKeys, [&] { hotKeys->setSuspended(false); });
    EXPECT_EQ(registered(*hotKeys).size(), 5u);
    EXPECT_EQ(portal_->calls().sessions.size(), 2);
    EXPECT_TRUE(recorder_.performed.empty());
}

TEST_F(GlobalHotKeysPortalTest, WithoutThePortalTheKeyboardSettingsSaySoInOneLine)
{
    // Has to come before forDesktop(): isAvailable() is read right after it, with no event loop in
    // between.
    portal_->setOptions({false, 0, {}});
    std::shared_ptr<GlobalHotKeys> hotKeys = GlobalHotKeys::forDesktop(recorder_.hooks(), bus_->address());
    EXPECT_FALSE(hotKeys->isAvailable());
    const QString expected =
        QStringLiteral("Global hot keys are off: this Wayland desktop has no global shortcuts portal.");
    EXPECT_EQ(hotKeys->unavailableReason(), expected);

    SettingsWindowController settings(shellSettingsHooks(hotKeys, std::make_shared<AppLinks>(), {}));
    settings.show(QStringLiteral("keyboard.global"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings.window()));
    QCoreApplication::processEvents();
    int shown = 0;
    for (const QLabel* label : settings.window()->findChildren<QLabel*>()) {
        // Only visible labels with exactly this text count, so a hidden copy adds nothing and a
        // second visible one fails the test.
        shown += label->text() == expected && label->isVisible() ? 1 : 0;
    }
    EXPECT_EQ(shown, 1);
    if (const QString path = qEnvironmentVariable("VORLEN_SETTINGS_SHOT"); !path.isEmpty()) {
        settings.window()->grab().save(path);
    }
}

} // namespace
} // namespace vorlen
