/*
 * Checks tool arguments against JSON schemas and pins the exact wording of refusals. Tables of
 * JSON texts are parsed, passed to AgentTool::check for one value or to AgentTool::validate for a
 * whole argument object, and turned by `outcome` into a single string, so that a row states
 * success or failure in the same column. The last part pins AgentTool::normalize, which reduces
 * words to a comparable form, and fmt, which writes numbers. The rows share no state, so they can
 * run in any order.
 */
#include "Agent/Framework/AgentTool.h"
#include "Agent/Framework/ToolSchema.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace vorlen {
namespace {

// A row whose JSON does not parse adds a non-fatal failure that shows the text, then yields a
// default JSONValue. The test goes on with that value instead of reading an absent result.
JSONValue parsedArguments(const char* json)
{
    auto value = JSONValue::parse(QByteArray(json));
    EXPECT_TRUE(value.has_value()) << json;
    return value ? value.value() : JSONValue();
}

// The message of a failed check, or "ok".
std::string outcome(const AgentResult<void>& result)
{
    if (result) {
        return "ok";
    }
    // Checked here for every refusal that passes through, so the tables need to give only the
    // message and not the kind.
    EXPECT_EQ(result.error().kind, AgentError::Kind::invalidArgument);
    return result.error().text.toStdString();
}

// ---- One value against one schema

struct CheckCase {
    // Becomes part of the gtest name, so it may hold only letters, digits and underscores and must
    // be unique within its table.
    const char* name;
    const char* schema;
    // JSON text, not the bare value: R"("x")" is the string x, while R"(null)" is JSON null.
    const char* value;
    const char* expected; // "ok" or the message
};

class CheckValueTest : public testing::TestWithParam<CheckCase> {};

TEST_P(CheckValueTest, AcceptsOrNamesTheProblem)
{
    const CheckCase& row = GetParam();
    // The value comes first and the schema second. Both are JSONValue, so swapping them would
    // still compile. The third argument is the path that the messages quote, which is why the
    // expected texts speak of 'n', 'n[2]' or 'n.a'.
    EXPECT_EQ(outcome(AgentTool::check(parsedArguments(row.value), parsedArguments(row.schema), QStringLiteral("n"))),
              std::string(row.expected));
}

// Some rows fix an order or a limit. A value of 3 breaks both minimum 5 and maximum 1, and the
// minimum is reported. -5e-10 passes minimum 0 but -1e-6 does not, so the tolerance lies between
// them. 1e15 is whole yet refused as an integer. An anyOf outranks the "type" beside it: 2 passes
// although that type is boolean. A type error shows 40 characters of JSON text, the opening quote
// included: 1 + 26 letters + 10 digits + "ABC". An anyOf error shows the value uncut.
INSTANTIATE_TEST_SUITE_P(
    Rows, CheckValueTest,
    testing::Values(
        CheckCase{"nonObjectSchemaAcceptsAll", R"([1])", R"("x")", "ok"},
        CheckCase{"emptySchemaAcceptsAll", R"({})", R"(null)", "ok"},
        CheckCase{"missingTypeAcceptsAll", R"({"minimum": 3})", R"(1)", "ok"},
        CheckCase{"nonStringTypeAcceptsAll", R"({"type": 5})", R"("x")", "ok"},
        CheckCase{"unknownTypeAcceptsAll", R"({"type": "null"})", R"(7)", "ok"},
        CheckCase{"aboveMaximum", R"({"type": "number", "maximum": 16})", R"(20)", "'n' must be ≤ 16 (got 20)"},
        CheckCase{"numberGotString", R"({"type": "number"})", R"("2x")", "'n' must be a number (got string \"2x\")"},
        CheckCase{"minimumToleranceAccepts", R"({"type": "number", "minimum": 0})", R"(-5e-10)", "ok"},
        CheckCase{"minimumRejects", R"({"type": "number", "minimum": 0})", R"(-1e-6)",
                  "'n' must be ≥ 0 (got -0.)"}, // fmt(-0.000001): "%.3f" is -0.000, trailing zeros dropped
        CheckCase{"minimumBeforeMaximum", R"({"type": "number", "minimum": 5, "maximum": 1})", R"(3)",
                  "'n' must be ≥ 5 (got 3)"},
        CheckCase{"nonNumericBoundsIgnored", R"({"type": "number", "minimum": "5"})", R"(3)", "ok"},
        CheckCase{"integerAsWholeDouble", R"({"type": "integer"})", R"(3.0)", "ok"},
        CheckCase{"integerGotFraction", R"({"type": "integer"})", R"(3.5)", "'n' must be an integer (got number 3.5)"},
        CheckCase{"integerGotString", R"({"type": "integer"})", R"("3")", "'n' must be an integer (got string \"3\")"},
        CheckCase{"integerTooLarge", R"({"type": "integer"})", R"(1e15)", "'n' must be an integer (got integer 1e+15)"},
        CheckCase{"integerRange", R"({"type": "integer", "minimum": 1})", R"(0)", "'n' must be ≥ 1 (got 0)"},
        CheckCase{"enumMatchesNormalised", R"({"type": "string", "enum": ["picture_in_picture", "side_by_side"]})",
                  R"("Side By Side")", "ok"},
        CheckCase{"enumListsWordsAsWritten", R"({"type": "string", "enum": ["picture_in_picture", 3, "side_by_side"]})",
                  R"("grid")", "'n' must be one of picture_in_picture, side_by_side (got \"grid\")"},
        CheckCase{"emptyEnumRejectsEverything", R"({"type": "string", "enum": []})", R"("a")",
                  "'n' must be one of  (got \"a\")"},
        CheckCase{"nonArrayEnumAcceptsAll", R"({"type": "string", "enum": "a"})", R"("b")", "ok"},
        CheckCase{"booleanGotNumber", R"({"type": "boolean"})", R"(1)", "'n' must be true or false (got integer 1)"},
        CheckCase{"booleanGotNull", R"({"type": "boolean"})", R"(null)", "'n' must be true or false (got null null)"},
        CheckCase{"arrayGotObject", R"({"type": "array"})", R"({"a": 1})",
                  "'n' must be an array (got object {\"a\":1})"},
        CheckCase{"tooFewItems", R"({"type": "array", "minItems": 3})", R"([1, 2])", "'n' needs at least 3 item(s)"},
        CheckCase{"tooManyItems", R"({"type": "array", "maxItems": 1})", R"([1, 2])", "'n' allows at most 1 item(s)"},
        CheckCase{"fractionalMinItemsIgnored", R"({"type": "array", "minItems": 2.5})", R"([])", "ok"},
        CheckCase{"itemPathCarriesIndex", R"({"type": "array", "items": {"type": "number"}})", R"([1, 2, "x"])",
                  "'n[2]' must be a number (got string \"x\")"},
        CheckCase{"nestedPathsCompose",
                  R"({"type": "array", "items": {"type": "object", "properties": {"text": {"type": "string"}}}})",
                  R"([{}, {}, {"text": 4}])", "'n[2].text' must be a string (got integer 4)"},
        CheckCase{"unknownFieldListsSortedNames", R"({"type": "object", "properties": {"y": {}, "x": {}, "B": {}}})",
                  R"({"z": 1})", "unknown field 'n.z'. Valid fields: B, x, y"},
        CheckCase{"unknownFieldWithNoFields", R"({"type": "object", "properties": {}})", R"({"z": 1})",
                  "unknown field 'n.z'. Valid fields: "},
        CheckCase{"objectWithoutPropertiesIgnoresRequired", R"({"type": "object", "required": ["a"]})", R"({"b": 1})",
                  "ok"},
        CheckCase{"objectRequiredMember", R"({"type": "object", "properties": {"a": {}, "b": {}}, "required": ["a"]})",
                  R"({"a": null, "b": 1})", "'n.a' is required"},
        CheckCase{"nullMemberSkipped", R"({"type": "object", "properties": {"a": {"type": "number"}}})",
                  R"({"a": null})", "ok"},
        CheckCase{"objectGotArray", R"({"type": "object"})", R"([])", "'n' must be an object (got array [])"},
        CheckCase{"anyOfFirstPasses", R"({"anyOf": [{"type": "string"}, {"type": "number"}], "type": "boolean"})",
                  R"(2)", "ok"},
        CheckCase{"anyOfShowsWholeValue", R"({"anyOf": [{"type": "string"}, {"type": "number"}]})",
                  R"({"a": "0123456789012345678901234567890123456789"})",
                  "'n' has an unsupported value {\"a\":\"0123456789012345678901234567890123456789\"}"},
        CheckCase{"emptyAnyOfRejects", R"({"anyOf": []})", R"(1)", "'n' has an unsupported value 1"},
        CheckCase{"typeErrorShowsFortyCharacters", R"({"type": "number"})",
                  R"("abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGH")",
                  "'n' must be a number (got string \"abcdefghijklmnopqrstuvwxyz0123456789ABC)"}),
    [](const auto& row) { return std::string(row.param.name); });

// Infinity and NaN have no JSON spelling, so these values are built in C++ instead of being table
// rows. The suite name is shared with the fixture above, but a plain TEST has no GetParam().
TEST(CheckValueTest, NonFiniteNumberIsRefused)
{
    // Infinity satisfies minimum 0, so a bounds check alone would let it through; the expected
    // message shows that finiteness is tested on its own.
    const JSONValue schema = parsedArguments(R"({"type": "number", "minimum": 0})");
    EXPECT_EQ(
        outcome(AgentTool::check(JSONValue(std::numeric_limits<double>::infinity()), schema, QStringLiteral("n"))),
        "'n' must be finite");
    // NaN compares false with every number, so a test of the form "value below minimum" would not
    // catch it either.
    EXPECT_EQ(outcome(AgentTool::check(JSONValue(std::nan("")), schema, QStringLiteral("n"))), "'n' must be finite");
}

TEST(CheckValueTest, TypeErrorKeepsSurrogatePairsWhole)
{
    // 38 letters and a quote, then an emoji: the 40th character is the emoji, kept whole (two UTF-16 units).
    const QString text = QString(38, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("zz");
    // Called directly, since only the cutting of the shown value matters here. Cutting after 40
    // UTF-16 units would end inside the emoji (1 quote + 38 letters + its first half) and leave
    // half a surrogate pair. The closing quote and "zz" fall beyond the cut.
    const AgentError error = AgentTool::typeError(QStringLiteral("n"), QStringLiteral("a number"), JSONValue(text));
    EXPECT_EQ(error.text, QStringLiteral("'n' must be a number (got string \"") + QString(38, QLatin1Char('a')) +
                              QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral(")"));
}

// ---- Whole argument objects

AgentTool toolWith(bool needsProject, std::vector<AgentTool::Property> properties, QStringList required = {})
{
    AgentTool tool;
    // Appears in the expected messages, as in "'start' is required for t".
    tool.name = QStringLiteral("t");
    tool.needsProject = needsProject;
    tool.properties = std::move(properties);
    tool.required = std::move(required);
    return tool;
}

struct ValidateCase {
    const char* name;
    // When true, "project" counts as a declared string argument although no property is added for
    // it. When false, a stray "project" is still tolerated, even with the wrong type.
    bool needsProject;
    bool declaresTime;  // "time": number ≥ 0
    bool requiresStart; // "start": number, required
    const char* arguments;
    const char* expected;
};

class ValidateArgumentsTest : public testing::TestWithParam<ValidateCase> {};

TEST_P(ValidateArgumentsTest, AcceptsOrNamesTheProblem)
{
    // The flags are turned into a tool here, so a row describes its declarations without spelling
    // out schemas.
    const ValidateCase& row = GetParam();
    std::vector<AgentTool::Property> properties;
    QStringList required;
    if (row.declaresTime) {
        properties.emplace_back(QStringLiteral("time"), ToolSchema::time(QStringLiteral("When")));
    }
    if (row.requiresStart) {
        properties.emplace_back(QStringLiteral("start"), parsedArguments(R"({"type": "number"})"));
        // A required argument goes into both lists: `properties` gives its schema and `required`
        // says that it must be present.
        required.push_back(QStringLiteral("start"));
    }
    const AgentTool tool = toolWith(row.needsProject, std::move(properties), std::move(required));
    // `arguments` must be a JSON object in every row, because the result of objectValue() is
    // dereferenced. The parsed temporary lives until the end of the full expression, so the object
    // stays valid while validate reads it, and `outcome` returns a string of its own.
    EXPECT_EQ(outcome(tool.validate(*parsedArguments(row.arguments).objectValue())), std::string(row.expected));
}

// The rows fix the order of the checks: unknown names and wrong values are reported before absent
// required ones. With "time" at -1 and "start" absent, the message is about "time". A null counts
// as not given, so it fails a required argument but passes an optional one without a type check.
INSTANTIATE_TEST_SUITE_P(
    Rows, ValidateArgumentsTest,
    testing::Values(
        ValidateCase{"strayProjectTolerated", false, false, false, R"({"project": 5})", "ok"},
        ValidateCase{"projectCheckedWhenDeclared", true, false, false, R"({"project": 5})",
                     "'project' must be a string (got integer 5)"},
        ValidateCase{"unknownArgumentListsDeclared", true, true, false, R"({"duration": 1})",
                     "unknown argument 'duration' for t. Valid arguments: project, time"},
        ValidateCase{"unknownArgumentWithNoneDeclared", false, false, false, R"({"x": 1})",
                     "unknown argument 'x' for t. Valid arguments: (none)"},
        ValidateCase{"nullRequiredIsMissing", false, false, true, R"({"start": null})", "'start' is required for t"},
        ValidateCase{"emptyObjectMissesRequired", true, true, true, R"({})", "'start' is required for t"},
        ValidateCase{"nullOptionalUnchecked", false, true, false, R"({"time": null})", "ok"},
        ValidateCase{"typeCheckedBeforeRequired", false, true, true, R"({"time": -1})", "'time' must be ≥ 0 (got -1)"},
        ValidateCase{"unknownReportedBeforeRequired", false, false, true, R"({"zzz": 1})",
                     "unknown argument 'zzz' for t. Valid arguments: start"},
        ValidateCase{"allGood", true, true, true, R"({"project": "current", "time": 2.5, "start": 0})", "ok"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ValidateArgumentsTest, FirstDeclarationOfANameWins)
{
    // Two properties may carry the same name, and the first schema decides: "x" passes as a string
    // and 1 is refused. If the last one decided, both results below would be reversed.
    const AgentTool tool = toolWith(false, {{QStringLiteral("a"), parsedArguments(R"({"type": "string"})")},
                                            {QStringLiteral("a"), parsedArguments(R"({"type": "number"})")}});
    EXPECT_TRUE(tool.validate(*parsedArguments(R"({"a": "x"})").objectValue()));
    EXPECT_FALSE(tool.validate(*parsedArguments(R"({"a": 1})").objectValue()));
}

// ---- Words and numbers

TEST(NormalizeTest, DropsCaseSpacesUnderscoresAndHyphensOnly)
{
    // Different spellings of the same words must meet in one form. By these rules "Side By Side"
    // and "side_by_side" both become "sidebyside", the pair that the enum row above accepts.
    EXPECT_EQ(AgentTool::normalize(QStringLiteral("Picture in Picture")), QStringLiteral("pictureinpicture"));
    EXPECT_EQ(AgentTool::normalize(QStringLiteral("picture_in-picture")), QStringLiteral("pictureinpicture"));
    // Only the two capitals change. The tab, the dot, the colon and the digit stay, so not every
    // kind of white space or punctuation is dropped.
    EXPECT_EQ(AgentTool::normalize(QStringLiteral("A\tB.c:9")), QStringLiteral("a\tb.c:9"));
    // Lower-casing reaches beyond ASCII, and the accents are kept.
    EXPECT_EQ(AgentTool::normalize(QStringLiteral("ÉTÉ")), QStringLiteral("été"));
}

struct FmtCase {
    const char* name;
    double value;
    const char* expected;
};

class FmtTest : public testing::TestWithParam<FmtCase> {};

TEST_P(FmtTest, WritesTheNumberText)
{
    EXPECT_EQ(fmt(GetParam().value), QString::fromLatin1(GetParam().expected));
}

// Fractions are written with three decimals, then lose their trailing zeros but keep the point:
// 2.0004 becomes "2.000" and then "2.", and -0.0004 becomes "-0.000" and then "-0.". Whole numbers
// such as 60 take a form without a point, as does -0.0, which equals 0 and loses its sign. 1e12 is
// whole too but keeps its point, so the short form does not extend to that size.
INSTANTIATE_TEST_SUITE_P(Rows, FmtTest,
                         testing::Values(FmtCase{"whole", 60, "60"}, FmtCase{"negativeWhole", -2, "-2"},
                                         FmtCase{"negativeZero", -0.0, "0"}, FmtCase{"quarter", 0.25, "0.25"},
                                         FmtCase{"third", 1.0 / 3.0, "0.333"}, FmtCase{"roundsUp", 0.1236, "0.124"},
                                         FmtCase{"pointKept", 2.0004, "2."}, FmtCase{"tinyNegative", -0.0004, "-0."},
                                         FmtCase{"trillionKeepsPoint", 1e12, "1000000000000."}),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace vorlen
