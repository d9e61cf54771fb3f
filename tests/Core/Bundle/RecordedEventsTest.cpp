/*
 * Checks how RecordingEvents turns cursor samples, clicks and key events into compact JSON and
 * back, and how KeyEvent and modifierHolds interpret the keys. One sample value and its exact text
 * anchor the coding and file tests: encode and save must produce that text, while decode, read and
 * load must give back that value. Reading through decode or read reports failure as an error with
 * a code, whereas load answers the failures tried here with empty events, so the malformed rows
 * check both routes. Tests share only constants, and those that touch the disk make their own
 * temporary folder, so they can run in any order.
 */
#include "Core/Bundle/RecordedEvents.h"

#include "Core/Input/KeyCombo.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace vorlen {
namespace {

// Must stay in step with kSampleText, field by field. It covers a shape that is present and one
// that is absent, a quote that needs escaping, and two modifier bits joined: 1048576 for command
// plus 131072 for shift gives the 1179648 in the text. The fractions are exact in binary, so
// comparing doubles with == after a round trip is reliable.
RecordingEvents sampleEvents()
{
    RecordingEvents events;
    events.cursor = {CursorSample{0.5, 0.25, 0.75, QStringLiteral("ibeam")}, CursorSample{1.25, 0.5, 0.5, {}}};
    events.clicks = {ClickEvent{2, 0.5, 0.5, 1, false}};
    events.keys = {KeyEvent{3, 0, QStringLiteral("a\"b"), KeyEvent::commandMask | KeyEvent::shiftMask, true}};
    return events;
}

// Compact, keys in declared order, "shape" only where present, integral numbers without a fraction.
const char* const kSampleText =
    R"({"cursor":[{"t":0.5,"x":0.25,"y":0.75,"shape":"ibeam"},{"t":1.25,"x":0.5,"y":0.5}],)"
    R"("clicks":[{"t":2,"x":0.5,"y":0.5,"button":1,"isDown":false}],)"
    R"("keys":[{"t":3,"keyCode":0,"characters":"a\"b","modifiers":1179648,"isDown":true}]})";

// Hands the bytes back so that a test can keep them for a later comparison. The check is EXPECT
// because googletest's ASSERT macros return without a value and only compile in void functions.
// The QFile closes when it goes out of scope, so the content is flushed before the caller opens
// the path again.
QByteArray writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return bytes;
}

// Opens without the Text flag, so line ends are not converted and callers compare the exact bytes
// on disk.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

TEST(RecordedEventsCoding, WritesCompactTextInDeclaredKeyOrder)
{
    const auto bytes = sampleEvents().encode();
    // The result holds either bytes or an error, so it has to be checked with ASSERT, which leaves
    // the test, before the next line dereferences it.
    ASSERT_TRUE(bytes.has_value()) << bytes.error().message.toStdString();
    EXPECT_EQ(bytes->toStdString(), kSampleText);
}

TEST(RecordedEventsCoding, ReadsItsOwnTextBack)
{
    const auto events = RecordingEvents::decode(kSampleText);
    ASSERT_TRUE(events.has_value()) << events.error().message.toStdString();
    EXPECT_EQ(*events, sampleEvents());
}

// RecordingEvents can be reached by two routes, directly from text with decode or through a parsed
// JSONValue tree with decodeDocument. Both have to give the same value for the same text.
TEST(RecordedEventsCoding, TreeFormMatchesTheFileReader)
{
    const auto tree = JSONValue::parse(QByteArray(kSampleText));
    ASSERT_TRUE(tree.has_value());
    const auto events = decodeDocument<RecordingEvents>(*tree);
    ASSERT_TRUE(events.has_value()) << events.error().message.toStdString();
    EXPECT_EQ(*events, sampleEvents());
    // The opposite direction: the tree built from the events must equal the tree parsed from the
    // text, so a member that toJSON adds, drops or retypes shows up here.
    EXPECT_EQ(sampleEvents().toJSON(), *tree);
}

// A missing shape and an explicit null end up in the same state. Writing therefore does not
// restore the null: the second sample comes in with "shape":null and goes out without the key.
TEST(RecordedEventsCoding, ShapeMissingOrNullReadsAbsentAndIsLeftOutOnWriting)
{
    const auto events = RecordingEvents::decode(
        R"({"cursor":[{"t":1,"x":0,"y":0},{"t":2,"x":0,"y":0,"shape":null}],"clicks":[],"keys":[]})");
    ASSERT_TRUE(events.has_value()) << events.error().message.toStdString();
    ASSERT_EQ(events->cursor.size(), 2u);
    EXPECT_FALSE(events->cursor[0].shape.has_value());
    EXPECT_FALSE(events->cursor[1].shape.has_value());
    EXPECT_EQ(events->encode()->toStdString(),
              R"({"cursor":[{"t":1,"x":0,"y":0},{"t":2,"x":0,"y":0}],"clicks":[],"keys":[]})");
}

// Unknown keys, also ones holding brackets and quotes in strings, pretty printing and escaped key names are
// ordinary JSON the piecewise reader must take in its stride.
TEST(RecordedEventsCoding, IgnoresUnknownKeysAndAcceptsAnyLayout)
{
    const QByteArray text = R"(
    {
      "version" : {"nested" : [1, {"a" : "]}\"{["}], "s" : "\\"},
      "\u0063ursor" : [ { "t" : 1.5 , "x" : 0.1, "y" : 0.2, "extra" : [[]], "shape" : "arrow" } ],
      "clicks" : [ ],
      "keys" : [ {"t":0,"keyCode":56,"characters":"","modifiers":131072,"isDown":true,"note":"x"} ],
      "tail" : null
    }
    )";
    const auto events = RecordingEvents::decode(text);
    ASSERT_TRUE(events.has_value()) << events.error().message.toStdString();
    ASSERT_EQ(events->cursor.size(), 1u);
    EXPECT_EQ(events->cursor[0], (CursorSample{1.5, 0.1, 0.2, QStringLiteral("arrow")}));
    ASSERT_EQ(events->keys.size(), 1u);
    EXPECT_EQ(events->keys[0].modifiers, KeyEvent::shiftMask);
}

// One row per kind of fault. The name becomes part of the googletest test name, so it must be
// unique in the table and use only letters, digits and underscores.
struct MalformedCase {
    const char* name;
    const char* text;
    const char* pathInMessage; // empty when the fault is in the JSON grammar
};

class RecordedEventsMalformedTest : public testing::TestWithParam<MalformedCase> {};

// One fault anywhere discards everything, including entries already read correctly. In the row
// clickWithoutIsDown the cursor sample is fine, yet decode returns an error and load returns no
// cursor samples either.
TEST_P(RecordedEventsMalformedTest, FailsTheWholeFileAndLoadGivesEmptyEvents)
{
    const auto events = RecordingEvents::decode(GetParam().text);
    ASSERT_FALSE(events.has_value());
    EXPECT_EQ(events.error().code, Error::Code::decoding);
    // This is a substring test, so the message may say more around the path. An empty path is
    // contained in any message, which leaves such a row checking only that decoding failed with
    // the right code.
    EXPECT_TRUE(events.error().message.contains(QLatin1String(GetParam().pathInMessage)))
        << events.error().message.toStdString();

    // The same text goes through a real file, because load returns no error and can only be judged
    // by the value it gives. The folder is removed when the test ends.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("events.json"));
    writeFile(path, GetParam().text);
    EXPECT_EQ(RecordingEvents::load(path), RecordingEvents());
}

// Rows with a path are well-formed JSON of the wrong form, and the path leads to the list, element
// or member at fault. Numbers are not coerced: button 1.5 is not cut to 1, modifiers -1 does not
// wrap to a huge unsigned value, and the string "1" is no time. A null is accepted for shape but
// not for a list.
INSTANTIATE_TEST_SUITE_P(
    Rows, RecordedEventsMalformedTest,
    testing::Values(
        MalformedCase{"clickWithoutIsDown",
                      R"({"cursor":[{"t":1,"x":0,"y":0}],"clicks":[{"t":1,"x":0,"y":0,"button":0}],"keys":[]})",
                      "clicks[0]"},
        MalformedCase{"missingKeys", R"({"cursor":[],"clicks":[]})", "keys"},
        MalformedCase{"nullList", R"({"cursor":null,"clicks":[],"keys":[]})", "cursor"},
        MalformedCase{"objectForList", R"({"cursor":{},"clicks":[],"keys":[]})", "cursor"},
        MalformedCase{"stringTime", R"({"cursor":[{"t":"1","x":0,"y":0}],"clicks":[],"keys":[]})", "cursor[0].t"},
        MalformedCase{"fractionalButton",
                      R"({"cursor":[],"clicks":[{"t":1,"x":0,"y":0,"button":1.5,"isDown":true}],"keys":[]})",
                      "clicks[0].button"},
        MalformedCase{"negativeModifiers",
                      R"({"cursor":[],"clicks":[],"keys":[{"t":0,"keyCode":1,"characters":"","modifiers":-1,)"
                      R"("isDown":true}]})",
                      "keys[0].modifiers"},
        MalformedCase{"numberForShape", R"({"cursor":[{"t":1,"x":0,"y":0,"shape":3}],"clicks":[],"keys":[]})",
                      "cursor[0].shape"},
        MalformedCase{"elementNotObject", R"({"cursor":[1],"clicks":[],"keys":[]})", "cursor[0]"},
        MalformedCase{"topLevelArray", "[]", ""}, MalformedCase{"empty", "", ""},
        MalformedCase{"truncated", R"({"cursor":[{"t":1,"x":0,"y":0})", ""},
        MalformedCase{"unterminatedString", R"({"cursor":[],"clicks":[],"keys":[],"a":"x)", ""},
        MalformedCase{"trailingGarbage", R"({"cursor":[],"clicks":[],"keys":[]} x)", ""},
        MalformedCase{"missingComma", R"({"cursor":[] "clicks":[],"keys":[]})", ""},
        MalformedCase{"badLiteral", R"({"cursor":[],"clicks":[],"keys":[],"a":tru})", ""},
        MalformedCase{"mismatchedBrackets", R"({"cursor":[{"t":1,"x":0,"y":0]],"clicks":[],"keys":[]})", ""},
        MalformedCase{"badUnknownValue", R"({"cursor":[],"clicks":[],"keys":[],"a":[1,,2]})", ""},
        MalformedCase{"trailingCommaInList", R"({"cursor":[{"t":1,"x":0,"y":0},],"clicks":[],"keys":[]})", ""}),
    [](const auto& row) { return std::string(row.param.name); });

// isValid is the answer expected from both readers, so a row also fails when the two agree with
// each other but are both wrong.
struct AgreementCase {
    const char* name;
    const char* text;
    bool isValid;
};

class RecordedEventsReaderAgreementTest : public testing::TestWithParam<AgreementCase> {};

// The file reader and a decode of the whole JSON tree take and refuse the same texts, and agree on what they take.
TEST_P(RecordedEventsReaderAgreementTest, TakesWhatTheTreeReaderTakes)
{
    const QByteArray text(GetParam().text);
    const Result<RecordingEvents> streamed = RecordingEvents::decode(text);
    const Result<JSONValue> tree = JSONValue::parse(text);
    // A text that does not parse has no tree to decode, so its parse error is carried over into
    // the same result type. Refusal at either stage then counts as the tree route refusing the
    // text.
    const Result<RecordingEvents> decoded =
        tree ? decodeDocument<RecordingEvents>(*tree) : Result<RecordingEvents>(tree.error());
    EXPECT_EQ(streamed.has_value(), GetParam().isValid)
        << (streamed ? std::string() : streamed.error().message.toStdString());
    EXPECT_EQ(decoded.has_value(), GetParam().isValid);
    // Values exist to compare only when both routes succeeded. If just one did, the two checks
    // above have already failed for the other.
    if (streamed && decoded) {
        EXPECT_EQ(streamed.value(), decoded.value());
    }
}

// A byte order mark is accepted at the very start of the text and refused before a later value.
// With repeated keys only the last value has to fit: "t":"soon" does no harm once a good clicks
// list follows, but [1,,2] still fails because it is not JSON at all. The "5}" stands in a literal
// of its own since a hex escape takes every hex digit that follows, and \xBF5 would be read as one
// escape.
INSTANTIATE_TEST_SUITE_P(
    Rows, RecordedEventsReaderAgreementTest,
    testing::Values(
        AgreementCase{"leadingByteOrderMark", "\xEF\xBB\xBF {\"cursor\":[],\"clicks\":[],\"keys\":[]}", true},
        AgreementCase{"byteOrderMarkBeforeAnUnknownScalar",
                      "{\"cursor\":[],\"clicks\":[],\"keys\":[],\"other\":\xEF\xBB\xBF"
                      "5}",
                      false},
        AgreementCase{"byteOrderMarkBeforeAList", "{\"cursor\":\xEF\xBB\xBF[],\"clicks\":[],\"keys\":[]}", false},
        // A repeated key keeps its last value.
        AgreementCase{"badFirstClicksReplaced",
                      R"({"cursor":[],"clicks":[{"t":"soon"}],"keys":[],"clicks":[{"t":1,"x":0,"y":0,"button":0,)"
                      R"("isDown":true}]})",
                      true},
        AgreementCase{"goodFirstClicksReplacedByBad", R"({"cursor":[],"clicks":[],"keys":[],"clicks":{"t":1}})", false},
        AgreementCase{"badJSONInAReplacedValue", R"({"cursor":[],"clicks":[1,,2],"keys":[],"clicks":[]})", false}),
    [](const auto& row) { return std::string(row.param.name); });

// Every cut and every structural character put anywhere must give an answer, never a read past the end.
TEST(RecordedEventsCoding, SurvivesTruncatedAndMangledText)
{
    const QByteArray text(kSampleText);
    // The loop stops short of the full length because the outer brace closes only with the last
    // byte, so each shorter piece, the empty one included, is incomplete and must be refused.
    for (qsizetype length = 0; length < text.size(); ++length) {
        EXPECT_FALSE(RecordingEvents::decode(text.left(length)).has_value()) << length;
    }
    for (qsizetype at = 0; at < text.size(); ++at) {
        for (const char replacement : {'"', '\\', '{', '}', '[', ']', ',', ':', ' ', '\0'}) {
            // A fresh copy for each replacement keeps the damage to one byte. Writing through the
            // index detaches the copy, so text itself stays intact.
            QByteArray mangled = text;
            mangled[at] = replacement;
            const auto events = RecordingEvents::decode(mangled);
            // Some changes leave valid JSON, for example a space in place of a letter in "ibeam",
            // so success is allowed. One changed byte cannot add a sample to the two already
            // there, hence the upper bound.
            if (events.has_value()) {
                EXPECT_LE(events->cursor.size(), 2u);
            }
        }
    }
}

// Unlike a malformed entry, one with a time outside 0 to 86400 seconds is left out and the rest of
// the file still loads. Of the five cursor times, -0.5, 86400.001 and 1e300 go, while 1 and 86400
// stay. Clicks and keys follow the same rule.
TEST(RecordedEventsBounds, DropsEntriesAtNegativeOrAbsurdTimes)
{
    const auto events = RecordingEvents::decode(R"({"cursor":[{"t":-0.5,"x":0,"y":0},{"t":1,"x":0,"y":0},)"
                                                R"({"t":86400,"x":0,"y":0},{"t":86400.001,"x":0,"y":0},)"
                                                R"({"t":1e300,"x":0,"y":0}],)"
                                                R"("clicks":[{"t":-1,"x":0,"y":0,"button":0,"isDown":true}],)"
                                                R"("keys":[{"t":1e20,"keyCode":1,"characters":"s","modifiers":0,)"
                                                R"("isDown":true}]})");
    ASSERT_TRUE(events.has_value()) << events.error().message.toStdString();
    ASSERT_EQ(events->cursor.size(), 2u); // 24 h exactly is still inside
    EXPECT_EQ(events->cursor[0].t, 1);
    EXPECT_EQ(events->cursor[1].t, 86400);
    EXPECT_TRUE(events->clicks.empty());
    EXPECT_TRUE(events->keys.empty());
}

// The sort has to be stable. A press and its release may carry the same time, here 2, and swapping
// them would turn a click into a release followed by a press that never ends.
TEST(RecordedEventsBounds, SortsEachListByTimeKeepingTheOrderOfEqualTimes)
{
    const auto events = RecordingEvents::decode(
        R"({"cursor":[{"t":3,"x":0,"y":0},{"t":1,"x":0,"y":0}],)"
        R"("clicks":[{"t":2,"x":0,"y":0,"button":0,"isDown":true},{"t":2,"x":0,"y":0,"button":0,"isDown":false},)"
        R"({"t":1,"x":0,"y":0,"button":1,"isDown":true}],"keys":[]})");
    ASSERT_TRUE(events.has_value()) << events.error().message.toStdString();
    EXPECT_EQ(events->cursor[0].t, 1);
    EXPECT_EQ(events->cursor[1].t, 3);
    ASSERT_EQ(events->clicks.size(), 3u);
    EXPECT_EQ(events->clicks[0].button, 1);
    EXPECT_TRUE(events->clicks[1].isDown); // the press stays before the release at the same time
    EXPECT_FALSE(events->clicks[2].isDown);
}

// Going over the count is not an error: the surplus is dropped. The cut is made in file order and
// the sort comes after it.
TEST(RecordedEventsBounds, KeepsTheFirstEntriesUpToTheCountLimit)
{
    QByteArray text = R"({"cursor":[)";
    for (int i = 0; i < 10; ++i) {
        // Times run downwards from 10 to 1, which tells the two orders apart: cutting first keeps
        // 7 to 10, while sorting first would keep 1 to 4.
        text += QByteArray(i > 0 ? "," : "") + R"({"t":)" + QByteArray::number(10 - i) + R"(,"x":0,"y":0})";
    }
    text += R"(],"clicks":[],"keys":[]})";
    EventsReadLimits limits;
    limits.maxEntriesPerList = 4;
    const auto events = RecordingEvents::decode(text, limits);
    ASSERT_TRUE(events.has_value()) << events.error().message.toStdString();
    ASSERT_EQ(events->cursor.size(), 4u);
    EXPECT_EQ(events->cursor.front().t, 7); // the first four in the file, 10 to 7, then sorted
    EXPECT_EQ(events->cursor.back().t, 10);
}

TEST(RecordedEventsBounds, RefusesAFileLargerThanTheLimitWithoutReadingIt)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("events.json"));
    writeFile(path, kSampleText);
    EventsReadLimits limits;
    // The sample text is longer than 64 bytes, so it breaks the limit although its content is
    // valid.
    limits.maxFileBytes = 64;
    const auto events = RecordingEvents::read(path, limits);
    ASSERT_FALSE(events.has_value());
    EXPECT_EQ(events.error().code, Error::Code::io);
    // The size limit also holds for text already in memory, not just for files.
    EXPECT_FALSE(RecordingEvents::decode(kSampleText, limits).has_value());
    // With the limit raised to 1048576 bytes the same file is accepted, which shows that size
    // alone caused the refusal.
    limits.maxFileBytes = 1 << 20;
    EXPECT_TRUE(RecordingEvents::read(path, limits).has_value());
}

// read tells a missing file apart through the notFound code, while load gives the same empty
// events for a missing file and for a path that is a folder. A caller that needs the reason has to
// use read.
TEST(RecordedEventsFile, LoadGivesEmptyEventsForAMissingFileOrAFolder)
{
    QTemporaryDir folder;
    EXPECT_EQ(RecordingEvents::load(folder.filePath(QStringLiteral("missing.json"))), RecordingEvents());
    EXPECT_EQ(RecordingEvents::read(folder.filePath(QStringLiteral("missing.json"))).error().code,
              Error::Code::notFound);
    EXPECT_EQ(RecordingEvents::load(folder.path()), RecordingEvents());
}

// The bytes on disk are checked as well as the loaded value, since a save and load that shared the
// same mistake would still agree with each other.
TEST(RecordedEventsFile, SavedEventsLoadBackEqual)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("events.json"));
    ASSERT_TRUE(sampleEvents().save(path).has_value());
    EXPECT_EQ(readFile(path).toStdString(), kSampleText);
    EXPECT_EQ(RecordingEvents::load(path), sampleEvents());
}

// JSON has no way to write NaN or infinity, so encoding has to fail, and it must do so without
// harming a file that already exists at the path.
TEST(RecordedEventsFile, NonFiniteNumberFailsNamingItsPathAndKeepsThePreviousFile)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("events.json"));
    const QByteArray previous = writeFile(path, "previous");
    RecordingEvents events = sampleEvents();
    events.cursor[1].x = std::numeric_limits<double>::quiet_NaN();
    const auto saved = events.save(path);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().code, Error::Code::encoding);
    EXPECT_TRUE(saved.error().message.contains(QLatin1String("cursor[1].x"))) << saved.error().message.toStdString();
    EXPECT_EQ(readFile(path), previous);
    // The folder listing shows that the failed save left no other visible file, such as a partial
    // copy, beside the old one.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("events.json")});

    // Starting again from the sample removes the NaN, so the error can only come from the key's
    // time.
    events = sampleEvents();
    events.keys[0].t = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(events.encode().error().message.contains(QLatin1String("keys[0].t")));
}

// save does not create parent folders, so the caller has to make sure the folder exists. The
// failure is reported as io, not as encoding.
TEST(RecordedEventsFile, SaveIntoAMissingFolderFails)
{
    QTemporaryDir folder;
    const auto saved = sampleEvents().save(folder.filePath(QStringLiteral("no/such/events.json")));
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().code, Error::Code::io);
}

struct DisplayNameCase {
    const char* name;
    std::int64_t keyCode;
    QString characters;
    QString expected;
};

class KeyDisplayNameTest : public testing::TestWithParam<DisplayNameCase> {};

// The name is found in stages. Certain key codes have a fixed name that wins over the text, so
// code 76 gives Enter even with "x". Otherwise control and format characters are trimmed from both
// ends and the rest is put in upper case. If nothing is left, the name is # and the code, as in
// #200.
TEST_P(KeyDisplayNameTest, NamesTheKey)
{
    EXPECT_EQ(KeyEvent::displayName(GetParam().keyCode, GetParam().characters), GetParam().expected);
}

// Only the ends are trimmed, and only of invisible characters: " x " keeps its spaces and the tab
// inside "a\tb" stays. U+E0001 takes two UTF-16 units in a QString, so trimming must look at whole
// code points. Upper case may lengthen the text, as ß becoming SS shows, so its length cannot be
// assumed unchanged.
INSTANTIATE_TEST_SUITE_P(
    Rows, KeyDisplayNameTest,
    testing::Values(DisplayNameCase{"letterUpperCased", 0, QStringLiteral("a"), QStringLiteral("A")},
                    DisplayNameCase{"returnIgnoresText", 36, QStringLiteral("\r"), QStringLiteral("Enter")},
                    DisplayNameCase{"keypadEnter", 76, QStringLiteral("x"), QStringLiteral("Enter")},
                    DisplayNameCase{"tab", 48, QString(), QStringLiteral("Tab")},
                    DisplayNameCase{"space", 49, QStringLiteral(" "), QStringLiteral("Space")},
                    DisplayNameCase{"delete", 51, QString(), QStringLiteral("Backspace")},
                    DisplayNameCase{"escape", 53, QString(), QStringLiteral("Esc")},
                    DisplayNameCase{"pageDown", 121, QString(), QStringLiteral("PgDn")},
                    DisplayNameCase{"forwardDelete", 117, QString(), QStringLiteral("Delete")},
                    DisplayNameCase{"upArrow", 126, QString(), QStringLiteral("↑")},
                    DisplayNameCase{"onlyControlCharacters", 122, QStringLiteral("\x10\x7f"), QStringLiteral("#122")},
                    DisplayNameCase{"emptyText", 200, QString(), QStringLiteral("#200")},
                    DisplayNameCase{"spacesKept", 7, QStringLiteral(" x "), QStringLiteral(" X ")},
                    // U+200B zero-width space and U+FEFF are format characters; U+E0001 lies beyond 16 bits.
                    DisplayNameCase{"formatCharactersTrimmed", 7,
                                    QStringLiteral("\u200Bq\uFEFF") + QString::fromUcs4(U"\U000E0001"),
                                    QStringLiteral("Q")},
                    DisplayNameCase{"innerControlKept", 7, QStringLiteral("a\tb"), QStringLiteral("A\tB")},
                    DisplayNameCase{"fullUpperCaseMapping", 27, QStringLiteral("ß"), QStringLiteral("SS")}),
    [](const auto& row) { return std::string(row.param.name); });

// The order of the names is fixed as Ctrl, Alt, Shift, Super, however the bits were combined. The
// command bit shows as Ctrl, option as Alt and control as Super, so the control bit does not give
// Ctrl. The function bit adds no name.
TEST(KeyEventLabel, PutsModifierNamesInFixedOrderBeforeTheName)
{
    // Time and isDown are fixed because these checks vary only the modifiers, the key code and the
    // text.
    const auto label = [](std::uint64_t modifiers, std::int64_t keyCode, const char* characters) {
        return KeyEvent{0, keyCode, QString::fromUtf8(characters), modifiers, true}.label();
    };
    EXPECT_EQ(label(KeyEvent::optionMask | KeyEvent::commandMask, 1, "s"), QStringLiteral("Ctrl+Alt+S"));
    EXPECT_EQ(label(KeyEvent::commandMask | KeyEvent::shiftMask, 0, "a"), QStringLiteral("Ctrl+Shift+A"));
    EXPECT_EQ(
        label(KeyEvent::commandMask | KeyEvent::shiftMask | KeyEvent::optionMask | KeyEvent::controlMask, 49, " "),
        QStringLiteral("Ctrl+Alt+Shift+Super+Space"));
    EXPECT_EQ(label(KeyEvent::functionMask, 122, ""), QStringLiteral("#122"));
    // A video shows a shortcut as the menus do.
    EXPECT_EQ(label(KeyEvent::commandMask, 1, "s"), (KeyCombo{QStringLiteral("s"), KeyCombo::command}.display()));
}

// Control, option or command is enough on its own, and shift beside one of them does not cancel
// it. Shift or function alone does not count.
TEST(KeyEventLabel, CommandLikeModifierIgnoresShiftAndFunction)
{
    const auto commandLike = [](std::uint64_t modifiers) {
        return KeyEvent{0, 0, QString(), modifiers, true}.hasCommandLikeModifier();
    };
    EXPECT_FALSE(commandLike(0));
    EXPECT_FALSE(commandLike(KeyEvent::shiftMask));
    EXPECT_FALSE(commandLike(KeyEvent::functionMask));
    EXPECT_TRUE(commandLike(KeyEvent::controlMask));
    EXPECT_TRUE(commandLike(KeyEvent::optionMask));
    EXPECT_TRUE(commandLike(KeyEvent::commandMask | KeyEvent::shiftMask));
}

// isDown is true while any modifier bit remains, not only while the key in question is down.
// Releasing shift with option still held therefore gives an event marked as down, and the bits are
// what show which modifiers are held.
KeyEvent modifierEvent(double t, std::int64_t keyCode, std::uint64_t modifiers)
{
    return KeyEvent{t, keyCode, QString(), modifiers, modifiers != 0};
}

// The key code matters as much as the bits: modifierHolds skips events from ordinary keys such as
// 0 and 1, so a row using those codes would neither open nor close a hold.
constexpr std::int64_t kOptionKey = 58;
constexpr std::int64_t kShiftKey = 56;

// The events may be listed in any order of time. minimum is how many seconds the modifier must
// stay down before the hold counts, and expected lists the ranges in time order.
struct HoldCase {
    const char* name;
    std::vector<KeyEvent> events;
    const char* key;
    double minimum;
    std::vector<RecordingSecondsRange> expected;
};

class ModifierHoldsTest : public testing::TestWithParam<HoldCase> {};

// A hold opens at the first modifier event with the wanted bit set and closes at the next one
// without it. If it lasted at least the minimum, the range runs from opening plus minimum to the
// release: down at 1.0 and up at 2.0 with a minimum of 0.3 gives 1.3 to 2.0.
TEST_P(ModifierHoldsTest, FindsHeldStretches)
{
    EXPECT_EQ(RecordingEvents::modifierHolds(GetParam().events, QString::fromUtf8(GetParam().key), GetParam().minimum),
              GetParam().expected);
}

const std::uint64_t kOption = KeyEvent::optionMask;

// An event that repeats the bit does not restart a hold: in twoHolds the second opens at 3.0, sees
// the bit again at 3.5 and still yields 3.5 to 5.0 with a minimum of 0.5. An unknown name falls
// back to option, which is why "Control" finds nothing among events that carry only the control
// bit. A hold with no release has no end and is left out.
INSTANTIATE_TEST_SUITE_P(
    Rows, ModifierHoldsTest,
    testing::Values(
        HoldCase{"tapShorterThanMinimum",
                 {modifierEvent(1.0, kOptionKey, kOption), modifierEvent(1.2, kOptionKey, 0)},
                 "option",
                 0.3,
                 {}},
        HoldCase{"longHoldStartsAfterMinimum",
                 {modifierEvent(1.0, kOptionKey, kOption), modifierEvent(2.0, kOptionKey, 0)},
                 "option",
                 0.3,
                 {{1.3, 2.0}}},
        HoldCase{"holdOfExactlyTheMinimumIsAPoint",
                 {modifierEvent(1.0, kOptionKey, kOption), modifierEvent(1.5, kOptionKey, 0)},
                 "option",
                 0.5,
                 {{1.5, 1.5}}},
        // The difference passes the test, yet opening + minimum rounds one step above the release: the range is
        // cut to the release, not reversed.
        HoldCase{"roundingNeverReversesTheRange",
                 {modifierEvent(8.326672684688674e-17, kOptionKey, kOption),
                  modifierEvent(0.3000000000000124, kOptionKey, 0)},
                 "option",
                 0.30000000000001237,
                 {{0.3000000000000124, 0.3000000000000124}}},
        HoldCase{"unsortedInputIsSorted",
                 {modifierEvent(2.0, kOptionKey, 0), modifierEvent(1.0, kOptionKey, kOption)},
                 "option",
                 0.3,
                 {{1.3, 2.0}}},
        HoldCase{"shiftTappedWhileOptionHeldKeepsTheHold",
                 {modifierEvent(1.0, kOptionKey, kOption), modifierEvent(1.5, kShiftKey, kOption | KeyEvent::shiftMask),
                  modifierEvent(1.6, kShiftKey, kOption), modifierEvent(3.0, kOptionKey, 0)},
                 "option",
                 0.3,
                 {{1.3, 3.0}}},
        HoldCase{"ordinaryKeysAreIgnoredEvenWithTheBit",
                 {modifierEvent(1.0, 0, kOption), modifierEvent(2.0, 0, 0), modifierEvent(3.0, kOptionKey, kOption),
                  modifierEvent(3.1, 1, 0), modifierEvent(4.0, kOptionKey, 0)},
                 "option",
                 0.3,
                 {{3.3, 4.0}}},
        HoldCase{"stillOpenAtTheEndYieldsNothing", {modifierEvent(1.0, kOptionKey, kOption)}, "option", 0.3, {}},
        HoldCase{"unknownNameMeansOption",
                 {modifierEvent(1.0, kOptionKey, kOption), modifierEvent(2.0, kOptionKey, 0)},
                 "shift",
                 0.3,
                 {{1.3, 2.0}}},
        HoldCase{"namesAreCaseSensitive",
                 {modifierEvent(1.0, 59, KeyEvent::controlMask), modifierEvent(2.0, 59, 0)},
                 "Control",
                 0.3,
                 {}},
        HoldCase{"controlBit",
                 {modifierEvent(1.0, 59, KeyEvent::controlMask), modifierEvent(2.0, 59, 0)},
                 "control",
                 0.25,
                 {{1.25, 2.0}}},
        HoldCase{"commandBit",
                 {modifierEvent(1.0, 55, KeyEvent::commandMask), modifierEvent(2.0, 55, 0)},
                 "command",
                 0.25,
                 {{1.25, 2.0}}},
        HoldCase{"functionBit",
                 {modifierEvent(1.0, 63, KeyEvent::functionMask), modifierEvent(2.0, 63, 0),
                  modifierEvent(3.0, kOptionKey, kOption), modifierEvent(4.0, kOptionKey, 0)},
                 "fn",
                 0.25,
                 {{1.25, 2.0}}},
        HoldCase{"twoHolds",
                 {modifierEvent(1.0, kOptionKey, kOption), modifierEvent(2.0, kOptionKey, 0),
                  modifierEvent(3.0, kOptionKey, kOption), modifierEvent(3.5, kOptionKey, kOption),
                  modifierEvent(5.0, kOptionKey, 0)},
                 "option",
                 0.5,
                 {{1.5, 2.0}, {3.5, 5.0}}}),
    [](const auto& row) { return std::string(row.param.name); });

// Positive and negative values round to mirror images, 1.2346 and -1.2346. Anything nearer to zero
// than to 0.0001, such as 0.000049, becomes 0. The comparison allows a few units in the last
// place, since most four-digit decimals have no exact double.
TEST(RecordedEventsPrecision, RoundsToFourDecimalsHalvesAwayFromZero)
{
    EXPECT_DOUBLE_EQ(RecordingEvents::roundedToFourDecimals(1.23456), 1.2346);
    EXPECT_DOUBLE_EQ(RecordingEvents::roundedToFourDecimals(-1.23456), -1.2346);
    EXPECT_DOUBLE_EQ(RecordingEvents::roundedToFourDecimals(0.000049), 0.0);
    EXPECT_DOUBLE_EQ(RecordingEvents::roundedToFourDecimals(2.5), 2.5);
}

} // namespace
} // namespace vorlen
