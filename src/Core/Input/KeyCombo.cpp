/*
 * Converts key combinations between their stored text, the text shown to people, JSON and key
 * codes. Two word lists describe the same four modifier bits, one for storage and one for display,
 * and each fixes the order of its output. Key names and codes are tied together by two constant
 * maps that keyCode reads forwards and keyName searches backwards. The text form uses "+" both as
 * separator and as a key, so writing and parsing treat that key specially and have to be changed
 * together.
 */
#include "Core/Input/KeyCombo.h"

#include <QHashFunctions>
#include <QStringList>

#include <array>
#include <utility>

namespace vorlen {

namespace {

constexpr std::uint16_t kKeypadEnterCode = 76;

// Ties one modifier bit to one word; the position in the array sets the order in which words are
// written.
struct ModifierWord {
    std::uint64_t bit;
    const char* word;
};

// The fixed order of the text form.
constexpr std::array<ModifierWord, 4> kModifierWords{{
    {KeyCombo::control, "ctrl"},
    {KeyCombo::option, "opt"},
    {KeyCombo::shift, "shift"},
    {KeyCombo::command, "cmd"},
}};

// The order people read on Linux: Command is held with Ctrl, Option with Alt, Control with Super.
constexpr std::array<ModifierWord, 4> kDisplayWords{{
    {KeyCombo::command, "Ctrl"},
    {KeyCombo::option, "Alt"},
    {KeyCombo::shift, "Shift"},
    {KeyCombo::control, "Super"},
}};

// Turns a literal list into a sorted map. The map orders entries by name, not as listed, which
// matters to the backward search in keyName; if a name were listed twice, emplace would keep the
// first.
std::map<QString, std::uint16_t> makeTable(std::initializer_list<std::pair<const char*, std::uint16_t>> pairs)
{
    std::map<QString, std::uint16_t> table;
    for (const auto& [name, code] : pairs) {
        table.emplace(QString::fromUtf8(name), code);
    }
    return table;
}

} // namespace

// Bits other than the four known ones are not written, so a combination that carries them does not
// compare equal after a round trip through this text.
QString KeyCombo::storage() const
{
    QStringList parts;
    for (const ModifierWord& modifier : kModifierWords) {
        if ((modifiers & modifier.bit) != 0) {
            parts.append(QString::fromLatin1(modifier.word));
        }
    }
    // A lone "+" would read back as an empty key; "++" reads back as the plus key.
    if (parts.isEmpty() && key == QLatin1String("+")) {
        return QStringLiteral("++");
    }
    parts.append(key);
    // With Command held and the plus key this joins "cmd" and "+" to "cmd++", which fromStorage
    // understands without further care.
    return parts.join(QLatin1Char('+'));
}

std::optional<KeyCombo> KeyCombo::fromStorage(const QString& text)
{
    if (text.isEmpty()) {
        return std::nullopt;
    }
    // Empty parts are kept because they are the trace of a plus key: "cmd++" splits into "cmd", ""
    // and "".
    QStringList fields = text.split(QLatin1Char('+'), Qt::KeepEmptyParts);
    // The two empty fields at the end stand for one plus key. "cmd++" becomes "cmd" and "+", while
    // "++" becomes "" and "+", whose empty first field matches no modifier word below.
    if (text.endsWith(QLatin1String("++"))) {
        fields.removeLast();
        fields.removeLast();
        fields.append(QStringLiteral("+"));
    }
    // A split that keeps empty parts returns at least one field, so there is a last one to take.
    // What remains in the list are the modifier candidates.
    const QString keyField = fields.takeLast();
    if (keyField.isEmpty()) {
        return std::nullopt;
    }
    KeyCombo combo{keyField, 0};
    for (const QString& field : fields) {
        for (const ModifierWord& modifier : kModifierWords) {
            if (field == QLatin1String(modifier.word)) {
                // Combining with OR makes a repeated word harmless: "cmd+cmd+b" equals "cmd+b".
                combo.modifiers |= modifier.bit;
            }
        }
    }
    return combo;
}

QString KeyCombo::display() const
{
    QStringList parts;
    for (const ModifierWord& modifier : kDisplayWords) {
        if ((modifiers & modifier.bit) != 0) {
            parts.append(QString::fromLatin1(modifier.word));
        }
    }
    const QString glyph = keyGlyph(key);
    // Skipped for an empty key, as joining it would leave a trailing "+" after the modifiers.
    if (!glyph.isEmpty()) {
        parts.append(glyph);
    }
    return parts.join(QLatin1Char('+'));
}

// The match is exact, so "A" has no code while "a" has code 0. Since 0 is a real key, callers have
// to test whether there is a value and not whether it is zero.
std::optional<std::uint32_t> KeyCombo::keyCode() const
{
    if (const auto special = specialCodes().find(key); special != specialCodes().end()) {
        return special->second;
    }
    if (const auto character = charCodes().find(key); character != charCodes().end()) {
        return character->second;
    }
    return std::nullopt;
}

QString KeyCombo::keyGlyph(const QString& key)
{
    static const std::map<QString, QString> glyphs{
        {QStringLiteral("space"), QStringLiteral("Space")},
        {QStringLiteral("left"), QStringLiteral("\u2190")},
        {QStringLiteral("right"), QStringLiteral("\u2192")},
        {QStringLiteral("up"), QStringLiteral("\u2191")},
        {QStringLiteral("down"), QStringLiteral("\u2193")},
        {QStringLiteral("home"), QStringLiteral("Home")},
        {QStringLiteral("end"), QStringLiteral("End")},
        {QStringLiteral("delete"), QStringLiteral("Backspace")},
        {QStringLiteral("forwardDelete"), QStringLiteral("Delete")},
        {QStringLiteral("escape"), QStringLiteral("Esc")},
        {QStringLiteral("return"), QStringLiteral("Enter")},
        {QStringLiteral("tab"), QStringLiteral("Tab")},
    };
    if (const auto found = glyphs.find(key); found != glyphs.end()) {
        return found->second;
    }
    return key.toUpper();
}

// Special names are tried first, then the keypad's Enter, then character keys, and the produced
// text only if no name fits. Known positions thus get the same name whatever text the layout
// produces.
QString KeyCombo::keyName(std::uint16_t keyCode, const std::optional<QString>& characters)
{
    for (const auto& [name, code] : specialCodes()) {
        if (code == keyCode) {
            return name;
        }
    }
    if (keyCode == kKeypadEnterCode) {
        return QStringLiteral("return");
    }
    for (const auto& [name, code] : charCodes()) {
        // Code 24 has two names, and "+" sorts before "=" in the map, so without this condition
        // the search would answer "+".
        if (code == keyCode && name != QLatin1String("+")) {
            return name;
        }
    }
    // An empty result is possible, for a key with neither a name nor text; such a combination has
    // a storage text that does not read back.
    return characters ? characters->toLower() : QString();
}

// These codes do not occur in charCodes(), so the order of the two searches does not affect which
// key is found.
const std::map<QString, std::uint16_t>& KeyCombo::specialCodes()
{
    static const auto table = makeTable({
        {"space", 49},
        {"left", 123},
        {"right", 124},
        {"down", 125},
        {"up", 126},
        {"home", 115},
        {"end", 119},
        {"delete", 51},
        {"forwardDelete", 117},
        {"escape", 53},
        {"return", 36},
        {"tab", 48},
    });
    return table;
}

const std::map<QString, std::uint16_t>& KeyCombo::charCodes()
{
    static const auto table = makeTable({
        {"a", 0},   {"s", 1},  {"d", 2},  {"f", 3},  {"h", 4},  {"g", 5},  {"z", 6},  {"x", 7},  {"c", 8},  {"v", 9},
        {"b", 11},  {"q", 12}, {"w", 13}, {"e", 14}, {"r", 15}, {"y", 16}, {"t", 17}, {"1", 18}, {"2", 19}, {"3", 20},
        {"4", 21},  {"6", 22}, {"5", 23}, {"=", 24}, {"9", 25}, {"7", 26}, {"-", 27}, {"8", 28}, {"0", 29}, {"]", 30},
        {"o", 31},  {"u", 32}, {"[", 33}, {"i", 34}, {"p", 35}, {"l", 37}, {"j", 38}, {"'", 39}, {"k", 40}, {";", 41},
        {"\\", 42}, {",", 43}, {"/", 44}, {"n", 45}, {"m", 46}, {".", 47}, {"`", 50}, {"+", 24},
    });
    return table;
}

JSONValue KeyCombo::toJSON() const
{
    return EncodeObject().set("key", key).set("modifiers", static_cast<std::int64_t>(modifiers)).done();
}

KeyCombo KeyCombo::fromJSON(const DecodeNode& node)
{
    const QString key = node.get<QString>("key");
    const DecodeNode modifiersNode = node.required("modifiers");
    const std::int64_t modifiers = modifiersNode.as<std::int64_t>();
    // The number is decoded as signed, so a negative one has to be caught before the cast below,
    // which would turn -1 into 64 set bits.
    if (modifiers < 0) {
        modifiersNode.fail(QStringLiteral("expected an unsigned integer"));
    }
    return KeyCombo{key, static_cast<std::uint64_t>(modifiers)};
}

// Hashes both fields that equality compares, unknown modifier bits included, so equal combinations
// have equal hashes.
std::size_t qHash(const KeyCombo& combo, std::size_t seed) noexcept
{
    return qHashMulti(seed, combo.key, static_cast<quint64>(combo.modifiers));
}

} // namespace vorlen
