/*
 * Translates keys and modifiers between the stored format's codes and those of X11 and Qt. One
 * table of rows serves all key conversions: each function searches it by one column and returns
 * another, and the first matching row wins, so row order decides between alternatives. Modifiers
 * are converted bit by bit with the same pairing throughout, Ctrl for command and Super for
 * control. A key press brings these parts together: its position is looked up, named through
 * KeyCombo and joined with its modifier bits.
 */
#include "Core/Input/KeyMapping.h"

#include <QChar>

#include <algorithm>
#include <array>

namespace vorlen::KeyMapping {

namespace {

// X11 core modifier masks (X.h).
constexpr std::uint16_t kShiftMask = 1 << 0;
constexpr std::uint16_t kControlMask = 1 << 2;
// Alt by the usual X11 modifier mapping, in which Mod1 carries it.
constexpr std::uint16_t kMod1Mask = 1 << 3;
// Super by the usual X11 modifier mapping, in which Mod4 carries it.
constexpr std::uint16_t kMod4Mask = 1 << 6;

constexpr bool K = true; // a keypad row

// Main rows by key code first; rows with x11Keycode 0 only add another symbol or Qt key for a code above.
// x11Keycode = evdev code + 8 (KEY_A 30 -> 38); keysyms from X11/keysymdef.h.
constexpr std::array kKeyRows = std::to_array<KeyRow>({
    {0, 38, 0x61, Qt::Key_A, false},
    {1, 39, 0x73, Qt::Key_S, false},
    {2, 40, 0x64, Qt::Key_D, false},
    {3, 41, 0x66, Qt::Key_F, false},
    {4, 43, 0x68, Qt::Key_H, false},
    {5, 42, 0x67, Qt::Key_G, false},
    {6, 52, 0x7a, Qt::Key_Z, false},
    {7, 53, 0x78, Qt::Key_X, false},
    {8, 54, 0x63, Qt::Key_C, false},
    {9, 55, 0x76, Qt::Key_V, false},
    {10, 94, 0, 0, false}, // the ISO key beside left Shift; its symbol differs by layout
    {11, 56, 0x62, Qt::Key_B, false},
    {12, 24, 0x71, Qt::Key_Q, false},
    {13, 25, 0x77, Qt::Key_W, false},
    {14, 26, 0x65, Qt::Key_E, false},
    {15, 27, 0x72, Qt::Key_R, false},
    {16, 29, 0x79, Qt::Key_Y, false},
    {17, 28, 0x74, Qt::Key_T, false},
    {18, 10, 0x31, Qt::Key_1, false},
    {19, 11, 0x32, Qt::Key_2, false},
    {20, 12, 0x33, Qt::Key_3, false},
    {21, 13, 0x34, Qt::Key_4, false},
    {22, 15, 0x36, Qt::Key_6, false},
    {23, 14, 0x35, Qt::Key_5, false},
    {24, 21, 0x3d, Qt::Key_Equal, false},
    {25, 18, 0x39, Qt::Key_9, false},
    {26, 16, 0x37, Qt::Key_7, false},
    {27, 20, 0x2d, Qt::Key_Minus, false},
    {28, 17, 0x38, Qt::Key_8, false},
    {29, 19, 0x30, Qt::Key_0, false},
    {30, 35, 0x5d, Qt::Key_BracketRight, false},
    {31, 32, 0x6f, Qt::Key_O, false},
    {32, 30, 0x75, Qt::Key_U, false},
    {33, 34, 0x5b, Qt::Key_BracketLeft, false},
    {34, 31, 0x69, Qt::Key_I, false},
    {35, 33, 0x70, Qt::Key_P, false},
    {36, 36, 0xff0d, Qt::Key_Return, false},
    {37, 46, 0x6c, Qt::Key_L, false},
    {38, 44, 0x6a, Qt::Key_J, false},
    {39, 48, 0x27, Qt::Key_Apostrophe, false},
    {40, 45, 0x6b, Qt::Key_K, false},
    {41, 47, 0x3b, Qt::Key_Semicolon, false},
    {42, 51, 0x5c, Qt::Key_Backslash, false},
    {43, 59, 0x2c, Qt::Key_Comma, false},
    {44, 61, 0x2f, Qt::Key_Slash, false},
    {45, 57, 0x6e, Qt::Key_N, false},
    {46, 58, 0x6d, Qt::Key_M, false},
    {47, 60, 0x2e, Qt::Key_Period, false},
    {48, 23, 0xff09, Qt::Key_Tab, false},
    {49, 65, 0x20, Qt::Key_Space, false},
    {50, 49, 0x60, Qt::Key_QuoteLeft, false},
    {51, 22, 0xff08, Qt::Key_Backspace, false},
    {53, 9, 0xff1b, Qt::Key_Escape, false},
    // Modifier keys: Ctrl is held for Command, Super for Control, Alt for Option. Qt names no side of Ctrl,
    // Shift or Alt, so the left keys answer for its key.
    {54, 105, 0xffe4, 0, false}, // right Ctrl: right command
    {55, 37, 0xffe3, Qt::Key_Control, false},
    {56, 50, 0xffe1, Qt::Key_Shift, false},
    {57, 66, 0xffe5, Qt::Key_CapsLock, false},
    {58, 64, 0xffe9, Qt::Key_Alt, false},
    {59, 133, 0xffeb, Qt::Key_Super_L, false},
    {60, 62, 0xffe2, 0, false},
    {61, 108, 0xffea, 0, false},
    {62, 134, 0xffec, Qt::Key_Super_R, false},
    {64, 195, 0xffce, Qt::Key_F17, false},
    {65, 91, 0xffae, Qt::Key_Period, K},
    {67, 63, 0xffaa, Qt::Key_Asterisk, K},
    {69, 86, 0xffab, Qt::Key_Plus, K},
    {71, 77, 0xff7f, Qt::Key_NumLock, false}, // keypad Clear sits where Num Lock is
    {75, 106, 0xffaf, Qt::Key_Slash, K},
    {76, 104, 0xff8d, Qt::Key_Enter, K},
    {78, 82, 0xffad, Qt::Key_Minus, K},
    {79, 196, 0xffcf, Qt::Key_F18, false},
    {80, 197, 0xffd0, Qt::Key_F19, false},
    {81, 125, 0xffbd, Qt::Key_Equal, K},
    {82, 90, 0xffb0, Qt::Key_0, K},
    {83, 87, 0xffb1, Qt::Key_1, K},
    {84, 88, 0xffb2, Qt::Key_2, K},
    {85, 89, 0xffb3, Qt::Key_3, K},
    {86, 83, 0xffb4, Qt::Key_4, K},
    {87, 84, 0xffb5, Qt::Key_5, K},
    {88, 85, 0xffb6, Qt::Key_6, K},
    {89, 79, 0xffb7, Qt::Key_7, K},
    {90, 198, 0xffd1, Qt::Key_F20, false},
    {91, 80, 0xffb8, Qt::Key_8, K},
    {92, 81, 0xffb9, Qt::Key_9, K},
    {96, 71, 0xffc2, Qt::Key_F5, false},
    {97, 72, 0xffc3, Qt::Key_F6, false},
    {98, 73, 0xffc4, Qt::Key_F7, false},
    {99, 69, 0xffc0, Qt::Key_F3, false},
    {100, 74, 0xffc5, Qt::Key_F8, false},
    {101, 75, 0xffc6, Qt::Key_F9, false},
    {103, 95, 0xffc8, Qt::Key_F11, false},
    {105, 191, 0xffca, Qt::Key_F13, false},
    {106, 194, 0xffcd, Qt::Key_F16, false},
    {107, 192, 0xffcb, Qt::Key_F14, false},
    {109, 76, 0xffc7, Qt::Key_F10, false},
    {111, 96, 0xffc9, Qt::Key_F12, false},
    {113, 193, 0xffcc, Qt::Key_F15, false},
    {114, 118, 0xff63, Qt::Key_Insert, false}, // Help sits where Insert is
    {115, 110, 0xff50, Qt::Key_Home, false},
    {116, 112, 0xff55, Qt::Key_PageUp, false},
    {117, 119, 0xffff, Qt::Key_Delete, false},
    {118, 70, 0xffc1, Qt::Key_F4, false},
    {119, 115, 0xff57, Qt::Key_End, false},
    {120, 68, 0xffbf, Qt::Key_F2, false},
    {121, 117, 0xff56, Qt::Key_PageDown, false},
    {122, 67, 0xffbe, Qt::Key_F1, false},
    {123, 113, 0xff51, Qt::Key_Left, false},
    {124, 114, 0xff53, Qt::Key_Right, false},
    {125, 116, 0xff54, Qt::Key_Down, false},
    {126, 111, 0xff52, Qt::Key_Up, false},
    // Further symbols of the keys above.
    {24, 0, 0x2b, Qt::Key_Plus, false},      // "+" shares its code with "="
    {48, 0, 0xfe20, Qt::Key_Backtab, false}, // ISO_Left_Tab: Shift+Tab
    {59, 0, 0xffe7, Qt::Key_Meta, false},    // Meta_L
    {62, 0, 0xffe8, 0, false},               // Meta_R
    {61, 0, 0xfe03, Qt::Key_AltGr, false},   // ISO_Level3_Shift: right Alt on most layouts
    {114, 0, 0xff6a, Qt::Key_Help, false},
});

// Searches from the top and returns a pointer into the constant table, or null. Because the first
// match counts, the main rows have to stay ahead of the rows that add further symbols.
template <class Match> const KeyRow* findRow(Match match)
{
    const auto found = std::find_if(kKeyRows.begin(), kKeyRows.end(), match);
    return found == kKeyRows.end() ? nullptr : &*found;
}

} // namespace

std::span<const KeyRow> table()
{
    return kKeyRows;
}

std::optional<std::uint16_t> keyCodeForX11Keycode(std::uint32_t x11Keycode)
{
    // Zero marks the additional rows and is no real keycode. Without this test it would match the
    // first of them and be reported as code 24.
    if (x11Keycode == 0) {
        return std::nullopt;
    }
    const KeyRow* row = findRow([x11Keycode](const KeyRow& candidate) { return candidate.x11Keycode == x11Keycode; });
    return row ? std::optional(row->keyCode) : std::nullopt;
}

// Key code 0 is valid input, the A key, and gives 38. A code without a row, such as 63, gives
// nothing.
std::optional<std::uint32_t> x11KeycodeForKeyCode(std::uint16_t keyCode)
{
    // Leaves out the additional rows, so the placeholder 0 cannot be returned as a keycode.
    const KeyRow* row = findRow(
        [keyCode](const KeyRow& candidate) { return candidate.keyCode == keyCode && candidate.x11Keycode != 0; });
    return row ? std::optional(row->x11Keycode) : std::nullopt;
}

std::optional<std::uint16_t> keyCodeForKeysym(std::uint32_t keysym)
{
    // The table lists letters by their lower-case symbol only, so capitals are shifted by 0x20
    // first: 0x5a (Z) becomes 0x7a and finds code 6. Other shifted symbols are not folded; "+" is
    // found because it has a row of its own.
    if (keysym >= 'A' && keysym <= 'Z') {
        keysym += 'a' - 'A';
    }
    // Zero stands for "no symbol" in the row of the ISO key, which would otherwise be found here.
    if (keysym == 0) {
        return std::nullopt;
    }
    const KeyRow* row = findRow([keysym](const KeyRow& candidate) { return candidate.keysym == keysym; });
    return row ? std::optional(row->keyCode) : std::nullopt;
}

// Returns the main symbol where a code has several: 24 gives 0x3d ("="), not 0x2b ("+"), because
// the main row comes first. Code 10 has no symbol in the table and gives nothing.
std::optional<std::uint32_t> keysymForKeyCode(std::uint16_t keyCode)
{
    const KeyRow* row =
        findRow([keyCode](const KeyRow& candidate) { return candidate.keyCode == keyCode && candidate.keysym != 0; });
    return row ? std::optional(row->keysym) : std::nullopt;
}

std::optional<std::uint16_t> keyCodeForQtKey(int qtKey, Qt::KeyboardModifiers modifiers)
{
    // Several rows hold 0 to say that Qt has no separate key for them; an unknown key must not be
    // taken for the first of these.
    if (qtKey == 0) {
        return std::nullopt;
    }
    const bool isKeypad = modifiers.testFlag(Qt::KeypadModifier);
    // The keypad flag separates keys that share a Qt value: Qt::Key_1 gives 83 with the flag and
    // 18 without it.
    const KeyRow* row = findRow([qtKey, isKeypad](const KeyRow& candidate) {
        return candidate.qtKey == qtKey && candidate.isKeypad == isKeypad;
    });
    // Second try without regard to the keypad flag. Home pressed on the keypad has no keypad row
    // and so falls back to 115, and Qt::Key_Enter without the flag still gives 76.
    if (!row) {
        row = findRow([qtKey](const KeyRow& candidate) { return candidate.qtKey == qtKey; });
    }
    return row ? std::optional(row->keyCode) : std::nullopt;
}

// Flags outside these four, such as the keypad flag, are dropped, so the same key with the same
// modifiers compares equal wherever it was pressed. Ctrl+Shift gives 0x100000 | 0x20000 =
// 0x120000.
std::uint64_t modifierBits(Qt::KeyboardModifiers modifiers)
{
    std::uint64_t bits = 0;
    if (modifiers.testFlag(Qt::ControlModifier)) {
        bits |= KeyCombo::command;
    }
    if (modifiers.testFlag(Qt::MetaModifier)) {
        bits |= KeyCombo::control;
    }
    if (modifiers.testFlag(Qt::AltModifier)) {
        bits |= KeyCombo::option;
    }
    if (modifiers.testFlag(Qt::ShiftModifier)) {
        bits |= KeyCombo::shift;
    }
    return bits;
}

// Inverse of modifierBits for the four known bits; others in the input have no counterpart and are
// ignored. The pairs in both functions have to stay the same.
Qt::KeyboardModifiers qtModifiers(std::uint64_t bits)
{
    Qt::KeyboardModifiers modifiers;
    modifiers.setFlag(Qt::ControlModifier, (bits & KeyCombo::command) != 0);
    modifiers.setFlag(Qt::MetaModifier, (bits & KeyCombo::control) != 0);
    modifiers.setFlag(Qt::AltModifier, (bits & KeyCombo::option) != 0);
    modifiers.setFlag(Qt::ShiftModifier, (bits & KeyCombo::shift) != 0);
    return modifiers;
}

// Builds the mask for the four modifiers alone: command and shift give 4 | 1 = 5. Lock states are
// not part of it, so a comparison with the state of a real event has to allow for them.
std::uint16_t x11ModifierState(std::uint64_t bits)
{
    std::uint16_t state = 0;
    if ((bits & KeyCombo::command) != 0) {
        state |= kControlMask;
    }
    if ((bits & KeyCombo::control) != 0) {
        state |= kMod4Mask;
    }
    if ((bits & KeyCombo::option) != 0) {
        state |= kMod1Mask;
    }
    if ((bits & KeyCombo::shift) != 0) {
        state |= kShiftMask;
    }
    return state;
}

// Looks at four bits and ignores the rest, such as Caps Lock or pressed mouse buttons. State 0x15
// holds Shift, Control and Mod2 and gives 0x120000, the same as 0x05 without Mod2.
std::uint64_t modifierBitsForX11State(std::uint16_t x11State)
{
    std::uint64_t bits = 0;
    if ((x11State & kControlMask) != 0) {
        bits |= KeyCombo::command;
    }
    if ((x11State & kMod4Mask) != 0) {
        bits |= KeyCombo::control;
    }
    if ((x11State & kMod1Mask) != 0) {
        bits |= KeyCombo::option;
    }
    if ((x11State & kShiftMask) != 0) {
        bits |= KeyCombo::shift;
    }
    return bits;
}

// The physical position has priority over the text, so a shortcut stays on its key when the layout
// or Shift changes the character: keycode 10 with Shift held is stored as "1" plus the shift bit,
// not as "!".
KeyCombo comboForKeyPress(std::uint32_t x11Keycode, int qtKey, Qt::KeyboardModifiers modifiers, const QString& text)
{
    std::optional<std::uint16_t> keyCode = keyCodeForX11Keycode(x11Keycode);
    // Reached when the keycode is 0 or not in the table; the Qt key is the less exact source, as
    // it follows the layout.
    if (!keyCode) {
        keyCode = keyCodeForQtKey(qtKey, modifiers);
    }
    std::optional<QString> characters;
    // With Ctrl held a key often produces a control character, Ctrl+B for example U+0002. Such
    // text must not become a key name, so it is refused and the Qt key is used in its place.
    const bool hasControlCharacter = std::any_of(
        text.begin(), text.end(), [](QChar character) { return character.category() == QChar::Other_Control; });
    if (!text.isEmpty() && !hasControlCharacter) {
        characters = text;
    } else if (qtKey >= 0x20 && qtKey < Qt::Key_Escape) {
        // Below Qt's range of special keys a Qt key is the Unicode character of the key.
        const char32_t character = static_cast<char32_t>(qtKey);
        characters = QString::fromUcs4(&character, 1);
    }
    // keyName uses the characters only if the code has no name: keycode 94 gives code 10, which
    // has none, so the key is called by its text. A function key has neither name nor text and
    // yields an empty key, which callers have to expect. The substitute for a missing code cannot
    // be 0, as that is the A key.
    return KeyCombo{KeyCombo::keyName(keyCode.value_or(kUnknownKeyCode), characters), modifierBits(modifiers)};
}

} // namespace vorlen::KeyMapping
