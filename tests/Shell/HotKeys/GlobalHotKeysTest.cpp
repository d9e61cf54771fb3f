/*
 * Tests the hot keys on an X server where another client can compete for the same combinations,
 * and without any grab at all. Stored shortcuts and the recording flag go in, reload() turns them
 * into grabs, commands() then maps each registered id to its command and failures() lists the
 * combinations that could not be had. A press travels by id: hotKeyPressed() queues it and the
 * event loop later runs the hook.
 */
#include "Shell/HotKeys/GlobalHotKeys.h"

#include "Core/Input/ShortcutStore.h"
#include "Core/ModifierBits.h"
#include "Core/ScopedPrefsFile.h"
#include "Core/Settings/PrefsStore.h"
#include "Platform/Capture/XServerSuite.h"
#include "Platform/Desktop/OtherXClient.h"
#include "Platform/Desktop/X11HotKeyGrab.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vorlen {
namespace {

using G = GlobalCommand;
using Reason = GlobalHotKeyFailure::Reason;
using test::OtherXClient;
using test::processEventsUntil;

// What the hot keys asked of the application.
struct FakeRecorder {
    bool isRecording = false;
    int toolbarShown = 0;
    std::vector<GlobalCommand> performed;

    GlobalHotKeyHooks hooks()
    {
        return {[this] { ++toolbarShown; }, [this](GlobalCommand command) { performed.push_back(command); },
                [this] { return isRecording; }};
    }
};

// Checks that each key of the map is hotKeyID() of its command, so that comparing ids alone also
// compares the commands.
std::set<std::uint32_t> registeredIDs(const GlobalHotKeys& hotKeys)
{
    std::set<std::uint32_t> ids;
    for (const auto& [id, command] : hotKeys.commands()) {
        EXPECT_EQ(id, GlobalHotKeys::hotKeyID(command)) << command.rawValue().toStdString();
        ids.insert(id);
    }
    return ids;
}

// Raw values, which read better in a failure than the enumeration's small numbers.
std::vector<std::string> commandNames(const std::vector<GlobalCommand>& commands)
{
    std::vector<std::string> names;
    for (const GlobalCommand command : commands) {
        names.push_back(command.rawValue().toStdString());
    }
    return names;
}

class GlobalHotKeysTest : public test::XServerSuite<> {
protected:
    std::unique_ptr<GlobalHotKeys> makeHotKeys()
    {
        Result<std::unique_ptr<X11HotKeyGrab>> grab = X11HotKeyGrab::open(server().display());
        EXPECT_TRUE(grab.has_value());
        // A grab that did not open is passed on as null, which leaves the hot keys unavailable;
        // the failure is already recorded by the line above.
        return std::make_unique<GlobalHotKeys>(grab ? std::move(grab).value() : nullptr, recorder_.hooks());
    }
    // Writes raw text under the preference key, for example shortcut.global.pickerArea, without
    // ShortcutStore::set(). A test can thus store text that is no combination, such as `cmd+`. The
    // ASSERT leaves only this function: the calling test goes on after a failure.
    static void store(const QString& id, const QString& text)
    {
        ASSERT_TRUE(PrefsStore::standard().set(QStringLiteral("shortcut.") + id, text).has_value());
    }

    ScopedPrefsFile prefs_;
    FakeRecorder recorder_;
};

// Ids count every command, bound or not, and 0 belongs to none. A command inserted ahead of others
// would shift their ids, and with them the numbers the tests below rely on.
TEST(GlobalHotKeyIDTest, IsThePositionCountedFromOne)
{
    EXPECT_EQ(GlobalHotKeys::hotKeyID(G::openMainPanel), 1U);
    EXPECT_EQ(GlobalHotKeys::hotKeyID(G::flagMistake), 5U);
    EXPECT_EQ(GlobalHotKeys::hotKeyID(G::pickerArea), 12U);
    EXPECT_EQ(GlobalHotKeys::hotKeyID(G::toggleTeleprompter), 21U);
}

struct ReloadCase {
    const char* name;
    // Empty text takes a default away, and so does text that cannot be read: neither falls back to
    // the default.
    std::map<QString, QString> stored; // store identifier -> text
    bool isRecording;
    std::set<std::uint32_t> expectedIDs;
};

class GlobalHotKeysReloadTest : public GlobalHotKeysTest, public testing::WithParamInterface<ReloadCase> {};

TEST_P(GlobalHotKeysReloadTest, RegistersTheCommandsThatHaveACombination)
{
    for (const auto& [id, text] : GetParam().stored) {
        store(id, text);
    }
    // Set before reload(), which goes by the flag when it decides about flagMistake.
    recorder_.isRecording = GetParam().isRecording;
    const std::unique_ptr<GlobalHotKeys> hotKeys = makeHotKeys();
    ASSERT_TRUE(hotKeys->isAvailable());
    hotKeys->reload();
    EXPECT_EQ(registeredIDs(*hotKeys), GetParam().expectedIDs);
    // A command without a usable combination is left out quietly and is no failure.
    EXPECT_TRUE(hotKeys->failures().empty());
}

// The defaults: 2 showRecordingToolbar (Ctrl+Alt+Enter), 5 flagMistake (Ctrl+Alt+M, while recording), 10-12 the
// pickers (Ctrl+Alt+Shift+3/4/5), 21 toggleTeleprompter (Ctrl+Alt+.).
INSTANTIATE_TEST_SUITE_P(
    Rows, GlobalHotKeysReloadTest,
    testing::Values(
        ReloadCase{"noOverrides", {}, false, {2, 10, 11, 12, 21}},
        ReloadCase{"recordingAddsFlagMistake", {}, true, {2, 5, 10, 11, 12, 21}},
        ReloadCase{"emptyTextRemovesPickerArea", {{"global.pickerArea", ""}}, false, {2, 10, 11, 21}},
        ReloadCase{"unreadableTextRemovesTheDefault", {{"global.toggleTeleprompter", "cmd+"}}, false, {2, 10, 11, 12}},
        ReloadCase{
            "storedComboAddsItsCommand", {{"global.captureArea", "shift+cmd+9"}}, false, {2, 10, 11, 12, 15, 21}},
        ReloadCase{"clearedFlagMistakeStaysOffWhileRecording", {{"global.flagMistake", ""}}, true, {2, 10, 11, 12, 21}},
        // Unbinding earlier commands moves no later id.
        ReloadCase{"idsStayWhenEarlierOnesGo",
                   {{"global.showRecordingToolbar", ""}, {"global.pickerDisplay", ""}, {"global.pickerWindow", ""}},
                   false,
                   {12, 21}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(GlobalHotKeysTest, FlagMistakeComesAndGoesWithTheTakeAndItsKeyIsFreedAfterwards)
{
    const std::unique_ptr<GlobalHotKeys> hotKeys = makeHotKeys();
    recorder_.isRecording = true;
    hotKeys->reload();
    EXPECT_EQ(hotKeys->commands().count(5), 1U);
    OtherXClient other(server().display());
    // 0x6d is the keysym of m. X grants a key with given modifiers to one client at a time, so the
    // refusal shows that the server holds our grab, beyond what commands() claims.
    EXPECT_FALSE(other.grab(0x6d, X11HotKeyGrab::controlMask | X11HotKeyGrab::mod1Mask)) << "Ctrl+Alt+M is ours";

    recorder_.isRecording = false;
    hotKeys->reload();
    EXPECT_EQ(hotKeys->commands().count(5), 0U);
    // The server may still be reading our release when the other program asks.
    EXPECT_TRUE(test::waitUntil([&] { return other.grab(0x6d, X11HotKeyGrab::controlMask | X11HotKeyGrab::mod1Mask); },
                                std::chrono::seconds(5)))
        << "Ctrl+Alt+M is kept";
}

TEST_F(GlobalHotKeysTest, AChangedShortcutTakesEffectWithoutAnotherReload)
{
    const std::unique_ptr<GlobalHotKeys> hotKeys = makeHotKeys();
    QSignalSpy changed(hotKeys.get(), &GlobalHotKeys::changed);
    hotKeys->reload();
    ASSERT_EQ(changed.count(), 1);

    ASSERT_TRUE(ShortcutStore::set(KeyCombo{"9", kShift | kCommand}, G::captureArea).has_value());
    EXPECT_EQ(hotKeys->commands().count(15), 1U);
    ASSERT_TRUE(ShortcutStore::set(std::nullopt, G::pickerArea).has_value());
    EXPECT_EQ(hotKeys->commands().count(12), 0U);
    // One for the reload and one for each of the two changes: 1 + 2 = 3. The event loop never
    // turned, so each change was applied before set() returned.
    EXPECT_EQ(changed.count(), 3);
}

TEST_F(GlobalHotKeysTest, APressRunsWhatItsIDStandsForWhenItIsHandled)
{
    // openMainPanel has no default combination; without this one, id 1 would not be registered and
    // its press would be dropped.
    store(QStringLiteral("global.openMainPanel"), QStringLiteral("shift+cmd+8"));
    const std::unique_ptr<GlobalHotKeys> hotKeys = makeHotKeys();
    hotKeys->reload();

    // These calls only queue the press. What an id stands for is looked up when the event loop
    // handles it, which is why 12 can still be dropped after it was pressed.
    hotKeys->hotKeyPressed(1);
    hotKeys->hotKeyPressed(2);
    hotKeys->hotKeyPressed(11);
    // Pressed, then unbound before the press is handled: the press is dropped.
    hotKeys->hotKeyPressed(12);
    ASSERT_TRUE(ShortcutStore::set(std::nullopt, G::pickerArea).has_value());
    // Never registered.
    hotKeys->hotKeyPressed(5);
    hotKeys->hotKeyPressed(0);
    hotKeys->hotKeyPressed(99);
    EXPECT_EQ(recorder_.toolbarShown, 0) << "ran before the event loop turned";
    // Waits for the press of 11. The extra turn of the loop after it lets anything still queued
    // run, so the exact counts below would show a press that should have been dropped.
    ASSERT_TRUE(processEventsUntil([&] { return !recorder_.performed.empty(); }));
    QCoreApplication::processEvents();

    EXPECT_EQ(recorder_.toolbarShown, 2) << "openMainPanel and showRecordingToolbar both show the toolbar";
    EXPECT_EQ(commandNames(recorder_.performed), commandNames({G::pickerWindow}));
}

TEST_F(GlobalHotKeysTest, ReportsEveryCombinationItCouldNotRegister)
{
    OtherXClient other(server().display());
    // Another program holds Ctrl+Alt+Shift+5 (pickerArea).
    ASSERT_TRUE(other.grab(0x35, X11HotKeyGrab::controlMask | X11HotKeyGrab::mod1Mask | X11HotKeyGrab::shiftMask));
    // captureWindow repeats pickerDisplay's Ctrl+Alt+Shift+3; captureText names a key no table knows.
    store(QStringLiteral("global.captureWindow"), QStringLiteral("shift+opt+cmd+3"));
    store(QStringLiteral("global.captureText"), QStringLiteral("cmd+\u00e9"));
    const std::unique_ptr<GlobalHotKeys> hotKeys = makeHotKeys();
    hotKeys->reload();

    // Of two commands with the same combination the earlier keeps it: pickerDisplay, id 10, stays
    // registered, and captureWindow fails and names it as the holder.
    EXPECT_EQ(registeredIDs(*hotKeys), (std::set<std::uint32_t>{2, 10, 11, 21}));
    const std::vector<GlobalHotKeyFailure> expected{
        {G::pickerArea, KeyCombo{"5", kShift | kOption | kCommand}, Reason::usedByAnotherProgram, std::nullopt},
        {G::captureWindow, KeyCombo{"3", kShift | kOption | kCommand}, Reason::usedByAnotherCommand, G::pickerDisplay},
        {G::captureText, KeyCombo{"\u00e9", kCommand}, Reason::noSuchKey, std::nullopt},
    };
    EXPECT_EQ(hotKeys->failures(), expected);
    ASSERT_EQ(hotKeys->failures().size(), 3U);
    // The stored modifiers are shown as this platform's keys, cmd as Ctrl and opt as Alt: shift,
    // opt, cmd and 5 read Ctrl+Alt+Shift+5.
    EXPECT_EQ(hotKeys->failures()[0].comboText(), QStringLiteral("Ctrl+Alt+Shift+5"));
    EXPECT_EQ(hotKeys->failures()[0].reasonText(), QStringLiteral("Held by another program"));
    EXPECT_EQ(hotKeys->failures()[1].reasonText(), QStringLiteral("Also the hot key of Record Display"));
}

TEST_F(GlobalHotKeysTest, AKeyPressAnywhereReachesTheRecorder)
{
    const std::unique_ptr<GlobalHotKeys> hotKeys = makeHotKeys();
    recorder_.isRecording = true;
    hotKeys->reload();
    ASSERT_TRUE(server().run(QStringLiteral("xdotool"),
                             {QStringLiteral("key"), QStringLiteral("ctrl+alt+shift+4"), QStringLiteral("ctrl+alt+m"),
                              QStringLiteral("ctrl+alt+period"), QStringLiteral("ctrl+alt+Return")}));
    // Return is sent last, so its toolbar call means the three keys before it were handled;
    // performed must hold those in the order pressed. Ctrl+Alt+M is among them only because the
    // take was running at the reload.
    ASSERT_TRUE(processEventsUntil([&] { return recorder_.toolbarShown == 1; }));
    EXPECT_EQ(commandNames(recorder_.performed),
              commandNames({G::pickerWindow, G::flagMistake, G::toggleTeleprompter}));
}

TEST(GlobalHotKeysWithoutX11Test, DoNothingOnWaylandAndSaySo)
{
    struct Row {
        const char* name;
        const char* platform;
        const char* sessionType;
        const char* waylandDisplay;
        bool available;
    };
    // One sign of Wayland is enough to refuse, be it the session type or a display name. The
    // platform alone cannot decide: under Xwayland it is xcb, as in a plain X11 session.
    const std::vector<Row> rows{
        {"X11 session", "xcb", "x11", "", true},
        {"no session type", "xcb", "", "", true},
        {"Wayland platform", "wayland", "wayland", "wayland-0", false},
        {"Xwayland inside a Wayland session", "xcb", "wayland", "wayland-0", false},
        {"Wayland display without a session type", "xcb", "", "wayland-0", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(GlobalHotKeys::grabsOnX11(QString::fromLatin1(row.platform), QString::fromLatin1(row.sessionType),
                                            QString::fromLatin1(row.waylandDisplay)),
                  row.available)
            << row.name;
    }

    FakeRecorder recorder;
    // With a null grab, reloading and pressing must have no effect. Id 2 would show the toolbar if
    // it were registered, and the event loop is turned so that a queued press would have run
    // before the checks.
    GlobalHotKeys hotKeys(std::unique_ptr<X11HotKeyGrab>(), recorder.hooks());
    hotKeys.reload();
    hotKeys.hotKeyPressed(2);
    QCoreApplication::processEvents();
    EXPECT_FALSE(hotKeys.isAvailable());
    EXPECT_TRUE(hotKeys.commands().empty());
    // The missing grab is reported by isAvailable() alone, not as one failure for each
    // combination.
    EXPECT_TRUE(hotKeys.failures().empty());
    EXPECT_EQ(recorder.toolbarShown, 0);
}

} // namespace
} // namespace vorlen
