/*
 * Tests the two halves of turning a key press into an editor command: comboForEvent makes a key
 * name and modifier bits from a Qt event, and resolve looks that combination up and returns a
 * command or nothing. Two tables cover the default bindings and the event conversion. The tests
 * between them store a binding through ShortcutStore and resolve straight afterwards, with no
 * reload in between, so the lookup has to see the store's current contents.
 */
#include "Editor/Window/EditorShortcuts.h"

#include "Core/Input/ShortcutStore.h"
#include "Core/ScopedPrefsFile.h"

#include <gtest/gtest.h>

namespace vorlen {
namespace {

using EditorShortcuts::DispatchState;

// The command bit is what Qt reports as ControlModifier, so it is the Ctrl key in the rows below;
// the Super key maps to KeyCombo::control instead.
constexpr std::uint64_t kCmd = KeyCombo::command;
constexpr std::uint64_t kShift = KeyCombo::shift;
constexpr std::uint64_t kOpt = KeyCombo::option;

// One row of the default table. The name becomes part of the gtest name, so it must be unique and
// made of letters, digits or underscores.
struct ShortcutCase {
    const char* name;
    const char* key;
    std::uint64_t modifiers;
    // Two flags in a fixed order. Going by the Escape rows, the first is set while a marker is
    // pending and the second while the select tool is active.
    DispatchState state;
    // No value means the combination must resolve to nothing; clearsSelection is then not
    // compared.
    std::optional<EditorCommand> expected;
    bool clearsSelection = false;
};

class DefaultShortcutTest : public testing::TestWithParam<ShortcutCase> {
protected:
    // Declared in the fixture so that it exists before the test body runs and lasts until the body
    // is done.
    ScopedPrefsFile prefs_;
};

TEST_P(DefaultShortcutTest, PicksTheCommandOfTheDefaultBindings)
{
    const ShortcutCase& row = GetParam();
    const auto dispatch = EditorShortcuts::resolve(KeyCombo{QString::fromUtf8(row.key), row.modifiers}, row.state);
    // Stops on a mismatch, so inside the if below the expected command is known to exist.
    ASSERT_EQ(dispatch.has_value(), row.expected.has_value());
    if (dispatch) {
        EXPECT_EQ(dispatch->command, *row.expected);
        EXPECT_EQ(dispatch->clearsSelection, row.clearsSelection);
    }
}

// The Escape rows show the precedence: {true, true} cancels the marker whatever the tool, {false,
// false} only cancels the blade, and {false, true} also clears the selection. The forwardDelete
// rows show that the fallback keeps the modifiers: Shift still gives rippleDelete, while Ctrl
// gives nothing.
INSTANTIATE_TEST_SUITE_P(
    Rows, DefaultShortcutTest,
    testing::Values(ShortcutCase{"space", "space", 0, {}, EditorCommand::playPause},
                    ShortcutCase{"undo", "z", kCmd, {}, EditorCommand::undo},
                    // Modifier sets match exactly.
                    ShortcutCase{"undoWithAltIsNothing", "z", kCmd | kOpt, {}, std::nullopt},
                    ShortcutCase{"plainZIsNothing", "z", 0, {}, std::nullopt},
                    ShortcutCase{"redo", "z", kCmd | kShift, {}, EditorCommand::redo},
                    // Delete is bound to three commands; deleting the selection wins.
                    ShortcutCase{"deleteSharedKey", "delete", 0, {}, EditorCommand::deleteSelection},
                    ShortcutCase{"rippleDelete", "delete", kShift, {}, EditorCommand::rippleDelete},
                    // Delete, which no command names, does what Backspace does.
                    ShortcutCase{"forwardDelete", "forwardDelete", 0, {}, EditorCommand::deleteSelection},
                    ShortcutCase{"shiftForwardDelete", "forwardDelete", kShift, {}, EditorCommand::rippleDelete},
                    ShortcutCase{"ctrlForwardDeleteIsNothing", "forwardDelete", kCmd, {}, std::nullopt},
                    // Escape is shared by the two cancels.
                    ShortcutCase{"escapeSelectTool", "escape", 0, {false, true}, EditorCommand::cancelBlade, true},
                    ShortcutCase{"escapeBladeTool", "escape", 0, {false, false}, EditorCommand::cancelBlade},
                    ShortcutCase{"escapeMarkerPending", "escape", 0, {true, true}, EditorCommand::cancelMarker},
                    // Ctrl+Shift+= is bound to nothing, and zooms in like Ctrl+=.
                    ShortcutCase{"ctrlShiftEqualsZooms", "=", kCmd | kShift, {}, EditorCommand::zoomIn},
                    ShortcutCase{"ctrlEquals", "=", kCmd, {}, EditorCommand::zoomIn},
                    ShortcutCase{"unboundKey", "q", kCmd | kOpt | kShift, {}, std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

class UserShortcutTest : public testing::Test {
protected:
    ScopedPrefsFile prefs_;
};

TEST_F(UserShortcutTest, AStoredBindingReplacesTheDefaultAtTheNextPress)
{
    ASSERT_TRUE(ShortcutStore::set(KeyCombo{QStringLiteral("p"), 0}, EditorCommand::playPause).has_value());
    // The stored key replaces the default instead of being added to it, so Space must now do
    // nothing.
    EXPECT_FALSE(EditorShortcuts::resolve(KeyCombo{QStringLiteral("space"), 0}, {}).has_value());
    const auto dispatch = EditorShortcuts::resolve(KeyCombo{QStringLiteral("p"), 0}, {});
    ASSERT_TRUE(dispatch);
    EXPECT_EQ(dispatch->command, EditorCommand::playPause);
}

TEST_F(UserShortcutTest, TwoCommandsOnOneKeyRunTheEarlierOne)
{
    // split (Timeline Editing) comes before undo (Edit History) in command order.
    ASSERT_TRUE(ShortcutStore::set(KeyCombo{QStringLiteral("z"), kCmd}, EditorCommand::split).has_value());
    const auto dispatch = EditorShortcuts::resolve(KeyCombo{QStringLiteral("z"), kCmd}, {});
    ASSERT_TRUE(dispatch);
    EXPECT_EQ(dispatch->command, EditorCommand::split);
}

TEST_F(UserShortcutTest, ABoundCtrlShiftEqualsRunsItsOwnCommand)
{
    // By default this combination falls back to zoomIn; a binding of its own has to be found
    // before that fallback applies.
    ASSERT_TRUE(ShortcutStore::set(KeyCombo{QStringLiteral("="), kCmd | kShift}, EditorCommand::fitToView).has_value());
    const auto dispatch = EditorShortcuts::resolve(KeyCombo{QStringLiteral("="), kCmd | kShift}, {});
    ASSERT_TRUE(dispatch);
    EXPECT_EQ(dispatch->command, EditorCommand::fitToView);
}

TEST_F(UserShortcutTest, AnEmptyBindingLeavesTheCommandWithoutAKey)
{
    // A stored empty binding differs from no stored binding: the first removes the key, the second
    // leaves the default in force.
    ASSERT_TRUE(ShortcutStore::set(std::nullopt, EditorCommand::playPause).has_value());
    EXPECT_FALSE(EditorShortcuts::resolve(KeyCombo{QStringLiteral("space"), 0}, {}).has_value());
}

struct EventCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    // The text the event carries. It may differ from the expected key name, which follows the key
    // code.
    const char* text;
    const char* expectedKey;
    std::uint64_t expectedModifiers;
};

// Needs no prefs, because the conversion is tested without looking at bindings.
class KeyEventComboTest : public testing::TestWithParam<EventCase> {};

TEST_P(KeyEventComboTest, NamesTheKeyAndKeepsOnlyTheFourModifiers)
{
    const EventCase& row = GetParam();
    const QKeyEvent event(QEvent::KeyPress, row.key, row.modifiers, QString::fromUtf8(row.text));
    const KeyCombo combo = EditorShortcuts::comboForEvent(event);
    EXPECT_EQ(combo.key, QString::fromUtf8(row.expectedKey));
    EXPECT_EQ(combo.modifiers, row.expectedModifiers);
}

// Ctrl+Shift+Z carries the text "Z" but must give "z" with both bits set, the form in which redo
// is bound. Keypad Enter loses its keypad flag and shares the name "return".
INSTANTIATE_TEST_SUITE_P(Rows, KeyEventComboTest,
                         testing::Values(EventCase{"space", Qt::Key_Space, Qt::NoModifier, " ", "space", 0},
                                         // Ctrl makes a control character; the letter still names the key.
                                         EventCase{"ctrlZ", Qt::Key_Z, Qt::ControlModifier, "\x1a", "z", kCmd},
                                         EventCase{"ctrlShiftZ", Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier,
                                                   "Z", "z", kCmd | kShift},
                                         // The keypad flag is not a modifier of a shortcut.
                                         EventCase{"keypadEnter", Qt::Key_Enter, Qt::KeypadModifier, "\r", "return", 0},
                                         EventCase{"superOne", Qt::Key_1, Qt::MetaModifier, "1", "1",
                                                   KeyCombo::control}),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace vorlen
