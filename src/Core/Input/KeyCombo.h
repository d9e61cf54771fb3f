#pragma once

#include "Base/Coding.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>

namespace vorlen {

// A key combination: a key name and a set of modifier bits, as stored in the preferences and in shortcut files.
// Key names and bits are the stored format's own: the bits are those of the platform the format was made on
// (Command is held with Ctrl on Linux, Control with Super, Option with Alt; see KeyMapping), and the key codes
// of specialCodes() and charCodes() name key positions of the ANSI keyboard.
// Thread: a plain value; the tables are built once, on first use, and never change.
struct KeyCombo {
    static constexpr std::uint64_t shift = 0x20000;
    static constexpr std::uint64_t control = 0x40000;
    static constexpr std::uint64_t option = 0x80000;
    static constexpr std::uint64_t command = 0x100000;

    // A special-key name ("space", "left", "forwardDelete", ...), a character-key name ("a", "=", "+", ...) or any
    // other text taken from a key press.
    QString key;
    // Any bits; only the four above count for the text and display forms, every bit counts for equality.
    std::uint64_t modifiers = 0;

    bool operator==(const KeyCombo&) const = default;

    // The text form: "ctrl", "opt", "shift", "cmd" for the bits set, in that order, then the key, joined by "+"
    // (shift+cmd+p, space, cmd++); the plus key alone is "++", so that it reads back.
    QString storage() const;
    // Parses a text form. Modifier words are exact and case-sensitive and may come in any order; other fields
    // are ignored; a text ending in "++" has the key "+". Nothing for the empty text and for an empty key ("+",
    // "cmd+").
    static std::optional<KeyCombo> fromStorage(const QString& text);

    // The text shown to people, in the desktop's words: "Ctrl", "Alt", "Shift", "Super" for the bits held, then
    // keyGlyph(key), joined by "+" (Ctrl+Shift+Z, Super+1, Alt+Esc). An empty key shows the modifiers alone.
    QString display() const;
    // The key code of `key`: its special-key code, else its character-key code, else nothing.
    std::optional<std::uint32_t> keyCode() const;

    // The shown form of one key name: Space, ←, →, ↑, ↓, Home, End, Backspace (delete), Delete (forwardDelete),
    // Esc, Enter (return), Tab; any other name in upper case.
    static QString keyGlyph(const QString& key);
    // The key name of a pressed key from its key code and the text it produced without modifiers (nothing when it
    // produced none): a special key's name; "return" for the keypad's Enter (76); a character key's name (code 24
    // gives "=", never "+"); else the text in lower case, or the empty text.
    static QString keyName(std::uint16_t keyCode, const std::optional<QString>& characters);

    // The 12 special keys, name -> key code.
    static const std::map<QString, std::uint16_t>& specialCodes();
    // The 48 character keys, name -> key code; "+" shares 24 with "=".
    static const std::map<QString, std::uint16_t>& charCodes();

    // {"key": text, "modifiers": unsigned integer}, both required.
    JSONValue toJSON() const;
    static KeyCombo fromJSON(const DecodeNode& node);
};

std::size_t qHash(const KeyCombo& combo, std::size_t seed = 0) noexcept;

} // namespace vorlen
