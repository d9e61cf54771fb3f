/*
 * Checks ShortcutStore, which keeps the key combinations of editor and global commands as text
 * entries in the standard PrefsStore. An absent entry stands for the command's default, while an
 * empty text stands for no combination, and much of the checking turns on that difference. The
 * fixture gives each test an empty preference file and counts change notices, so a test can change
 * shortcuts and then compare the combination read back, the raw entry and the number of notices.
 * Export and import are checked as a round trip through JSON, along with the rule that a failed
 * change sends no notice.
 */
#include "Core/Input/ShortcutStore.h"

#include "Core/ModifierBits.h"
#include "Core/ScopedPrefsFile.h"
#include "Core/Settings/PrefsStore.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace vorlen {
namespace {

class ShortcutStoreTest : public testing::Test {
protected:
    ShortcutStoreTest()
    {
        connection_ =
            QObject::connect(&ShortcutStore::notifier(), &ShortcutNotifier::didChange, [this] { ++notices_; });
    }
    // The notifier isn't owned by the fixture and the lambda holds `this`, so a connection left
    // behind would count a later test's notice in a destroyed object.
    ~ShortcutStoreTest() override { QObject::disconnect(connection_); }

    // Reads the raw entry past ShortcutStore, so the key needs its full "shortcut." prefix. This
    // tells an absent entry (nullopt) from a stored empty text, which `combo` can't show for a
    // command without a default.
    static std::optional<JSONValue> entry(const char* key)
    {
        return PrefsStore::standard().object(QString::fromUtf8(key));
    }
    // Writes past ShortcutStore and so sends no shortcut notice. It returns void because
    // ASSERT_TRUE needs that; a failure leaves only this helper, and the calling test runs on.
    static void storeEntry(const char* key, JSONValue value)
    {
        ASSERT_TRUE(PrefsStore::standard().set(QString::fromUtf8(key), std::move(value)).has_value());
    }

    // Puts the earlier preference path back on destruction, even when the test itself has moved
    // the store elsewhere, as FailedWriteIsNotAnnounced does.
    ScopedPrefsFile prefsFile_;
    QTemporaryDir folder_;
    // Notices since construction, or since a test last set it to 0 to leave its own preparation
    // out of the count.
    int notices_ = 0;
    QMetaObject::Connection connection_;
};

TEST_F(ShortcutStoreTest, AbsentEntryMeansTheDefault)
{
    EXPECT_EQ(ShortcutStore::combo(EditorCommand::split), (KeyCombo{"b", kCommand}));
    EXPECT_EQ(ShortcutStore::combo(EditorCommand::trimProject), std::nullopt);
    EXPECT_EQ(ShortcutStore::combo(GlobalCommand::flagMistake), (KeyCombo{"m", kOption | kCommand}));
    // This overload takes the default from the caller instead of from a command.
    EXPECT_EQ(ShortcutStore::combo(QStringLiteral("custom"), KeyCombo{"x", kShift}), (KeyCombo{"x", kShift}));
}

struct EntryCase {
    const char* name;
    // A JSONValue and not a text, so that a row can hold an entry of the wrong type.
    JSONValue stored;
    std::optional<KeyCombo> expected;
};

class ShortcutStoreEntryTest : public testing::TestWithParam<EntryCase> {
protected:
    ScopedPrefsFile prefsFile_;
};

TEST_P(ShortcutStoreEntryTest, EntryOverridesTheDefault)
{
    // Stored directly, because `set` takes a KeyCombo and so offers no way to pass in a broken
    // text or a number.
    ASSERT_TRUE(PrefsStore::standard().set(QStringLiteral("shortcut.split"), GetParam().stored).has_value());
    EXPECT_EQ(ShortcutStore::combo(EditorCommand::split), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, ShortcutStoreEntryTest,
                         testing::Values(EntryCase{"override", JSONValue("shift+k"), KeyCombo{"k", kShift}},
                                         EntryCase{"emptyMeansNone", JSONValue(""), std::nullopt},
                                         EntryCase{"unparsableMeansNoneNotDefault", JSONValue("cmd+"), std::nullopt},
                                         EntryCase{"noneIsAKeyName", JSONValue("none"), KeyCombo{"none", 0}},
                                         // only a text is a shortcut entry; anything else is treated as no entry
                                         EntryCase{"numberMeansDefault", JSONValue(5), KeyCombo{"b", kCommand}}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(ShortcutStoreTest, SetStoresTextFormAndAnnounces)
{
    // The modifiers' order in the text is fixed and doesn't follow the order they are combined in:
    // command | shift is written as "shift+cmd+p".
    ASSERT_TRUE(ShortcutStore::set(KeyCombo{"p", kCommand | kShift}, EditorCommand::split).has_value());
    EXPECT_EQ(entry("shortcut.split"), JSONValue("shift+cmd+p"));
    EXPECT_EQ(notices_, 1);

    // Clearing has to leave an entry behind, since removing it would bring back the default of a
    // command that has one.
    ASSERT_TRUE(ShortcutStore::set(std::nullopt, GlobalCommand::pickerArea).has_value());
    EXPECT_EQ(entry("shortcut.global.pickerArea"), JSONValue("")); // stored, not removed
    EXPECT_EQ(ShortcutStore::combo(GlobalCommand::pickerArea), std::nullopt);
    EXPECT_EQ(notices_, 2);

    // Several commands may share a combination.
    ASSERT_TRUE(ShortcutStore::set(KeyCombo{"p", kCommand | kShift}, EditorCommand::undo).has_value());
    EXPECT_EQ(ShortcutStore::combo(EditorCommand::undo), ShortcutStore::combo(EditorCommand::split));
}

// The slot runs during `set`, so it sees the new combination only if the entry is written before
// the signal goes out.
TEST_F(ShortcutStoreTest, ObserverReadsTheNewStateOnNotice)
{
    std::optional<KeyCombo> seen;
    const auto connection = QObject::connect(&ShortcutStore::notifier(), &ShortcutNotifier::didChange,
                                             [&seen] { seen = ShortcutStore::combo(EditorCommand::addText); });
    ASSERT_TRUE(ShortcutStore::set(KeyCombo{"y", 0}, EditorCommand::addText).has_value());
    // The slot writes to the local `seen`, so it must not stay connected beyond this test.
    QObject::disconnect(connection);
    EXPECT_EQ(seen, (KeyCombo{"y", 0}));
}

TEST_F(ShortcutStoreTest, ResetAllRestoresDefaultsWithOneNotice)
{
    storeEntry("shortcut.split", "");
    storeEntry("shortcut.global.flagMistake", "cmd+f");
    storeEntry("shortcut.someoneElses", "cmd+x");
    storeEntry("general.showInDock", false);
    // Proves that the override took effect; otherwise the default found after the reset would say
    // nothing.
    EXPECT_EQ(ShortcutStore::combo(EditorCommand::split), std::nullopt);

    ASSERT_TRUE(ShortcutStore::resetAll().has_value());
    EXPECT_EQ(notices_, 1);
    EXPECT_EQ(ShortcutStore::combo(EditorCommand::split), (KeyCombo{"b", kCommand}));
    // Reset removes the entry instead of writing the default into it.
    EXPECT_EQ(entry("shortcut.global.flagMistake"), std::nullopt);
    EXPECT_EQ(entry("shortcut.someoneElses"), JSONValue("cmd+x")); // names no command: not reset
    EXPECT_EQ(entry("general.showInDock"), JSONValue(false));
}

TEST_F(ShortcutStoreTest, ExportHoldsEveryCommandsEffectiveCombination)
{
    const auto exported = JSONValue::parse(ShortcutStore::exportJSON());
    ASSERT_TRUE(exported.has_value());
    const JSONValue::Object* members = exported->objectValue();
    ASSERT_NE(members, nullptr);
    // Editor and global commands together, including those without a combination, which appear as
    // an empty text. Adding or removing a command changes this number here and in the test of
    // sorted keys.
    EXPECT_EQ(members->size(), 88u);
    EXPECT_EQ(members->at(QStringLiteral("playPause")), JSONValue("space"));
    EXPECT_EQ(members->at(QStringLiteral("trimProject")), JSONValue(""));
    EXPECT_EQ(members->at(QStringLiteral("export")), JSONValue("cmd+e"));
    EXPECT_EQ(members->at(QStringLiteral("global.flagMistake")), JSONValue("opt+cmd+m"));
    EXPECT_EQ(members->at(QStringLiteral("global.toggleTeleprompter")), JSONValue("opt+cmd+."));
    // Import refuses any member that isn't a text, so a single other value would make the export
    // impossible to read back.
    for (const auto& [name, value] : *members) {
        EXPECT_TRUE(value.stringValue().has_value()) << name.toStdString();
    }
}

TEST_F(ShortcutStoreTest, ExportIsPrettyWithSortedKeys)
{
    ASSERT_TRUE(ShortcutStore::set(KeyCombo{"x", kOption}, EditorCommand::addBlur).has_value());
    const QString text = QString::fromUtf8(ShortcutStore::exportJSON());
    QStringList names;
    // Names are taken from the raw text, as a parsed object wouldn't show their order in the file.
    // With the multiline option `^` matches at each line start, and `\s+` demands an indent, so
    // compact output would yield no names and fail the count.
    const QRegularExpression member(QString::fromUtf8(R"re(^\s+"([^"]+)"\s*:)re"), QRegularExpression::MultilineOption);
    for (auto match = member.globalMatch(text); match.hasNext();) {
        names.append(match.next().captured(1));
    }
    ASSERT_EQ(names.size(), 88);
    QStringList sorted = names;
    sorted.sort(Qt::CaseSensitive);
    EXPECT_EQ(names, sorted);
    EXPECT_TRUE(text.contains(QStringLiteral("\"addBlur\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("opt+x")));
    EXPECT_EQ(ShortcutStore::exportJSON(), ShortcutStore::exportJSON());
}

TEST_F(ShortcutStoreTest, ExportThenImportRestoresEveryCombinationExplicitly)
{
    ASSERT_TRUE(ShortcutStore::set(KeyCombo{"k", kShift}, EditorCommand::split).has_value());
    ASSERT_TRUE(ShortcutStore::set(std::nullopt, EditorCommand::undo).has_value());
    // The plus key is also the separator of the text form, which makes it the hard case for the
    // round trip.
    ASSERT_TRUE(ShortcutStore::set(KeyCombo{"+", kCommand}, GlobalCommand::captureArea).has_value());
    const QString path = folder_.filePath(QStringLiteral("shortcuts.json"));
    ASSERT_TRUE(ShortcutStore::exportToFile(path).has_value());
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), ShortcutStore::exportJSON());
    }

    // Clears the three changes so that what is read below can come only from the file. The counter
    // restarts because the calls to `set` and the reset have sent notices of their own.
    ASSERT_TRUE(ShortcutStore::resetAll().has_value());
    notices_ = 0;
    ASSERT_TRUE(ShortcutStore::importFromFile(path).has_value());
    EXPECT_EQ(notices_, 1);
    EXPECT_EQ(ShortcutStore::combo(EditorCommand::split), (KeyCombo{"k", kShift}));
    EXPECT_EQ(ShortcutStore::combo(EditorCommand::undo), std::nullopt);
    EXPECT_EQ(ShortcutStore::combo(GlobalCommand::captureArea), (KeyCombo{"+", kCommand}));
    EXPECT_EQ(ShortcutStore::combo(EditorCommand::playPause), (KeyCombo{"space", 0}));
    // Defaults and "none" alike became explicit entries.
    EXPECT_EQ(entry("shortcut.playPause"), JSONValue("space"));
    // Export writes effective combinations and import stores them all, so after an import these
    // commands no longer follow the defaults until `resetAll` removes the entries.
    EXPECT_EQ(entry("shortcut.trimProject"), JSONValue(""));
    EXPECT_EQ(entry("shortcut.global.openMainPanel"), JSONValue(""));
}

TEST_F(ShortcutStoreTest, ImportStoresNamesAndValuesAsTheyCome)
{
    storeEntry("shortcut.redo", "shift+cmd+y");
    // Import merges into the store: it puts "shortcut." before each name and keeps the text
    // unchanged, without checking that the name is a command or that the text parses.
    ASSERT_TRUE(
        ShortcutStore::importJSON(R"({"split": "cmd+k", "bogus": "Cmd+B", "global.pickerArea": "x+"})").has_value());
    EXPECT_EQ(notices_, 1);
    EXPECT_EQ(entry("shortcut.bogus"), JSONValue("Cmd+B"));
    EXPECT_EQ(ShortcutStore::combo(EditorCommand::split), (KeyCombo{"k", kCommand}));
    EXPECT_EQ(ShortcutStore::combo(GlobalCommand::pickerArea), std::nullopt); // unparsable: no combination
    EXPECT_EQ(entry("shortcut.redo"), JSONValue("shift+cmd+y"));              // not in the data: kept

    // An object without members is valid data, and its import is announced although it brings no
    // entry.
    ASSERT_TRUE(ShortcutStore::importJSON("{}").has_value());
    EXPECT_EQ(notices_, 2);
}

struct MalformedShortcutCase {
    const char* name;
    QByteArray data;
};

// WithParamInterface adds the parameter to the existing fixture; TestWithParam would bring in
// testing::Test a second time.
class ShortcutStoreMalformedImportTest : public ShortcutStoreTest,
                                         public testing::WithParamInterface<MalformedShortcutCase> {};

TEST_P(ShortcutStoreMalformedImportTest, FailsAndChangesNothing)
{
    storeEntry("shortcut.split", "cmd+k");
    notices_ = 0;
    // A snapshot of all entries, compared after both attempts, so that a partly applied import
    // can't go unnoticed.
    const JSONValue::Object before = PrefsStore::standard().entries();

    const auto imported = ShortcutStore::importJSON(GetParam().data);
    ASSERT_FALSE(imported.has_value());
    EXPECT_EQ(imported.error().code, Error::Code::decoding);
    EXPECT_FALSE(imported.error().message.isEmpty());

    const QString path = folder_.filePath(QStringLiteral("bad.json"));
    {
        // The block closes the file, which flushes the data before the import opens it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(GetParam().data);
    }
    const auto fromFile = ShortcutStore::importFromFile(path);
    ASSERT_FALSE(fromFile.has_value());
    // The error from a file must also name that file, which `importJSON` can't know.
    EXPECT_TRUE(fromFile.error().message.contains(QStringLiteral("bad.json")));

    EXPECT_EQ(notices_, 0);
    EXPECT_EQ(PrefsStore::standard().entries(), before);
}

// The first two rows pair a bad `split` with a valid `undo`: all members must be checked before
// one is stored. A number is refused here, though `combo` merely ignores one already in the store.
// Zero bytes are an error, unlike "{}".
INSTANTIATE_TEST_SUITE_P(Rows, ShortcutStoreMalformedImportTest,
                         testing::Values(MalformedShortcutCase{"numberMember", R"({"split": 5, "undo": "cmd+u"})"},
                                         MalformedShortcutCase{"nullMember", R"({"undo": "cmd+u", "split": null})"},
                                         MalformedShortcutCase{"nestedObject", R"({"split": {"key": "b"}})"},
                                         MalformedShortcutCase{"notJSON", "split=cmd+b"},
                                         MalformedShortcutCase{"truncated", R"({"split": "cmd+)"},
                                         MalformedShortcutCase{"topLevelArray", R"(["cmd+b"])"},
                                         MalformedShortcutCase{"topLevelText", R"("cmd+b")"},
                                         MalformedShortcutCase{"empty", ""}),
                         [](const auto& row) { return std::string(row.param.name); });

// Trouble with the file itself is reported as `io`, which keeps it apart from `decoding` for bad
// contents. Export doesn't create missing folders.
TEST_F(ShortcutStoreTest, MissingImportFileAndUnwritableExportFail)
{
    const auto imported = ShortcutStore::importFromFile(folder_.filePath(QStringLiteral("missing.json")));
    ASSERT_FALSE(imported.has_value());
    EXPECT_EQ(imported.error().code, Error::Code::io);

    const auto exported = ShortcutStore::exportToFile(folder_.filePath(QStringLiteral("no/such/folder/out.json")));
    ASSERT_FALSE(exported.has_value());
    EXPECT_EQ(exported.error().code, Error::Code::io);
    EXPECT_EQ(notices_, 0);
}

TEST_F(ShortcutStoreTest, FailedWriteIsNotAnnounced)
{
    // A plain file stands where the preference path needs a folder, so writing fails whatever
    // rights the user running the test has.
    QFile blocker(folder_.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    PrefsStore::standard().setFilePathForTesting(folder_.filePath(QStringLiteral("blocker/preferences.json")));
    EXPECT_FALSE(ShortcutStore::set(KeyCombo{"k", 0}, EditorCommand::split).has_value());
    EXPECT_FALSE(ShortcutStore::resetAll().has_value());
    EXPECT_FALSE(ShortcutStore::importJSON(R"({"split": "k"})").has_value());
    EXPECT_EQ(notices_, 0);
}

TEST(ShortcutStoreNamesTest, StoreIdentifiers)
{
    EXPECT_EQ(ShortcutStore::storeID(EditorCommand::split), QStringLiteral("split"));
    // The enumerator needs its underscore because `export` is a C++ keyword, but the stored name
    // must not carry it. These names form the preference keys and the members of exported files,
    // so changing one would cut it off from existing entries.
    EXPECT_EQ(ShortcutStore::storeID(EditorCommand::export_), QStringLiteral("export"));
    EXPECT_EQ(ShortcutStore::storeID(GlobalCommand::flagMistake), QStringLiteral("global.flagMistake"));
    EXPECT_EQ(ShortcutStore::didChangeName(), QStringLiteral("VorlenShortcutsDidChange"));
}

} // namespace
} // namespace vorlen
