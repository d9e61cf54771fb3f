#pragma once

#include "Core/Input/KeyCombo.h"

#include <QString>
#include <Qt>

#include <cstdint>
#include <optional>
#include <span>

// Linux keys and modifiers onto the stored key codes and modifier bits of key combinations and recorded key
// events (the virtual key codes of the ANSI keyboard and the event flags of the platform those formats were made
// on). Modifiers map Command <-> Ctrl, Control <-> Super, Option <-> Alt, Shift <-> Shift, so a stored cmd+b is
// held as Ctrl+B. Keys map by position (X11 key codes, which name the same physical keys on every layout) or by
// symbol (X11 keysyms, Qt keys).
// Thread: pure functions over constant tables; call from any thread.
namespace vorlen::KeyMapping {

// A key code that names no key of the stored tables, for presses of keys this mapping does not know.
inline constexpr std::uint16_t kUnknownKeyCode = 0xFFFF;

// One key. `x11Keycode` is the X server's key code (evdev code + 8) of the key at that position, 0 for a row that
// only adds a symbol; `keysym` is the X11 keysym the key produces without modifiers on a US layout; `qtKey` the
// Qt::Key it reports, `isKeypad` whether Qt marks it with Qt::KeypadModifier.
struct KeyRow {
    std::uint16_t keyCode;
    std::uint32_t x11Keycode;
    std::uint32_t keysym;
    int qtKey;
    bool isKeypad;
};

// Every row; the first row of a key code is its main one (the one the reverse look-ups return).
std::span<const KeyRow> table();

// By position: the stored key code of an X11 key code, and back.
std::optional<std::uint16_t> keyCodeForX11Keycode(std::uint32_t x11Keycode);
std::optional<std::uint32_t> x11KeycodeForKeyCode(std::uint16_t keyCode);
// By symbol: the stored key code of an X11 keysym (Latin capitals count as their small letters), and back.
std::optional<std::uint16_t> keyCodeForKeysym(std::uint32_t keysym);
std::optional<std::uint32_t> keysymForKeyCode(std::uint16_t keyCode);
// By Qt key; keypad keys are told apart by Qt::KeypadModifier in `modifiers` and fall back to the main keys.
std::optional<std::uint16_t> keyCodeForQtKey(int qtKey, Qt::KeyboardModifiers modifiers);

// Qt's modifiers as stored bits (Ctrl -> command, Meta/Super -> control, Alt -> option, Shift -> shift), and back.
std::uint64_t modifierBits(Qt::KeyboardModifiers modifiers);
Qt::KeyboardModifiers qtModifiers(std::uint64_t bits);

// The core X11 modifier state (ShiftMask 1, ControlMask 4, Mod1Mask 8 for Alt, Mod4Mask 64 for Super) of stored
// bits, for grabbing hot keys; and the stored bits of such a state. Other bits are dropped both ways.
std::uint16_t x11ModifierState(std::uint64_t bits);
std::uint64_t modifierBitsForX11State(std::uint16_t x11State);

// The combination of a key press as the shortcut recorder takes it: the key code by position when
// `x11Keycode` is known (non-zero), else by Qt key; the key named by KeyCombo::keyName from that code and the
// text the key produced (`text`, control characters ignored; a printable Qt key stands in for a missing text).
KeyCombo comboForKeyPress(std::uint32_t x11Keycode, int qtKey, Qt::KeyboardModifiers modifiers, const QString& text);

} // namespace vorlen::KeyMapping
