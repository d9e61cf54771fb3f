#include "Base/JSONValue.h"
#include "TestNumbers.h"

#include <QDateTime>
#include <QStringList>
#include <QUrl>
#include <QVariantHash>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace vorlen {
namespace {

QString text(const char16_t* utf16)
{
    return QString::fromUtf16(utf16);
}

JSONValue parsed(const QByteArray& bytes)
{
    const Result<JSONValue> result = JSONValue::parse(bytes);
    EXPECT_TRUE(result.has_value()) << bytes.toStdString() << ": " << result.error().message.toStdString();
    return result.has_value() ? result.value() : JSONValue();
}

// ---- Reading: accepted texts ----

struct ParseCase {
    const char* name;
    QByteArray input;
    JSONValue expected;
};

class JSONValueParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(JSONValueParseTest, ReadsTheValue)
{
    const JSONValue value = parsed(GetParam().input);
    EXPECT_EQ(value, GetParam().expected) << value.compact().toStdString();
    EXPECT_EQ(value.kind(), GetParam().expected.kind());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, JSONValueParseTest,
    testing::Values(ParseCase{"bareNumber", "3", 3}, ParseCase{"bareString", "\"x\"", "x"},
                    ParseCase{"bareTrue", "true", true}, ParseCase{"bareFalse", "false", false},
                    ParseCase{"bareNull", "null", JSONValue()}, ParseCase{"integerAndFractionEqual", "1.0", 1},
                    ParseCase{"negativeExponent", "-2.5E-3", -0.0025}, ParseCase{"positiveExponentSign", "1e+2", 100},
                    ParseCase{"surroundingWhitespace", " \t\r\n[ 1 , 2.5 ]\n", JSONValue::array({1, 2.5})},
                    ParseCase{"emptyContainers", "{\"a\":[],\"b\":{}}",
                              JSONValue::object({{"a", JSONValue::array()}, {"b", JSONValue::object()}})},
                    ParseCase{
                        "nested", "{\"k\":[true,null,{\"z\":\"\"}]}",
                        JSONValue::object({{"k", JSONValue::array({true, nullptr, JSONValue::object({{"z", ""}})})}})},
                    ParseCase{"duplicateKeyLastWins", "{\"a\":1,\"a\":2}", JSONValue::object({{"a", 2}})},
                    ParseCase{"simpleEscapes", R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
                    ParseCase{"unicodeEscape", R"("\u00e9\u00C9")", text(u"\u00e9\u00c9")},
                    ParseCase{"surrogatePairEscape", R"("\ud83d\ude00")", text(u"\U0001F600")},
                    ParseCase{"rawUtf8", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"", text(u"\u00e9\u20ac\U0001F600")},
                    ParseCase{"escapedNul", R"("a\u0000b")", QString(QStringLiteral("a") + QChar(0) + "b")},
                    // Too small for a double: reads as zero rather than failing.
                    ParseCase{"underflowIsZero", "1e-400", 0},
                    ParseCase{"largestDouble", "1.7976931348623157e308", 1.7976931348623157e308},
                    ParseCase{"byteOrderMarkIgnored", "\xEF\xBB\xBF{}", JSONValue::object()},
                    // Only before the text: inside a string U+FEFF is a character, raw or escaped, value or key.
                    ParseCase{"byteOrderMarksInAStringKept",
                              "\"\xEF\xBB\xBF\xEF\xBB\xBF"
                              "a\"",
                              QString(2, QChar(0xFEFF)) + QStringLiteral("a")},
                    ParseCase{"escapedByteOrderMarkKept", R"("\ufeff")", QString(QChar(0xFEFF))},
                    ParseCase{"byteOrderMarkKeyKept", "{\"\xEF\xBB\xBF\":1,\"\":2}",
                              JSONValue::object({{QString(QChar(0xFEFF)), 1}, {"", 2}})}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(JSONValueParse, KeepsNegativeZeroAndBooleansApartFromNumbers)
{
    const JSONValue zero = parsed("-0");
    ASSERT_TRUE(zero.doubleValue());
    EXPECT_TRUE(std::signbit(*zero.doubleValue()));
    EXPECT_EQ(parsed("true").kind(), JSONValue::Kind::boolean);
    EXPECT_FALSE(parsed("1").boolValue());
}

TEST(JSONValueParse, ReadsTextGivenAsQString)
{
    EXPECT_EQ(JSONValue::parse(QString(text(u"[\"\u00e9\U0001F600\"]"))).value(),
              JSONValue::array({text(u"\u00e9\U0001F600")}));
}

// ---- Reading: refused texts ----

struct MalformedCase {
    const char* name;
    QByteArray input;
    const char* expectedMessage;
};

class JSONValueMalformedTest : public testing::TestWithParam<MalformedCase> {};

TEST_P(JSONValueMalformedTest, FailsNamingTheByteOffset)
{
    const Result<JSONValue> result = JSONValue::parse(GetParam().input);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, Error::Code::decoding);
    EXPECT_EQ(result.error().message.toStdString(), GetParam().expectedMessage);
}

// Offsets count bytes from 0.
INSTANTIATE_TEST_SUITE_P(
    Rows, JSONValueMalformedTest,
    testing::Values(
        MalformedCase{"empty", "", "Invalid JSON at byte 0: expected a value, found the end of the text."},
        MalformedCase{"onlyWhitespace", "  \n", "Invalid JSON at byte 3: expected a value, found the end of the text."},
        MalformedCase{"missingColon", "{\"a\" 1}",
                      "Invalid JSON at byte 5: expected ':' after an object key, found '1'."},
        MalformedCase{"trailingCommaInArray", "[1,]", "Invalid JSON at byte 3: expected a value, found ']'."},
        MalformedCase{"trailingCommaInObject", "{\"a\":1,}",
                      "Invalid JSON at byte 7: expected a string key, found '}'."},
        MalformedCase{"unquotedKey", "{a:1}", "Invalid JSON at byte 1: expected a string key, found 'a'."},
        MalformedCase{"missingComma", "[1 2]",
                      "Invalid JSON at byte 3: expected ',' or ']' after an array element, found '2'."},
        MalformedCase{"missingCommaInObject", "{\"a\":1 \"b\":2}",
                      "Invalid JSON at byte 7: expected ',' or '}' after an object member, found '\"'."},
        MalformedCase{"twoValues", "1 2", "Invalid JSON at byte 2: unexpected '2' after the value."},
        MalformedCase{"truncatedObject", "{\"a\":[1,2",
                      "Invalid JSON at byte 9: expected ',' or ']' after an array element, found the end of the text."},
        MalformedCase{"truncatedAfterKey", "{\"a\"",
                      "Invalid JSON at byte 4: expected ':' after an object key, found the end of the text."},
        MalformedCase{"truncatedLiteral", "tru", "Invalid JSON at byte 0: expected 'true'."},
        MalformedCase{"misspelledLiteral", "[nul]", "Invalid JSON at byte 1: expected 'null'."},
        MalformedCase{"literalWithTail", "truex", "Invalid JSON at byte 4: unexpected 'x' after the value."},
        MalformedCase{"capitalLiteral", "True", "Invalid JSON at byte 0: expected a value, found 'T'."},
        MalformedCase{"nanLiteral", "NaN", "Invalid JSON at byte 0: expected a value, found 'N'."},
        MalformedCase{"infinityLiteral", "[-Infinity]",
                      "Invalid JSON at byte 2: expected a digit after '-', found 'I'."},
        MalformedCase{"singleQuotes", "'a'", "Invalid JSON at byte 0: expected a value, found '''."},
        MalformedCase{"comment", "[1]//", "Invalid JSON at byte 3: unexpected '/' after the value."},
        MalformedCase{"leadingZero", "01", "Invalid JSON at byte 1: numbers must not have leading zeros."},
        MalformedCase{"negativeLeadingZero", "-012", "Invalid JSON at byte 2: numbers must not have leading zeros."},
        MalformedCase{"leadingPlus", "+1", "Invalid JSON at byte 0: expected a value, found '+'."},
        MalformedCase{"leadingPoint", ".5", "Invalid JSON at byte 0: expected a value, found '.'."},
        MalformedCase{"trailingPoint", "1.",
                      "Invalid JSON at byte 2: expected a digit after the decimal point, found the end of the text."},
        MalformedCase{"emptyExponent", "1e+",
                      "Invalid JSON at byte 3: expected a digit in the exponent, found the end of the text."},
        MalformedCase{"hexNumber", "0x10", "Invalid JSON at byte 1: unexpected 'x' after the value."},
        MalformedCase{"overflow", "[1e400]", "Invalid JSON at byte 1: the number is too large."},
        MalformedCase{"negativeOverflow", "-1.8e308", "Invalid JSON at byte 0: the number is too large."},
        MalformedCase{"hugeExponent", "1e99999999999999999999999", "Invalid JSON at byte 0: the number is too large."},
        MalformedCase{"unterminatedString", "[\"abc",
                      "Invalid JSON at byte 1: the string starting here is not closed."},
        MalformedCase{"rawTab", "\"a\tb\"",
                      "Invalid JSON at byte 2: control character U+0009 in a string must be escaped."},
        MalformedCase{"rawLineFeed", "\"a\nb\"",
                      "Invalid JSON at byte 2: control character U+000A in a string must be escaped."},
        MalformedCase{"rawEscapeCharacter", "\"\x1b\"",
                      "Invalid JSON at byte 1: control character U+001B in a string must be escaped."},
        MalformedCase{"unknownEscape", R"("a\x")", "Invalid JSON at byte 2: invalid escape sequence in a string."},
        MalformedCase{"shortUnicodeEscape", R"("\u12")",
                      "Invalid JSON at byte 5: expected four hexadecimal digits after \\u, found '\"'."},
        MalformedCase{"loneHighSurrogate", R"("\ud800")",
                      "Invalid JSON at byte 1: a high surrogate escape must be followed by a low one."},
        MalformedCase{"highSurrogateThenLetter", R"("\ud800\u0041")",
                      "Invalid JSON at byte 1: a high surrogate escape must be followed by a low one."},
        MalformedCase{"loneLowSurrogate", R"("x\udc00")",
                      "Invalid JSON at byte 2: a low surrogate escape must follow a high surrogate escape."},
        MalformedCase{"truncatedUtf8", "\"\xC3\"", "Invalid JSON at byte 1: invalid UTF-8."},
        MalformedCase{"strayContinuationByte", "\"\x80\"", "Invalid JSON at byte 1: invalid UTF-8."},
        MalformedCase{"overlongSlash", "\"\xC0\xAF\"", "Invalid JSON at byte 1: invalid UTF-8."},
        MalformedCase{"overlongThreeBytes", "\"\xE0\x80\xAF\"", "Invalid JSON at byte 1: invalid UTF-8."},
        MalformedCase{"encodedSurrogate", "\"\xED\xA0\x80\"", "Invalid JSON at byte 1: invalid UTF-8."},
        MalformedCase{"aboveUnicode", "\"\xF4\x90\x80\x80\"", "Invalid JSON at byte 1: invalid UTF-8."},
        MalformedCase{"invalidLeadByte", "\"\xFF\"", "Invalid JSON at byte 1: invalid UTF-8."},
        MalformedCase{"utf8OutsideString", "\xC3\xA9", "Invalid JSON at byte 0: expected a value, found byte 0xc3."},
        MalformedCase{"nulOutsideString", QByteArray("[1,\0]", 5),
                      "Invalid JSON at byte 3: expected a value, found byte 0x00."}),
    [](const auto& row) { return std::string(row.param.name); });

QByteArray nestedArrays(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

TEST(JSONValueParse, AcceptsNestingUpToTheLimit)
{
    EXPECT_TRUE(JSONValue::parse(nestedArrays(JSONValue::kDefaultMaxDepth)).has_value());
    EXPECT_TRUE(JSONValue::parse(QByteArray("{\"a\":[1]}"), 2).has_value());
    EXPECT_TRUE(JSONValue::parse(QByteArray("{\"a\":[]}"), 2).has_value());
}

TEST(JSONValueParse, RefusesNestingBeyondTheLimit)
{
    const Result<JSONValue> justOver = JSONValue::parse(nestedArrays(JSONValue::kDefaultMaxDepth + 1));
    ASSERT_FALSE(justOver.has_value());
    EXPECT_EQ(justOver.error().message,
              QStringLiteral("Invalid JSON at byte 256: arrays and objects are nested deeper than 256 levels."));
    EXPECT_FALSE(JSONValue::parse(QByteArray("{\"a\":[]}"), 1).has_value());
    EXPECT_FALSE(JSONValue::parse(QByteArray("{\"a\":{\"b\":{}}}"), 2).has_value());
}

TEST(JSONValueParse, DeepNestingFailsInsteadOfCrashing)
{
    EXPECT_FALSE(JSONValue::parse(QByteArray(100000, '[')).has_value());
    EXPECT_FALSE(JSONValue::parse(nestedArrays(100000)).has_value());
    QByteArray objects;
    for (int level = 0; level < 100000; ++level) {
        objects += "{\"a\":";
    }
    EXPECT_FALSE(JSONValue::parse(objects).has_value());
}

// ---- Writing ----

struct NumberCase {
    const char* name;
    double number;
    const char* expected;
};

class JSONValueNumberTest : public testing::TestWithParam<NumberCase> {};

TEST_P(JSONValueNumberTest, WritesTheNumber)
{
    EXPECT_EQ(JSONValue(GetParam().number).compact().toStdString(), GetParam().expected);
    EXPECT_EQ(JSONValue(GetParam().number).pretty().toStdString(), GetParam().expected);
}

TEST_P(JSONValueNumberTest, ReadsItsTextBackExactly)
{
    const double number = GetParam().number;
    const JSONValue back = parsed(JSONValue(number).compact());
    if (!std::isfinite(number)) {
        EXPECT_TRUE(back.isNull());
        return;
    }
    ASSERT_TRUE(back.doubleValue());
    EXPECT_EQ(*back.doubleValue(), number);
    EXPECT_EQ(std::signbit(*back.doubleValue()), std::signbit(number) && number != 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, JSONValueNumberTest,
    testing::Values(
        NumberCase{"integer", 3, "3"}, NumberCase{"integralDouble", 3.0, "3"},
        NumberCase{"negativeInteger", -42, "-42"}, NumberCase{"negativeZero", -0.0, "0"},
        NumberCase{"belowIntegerLimit", 999999999999999.0, "999999999999999"},
        NumberCase{"negativeBelowIntegerLimit", -999999999999999.0, "-999999999999999"},
        // 10^15 leaves the integer form for the shortest round-trip text.
        NumberCase{"integerLimit", 1e15, "1e+15"}, NumberCase{"largeIntegral", 1234567890123456.0, "1234567890123456"},
        NumberCase{"oneTenth", 0.1, "0.1"}, NumberCase{"half", 0.5, "0.5"},
        NumberCase{"negativeFraction", -2.5, "-2.5"}, NumberCase{"large", 1e20, "1e+20"},
        NumberCase{"small", 1e-7, "1e-07"}, NumberCase{"largest", 1.7976931348623157e308, "1.7976931348623157e+308"},
        NumberCase{"smallestSubnormal", 5e-324, "5e-324"}, NumberCase{"positiveInfinity", kInfinity, "null"},
        NumberCase{"negativeInfinity", -kInfinity, "null"}, NumberCase{"notANumber", kNaN, "null"}),
    [](const auto& row) { return std::string(row.param.name); });

struct QuoteCase {
    const char* name;
    QString text;
    QByteArray expected;
    std::optional<QString> readBack = std::nullopt; // when it differs from `text`
};

class JSONValueQuoteTest : public testing::TestWithParam<QuoteCase> {};

TEST_P(JSONValueQuoteTest, QuotesTheText)
{
    QByteArray written;
    JSONValue::quote(GetParam().text, written);
    EXPECT_EQ(written, GetParam().expected);
}

TEST_P(JSONValueQuoteTest, ReadsItsQuotedTextBack)
{
    QByteArray written;
    JSONValue::quote(GetParam().text, written);
    EXPECT_EQ(parsed(written).stringValue(), GetParam().readBack.value_or(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, JSONValueQuoteTest,
    testing::Values(QuoteCase{"empty", QString(), "\"\""},
                    QuoteCase{"plain", QStringLiteral("hello world"), "\"hello world\""},
                    QuoteCase{"quoteAndBackslash", QStringLiteral("a\"b\\c"), "\"a\\\"b\\\\c\""},
                    QuoteCase{"namedControls", QStringLiteral("\b\t\n\f\r"), "\"\\b\\t\\n\\f\\r\""},
                    QuoteCase{"otherControls", QString(QChar(0)) + QChar(0x0B) + QChar(0x1B) + QChar(0x1F),
                              "\"\\u0000\\u000b\\u001b\\u001f\""},
                    QuoteCase{"lineSeparators", text(u"\u2028\u2029"), "\"\\u2028\\u2029\""},
                    QuoteCase{"slashAndDelete", QStringLiteral("a/b\x7f"), "\"a/b\x7f\""},
                    QuoteCase{"nonAscii", text(u"\u00e9\u20ac"), "\"\xC3\xA9\xE2\x82\xAC\""},
                    QuoteCase{"astral", text(u"x\U0001F600y"), "\"x\xF0\x9F\x98\x80y\""},
                    QuoteCase{"mixed", text(u"tab\there\nU+001F:\u001f\u2028/\u00e9"),
                              "\"tab\\there\\nU+001F:\\u001f\\u2028/\xC3\xA9\""},
                    // No UTF-8 form exists for a lone surrogate; it becomes U+FFFD so the output stays valid UTF-8.
                    QuoteCase{"loneSurrogate", QString(QChar(0xD800)) + QStringLiteral("a"),
                              "\"\xEF\xBF\xBD"
                              "a\"",
                              text(u"\uFFFDa")}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(JSONValueWrite, WritesTheCompactAndPrettyForms)
{
    const JSONValue value = JSONValue::object({{"b", JSONValue::array({1, 2.5})}, {"a", "x"}});
    EXPECT_EQ(value.compact(), QByteArray(R"({"a":"x","b":[1,2.5]})"));
    EXPECT_EQ(value.pretty(), QByteArray("{\n"
                                         "  \"a\": \"x\",\n"
                                         "  \"b\": [\n"
                                         "    1,\n"
                                         "    2.5\n"
                                         "  ]\n"
                                         "}"));
}

TEST(JSONValueWrite, KeepsEmptyContainersOnOneLine)
{
    EXPECT_EQ(JSONValue::array().pretty(), QByteArray("[]"));
    EXPECT_EQ(JSONValue::object().pretty(), QByteArray("{}"));
    const JSONValue value =
        JSONValue::object({{"list", JSONValue::array()}, {"map", JSONValue::object()}, {"n", JSONValue()}});
    EXPECT_EQ(value.pretty(), QByteArray("{\n  \"list\": [],\n  \"map\": {},\n  \"n\": null\n}"));
    EXPECT_EQ(value.compact(), QByteArray(R"({"list":[],"map":{},"n":null})"));
}

TEST(JSONValueWrite, IndentsFromTheGivenLevelAndAppends)
{
    QByteArray into("x=");
    JSONValue::array({true, JSONValue::array({false})}).write(into, true, 1);
    EXPECT_EQ(into, QByteArray("x=[\n    true,\n    [\n      false\n    ]\n  ]"));
}

struct KeyOrderCase {
    const char* name;
    std::vector<QString> keys;
    QByteArray expected;
};

class JSONValueKeyOrderTest : public testing::TestWithParam<KeyOrderCase> {};

TEST_P(JSONValueKeyOrderTest, SortsKeysByScalarValue)
{
    JSONValue::Object members;
    int index = 0;
    for (const QString& key : GetParam().keys) {
        members[key] = index++;
    }
    EXPECT_EQ(JSONValue(members).compact(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, JSONValueKeyOrderTest,
    testing::Values(
        // Digits, capitals, the underscore, small letters; a prefix comes first.
        KeyOrderCase{"ascii", {"b", "_", "ab", "a", "B", "1"}, R"({"1":5,"B":4,"_":1,"a":3,"ab":2,"b":0})"},
        // UTF-16 order would put U+1F600 (a surrogate pair, D83D DE00) before U+FFFD.
        KeyOrderCase{"astralAfterBmp",
                     {text(u"\U0001F600"), text(u"\uFFFD"), QStringLiteral("z")},
                     "{\"z\":2,\"\xEF\xBF\xBD\":1,\"\xF0\x9F\x98\x80\":0}"},
        // e + combining acute sorts as its composed form U+00E9, after "f"; the key is written as it is.
        KeyOrderCase{"decomposedSortsComposed",
                     {text(u"e\u0301"), QStringLiteral("f"), QStringLiteral("e")},
                     "{\"e\":2,\"f\":1,\"e\xCC\x81\":0}"}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- Reading values, kinds and equality ----

TEST(JSONValueRead, HasNoConversionBetweenCases)
{
    EXPECT_FALSE(JSONValue("3").doubleValue());
    EXPECT_FALSE(JSONValue(1).boolValue());
    EXPECT_FALSE(JSONValue(true).doubleValue());
    EXPECT_FALSE(JSONValue(1).stringValue());
    EXPECT_EQ(JSONValue::array({1})["a"], nullptr);
    const JSONValue object = JSONValue::object({{"a", 1}});
    ASSERT_NE(object["a"], nullptr);
    EXPECT_EQ(*object["a"], JSONValue(1));
    EXPECT_EQ(object["b"], nullptr);
    EXPECT_TRUE(JSONValue().isNull());
    EXPECT_FALSE(JSONValue(0).isNull());
}

TEST(JSONValueRead, BuildsFromEveryIntegerType)
{
    EXPECT_EQ(JSONValue(qint64(-5)), JSONValue(-5.0));
    EXPECT_EQ(JSONValue(std::int64_t(1) << 40), JSONValue(1099511627776.0));
    EXPECT_EQ(JSONValue(7).kind(), JSONValue::Kind::number);
    EXPECT_EQ(JSONValue("x").kind(), JSONValue::Kind::string);
}

struct NumberKindCase {
    const char* name;
    double number;
    const char* typeName;
    std::optional<std::int64_t> intValue;
};

class JSONValueNumberKindTest : public testing::TestWithParam<NumberKindCase> {};

TEST_P(JSONValueNumberKindTest, ClassifiesTheNumber)
{
    const JSONValue value(GetParam().number);
    EXPECT_EQ(value.typeName().toStdString(), GetParam().typeName);
    EXPECT_EQ(value.intValue(), GetParam().intValue);
}

INSTANTIATE_TEST_SUITE_P(Rows, JSONValueNumberKindTest,
                         testing::Values(NumberKindCase{"integralDouble", 2.0, "integer", 2},
                                         NumberKindCase{"fraction", 2.5, "number", std::nullopt},
                                         NumberKindCase{"negative", -7, "integer", -7},
                                         NumberKindCase{"negativeZero", -0.0, "integer", 0},
                                         NumberKindCase{"belowLimit", 999999999999999.0, "integer", 999999999999999},
                                         NumberKindCase{"limitHasNoIntValue", 1e15, "integer", std::nullopt},
                                         NumberKindCase{"negativeLimit", -1e15, "integer", std::nullopt},
                                         NumberKindCase{"infinity", kInfinity, "number", std::nullopt},
                                         NumberKindCase{"notANumber", kNaN, "number", std::nullopt}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(JSONValueRead, NamesTheOtherTypes)
{
    EXPECT_EQ(JSONValue(true).typeName(), QStringLiteral("boolean"));
    EXPECT_EQ(JSONValue("s").typeName(), QStringLiteral("string"));
    EXPECT_EQ(JSONValue::array().typeName(), QStringLiteral("array"));
    EXPECT_EQ(JSONValue::object().typeName(), QStringLiteral("object"));
    EXPECT_EQ(JSONValue().typeName(), QStringLiteral("null"));
}

TEST(JSONValueRead, PhrasesEachCaseWithItsArticle)
{
    EXPECT_EQ(JSONValue(false).kindPhrase(), QStringLiteral("a boolean"));
    EXPECT_EQ(JSONValue(3).kindPhrase(), QStringLiteral("a number"));
    EXPECT_EQ(JSONValue("s").kindPhrase(), QStringLiteral("a string"));
    EXPECT_EQ(JSONValue::array().kindPhrase(), QStringLiteral("an array"));
    EXPECT_EQ(JSONValue::object().kindPhrase(), QStringLiteral("an object"));
    EXPECT_EQ(JSONValue().kindPhrase(), QStringLiteral("null"));
}

struct EqualityCase {
    const char* name;
    JSONValue a;
    JSONValue b;
    bool equal;
};

class JSONValueEqualityTest : public testing::TestWithParam<EqualityCase> {};

TEST_P(JSONValueEqualityTest, ComparesByCase)
{
    EXPECT_EQ(GetParam().a == GetParam().b, GetParam().equal);
    EXPECT_EQ(GetParam().b == GetParam().a, GetParam().equal);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, JSONValueEqualityTest,
    testing::Values(
        EqualityCase{"numberAndBoolean", 1, true, false}, EqualityCase{"stringAndNumber", "1", 1, false},
        EqualityCase{"nullAndNull", JSONValue(), JSONValue(), true},
        EqualityCase{"nullAndFalse", JSONValue(), false, false}, EqualityCase{"zeroAndNegativeZero", 0.0, -0.0, true},
        EqualityCase{"notANumber", kNaN, kNaN, false},
        EqualityCase{"composedAndDecomposed", text(u"caf\u00e9"), text(u"cafe\u0301"), true},
        EqualityCase{"differentAccents", text(u"\u00e9"), text(u"\u00e8"), false},
        EqualityCase{"arrayLengths", JSONValue::array({1}), JSONValue::array({1, 2}), false},
        EqualityCase{"arrayOrder", JSONValue::array({1, 2}), JSONValue::array({2, 1}), false},
        EqualityCase{"arrayWithNaN", JSONValue::array({kNaN}), JSONValue::array({kNaN}), false},
        EqualityCase{"objectsInAnyOrder", JSONValue::object({{"a", 1}, {"b", 2}}),
                     JSONValue::object({{"b", 2}, {"a", 1}}), true},
        EqualityCase{"objectValueDiffers", JSONValue::object({{"a", 1}}), JSONValue::object({{"a", 2}}), false},
        EqualityCase{"objectKeysDiffer", JSONValue::object({{"a", 1}}), JSONValue::object({{"b", 1}}), false},
        EqualityCase{"objectKeySubset", JSONValue::object({{"a", 1}}), JSONValue::object({{"a", 1}, {"b", 1}}), false},
        EqualityCase{"objectKeysComposedAndDecomposed", JSONValue::object({{text(u"\u00e9"), 1}, {"z", 2}}),
                     JSONValue::object({{text(u"e\u0301"), 1}, {"z", 2}}), true}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(JSONValueWrite, SameObjectBuiltInAnyOrderGivesTheSameText)
{
    JSONValue::Object first;
    first["zeta"] = 1;
    first["alpha"] = JSONValue::array({JSONValue::object({{"y", 1}, {"x", 2}})});
    JSONValue::Object second;
    second["alpha"] = JSONValue::array({JSONValue::object({{"x", 2}, {"y", 1}})});
    second["zeta"] = 1;
    EXPECT_EQ(JSONValue(first), JSONValue(second));
    EXPECT_EQ(JSONValue(first).pretty(), JSONValue(second).pretty());
}

TEST(JSONValueWrite, PrettyAndCompactTextsReadBackEqual)
{
    const JSONValue value = JSONValue::object(
        {{"name", text(u"R\u00e9sum\u00e9 \"draft\"\n")},
         {"list", JSONValue::array({0.1, -3, 1e300, true, JSONValue(), JSONValue::object({{"k", "v"}})})},
         {"nested", JSONValue::object({{"deeper", JSONValue::object({{"empty", JSONValue::array()}})}})}});
    EXPECT_EQ(parsed(value.pretty()), value);
    EXPECT_EQ(parsed(value.compact()), value);
    EXPECT_EQ(parsed(value.pretty()).compact(), value.compact());
}

// ---- Qt object trees ----

struct VariantCase {
    const char* name;
    QVariant variant;
    JSONValue expected;
};

class JSONValueFromVariantTest : public testing::TestWithParam<VariantCase> {};

TEST_P(JSONValueFromVariantTest, ConvertsTheTree)
{
    const JSONValue value = JSONValue::fromVariant(GetParam().variant);
    EXPECT_EQ(value, GetParam().expected) << value.compact().toStdString();
    EXPECT_EQ(value.kind(), GetParam().expected.kind());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, JSONValueFromVariantTest,
    testing::Values(
        VariantCase{"invalid", QVariant(), JSONValue()},
        VariantCase{"nullPointer", QVariant::fromValue(nullptr), JSONValue()},
        VariantCase{"boolIsNotNumber", QVariant(true), true}, VariantCase{"int", QVariant(1), 1},
        VariantCase{"unsigned", QVariant(7u), 7}, VariantCase{"int64", QVariant(qint64(-5)), -5},
        VariantCase{"float", QVariant(1.5f), 1.5}, VariantCase{"double", QVariant(2.25), 2.25},
        // An integer beyond 2^53 keeps only a double's precision.
        VariantCase{"hugeInteger", QVariant(qint64(9007199254740993)), 9007199254740992.0},
        VariantCase{"string", QVariant(QStringLiteral("x")), "x"},
        // A null QString is still text, not null.
        VariantCase{"nullString", QVariant(QString()), ""},
        VariantCase{"stringList", QVariant(QStringList{"a", "b"}), JSONValue::array({"a", "b"})},
        VariantCase{"list", QVariant(QVariantList{1, QStringLiteral("a"), QVariantList{}}),
                    JSONValue::array({1, "a", JSONValue::array()})},
        VariantCase{"map", QVariant(QVariantMap{{"a", 1}, {"b", QVariantMap{{"c", false}}}}),
                    JSONValue::object({{"a", 1}, {"b", JSONValue::object({{"c", false}})}})},
        VariantCase{"hash", QVariant(QVariantHash{{"k", QVariant()}}), JSONValue::object({{"k", JSONValue()}})},
        VariantCase{"url", QVariant(QUrl(QStringLiteral("https://example.org/a"))), "https://example.org/a"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(JSONValueFoundation, ConvertsNumbersByTheirKind)
{
    EXPECT_EQ(JSONValue(3).foundation().typeId(), QMetaType::LongLong);
    EXPECT_EQ(JSONValue(3).foundation().toLongLong(), 3);
    EXPECT_EQ(JSONValue(2.5).foundation().typeId(), QMetaType::Double);
    EXPECT_EQ(JSONValue(1e15).foundation().typeId(), QMetaType::Double);
    EXPECT_EQ(JSONValue(kInfinity).foundation(), QVariant(qint64(0)));
    EXPECT_EQ(JSONValue(kNaN).foundation(), QVariant(qint64(0)));
}

TEST(JSONValueFoundation, ConvertsTheOtherCases)
{
    EXPECT_EQ(JSONValue(true).foundation().typeId(), QMetaType::Bool);
    EXPECT_EQ(JSONValue().foundation().typeId(), QMetaType::Nullptr);
    const QVariant tree = JSONValue::object({{"a", JSONValue::array({1, "s"})}, {"n", JSONValue()}}).foundation();
    ASSERT_EQ(tree.typeId(), QMetaType::QVariantMap);
    const QVariantMap map = tree.toMap();
    EXPECT_EQ(map.value("a").toList(), (QVariantList{qint64(1), QStringLiteral("s")}));
    EXPECT_EQ(map.value("n").typeId(), QMetaType::Nullptr);
    EXPECT_EQ(JSONValue::fromVariant(tree), JSONValue::object({{"a", JSONValue::array({1, "s"})}, {"n", JSONValue()}}));
}

} // namespace
} // namespace vorlen
