/*
 * Checks the user's own named looks, which are kept together under one preferences key as an
 * object from name to look. The tests add and list looks through `UserPresets` and turn to
 * `PrefsStore::standard()` to plant raw JSON or to see what was really stored. Much of this is
 * about not losing data: whatever cannot be read as a look must survive the next addition.
 */
#include "Core/Settings/UserPresets.h"

#include "Core/ScopedPrefsFile.h"
#include "Core/Settings/PrefsStore.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace vorlen {
namespace {

// The padding tells apart two looks of the same name, and an infinite one makes a look that cannot
// be encoded.
StylePreset namedUserLook(const QString& name, double padding = 0.1)
{
    StylePreset look;
    look.name = name;
    look.background.padding = padding;
    return look;
}

// Turns an error into nullopt, so a failed addition shows as an unequal value in the comparison.
std::optional<UserPresets::Outcome> userPresetOutcome(const StylePreset& look)
{
    auto outcome = UserPresets::add(look);
    return outcome ? std::optional(*outcome) : std::nullopt;
}

// `std::map` iterates in key order, so the list shows the sorting of the map itself.
QStringList userPresetNames(const std::map<QString, StylePreset>& looks)
{
    QStringList names;
    for (const auto& [name, look] : looks) {
        names << name;
    }
    return names;
}

class UserPresetsTest : public testing::Test {
protected:
    // Bypasses `UserPresets` so that tests can store values it would not write itself.
    static void store(const JSONValue& value) { ASSERT_TRUE(PrefsStore::standard().set(UserPresets::key.key, value)); }
    ScopedPrefsFile prefs_;
};

TEST_F(UserPresetsTest, AddsAndReplacesByNameListingInCharacterOrder)
{
    EXPECT_TRUE(UserPresets::all().empty());
    EXPECT_EQ(userPresetOutcome(namedUserLook(QStringLiteral("beta"))), UserPresets::Outcome::added);
    EXPECT_EQ(userPresetOutcome(namedUserLook(QStringLiteral("alpha"))), UserPresets::Outcome::added);
    EXPECT_EQ(userPresetOutcome(namedUserLook(QStringLiteral("Alpha"))), UserPresets::Outcome::added);
    // A built-in look's name is just another name here.
    EXPECT_EQ(userPresetOutcome(namedUserLook(QStringLiteral("Midnight"))), UserPresets::Outcome::added);
    EXPECT_EQ(userPresetOutcome(namedUserLook(QStringLiteral("beta"), 0.3)), UserPresets::Outcome::replaced);

    const auto looks = UserPresets::all();
    // Five additions leave four looks, as the second "beta" replaced the first. Names are
    // case-sensitive and sort by character code, so capitals come before small letters.
    EXPECT_EQ(userPresetNames(looks), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Midnight"),
                                                   QStringLiteral("alpha"), QStringLiteral("beta")}));
    EXPECT_EQ(looks.at(QStringLiteral("beta")), namedUserLook(QStringLiteral("beta"), 0.3));
}

TEST_F(UserPresetsTest, ABadEntryIsSkippedButKeptWhenAnotherLookIsAdded)
{
    JSONValue::Object stored;
    stored[QStringLiteral("Good")] = namedUserLook(QStringLiteral("Good")).toJSON();
    // Does not read as a look, so `all` leaves it out, yet it may still mean something to another
    // program that uses the file.
    stored[QStringLiteral("Future")] =
        JSONValue::object({{QStringLiteral("name"), QStringLiteral("Future")}, {QStringLiteral("hologram"), true}});
    store(JSONValue(stored));
    EXPECT_EQ(userPresetNames(UserPresets::all()), QStringList{QStringLiteral("Good")});

    ASSERT_TRUE(UserPresets::add(namedUserLook(QStringLiteral("New"))));
    const auto written = PrefsStore::standard().object(UserPresets::key.key);
    ASSERT_TRUE(written && written->objectValue());
    // Adding a look writes the whole object again, so the skipped entry has to be carried over
    // unchanged or it would be lost.
    EXPECT_EQ(written->objectValue()->at(QStringLiteral("Future")), stored.at(QStringLiteral("Future")));
    EXPECT_EQ(userPresetNames(UserPresets::all()), (QStringList{QStringLiteral("Good"), QStringLiteral("New")}));
}

TEST_F(UserPresetsTest, AValueThatIsNoObjectOfLooksIsSetAsideBeforeANewOneIsWritten)
{
    store(JSONValue(QStringLiteral("{ not json")));
    EXPECT_TRUE(UserPresets::all().empty());
    ASSERT_TRUE(UserPresets::add(namedUserLook(QStringLiteral("Mine"))));
    // The main key is about to hold a new object, so the old value is first kept under a key of
    // its own.
    EXPECT_EQ(PrefsStore::standard().object(UserPresets::kUnreadableKey), JSONValue(QStringLiteral("{ not json")));
    EXPECT_EQ(userPresetNames(UserPresets::all()), QStringList{QStringLiteral("Mine")});

    // The look dictionary written as text is read as well.
    JSONValue::Object asText;
    asText[QStringLiteral("Text")] = namedUserLook(QStringLiteral("Text")).toJSON();
    // Overwrites the object holding "Mine", which is why only "Text" is listed afterwards.
    store(JSONValue(QString::fromUtf8(JSONValue(asText).compact())));
    EXPECT_EQ(userPresetNames(UserPresets::all()), QStringList{QStringLiteral("Text")});
}

TEST_F(UserPresetsTest, ALookThatCannotBeEncodedLeavesTheStoreAsItWas)
{
    ASSERT_TRUE(UserPresets::add(namedUserLook(QStringLiteral("Kept"))));
    const auto before = PrefsStore::standard().object(UserPresets::key.key);
    // Infinity has no JSON form. Unlike the look for new recordings, where this removes the entry,
    // the addition fails here and the looks already stored stay.
    const auto failed =
        UserPresets::add(namedUserLook(QStringLiteral("Broken"), std::numeric_limits<double>::infinity()));
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().code, Error::Code::encoding);
    EXPECT_EQ(PrefsStore::standard().object(UserPresets::key.key), before);
}

} // namespace
} // namespace vorlen
