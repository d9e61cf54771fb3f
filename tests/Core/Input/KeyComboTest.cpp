/*
 * Covers a key combination in all its forms: stored text, words shown to the user, key code and
 * JSON. A combination is a key name plus modifier bits, and each table of rows checks one
 * conversion. Text and JSON have to read back to the same combination, except that the text form
 * drops bits other than the four modifiers. Key codes and names go through two tables, one for
 * special keys and one for characters, and the later tests check that these agree with each other.
 */
#include "Core/Input/KeyCombo.h"

#include "Core/ModifierBits.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace vorlen {
namespace {

// The key is read as UTF-8, so rows can give a non-ASCII key as escaped bytes. The modifier bits
// are taken as they are, unknown ones included.
KeyCombo combo(const char* key, std::uint64_t modifiers)
{
    return KeyCombo{QString::fromUtf8(key), modifiers};
}

struct ParseCase {
    const char* name;
    const char* text;
    // Empty when the text must be refused, as for "cmd+", which has a modifier but no key.
    std::optional<KeyCombo> expected;
};

class KeyComboParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(KeyComboParseTest, ParsesTextForm)
{
    EXPECT_EQ(KeyCombo::fromStorage(QString::fromUtf8(GetParam().text)), GetParam().expected);
}

// Fields are separated by "+", known lower-case words set a bit, and the last field is the key. In
// "Cmd+B" the first word is not recognised, so it is dropped and the key B is left with no
// modifiers. A trailing "++" stands for the plus key, which makes "cmd++" Command and plus,
// whereas in "cmd++x" the empty field between the signs is skipped.
INSTANTIATE_TEST_SUITE_P(
    Rows, KeyComboParseTest,
    testing::Values(ParseCase{"threeModifiers", "ctrl+opt+cmd+3", combo("3", kControl | kOption | kCommand)},
                    ParseCase{"anyFieldOrder", "cmd+shift+p", combo("p", kShift | kCommand)},
                    ParseCase{"plusKeyWithCommand", "cmd++", combo("+", kCommand)},
                    ParseCase{"plusKeyAlone", "++", combo("+", 0)},
                    // "+++": fields "", "", "", ""; the trailing "++" becomes the key, the rest is empty and ignored
                    ParseCase{"threePluses", "+++", combo("+", 0)}, ParseCase{"plusAlone", "+", std::nullopt},
                    ParseCase{"modifierWithoutKey", "cmd+", std::nullopt}, ParseCase{"empty", "", std::nullopt},
                    ParseCase{"capitalisedWordIsNoModifier", "Cmd+B", combo("B", 0)},
                    ParseCase{"repeatedModifierCountsOnce", "cmd+cmd+x", combo("x", kCommand)},
                    ParseCase{"emptyFieldIgnored", "cmd++x", combo("x", kCommand)},
                    ParseCase{"specialKeyName", "shift+delete", combo("delete", kShift)},
                    ParseCase{"noneIsAnOrdinaryKey", "none", combo("none", 0)},
                    ParseCase{"keyTextKeptAsWritten", "opt+\xC3\xA9", combo("\xC3\xA9", kOption)}),
    [](const auto& row) { return std::string(row.param.name); });

struct StorageCase {
    const char* name;
    KeyCombo combo;
    const char* expected;
};

class KeyComboStorageTest : public testing::TestWithParam<StorageCase> {};

TEST_P(KeyComboStorageTest, WritesTextFormInFixedOrderAndParsesBack)
{
    const QString text = GetParam().combo.storage();
    EXPECT_EQ(text, QString::fromUtf8(GetParam().expected));
    // The text can carry only four modifiers, so the expected value is cut down to them before
    // comparing. Command with 0x10000 and 0x800000 is written as "cmd+k" and comes back with
    // Command alone.
    const KeyCombo withKnownBits{GetParam().combo.key,
                                 GetParam().combo.modifiers & (kShift | kControl | kOption | kCommand)};
    EXPECT_EQ(KeyCombo::fromStorage(text), withKnownBits);
}

// The written order is ctrl, opt, shift, cmd, however the bits were joined. One combination thus
// has one text, which lets the text be used as a map key.
INSTANTIATE_TEST_SUITE_P(
    Rows, KeyComboStorageTest,
    testing::Values(StorageCase{"threeModifiers", combo("3", kControl | kOption | kCommand), "ctrl+opt+cmd+3"},
                    StorageCase{"shiftBeforeCommand", combo("p", kShift | kCommand), "shift+cmd+p"},
                    StorageCase{"allFour", combo("k", kCommand | kShift | kOption | kControl), "ctrl+opt+shift+cmd+k"},
                    StorageCase{"noModifiers", combo("space", 0), "space"},
                    StorageCase{"plusKey", combo("+", kCommand), "cmd++"},
                    // A lone "+" reads back as nothing, so the plus key alone is written as "++".
                    StorageCase{"plusKeyAlone", combo("+", 0), "++"},
                    // caps lock (0x10000) and function (0x800000) are not part of the text form
                    StorageCase{"otherBitsLeftOut", combo("k", kCommand | 0x10000 | 0x800000), "cmd+k"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(KeyComboTest, EveryBitCountsForEquality)
{
    // The extra bit makes the two unequal although both are stored as "cmd+k". Code that compares
    // combinations has to drop such bits first if they should not matter.
    EXPECT_NE(combo("k", kCommand), combo("k", kCommand | 0x10000));
    EXPECT_NE(combo("k", kCommand), combo("K", kCommand));
    // Equal combinations must hash alike, or a lookup in a QHash or QSet could miss them.
    EXPECT_EQ(qHash(combo("k", kCommand)), qHash(combo("k", kCommand)));
}

struct DisplayCase {
    const char* name;
    KeyCombo combo;
    const char* expected;
};

class KeyComboDisplayTest : public testing::TestWithParam<DisplayCase> {};

// The shown words differ from the stored ones and must not be mixed up: stored "ctrl" appears as
// Super, and stored "cmd" as Ctrl. The stored key "delete" is shown as Backspace, while
// "forwardDelete" is shown as Delete.
TEST_P(KeyComboDisplayTest, ShowsDesktopWords)
{
    EXPECT_EQ(GetParam().combo.display(), QString::fromUtf8(GetParam().expected));
}

// Command is held with Ctrl, Option with Alt, Control with Super; shown Ctrl, Alt, Shift, Super, key.
INSTANTIATE_TEST_SUITE_P(
    Rows, KeyComboDisplayTest,
    testing::Values(
        DisplayCase{"commandIsCtrl", combo("b", kCommand), "Ctrl+B"},
        DisplayCase{"shiftCommandZ", combo("z", kShift | kCommand), "Ctrl+Shift+Z"},
        DisplayCase{"controlIsSuper", combo("1", kControl), "Super+1"},
        DisplayCase{"controlOption", combo("m", kControl | kOption), "Alt+Super+M"},
        DisplayCase{"allFour", combo("3", kControl | kOption | kShift | kCommand), "Ctrl+Alt+Shift+Super+3"},
        DisplayCase{"returnIsEnter", combo("return", kControl | kCommand), "Ctrl+Super+Enter"},
        DisplayCase{"escape", combo("escape", kOption), "Alt+Esc"},
        DisplayCase{"deleteIsBackspace", combo("delete", kShift), "Shift+Backspace"},
        DisplayCase{"forwardDelete", combo("forwardDelete", 0), "Delete"}, DisplayCase{"tab", combo("tab", 0), "Tab"},
        DisplayCase{"space", combo("space", 0), "Space"},
        DisplayCase{"arrows", combo("up", kOption), "Alt+\xE2\x86\x91"}, DisplayCase{"homeEnd", combo("end", 0), "End"},
        DisplayCase{"plusKey", combo("+", kCommand), "Ctrl++"}, DisplayCase{"graveAccent", combo("`", 0), "`"},
        DisplayCase{"unknownWordUpperCased", combo("none", 0), "NONE"},
        DisplayCase{"nonAsciiUpperCased", combo("\xC3\xA9", 0), "\xC3\x89"},
        DisplayCase{"otherBitsNotShown", combo("k", 0x10000), "K"},
        DisplayCase{"emptyKeyShowsModifiersAlone", combo("", kCommand | kShift), "Ctrl+Shift"}),
    [](const auto& row) { return std::string(row.param.name); });

struct KeyCodeCase {
    const char* name;
    const char* key;
    // Empty when the key is in neither table. This cannot be signalled by 0, which is the code of
    // the "a" key.
    std::optional<std::uint32_t> expected;
};

class KeyComboKeyCodeTest : public testing::TestWithParam<KeyCodeCase> {};

TEST_P(KeyComboKeyCodeTest, LooksUpSpecialThenCharacterTable)
{
    // Command is set in each row and does not affect the code, which depends on the key name
    // alone.
    EXPECT_EQ(combo(GetParam().key, kCommand).keyCode(), GetParam().expected);
}

// The names are matched exactly, so "b" has a code but "B" has none. "+" and "=" both give 24
// because they are on one key.
INSTANTIATE_TEST_SUITE_P(Rows, KeyComboKeyCodeTest,
                         testing::Values(KeyCodeCase{"letter", "a", 0u}, KeyCodeCase{"equals", "=", 24u},
                                         KeyCodeCase{"plusSharesEquals", "+", 24u}, KeyCodeCase{"backslash", "\\", 42u},
                                         KeyCodeCase{"grave", "`", 50u}, KeyCodeCase{"space", "space", 49u},
                                         KeyCodeCase{"return", "return", 36u},
                                         KeyCodeCase{"forwardDelete", "forwardDelete", 117u},
                                         KeyCodeCase{"capitalLetter", "B", std::nullopt},
                                         KeyCodeCase{"noneWord", "none", std::nullopt},
                                         KeyCodeCase{"empty", "", std::nullopt}),
                         [](const auto& row) { return std::string(row.param.name); });

struct KeyNameCase {
    const char* name;
    std::uint16_t keyCode;
    // The text typed by the key, or empty when the key press brought none.
    std::optional<QString> characters;
    const char* expected;
};

class KeyComboKeyNameTest : public testing::TestWithParam<KeyNameCase> {};

TEST_P(KeyComboKeyNameTest, NamesPressedKey)
{
    EXPECT_EQ(KeyCombo::keyName(GetParam().keyCode, GetParam().characters), QString::fromUtf8(GetParam().expected));
}

// The code is tried first, and the typed text counts only when the code is unknown. Code 0 with
// the text "q" is still "a", while code 122 with "A" falls back to the lower-cased "a". With
// neither a known code nor a text the name is empty, and keyCode finds nothing for an empty name.
// Keypad Enter, code 76, gets the same name as code 36.
INSTANTIATE_TEST_SUITE_P(
    Rows, KeyComboKeyNameTest,
    testing::Values(KeyNameCase{"code24IsEqualsNeverPlus", 24, QStringLiteral("+"), "="},
                    KeyNameCase{"keypadEnterIsReturn", 76, std::nullopt, "return"},
                    KeyNameCase{"return", 36, QStringLiteral("\r"), "return"},
                    KeyNameCase{"specialBeforeText", 49, QStringLiteral(" "), "space"},
                    // the code names the position: the key where "a" is on ANSI, whatever the layout typed
                    KeyNameCase{"positionBeforeText", 0, QStringLiteral("q"), "a"},
                    KeyNameCase{"unknownCodeTextLowerCased", 122, QStringLiteral("A"), "a"},
                    KeyNameCase{"unknownCodeNonAscii", 0xFFFF, QStringLiteral("\u00C9"), "\xC3\xA9"},
                    KeyNameCase{"unknownCodeNoText", 122, std::nullopt, ""}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(KeyComboTest, TablesHoldTheStoredCodes)
{
    // The sizes are fixed so that an entry added or lost has to be confirmed here.
    EXPECT_EQ(KeyCombo::specialCodes().size(), 12u);
    EXPECT_EQ(KeyCombo::charCodes().size(), 48u);
    // Every character key is its own position except "+", which shares the "=" key.
    std::set<std::uint16_t> codes;
    for (const auto& [name, code] : KeyCombo::charCodes()) {
        if (name != QLatin1String("+")) {
            // With "+" left out, the other 47 names must have 47 different codes. Two names for
            // one code would make the way back from code to name ambiguous.
            EXPECT_TRUE(codes.insert(code).second) << name.toStdString();
        }
        // A name found in both tables would be ambiguous, as keyCode takes the special table first
        // and the character entry would never be reached.
        EXPECT_EQ(KeyCombo::specialCodes().count(name), 0u) << name.toStdString();
    }
    EXPECT_EQ(KeyCombo::charCodes().at(QStringLiteral("+")), KeyCombo::charCodes().at(QStringLiteral("=")));
}

TEST(KeyComboTest, CodesComeBackThroughKeyName)
{
    // A combination recorded from a key of either table carries that key's name, whose code is the pressed one.
    for (const auto* table : {&KeyCombo::specialCodes(), &KeyCombo::charCodes()}) {
        for (const auto& [name, code] : *table) {
            // No typed text is passed, so the name has to come from the tables and cannot be
            // rescued by the fallback.
            const QString recorded = KeyCombo::keyName(code, std::nullopt);
            // Codes are compared rather than names because "+" does not return as itself: its code
            // 24 is named "=", which leads to 24 again.
            EXPECT_EQ(combo(recorded.toUtf8().constData(), 0).keyCode(), code) << name.toStdString();
        }
    }
}

TEST(KeyComboTest, CodesAsJSON)
{
    const KeyCombo original = combo("p", kShift | kCommand);
    const JSONValue json = original.toJSON();
    // Modifiers are written as one number, not as words. 0x120000 is the Shift and Command bits
    // joined, so changing either constant would alter the meaning of records already saved.
    EXPECT_EQ(json, JSONValue::object({{"key", "p"}, {"modifiers", 0x120000}}));
    const auto decoded = decodeDocument<KeyCombo>(json);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, original);
}

struct JSONFailureCase {
    const char* name;
    const char* json;
};

class KeyComboJSONFailureTest : public testing::TestWithParam<JSONFailureCase> {};

TEST_P(KeyComboJSONFailureTest, RefusesIncompleteOrSignedRecord)
{
    const auto json = JSONValue::parse(QByteArray(GetParam().json));
    // The text itself must be valid JSON, so that a refusal on the next line comes from the
    // decoder and not from the parser.
    ASSERT_TRUE(json.has_value());
    EXPECT_FALSE(decodeDocument<KeyCombo>(*json).has_value());
}

// Each row spoils one thing in an otherwise good record. Missing modifiers are not read as 0,
// although 0 is a valid value, and the number must be whole and not negative because the bits are
// held unsigned.
INSTANTIATE_TEST_SUITE_P(Rows, KeyComboJSONFailureTest,
                         testing::Values(JSONFailureCase{"missingModifiers", R"({"key":"p"})"},
                                         JSONFailureCase{"missingKey", R"({"modifiers":0})"},
                                         JSONFailureCase{"negativeModifiers", R"({"key":"p","modifiers":-1})"},
                                         JSONFailureCase{"fractionalModifiers", R"({"key":"p","modifiers":1.5})"},
                                         JSONFailureCase{"keyNotText", R"({"key":5,"modifiers":0})"}),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace vorlen
