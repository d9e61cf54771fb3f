/*
 * Tests the JSON coding layer from whole documents down to single values. Sample and Part describe
 * their own members through EncodeObject and DecodeNode, and decodeDocument and encodeDocument
 * drive them and turn problems into errors that name the path of the value. Most failure tests
 * start from one valid text, change a single member with editedSample and compare the full
 * message. The later tests feed integers, UUIDs, dates and raw-value enums straight to their
 * coders.
 */
#include "Base/Coding.h"
#include "TestNumbers.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>

namespace vorlen {
namespace {

// Stored as text that differs from the enumerator names, so a mix-up of the two shows up in the
// tests.
enum class Shape { circle, roundedSquare };
enum class Level { low, high };

} // namespace

// The unnamed namespace is closed before this point because a template can only be specialized in
// a scope that encloses its declaration. The enums stay visible here all the same.
template <> struct RawValues<Shape> {
    static constexpr std::array<std::pair<Shape, const char*>, 2> table{
        {{Shape::circle, "Circle"}, {Shape::roundedSquare, "Rounded square"}}};
};

// The integer type in the table makes this enum a JSON number. The values leave a gap between 0
// and 4, so 1 is a valid integer but an unknown level.
template <> struct RawValues<Level> {
    static constexpr std::array<std::pair<Level, std::int64_t>, 2> table{{{Level::low, 0}, {Level::high, 4}}};
};

namespace {

// The element type of Sample::parts, which gives the tests paths with an index, such as
// parts[1].start.
struct Part {
    double start = 0;
    std::optional<QString> label;

    // setOptional leaves the key out when the label is absent, so a label read as null is not
    // written back as null.
    JSONValue toJSON() const { return EncodeObject().set("start", start).setOptional("label", label).done(); }
    static Part fromJSON(const DecodeNode& node)
    {
        return Part{node.get<double>("start"), node.getOptional<QString>("label")};
    }
    bool operator==(const Part&) const = default;
};

// Has one member for each kind of value the coders handle here. A new member has to be added to
// toJSON, fromJSON, kSampleText and the expected text of the encoding test together.
struct Sample {
    QUuid id;
    QString name;
    std::int64_t count = 0;
    int small = 0;
    bool enabled = false;
    Shape shape = Shape::circle;
    Level level = Level::low;
    QDateTime createdAt;
    std::optional<double> ratio;
    std::vector<Part> parts;
    double zoom = 1.5; // read tolerantly

    JSONValue toJSON() const
    {
        return EncodeObject()
            .set("id", id)
            .set("name", name)
            .set("count", count)
            .set("small", small)
            .set("enabled", enabled)
            .set("shape", shape)
            .set("level", level)
            .set("createdAt", createdAt)
            .setOptional("ratio", ratio)
            .set("parts", parts)
            .set("zoom", zoom)
            .done();
    }
    static Sample fromJSON(const DecodeNode& node)
    {
        Sample sample;
        sample.id = node.get<QUuid>("id");
        sample.name = node.get<QString>("name");
        sample.count = node.get<std::int64_t>("count");
        sample.small = node.get<int>("small");
        sample.enabled = node.get<bool>("enabled");
        sample.shape = node.get<Shape>("shape");
        sample.level = node.get<Level>("level");
        sample.createdAt = node.get<QDateTime>("createdAt");
        sample.ratio = node.getOptional<double>("ratio");
        sample.parts = node.get<std::vector<Part>>("parts");
        // A missing or null zoom gives 1.5, but a value of the wrong kind is still an error. The
        // fallback has to match the member's initializer for a default Sample and a decoded one to
        // agree.
        sample.zoom = node.getOr<double>("zoom", 1.5);
        return sample;
    }
    bool operator==(const Sample&) const = default;
};

// Valid input with deliberate irregularities: zoom is missing, `unknown` is not a member of
// Sample, the id is in lower case, and the three parts have a label that is missing, set and null.
constexpr const char* kSampleText = R"({
  "count": 12,
  "createdAt": "2024-05-01T10:20:30Z",
  "enabled": true,
  "id": "6ba7b810-9dad-11d1-80b4-00c04fd430c8",
  "level": 4,
  "name": "Demo",
  "parts": [{"start": 0.5}, {"start": 2, "label": "b"}, {"start": 3, "label": null}],
  "ratio": 0.25,
  "shape": "Rounded square",
  "small": -3,
  "unknown": {"kept": false}
})";

JSONValue sampleJSON()
{
    return JSONValue::parse(QByteArray(kSampleText)).value();
}

// One change to sampleJSON(): the member `key` of the top level or of parts[part] replaced, or removed.
struct Edit {
    // Kept as text and converted with std::stoul, so "1" selects parts[1].
    const char* part; // index into parts, or nullptr for the top level
    const char* key;
    // An absent replacement differs from a present JSONValue(), which sets the member to null.
    std::optional<JSONValue> replacement; // absent: remove the key
};

// Changes a fresh copy of the sample for each call, so edits do not add up between cases.
JSONValue editedSample(const Edit& edit)
{
    JSONValue json = sampleJSON();
    JSONValue::Object* members = json.objectValue();
    if (edit.part != nullptr) {
        // Moves the pointer from the top-level object to the chosen part. Both point into `json`,
        // so the change below shows in the returned value.
        members = (*(*members)[QStringLiteral("parts")].arrayValue())[std::stoul(edit.part)].objectValue();
    }
    if (edit.replacement) {
        (*members)[QString::fromUtf8(edit.key)] = *edit.replacement;
    } else {
        members->erase(QString::fromUtf8(edit.key));
    }
    return json;
}

TEST(CodingDocument, DecodesEveryKind)
{
    const Result<Sample> sample = decodeDocument<Sample>(sampleJSON());
    ASSERT_TRUE(sample.has_value()) << sample.error().message.toStdString();
    EXPECT_EQ(sample->id, QUuid(QStringLiteral("6ba7b810-9dad-11d1-80b4-00c04fd430c8")));
    EXPECT_EQ(sample->name, QStringLiteral("Demo"));
    EXPECT_EQ(sample->count, 12);
    EXPECT_EQ(sample->small, -3);
    EXPECT_TRUE(sample->enabled);
    EXPECT_EQ(sample->shape, Shape::roundedSquare);
    EXPECT_EQ(sample->level, Level::high);
    EXPECT_EQ(sample->createdAt, QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30), Qt::UTC));
    EXPECT_EQ(sample->ratio, 0.25);
    // The missing label and the null one both decode to nullopt.
    EXPECT_EQ(sample->parts, (std::vector<Part>{{0.5, std::nullopt}, {2, QStringLiteral("b")}, {3, std::nullopt}}));
    EXPECT_EQ(sample->zoom, 1.5);
}

// Pins the exact text: sorted keys, the UUID in upper case, no `unknown`, no null label, and zoom
// written although the input lacked it.
TEST(CodingDocument, EncodesInTheDocumentFormAndDropsUnknownKeys)
{
    const Sample sample = decodeDocument<Sample>(sampleJSON()).value();
    const Result<JSONValue> encoded = encodeDocument(sample);
    ASSERT_TRUE(encoded.has_value());
    EXPECT_EQ(encoded->compact(),
              QByteArray(R"({"count":12,"createdAt":"2024-05-01T10:20:30Z","enabled":true,)"
                         R"("id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","level":4,"name":"Demo",)"
                         R"("parts":[{"start":0.5},{"label":"b","start":2},{"start":3}],"ratio":0.25,)"
                         R"("shape":"Rounded square","small":-3,"zoom":1.5})"));
    // The written text differs from the input, but decoding it gives an equal Sample, so nothing
    // the type knows is lost.
    EXPECT_EQ(decodeDocument<Sample>(*encoded).value(), sample);
}

TEST(CodingDocument, ReadsOptionalNullOrMissingAsAbsentAndTolerantKeysAsFallback)
{
    const Sample missing = decodeDocument<Sample>(editedSample({nullptr, "ratio", std::nullopt})).value();
    EXPECT_EQ(missing.ratio, std::nullopt);
    const Sample null = decodeDocument<Sample>(editedSample({nullptr, "ratio", JSONValue()})).value();
    EXPECT_EQ(null.ratio, std::nullopt);
    // Null counts as missing for a tolerant key, which is why 1.5 comes back instead of an error.
    EXPECT_EQ(decodeDocument<Sample>(editedSample({nullptr, "zoom", JSONValue()}))->zoom, 1.5);
    EXPECT_EQ(decodeDocument<Sample>(editedSample({nullptr, "zoom", 3}))->zoom, 3);
}

// One edit that makes the sample unreadable, with the complete message it must cause.
struct DecodeFailureCase {
    const char* name;
    Edit edit;
    const char* expectedMessage;
};

class CodingDecodeFailureTest : public testing::TestWithParam<DecodeFailureCase> {};

// The whole message is compared, so a change of wording, path or reported kind breaks the row
// concerned.
TEST_P(CodingDecodeFailureTest, FailsWithTheCodingPath)
{
    const Result<Sample> result = decodeDocument<Sample>(editedSample(GetParam().edit));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, Error::Code::decoding);
    EXPECT_EQ(result.error().message.toStdString(), GetParam().expectedMessage);
}

// Each row breaks one rule. Optional and tolerant keys still reject a wrong kind. 0x1p63 is
// 9223372036854775808, one more than the largest 64-bit integer, and 3e9 fits a 64-bit count but
// not the 32-bit `small`, whose limit is 2147483647. "circle" fails because it is the enumerator's
// name and not its raw value "Circle". The row names become test names, so they must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, CodingDecodeFailureTest,
    testing::Values(
        DecodeFailureCase{"missingKey", {nullptr, "name", std::nullopt}, "Key \"name\" not found at the top level."},
        DecodeFailureCase{"missingNestedKey", {"1", "start", std::nullopt}, "Key \"start\" not found at parts[1]."},
        DecodeFailureCase{"nullForRequired",
                          {nullptr, "name", JSONValue()},
                          "The value at name could not be read: expected a string, found null."},
        DecodeFailureCase{"nestedWrongKind",
                          {"2", "start", "3"},
                          "The value at parts[2].start could not be read: expected a number, found a string."},
        DecodeFailureCase{"optionalWrongKind",
                          {"0", "label", 5},
                          "The value at parts[0].label could not be read: expected a string, found a number."},
        DecodeFailureCase{"tolerantKeyWrongKind",
                          {nullptr, "zoom", "big"},
                          "The value at zoom could not be read: expected a number, found a string."},
        DecodeFailureCase{"arrayExpected",
                          {nullptr, "parts", JSONValue::object()},
                          "The value at parts could not be read: expected an array, found an object."},
        DecodeFailureCase{"elementNotObject",
                          {nullptr, "parts", JSONValue::array({1})},
                          "The value at parts[0] could not be read: expected an object, found a number."},
        DecodeFailureCase{"booleanAsNumber",
                          {nullptr, "enabled", 1},
                          "The value at enabled could not be read: expected a boolean, found a number."},
        DecodeFailureCase{"fractionForInteger",
                          {nullptr, "count", 1.5},
                          "The value at count could not be read: expected an integer, found 1.5."},
        DecodeFailureCase{"integerOutOfRange",
                          {nullptr, "count", 0x1p63},
                          "The value at count could not be read: the number 9223372036854775808 is out of range."},
        DecodeFailureCase{"intOutOfRange",
                          {nullptr, "small", 3e9},
                          "The value at small could not be read: the number 3000000000 is out of range."},
        DecodeFailureCase{"unknownStringRawValue",
                          {nullptr, "shape", "circle"},
                          "The value at shape could not be read: unknown value \"circle\"."},
        DecodeFailureCase{
            "unknownIntegerRawValue", {nullptr, "level", 1}, "The value at level could not be read: unknown value 1."},
        DecodeFailureCase{"integerRawValueAsString",
                          {nullptr, "level", "4"},
                          "The value at level could not be read: expected an integer, found a string."},
        DecodeFailureCase{"shortUuid",
                          {nullptr, "id", "6ba7b810-9dad-11d1-80b4-00c04fd430c"},
                          "The value at id could not be read: \"6ba7b810-9dad-11d1-80b4-00c04fd430c\" is not a "
                          "UUID."},
        DecodeFailureCase{"bracedUuid",
                          {nullptr, "id", "{6ba7b810-9dad-11d1-80b4-00c04fd430c8}"},
                          "The value at id could not be read: \"{6ba7b810-9dad-11d1-80b4-00c04fd430c8}\" is not a "
                          "UUID."},
        DecodeFailureCase{"dateWithFraction",
                          {nullptr, "createdAt", "2024-05-01T10:20:30.5Z"},
                          "The value at createdAt could not be read: \"2024-05-01T10:20:30.5Z\" is not a date of "
                          "the form 2024-05-01T10:20:30Z."}),
    [](const auto& row) { return std::string(row.param.name); });

// A root has no path to name, so the message speaks of the document instead.
TEST(CodingDocument, FailsOnARootOfTheWrongKind)
{
    const Result<Sample> result = decodeDocument<Sample>(JSONValue::array());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, QStringLiteral("The document could not be read: expected an object, found an "
                                                     "array."));
    EXPECT_EQ(decodeDocument<double>(JSONValue("x")).error().message,
              QStringLiteral("The document could not be read: expected a number, found a string."));
}

TEST(CodingDocument, RefusesNonFiniteNumbersNamingThePath)
{
    Sample sample = decodeDocument<Sample>(sampleJSON()).value();
    // Set on the decoded value because JSON text has no way to write NaN. The index 1 has to come
    // back in the reported path.
    sample.parts[1].start = std::numeric_limits<double>::quiet_NaN();
    const Result<JSONValue> result = encodeDocument(sample);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, Error::Code::encoding);
    EXPECT_EQ(result.error().message,
              QStringLiteral("The number at parts[1].start is not finite and cannot be written."));

    // A bare number works as a document too; its position is called the top level.
    const Result<JSONValue> topLevel = encodeDocument(std::numeric_limits<double>::infinity());
    ASSERT_FALSE(topLevel.has_value());
    EXPECT_EQ(topLevel.error().message,
              QStringLiteral("The number at the top level is not finite and cannot be written."));
}

struct NonFiniteCase {
    const char* name;
    JSONValue json;
    // Absent when all numbers are finite. A non-finite root gives a path that is present but
    // empty, so the two outcomes stay distinct.
    std::optional<QString> expectedPath;
};

class CodingNonFiniteTest : public testing::TestWithParam<NonFiniteCase> {};

TEST_P(CodingNonFiniteTest, FindsTheFirstNonFiniteNumber)
{
    EXPECT_EQ(firstNonFinitePath(GetParam().json), GetParam().expectedPath);
}

// 1e308 is large but finite, and the string "inf" is no number, so the first row finds nothing. In
// the nested rows an index follows its key or another index directly, as in m[0][1], while a key
// after an index gets a dot, as in a[1].x.
INSTANTIATE_TEST_SUITE_P(
    Rows, CodingNonFiniteTest,
    testing::Values(
        NonFiniteCase{"allFinite", JSONValue::object({{"a", JSONValue::array({1, 1e308})}, {"b", "inf"}}),
                      std::nullopt},
        NonFiniteCase{"root", -kInfinity, QString()},
        NonFiniteCase{"rootArray", JSONValue::array({1, kInfinity}), QStringLiteral("[1]")},
        // Keys are searched in their sorted order: "a" before "b".
        NonFiniteCase{
            "firstInKeyOrder",
            JSONValue::object({{"b", kInfinity}, {"a", JSONValue::array({0, JSONValue::object({{"x", -kInfinity}})})}}),
            QStringLiteral("a[1].x")},
        NonFiniteCase{"nestedArrays", JSONValue::object({{"m", JSONValue::array({JSONValue::array({0, kInfinity})})}}),
                      QStringLiteral("m[0][1]")}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- Basic coders ----

template <class T> Result<T> decodeText(const char* json)
{
    // Parses first, so a test can tell how a number was spelled, such as 2.0 or 1e3. Text that is
    // not valid JSON is a mistake in the test itself, not a case for the decoder.
    return decodeDocument<T>(JSONValue::parse(QByteArray(json)).value());
}

// The JSON text of one value and the integer it must give.
struct IntegerCase {
    const char* name;
    const char* json;
    std::optional<std::int64_t> expected; // absent: fails
};

class CodingIntegerTest : public testing::TestWithParam<IntegerCase> {};

TEST_P(CodingIntegerTest, ReadsIntegralNumbersInRange)
{
    const Result<std::int64_t> result = decodeText<std::int64_t>(GetParam().json);
    // Stops on a mismatch, so the dereference below only happens when both sides hold a value. The
    // message is read only from a failed result.
    ASSERT_EQ(result.has_value(), GetParam().expected.has_value())
        << (result.has_value() ? "" : result.error().message.toStdString());
    if (GetParam().expected) {
        EXPECT_EQ(*result, *GetParam().expected);
    }
}

// What counts is the value and not the spelling: 2.0 and 1e3 are integers, and -0 reads as 0.
// Fractions are refused rather than rounded, even one as small as 1e-300. The lowest 64-bit value
// is accepted, while 9223372036854775808 is one above the highest and fails.
INSTANTIATE_TEST_SUITE_P(Rows, CodingIntegerTest,
                         testing::Values(IntegerCase{"plain", "42", 42}, IntegerCase{"integralFraction", "2.0", 2},
                                         IntegerCase{"exponent", "1e3", 1000}, IntegerCase{"negativeZero", "-0", 0},
                                         IntegerCase{"smallestInt64", "-9223372036854775808", INT64_MIN},
                                         IntegerCase{"beyondInt64", "9223372036854775808", std::nullopt},
                                         IntegerCase{"fraction", "1.5", std::nullopt},
                                         IntegerCase{"tinyFraction", "1e-300", std::nullopt},
                                         IntegerCase{"hugeNumber", "1e300", std::nullopt},
                                         IntegerCase{"string", "\"1\"", std::nullopt},
                                         IntegerCase{"boolean", "true", std::nullopt}),
                         [](const auto& row) { return std::string(row.param.name); });

// Tests both limits and the first number beyond each, so a narrowing that wraps around would be
// caught.
TEST(CodingInt, RefusesNumbersOutsideThirtyTwoBits)
{
    EXPECT_EQ(decodeText<int>("2147483647").value(), 2147483647);
    // 2147483648 does not fit a 32-bit int before the minus is applied, hence the wider literal.
    EXPECT_EQ(decodeText<int>("-2147483648").value(), -2147483648LL);
    EXPECT_FALSE(decodeText<int>("2147483648").has_value());
    EXPECT_FALSE(decodeText<int>("-2147483649").has_value());
}

TEST(CodingUuid, WritesUpperCaseAndReadsEitherCase)
{
    // QUuid's own constructor takes the braces that the coder refuses, so the coder has to check
    // the form itself.
    const QUuid uuid(QStringLiteral("{6ba7b810-9dad-11d1-80b4-00c04fd430c8}"));
    EXPECT_EQ(Coder<QUuid>::encode(uuid), JSONValue("6BA7B810-9DAD-11D1-80B4-00C04FD430C8"));
    EXPECT_EQ(decodeText<QUuid>(R"("6ba7b810-9dad-11d1-80b4-00c04fd430c8")").value(), uuid);
    EXPECT_EQ(decodeText<QUuid>(R"("6BA7B810-9DAD-11D1-80B4-00C04FD430C8")").value(), uuid);
    EXPECT_EQ(decodeText<QUuid>(R"("6Ba7B810-9dAd-11D1-80b4-00C04fd430C8")").value(), uuid);
    // A random UUID extends the round trip beyond the fixed example.
    const QUuid fresh = QUuid::createUuid();
    EXPECT_EQ(decodeDocument<QUuid>(Coder<QUuid>::encode(fresh)).value(), fresh);
}

// Only the bare form of 36 characters, with hyphens in the usual places, is readable. The rows
// each depart from it in one way, and two of them have the right length but a wrong character or
// hyphen.
class CodingBadUuidTest : public testing::TestWithParam<const char*> {};

TEST_P(CodingBadUuidTest, FailsToRead)
{
    EXPECT_FALSE(decodeDocument<QUuid>(JSONValue(GetParam())).has_value()) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Rows, CodingBadUuidTest,
                         testing::Values("", "6ba7b810-9dad-11d1-80b4-00c04fd430c",  // 35 characters
                                         "6ba7b810-9dad-11d1-80b4-00c04fd430c89",    // 37 characters
                                         "6ba7b8109dad11d180b400c04fd430c8",         // no hyphens
                                         "6ba7b810-9dad-11d1-80b4-00c04fd430cg",     // not hexadecimal
                                         "6ba7b810-9dad-11d180-b4-00c04fd430c8",     // hyphen misplaced
                                         " 6ba7b810-9dad-11d1-80b4-00c04fd430c",     // leading space
                                         "{6ba7b810-9dad-11d1-80b4-00c04fd430c8}")); // braces

struct DateCase {
    const char* name;
    const char* text;
    // An invalid QDateTime stands for refusal, which is also what parseDateText returns for text
    // it does not accept.
    QDateTime expected; // invalid: refused
};

class CodingDateTest : public testing::TestWithParam<DateCase> {};

TEST_P(CodingDateTest, ParsesOnlyTheInternetDateTimeForm)
{
    const QDateTime parsed = parseDateText(QString::fromUtf8(GetParam().text));
    EXPECT_EQ(parsed.isValid(), GetParam().expected.isValid()) << parsed.toString(Qt::ISODate).toStdString();
    if (GetParam().expected.isValid()) {
        EXPECT_EQ(parsed, GetParam().expected);
        // QDateTime compares instants whatever their time zone, so the equality above would not
        // notice a result that kept its offset.
        EXPECT_EQ(parsed.timeSpec(), Qt::UTC);
    }
}

// Builds the expected instants; the arguments run from year to second, in UTC.
QDateTime utc(int year, int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

// Offsets are converted to UTC: 12:20:30+02:00 is 10:20:30, and 22:00 at -05:30 on 31 December is
// 03:30 on 1 January of the next year. The refused rows include forms that other ISO 8601 readers
// take, such as +0200, a missing zone or a fraction, and fields out of range, such as hour 24,
// second 60 or 29 February 2023.
INSTANTIATE_TEST_SUITE_P(
    Rows, CodingDateTest,
    testing::Values(DateCase{"utc", "2024-05-01T10:20:30Z", utc(2024, 5, 1, 10, 20, 30)},
                    DateCase{"positiveOffset", "2024-05-01T12:20:30+02:00", utc(2024, 5, 1, 10, 20, 30)},
                    DateCase{"negativeOffsetAcrossMidnight", "2024-12-31T22:00:00-05:30", utc(2025, 1, 1, 3, 30, 0)},
                    DateCase{"leapDay", "2024-02-29T00:00:00Z", utc(2024, 2, 29, 0, 0, 0)},
                    DateCase{"fraction", "2024-05-01T10:20:30.123Z", QDateTime()},
                    DateCase{"noZone", "2024-05-01T10:20:30", QDateTime()},
                    DateCase{"lowerCaseZ", "2024-05-01T10:20:30z", QDateTime()},
                    DateCase{"spaceSeparator", "2024-05-01 10:20:30Z", QDateTime()},
                    DateCase{"noSeconds", "2024-05-01T10:20Z", QDateTime()},
                    DateCase{"compactOffset", "2024-05-01T10:20:30+0200", QDateTime()},
                    DateCase{"dateOnly", "2024-05-01", QDateTime()},
                    DateCase{"notLeapYear", "2023-02-29T00:00:00Z", QDateTime()},
                    DateCase{"hour24", "2024-05-01T24:00:00Z", QDateTime()},
                    DateCase{"leapSecond", "2024-05-01T23:59:60Z", QDateTime()},
                    DateCase{"signedDigits", "2024-05-01T10:20:+1Z", QDateTime()}, DateCase{"empty", "", QDateTime()}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(CodingDate, WritesUtcWithWholeSeconds)
{
    // The offset of two hours turns 12:20:30.999 into 10:20:30.999 UTC. The fraction is cut off;
    // rounding would give second 31.
    const QDateTime local(QDate(2024, 5, 1), QTime(12, 20, 30, 999), Qt::OffsetFromUTC, 2 * 3600);
    EXPECT_EQ(dateText(local), QStringLiteral("2024-05-01T10:20:30Z"));
    EXPECT_EQ(Coder<QDateTime>::encode(utc(1999, 12, 31, 23, 59, 59)), JSONValue("1999-12-31T23:59:59Z"));
}

// The written form has no fraction, so an instant with milliseconds would not equal itself after
// reloading. nowWholeSeconds avoids that by dropping them at the start.
TEST(CodingDate, FreshInstantsSurviveSavingAndReloading)
{
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const QDateTime now = nowWholeSeconds();
    const QDateTime after = QDateTime::currentDateTimeUtc();
    EXPECT_EQ(now.time().msec(), 0);
    // The lower bound is `before` cut to its whole second. If `before` is 10.700 s, `now` may be
    // 10.000 s, which is earlier than `before` and still right.
    EXPECT_GE(now, before.addMSecs(-before.time().msec()));
    EXPECT_LE(now, after);
    EXPECT_EQ(decodeDocument<QDateTime>(Coder<QDateTime>::encode(now)).value(), now);
}

// ---- Enums with raw values ----

TEST(CodingRawValues, WritesAndLooksUpRawValues)
{
    EXPECT_EQ(Coder<Shape>::encode(Shape::roundedSquare), JSONValue("Rounded square"));
    EXPECT_EQ(Coder<Level>::encode(Level::high), JSONValue(4));
    EXPECT_EQ(rawValue(Shape::circle), QStringLiteral("Circle"));
    EXPECT_EQ(fromRawValue<Shape>(QStringLiteral("Rounded square")), Shape::roundedSquare);
    // The lookup is case-sensitive and gives nullopt instead of a default.
    EXPECT_EQ(fromRawValue<Shape>(QStringLiteral("rounded square")), std::nullopt);
    // Integer raw values go through the integer rules, so 4.0 is read as 4 and finds Level::high.
    EXPECT_EQ(decodeText<Level>("4.0").value(), Level::high);
}

} // namespace
} // namespace vorlen
