#include "Services/Recording/EventRecorder.h"

#include "Core/Input/GlobalCommand.h"
#include "Core/Input/KeyCombo.h"
#include "Core/Input/ShortcutStore.h"
#include "Core/ScopedPrefsFile.h"
#include "Platform/Capture/X11InputSource.h"
#include "Platform/Capture/XServerSuite.h"
#include "Services/Recording/CaptureSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace vorlen {
namespace {

using test::waitUntil;

// Stored key codes of the keys typed below.
constexpr std::int64_t kC = 8;
constexpr std::int64_t kV = 9;
constexpr std::int64_t kS = 1;
constexpr std::int64_t kM = 46;
constexpr std::int64_t kEscape = 53;
constexpr std::int64_t kCtrl = 55;
constexpr std::int64_t kShift = 56;
constexpr std::int64_t kAlt = 58;

struct HotKeyCase {
    const char* name;
    // What the person stored for the flag's hot key; nothing keeps its default, Ctrl+Alt+M.
    std::optional<QString> storedFlagCombo;
    // The key codes of the presses kept, in order.
    std::vector<std::int64_t> expectedPresses;
};

// A person works the recorder with its hot keys during a take, between two shortcuts of their own: Ctrl+C, the
// stop hot key they chose (Ctrl+Alt+Shift+S), the flag's (Ctrl+Alt+M), Ctrl+V, then Escape. The keys come from
// xdotool through the X server to the recorder's input source; the hot keys are the ones the user's shortcuts
// name, read as a take reads them.
class EventRecorderHotKeyTest : public test::XServerSuite<>, public testing::WithParamInterface<HotKeyCase> {
protected:
    ScopedPrefsFile prefs_;
};

TEST_P(EventRecorderHotKeyTest, TheApplicationsOwnHotKeysAreNoKeystrokes)
{
    const HotKeyCase& row = GetParam();
    ASSERT_TRUE(ShortcutStore::set(KeyCombo::fromStorage(QStringLiteral("shift+opt+cmd+s")),
                                   GlobalCommand(GlobalCommand::stopRecording))
                    .has_value());
    if (row.storedFlagCombo) {
        ASSERT_TRUE(
            ShortcutStore::set(KeyCombo::fromStorage(*row.storedFlagCombo), GlobalCommand(GlobalCommand::flagMistake))
                .has_value());
    }

    X11InputSource source(server().display());
    EventRecorder recorder(
        source, nullptr,
        EventRecorder::Options::fromSettings(QRectF(0, 0, 640, 480), {}, 480, CaptureSettings::read().events));
    ASSERT_TRUE(recorder.start());
    ASSERT_TRUE(server().run(QStringLiteral("xdotool"),
                             {QStringLiteral("key"), QStringLiteral("ctrl+c"), QStringLiteral("ctrl+alt+shift+s"),
                              QStringLiteral("ctrl+alt+m"), QStringLiteral("ctrl+v"), QStringLiteral("Escape")}));
    // The server hands the keys on in order: Escape's release comes last.
    ASSERT_TRUE(waitUntil([&] {
        const std::vector<EventNormalizer::RawKey> keys = recorder.events().keys;
        return std::any_of(keys.begin(), keys.end(),
                           [](const auto& key) { return key.keyCode == kEscape && !key.isDown; });
    }));
    recorder.stop();

    std::vector<std::int64_t> presses;
    for (const EventNormalizer::RawKey& key : recorder.events().keys) {
        if (key.isDown) {
            presses.push_back(key.keyCode);
        }
        EXPECT_NE(key.keyCode, kS) << "the stop hot key's key";
        EXPECT_NE(key.keyCode, kShift) << "the stop hot key's Shift";
        if (!row.storedFlagCombo) {
            EXPECT_NE(key.keyCode, kM) << "the flag hot key's key";
            EXPECT_NE(key.keyCode, kAlt) << "a hot key's Alt";
        }
    }
    EXPECT_EQ(presses, row.expectedPresses);
}

// The take's journal hands the events over every few moments; one handover falls while Ctrl and Alt are down and
// before M. The flag's hot key is no keystroke all the same.
TEST_F(EventRecorderHotKeyTest, AHandoverBetweenAHotKeysModifiersAndItsKeyKeepsNoneOfThem)
{
    X11InputSource source(server().display());
    EventRecorder recorder(
        source, nullptr,
        EventRecorder::Options::fromSettings(QRectF(0, 0, 640, 480), {}, 480, CaptureSettings::read().events));
    ASSERT_TRUE(recorder.start());
    const auto xdotool = [&](QStringList arguments) { return server().run(QStringLiteral("xdotool"), arguments); };
    const auto pressed = [](const std::vector<EventNormalizer::RawKey>& keys, std::int64_t code, bool down) {
        return std::any_of(keys.begin(), keys.end(),
                           [&](const auto& key) { return key.keyCode == code && key.isDown == down; });
    };
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+c")}));
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl+alt")}));
    ASSERT_TRUE(waitUntil([&] { return pressed(recorder.events().keys, kAlt, true); }));
    EventNormalizer::RawEvents handed = recorder.takeEvents();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+m")}));
    ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl+alt")}));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(waitUntil([&] { return pressed(recorder.events().keys, kEscape, false); }));
    recorder.stop();

    EventNormalizer::RawEvents rest = recorder.takeEvents();
    handed.keys.insert(handed.keys.end(), rest.keys.begin(), rest.keys.end());
    std::vector<std::int64_t> presses;
    for (const EventNormalizer::RawKey& key : handed.keys) {
        if (key.isDown) {
            presses.push_back(key.keyCode);
        }
    }
    EXPECT_EQ(presses, (std::vector<std::int64_t>{kCtrl, kC, kEscape}));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, EventRecorderHotKeyTest,
    testing::Values(HotKeyCase{"defaultFlagHotKey", std::nullopt, {kCtrl, kC, kCtrl, kV, kEscape}},
                    // No longer a hot key of the application: Ctrl+Alt+M is the person's own shortcut.
                    HotKeyCase{"flagHotKeyCleared", QString(), {kCtrl, kC, kCtrl, kAlt, kM, kCtrl, kV, kEscape}}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace vorlen
