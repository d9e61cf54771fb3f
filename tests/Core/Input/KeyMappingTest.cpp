/*
 * Checks the KeyMapping functions, which translate between X11 key codes, keysyms, Qt keys and the
 * 16-bit key codes stored in a KeyCombo, and do the same for modifiers. Tables of cases pin single
 * translations, while plain tests walk KeyCombo's name tables and the mapping's own rows to prove
 * that look-ups can be reversed. The last table feeds whole key presses to `comboForKeyPress`,
 * which draws on position, Qt key, modifiers and typed text together. Ctrl stands for command and
 * Super for control throughout, so expected values look swapped when read as plain X11 names.
 */
#include "Core/Input/KeyMapping.h"

#include "Core/ModifierBits.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace vorlen {
namespace {

using namespace KeyMapping;

struct X11Case {
    const char* name;
    std::uint32_t x11Keycode;
    // Zero is a real stored code, the letter a, so a key without a mapping has to be nullopt and
    // can't be told by 0.
    std::optional<std::uint16_t> expected;
};

class KeyMappingX11Test : public testing::TestWithParam<X11Case> {};

TEST_P(KeyMappingX11Test, MapsKeyPositions)
{
    EXPECT_EQ(keyCodeForX11Keycode(GetParam().x11Keycode), GetParam().expected);
    // Rows without a stored code have nothing to look up backwards. For the others the reverse
    // must give the very same position: 38 gives 0, and 0 gives 38 again.
    if (GetParam().expected) {
        EXPECT_EQ(x11KeycodeForKeyCode(*GetParam().expected), GetParam().x11Keycode);
    }
}

// X11 key code = evdev code + 8; stored codes are the ANSI positions (a 0, 1 18, = 24, return 36, ...).
INSTANTIATE_TEST_SUITE_P(Rows, KeyMappingX11Test,
                         testing::Values(X11Case{"letterA", 38, 0},       // KEY_A 30
                                         X11Case{"digit1", 10, 18},       // KEY_1 2
                                         X11Case{"equals", 21, 24},       // KEY_EQUAL 13
                                         X11Case{"grave", 49, 50},        // KEY_GRAVE 41
                                         X11Case{"backslash", 51, 42},    // KEY_BACKSLASH 43
                                         X11Case{"return", 36, 36},       // KEY_ENTER 28
                                         X11Case{"keypadEnter", 104, 76}, // KEY_KPENTER 96
                                         X11Case{"escape", 9, 53},        // KEY_ESC 1
                                         X11Case{"backspace", 22, 51},    // KEY_BACKSPACE 14: "delete"
                                         X11Case{"delete", 119, 117},     // KEY_DELETE 111: "forwardDelete"
                                         X11Case{"home", 110, 115},       // KEY_HOME 102
                                         X11Case{"up", 111, 126},         // KEY_UP 103
                                         X11Case{"f1", 67, 122},          // KEY_F1 59
                                         X11Case{"leftCtrlIsCommand", 37, 55},
                                         X11Case{"rightCtrlIsRightCommand", 105, 54},
                                         X11Case{"leftSuperIsControl", 133, 59}, X11Case{"leftAltIsOption", 64, 58},
                                         X11Case{"capsLock", 66, 57}, X11Case{"keypad5", 84, 87}, // KEY_KP5 76
                                         X11Case{"none", 0, std::nullopt}, X11Case{"unknown", 250, std::nullopt}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(KeyMappingTest, EveryStoredKeyHasAPositionAndASymbol)
{
    // So every combination of the key tables can be grabbed as a hot key and recorded back to the same name.
    for (const auto* names : {&KeyCombo::specialCodes(), &KeyCombo::charCodes()}) {
        for (const auto& [name, code] : *names) {
            // The assertions stop the test at the first name without a position or symbol, because
            // the optional is dereferenced right after.
            const auto x11Keycode = x11KeycodeForKeyCode(code);
            ASSERT_TRUE(x11Keycode.has_value()) << name.toStdString();
            EXPECT_EQ(keyCodeForX11Keycode(*x11Keycode), code) << name.toStdString();
            // Symbols must survive the round trip as well, even where several share a code: 24
            // gives the keysym of "=", and that gives 24 again.
            const auto keysym = keysymForKeyCode(code);
            ASSERT_TRUE(keysym.has_value()) << name.toStdString();
            EXPECT_EQ(keyCodeForKeysym(*keysym), code) << name.toStdString();
        }
    }
}

TEST(KeyMappingTest, PositionsAreUnique)
{
    std::map<std::uint32_t, std::uint16_t> seen;
    for (const KeyRow& row : table()) {
        // Rows with position 0 have no key position and may repeat, so they stay out of the check.
        // Among the rest, `emplace` reports false for a position already seen; such a duplicate
        // would give one physical key two stored codes.
        if (row.x11Keycode != 0) {
            EXPECT_TRUE(seen.emplace(row.x11Keycode, row.keyCode).second) << row.x11Keycode;
        }
    }
}

struct KeysymCase {
    const char* name;
    std::uint32_t keysym;
    std::optional<std::uint16_t> expected;
};

// Tested in one direction only, since several symbols lead to one code: 0x61 and 0x41 both give 0,
// and the way back can return just one of them.
class KeyMappingKeysymTest : public testing::TestWithParam<KeysymCase> {};

TEST_P(KeyMappingKeysymTest, MapsSymbols)
{
    EXPECT_EQ(keyCodeForKeysym(GetParam().keysym), GetParam().expected);
}

// Shifted symbols resolve to the key that types them: "+" (0x2b) gives 24, the code of "=", and
// ISO_Left_Tab, which X11 sends for Shift+Tab, gives 48 like Tab.
INSTANTIATE_TEST_SUITE_P(Rows, KeyMappingKeysymTest,
                         testing::Values(KeysymCase{"smallA", 0x61, 0}, KeysymCase{"capitalA", 0x41, 0},
                                         KeysymCase{"plusSharesEquals", 0x2b, 24}, KeysymCase{"return", 0xff0d, 36},
                                         KeysymCase{"isoLeftTab", 0xfe20, 48}, KeysymCase{"keypadEnter", 0xff8d, 76},
                                         KeysymCase{"f1", 0xffbe, 122}, KeysymCase{"levelThreeShift", 0xfe03, 61},
                                         KeysymCase{"none", 0, std::nullopt},
                                         KeysymCase{"unknown", 0x1234, std::nullopt}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(KeyMappingTest, ReverseLookUpsTakeTheMainRow)
{
    EXPECT_EQ(keysymForKeyCode(24), 0x3du);   // "=", not "+"
    EXPECT_EQ(keysymForKeyCode(48), 0xff09u); // Tab, not ISO_Left_Tab
    // A code without a position yields nullopt and not 0, which would look like a key code.
    EXPECT_EQ(x11KeycodeForKeyCode(52), std::nullopt);
}

struct QtKeyCase {
    const char* name;
    int qtKey;
    // Needed beside the key because Qt uses one value for the main and the keypad key: Key_5 is 23
    // alone but 87 with KeypadModifier.
    Qt::KeyboardModifiers modifiers;
    std::optional<std::uint16_t> expected;
};

class KeyMappingQtKeyTest : public testing::TestWithParam<QtKeyCase> {};

TEST_P(KeyMappingQtKeyTest, MapsQtKeys)
{
    EXPECT_EQ(keyCodeForQtKey(GetParam().qtKey, GetParam().modifiers), GetParam().expected);
}

// The keypad flag is a preference and no condition: Key_Home with the flag still finds 115, and
// Key_Enter gives 76 with or without it. Key_Exclam has no row, so a shifted digit can't be found
// by its Qt key.
INSTANTIATE_TEST_SUITE_P(Rows, KeyMappingQtKeyTest,
                         testing::Values(QtKeyCase{"letter", Qt::Key_A, {}, 0}, QtKeyCase{"digit", Qt::Key_5, {}, 23},
                                         QtKeyCase{"keypadDigit", Qt::Key_5, Qt::KeypadModifier, 87},
                                         QtKeyCase{"plus", Qt::Key_Plus, {}, 24},
                                         QtKeyCase{"keypadPlus", Qt::Key_Plus, Qt::KeypadModifier, 69},
                                         QtKeyCase{"keypadEnter", Qt::Key_Enter, Qt::KeypadModifier, 76},
                                         QtKeyCase{"enterWithoutKeypadFlag", Qt::Key_Enter, {}, 76},
                                         QtKeyCase{"return", Qt::Key_Return, {}, 36},
                                         QtKeyCase{"keypadHomeFallsBack", Qt::Key_Home, Qt::KeypadModifier, 115},
                                         QtKeyCase{"backtab", Qt::Key_Backtab, Qt::ShiftModifier, 48},
                                         QtKeyCase{"grave", Qt::Key_QuoteLeft, {}, 50},
                                         QtKeyCase{"f12", Qt::Key_F12, {}, 111},
                                         QtKeyCase{"ctrlKeyIsCommand", Qt::Key_Control, {}, 55},
                                         QtKeyCase{"metaKeyIsControl", Qt::Key_Meta, {}, 59},
                                         QtKeyCase{"exclamNotMapped", Qt::Key_Exclam, Qt::ShiftModifier, std::nullopt},
                                         QtKeyCase{"unknown", Qt::Key_unknown, {}, std::nullopt},
                                         QtKeyCase{"zero", 0, {}, std::nullopt}),
                         [](const auto& row) { return std::string(row.param.name); });

struct ModifierCase {
    const char* name;
    Qt::KeyboardModifiers qt;
    std::uint64_t bits;
    std::uint16_t x11State;
};

class KeyMappingModifierTest : public testing::TestWithParam<ModifierCase> {};

// The four calls make each row an exact two-way pair, so a row may hold only modifiers known to
// all three forms. In the row "all", the X11 state is 4 + 64 + 8 + 1 = 77.
TEST_P(KeyMappingModifierTest, MapsModifiersBothWays)
{
    EXPECT_EQ(modifierBits(GetParam().qt), GetParam().bits);
    EXPECT_EQ(qtModifiers(GetParam().bits), GetParam().qt);
    EXPECT_EQ(x11ModifierState(GetParam().bits), GetParam().x11State);
    EXPECT_EQ(modifierBitsForX11State(GetParam().x11State), GetParam().bits);
}

// X11 masks: Shift 1, Control 4, Mod1 (Alt) 8, Mod4 (Super) 64.
INSTANTIATE_TEST_SUITE_P(
    Rows, KeyMappingModifierTest,
    testing::Values(ModifierCase{"none", {}, 0, 0}, ModifierCase{"ctrlIsCommand", Qt::ControlModifier, kCommand, 4},
                    ModifierCase{"superIsControl", Qt::MetaModifier, kControl, 64},
                    ModifierCase{"altIsOption", Qt::AltModifier, kOption, 8},
                    ModifierCase{"shift", Qt::ShiftModifier, kShift, 1},
                    ModifierCase{"all", Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier | Qt::ShiftModifier,
                                 kCommand | kControl | kOption | kShift, 77}),
    [](const auto& row) { return std::string(row.param.name); });

// A lock that happens to be on must not alter a combination: X11 state 22 (2 + 4 + 16) has to read
// the same as plain 4. The keypad flag serves to pick the key in `keyCodeForQtKey` and is no part
// of the stored modifiers.
TEST(KeyMappingTest, DropsModifiersWithoutStoredBits)
{
    EXPECT_EQ(modifierBits(Qt::KeypadModifier | Qt::GroupSwitchModifier), 0u);
    EXPECT_EQ(modifierBitsForX11State(2 | 4 | 16), kCommand); // Lock and Mod2 (Num Lock) dropped
    EXPECT_EQ(x11ModifierState(0x10000 | 0x800000), 0);       // caps lock and function bits
}

struct PressCase {
    const char* name;
    // Zero stands for a press without a known position; the Qt key then has to name the key.
    std::uint32_t x11Keycode;
    int qtKey;
    Qt::KeyboardModifiers modifiers;
    // With Ctrl held this can be a control character, such as "\x02" for Ctrl+B, which is no
    // usable key name.
    QString text;
    KeyCombo expected;
};

class KeyMappingPressTest : public testing::TestWithParam<PressCase> {};

// The position goes before the typed symbol, and the Qt key steps in without one. When neither is
// mapped, the key is named by its character: by the text if printable, otherwise from the Qt key,
// in lower case.
TEST_P(KeyMappingPressTest, RecordsCombination)
{
    const PressCase& row = GetParam();
    EXPECT_EQ(comboForKeyPress(row.x11Keycode, row.qtKey, row.modifiers, row.text), row.expected);
}

// A mapped key may still lack a name: position 67 is code 122, yet the recorded key is empty.
// Keypad Enter is code 76 but records as "return" with no modifiers, as the keypad flag is
// dropped.
INSTANTIATE_TEST_SUITE_P(
    Rows, KeyMappingPressTest,
    testing::Values(
        PressCase{"ctrlBByPosition", 56, Qt::Key_B, Qt::ControlModifier, QStringLiteral("\x02"), {"b", kCommand}},
        PressCase{"ctrlBByQtKey", 0, Qt::Key_B, Qt::ControlModifier, QStringLiteral("\x02"), {"b", kCommand}},
        // Shift+1 on a US layout: the position names the key "1", not the "!" it typed
        PressCase{"shiftDigit", 10, Qt::Key_Exclam, Qt::ShiftModifier, QStringLiteral("!"), {"1", kShift}},
        PressCase{"keypadEnter", 104, Qt::Key_Enter, Qt::KeypadModifier, QStringLiteral("\r"), {"return", 0}},
        PressCase{"superAltArrow",
                  111,
                  Qt::Key_Up,
                  Qt::MetaModifier | Qt::AltModifier,
                  QString(),
                  {"up", kControl | kOption}},
        PressCase{"functionKeyHasNoName", 67, Qt::Key_F1, {}, QString(), {"", 0}},
        PressCase{"unmappedKeyKeepsText", 0, Qt::Key_Eacute, {}, QStringLiteral("\u00E9"), {"\u00E9", 0}},
        PressCase{"unmappedKeyWithControlText",
                  0,
                  Qt::Key_Eacute,
                  Qt::ControlModifier,
                  QStringLiteral("\x01"),
                  {"\u00E9", kCommand}}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace vorlen
