/*
 * Checks the command line front end of the agent tools, from parsing arguments to printed output
 * and exit status. The first tests call the parsing and text functions directly. The
 * AgentCommandTest fixture runs the whole command in memory: main() gets a Setup whose callbacks
 * record tool calls, return a prepared answer and collect both output streams. A test sets
 * answer_, calls run() and then inspects the status, the calls and the collected bytes. Output
 * adds up over several runs, so a test clears it before it compares the next one.
 */
#include "Agent/Framework/AgentCommand.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace vorlen {
namespace {

struct ParseCase {
    const char* name;
    QStringList arguments;
    const char* expectedJSON; // compact; empty when the parse fails
    // Compared only with the start of the description, so a row may leave out the end of a long
    // message.
    const char* expectedError = "";
};

class ParseArgumentsTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseArgumentsTest, BuildsOneObject)
{
    const ParseCase& row = GetParam();
    const AgentResult<JSONValue> parsed = AgentCommand::parseArguments(row.arguments);
    if (*row.expectedJSON) {
        // ASSERT stops the row here, since value() may be read only after a successful parse.
        ASSERT_TRUE(parsed.has_value()) << parsed.error().description().toStdString();
        EXPECT_EQ(parsed.value().compact().toStdString(), row.expectedJSON);
    } else {
        ASSERT_FALSE(parsed.has_value());
        EXPECT_TRUE(parsed.error().description().startsWith(QString::fromUtf8(row.expectedError)))
            << parsed.error().description().toStdString();
    }
}

// The rows fix these rules. An argument is split at its first equals sign, and the value is read
// as JSON, or kept as text if that fails: 3 is a number, Demo a text. Keys come out sorted, so
// "end" precedes "project". Only a lone argument may be a whole object, with white space allowed
// before it. Among several, an object is split like any other: {"a":"x=y"} gives the odd key
// {"a":"x and the text y"}.
INSTANTIATE_TEST_SUITE_P(
    Rows, ParseArgumentsTest,
    testing::Values(
        ParseCase{"none", {}, "{}"},
        ParseCase{"keyValues", {"project=Demo", "start=3.5", "end=6"}, R"({"end":6,"project":"Demo","start":3.5})"},
        // The shell argument name='"3"' keeps its quotes: a text; without them a number.
        ParseCase{"quotedNumberStaysText", {R"(name="3")"}, R"({"name":"3"})"},
        ParseCase{"bareNumber", {"name=3"}, R"({"name":3})"},
        ParseCase{"jsonValues",
                  {"a=true", "b=null", "c=[1,2]", R"(d={"a":1})"},
                  R"({"a":true,"b":null,"c":[1,2],"d":{"a":1}})"},
        ParseCase{"unparsableAndEmptyAreText", {"a=Demo", "b="}, R"({"a":"Demo","b":""})"},
        ParseCase{"furtherEqualsStayInValue", {"expr=a=b"}, R"({"expr":"a=b"})"},
        ParseCase{"lastKeyWins", {"a=1", "a=2"}, R"({"a":2})"},
        ParseCase{"wholeObject", {" \t{\"project\": \"Demo\", \"time\": 2}"}, R"({"project":"Demo","time":2})"},
        ParseCase{"singlePair", {"project=Demo"}, R"({"project":"Demo"})"},
        ParseCase{"objectAmongSeveralNeedsEquals",
                  {R"({"a":1})", "b=2"},
                  "",
                  "Invalid argument: expected key=value, got \"{\"a\":1}\""},
        ParseCase{"objectWithEqualsAmongSeveral", {R"({"a":"x=y"})", "b=2"}, R"({"b":2,"{\"a\":\"x":"y\"}"})"},
        ParseCase{"missingEquals", {"Demo"}, "", "Invalid argument: expected key=value, got \"Demo\""},
        ParseCase{"brokenJSON", {"{project"}, "", ""}),
    [](const auto& row) { return std::string(row.param.name); });

// Sharing the suite name with the table above is no clash, because those tests run under the
// prefix "Rows/".
TEST(ParseArgumentsTest, BrokenJSONFailsWithTheReadersMessage)
{
    const auto parsed = AgentCommand::parseArguments({QStringLiteral("{project")});
    ASSERT_FALSE(parsed.has_value());
    // Comparing with the reader's own message keeps the test valid if its wording changes, and
    // shows that nothing is put in front of it.
    EXPECT_EQ(parsed.error().description(), JSONValue::parse(QStringLiteral("{project")).error().message);
}

TEST(AgentCommandTextTest, UsageColumnsAndProgressLines)
{
    const QStringList lines = AgentCommand::usageText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 10); // nine lines, each ending in a line feed
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("key=value \u2026]")));
    // Descriptions must start at the same zero-based column 41 in each of these lines, so a longer
    // command on the left needs all of them moved.
    EXPECT_EQ(lines[1].indexOf(QStringLiteral("all tools")), 41);
    EXPECT_EQ(lines[2].indexOf(QStringLiteral("a tool's JSON Schema")), 41);
    EXPECT_EQ(lines[3].indexOf(QStringLiteral("the overview, or one tool's arguments")), 41);
    EXPECT_TRUE(lines[9].isEmpty());

    // The percentage is cut, not rounded: 0.999 gives 99, so 100% appears only at the real end.
    // The space after the sign stays even without a message.
    EXPECT_EQ(AgentCommand::progressLine(0.999, std::nullopt), QStringLiteral("99% \n"));
    EXPECT_EQ(AgentCommand::progressLine(0.5, QStringLiteral("Rendering")), QStringLiteral("50% Rendering\n"));
    EXPECT_EQ(AgentCommand::progressLine(1.0, std::nullopt), QStringLiteral("100% \n"));
}

class AgentCommandTest : public testing::Test {
protected:
    struct Call {
        QString name;
        JSONValue arguments;
    };

    AgentCommand::Setup setup()
    {
        AgentCommand::Setup setup;
        // The two tools lie on either side of the 26-character name column: get_project has 11
        // characters and must be padded, the other has 34 and must be cut. The underscore in
        // short_ avoids the C++ keyword.
        AgentTool short_;
        short_.name = QStringLiteral("get_project");
        short_.title = QStringLiteral("Get project");
        AgentTool longName;
        longName.name = QStringLiteral("a_tool_name_longer_than_twenty_six");
        longName.title = QStringLiteral("Long");
        setup.tools = {short_, longName};
        // A coroutine lambda reads its captures through the lambda object, so that object must
        // live until the call has finished. Each call reports progress once, which leaves one line
        // in err_ per tool call.
        setup.call = [this](QString name, JSONValue arguments,
                            ToolCall::Progress progress) -> QCoro::Task<AgentResult<ToolOutput>> {
            calls_.push_back(Call{name, arguments});
            progress(0.999, std::nullopt);
            co_return answer_;
        };
        setup.out = [this](const QByteArray& text) { out_ += text; };
        setup.err = [this](const QByteArray& text) { err_ += text; };
        setup.temporaryFolder = temporary_.path();
        return setup;
    }

    // Blocks until the coroutine has ended, so the status, calls_, out_ and err_ are final when it
    // returns.
    int run(const QStringList& arguments) { return QCoro::waitFor(AgentCommand::main(arguments, setup())); }

    // Parses everything in out_, so it fits only a single run's output. Text that isn't JSON gives
    // a marker value, which makes the comparison fail with a readable message.
    JSONValue printed() const
    {
        const auto value = JSONValue::parse(out_);
        return value ? value.value() : JSONValue(QStringLiteral("<not JSON>"));
    }

    QTemporaryDir temporary_;
    std::vector<Call> calls_;
    // What the next tool call returns. A test replaces it before run(), with an error or with an
    // output that has images.
    AgentResult<ToolOutput> answer_ = ToolOutput{JSONValue::object({{"ok", true}}), {}};
    QByteArray out_;
    QByteArray err_;
};

TEST_F(AgentCommandTest, UsageStatusesTellHelpFromMistakes)
{
    // The same usage text goes to standard output in both cases, and only the status differs: 2
    // when arguments are missing, 0 when help was asked for.
    EXPECT_EQ(run({}), 2);
    EXPECT_EQ(out_, AgentCommand::usageText().toUtf8());
    out_.clear();
    EXPECT_EQ(run({QStringLiteral("--help")}), 0);
    EXPECT_EQ(out_, AgentCommand::usageText().toUtf8());
    out_.clear();
    EXPECT_EQ(run({QStringLiteral("-h")}), 0);
    // A missing tool name and one in the wrong letter case are treated alike, so tool names are
    // matched exactly.
    for (const QStringList& arguments : {QStringList{QStringLiteral("schema")},
                                         QStringList{QStringLiteral("schema"), QStringLiteral("Get_Project")}}) {
        out_.clear();
        EXPECT_EQ(run(arguments), 2);
        EXPECT_EQ(out_, QByteArray("usage: vorlen agent schema <tool>\n"));
    }
    EXPECT_TRUE(calls_.empty());
}

TEST_F(AgentCommandTest, ListPadsAndCutsNames)
{
    EXPECT_EQ(run({QStringLiteral("tools"), QStringLiteral("ignored")}), 0);
    // Names fill 26 columns and one space follows, so titles start at column 27 even after a name
    // that was cut.
    EXPECT_EQ(out_, QByteArray("get_project                Get project\n"
                               "a_tool_name_longer_than_tw Long\n"));
}

TEST_F(AgentCommandTest, SchemaPrintsTheDescriptor)
{
    EXPECT_EQ(run({QStringLiteral("schema"), QStringLiteral("get_project"), QStringLiteral("extra")}), 0);
    // setup() builds the same tools on each call, so a fresh one can supply the expected
    // descriptor. Further arguments after the tool name are ignored.
    EXPECT_EQ(out_, setup().tools[0].mcpDescriptor().pretty() + '\n');
}

TEST_F(AgentCommandTest, HelpIsAToolName)
{
    // Without dashes, "help" is passed on as a tool call with an empty object. It isn't in the
    // tool list of setup(), so a name goes to the callback without being checked against that
    // list.
    EXPECT_EQ(run({QStringLiteral("help")}), 0);
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].name, QStringLiteral("help"));
    EXPECT_EQ(calls_[0].arguments, JSONValue(JSONValue::Object{}));
}

TEST_F(AgentCommandTest, SuccessPrintsPrettyResultAndProgressGoesToStandardError)
{
    EXPECT_EQ(run({QStringLiteral("get_project"), QStringLiteral("project=Demo")}), 0);
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].arguments, JSONValue::object({{"project", "Demo"}}));
    // Progress must stay out of this stream, so that a caller can parse standard output as JSON.
    EXPECT_EQ(out_, QByteArray("{\n  \"ok\": true\n}\n"));
    EXPECT_EQ(err_, QByteArray("99% \n"));
}

TEST_F(AgentCommandTest, FailuresPrintTheErrorObject)
{
    answer_ = AgentError::unknownTool(QStringLiteral("nope"));
    // Status 1 means the tool itself failed, 2 that the arguments were wrong. Both print an object
    // with an "error" text to standard output.
    EXPECT_EQ(run({QStringLiteral("nope")}), 1);
    EXPECT_EQ(printed(), JSONValue::object({{"error", AgentError::unknownTool(QStringLiteral("nope")).description()}}));

    out_.clear();
    EXPECT_EQ(run({QStringLiteral("get_project"), QStringLiteral("Demo")}), 2);
    EXPECT_EQ(printed(), JSONValue::object({{"error", "Invalid argument: expected key=value, got \"Demo\""}}));
    // Still the one call from the first run: wrong arguments are rejected before the tool is
    // called.
    EXPECT_EQ(calls_.size(), 1u);
}

TEST_F(AgentCommandTest, ImagesGoToPrivateFilesListedInTheResult)
{
    const AgentImage image{QByteArray("\x89PNG fake"), QStringLiteral("image/jpeg")};
    // The result already has an "imageFiles" value, which the list of paths must replace while
    // "time" is kept. The same image is given twice, so only the index tells the files apart.
    answer_ = ToolOutput{JSONValue::object({{"imageFiles", "replaced"}, {"time", 2}}), {image, image}};
    EXPECT_EQ(run({QStringLiteral("render_frame")}), 0);
    const JSONValue result = printed();
    const JSONValue* files = result["imageFiles"];
    ASSERT_TRUE(files && files->arrayValue());
    ASSERT_EQ(files->arrayValue()->size(), 2u);
    for (std::size_t index = 0; index < 2; ++index) {
        // An entry that isn't text becomes an empty path, and the name checks below then fail
        // instead of reading a missing value.
        const QFileInfo file(files->arrayValue()->at(index).stringValue().value_or(QString()));
        EXPECT_TRUE(file.fileName().startsWith(QStringLiteral("vorlen-render_frame-")));
        // The ending is .png although the image says image/jpeg: the name doesn't follow the media
        // type.
        EXPECT_TRUE(file.fileName().endsWith(QStringLiteral("-%1.png").arg(index)));
        // A folder of its own that only this user may enter, inside the temporary folder.
        EXPECT_EQ(QFileInfo(file.absolutePath()).absolutePath(), QFileInfo(temporary_.path()).absoluteFilePath());
        EXPECT_EQ(QFileInfo(file.absolutePath()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
        QFile written(file.filePath());
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), image.data);
    }
    EXPECT_EQ(result["time"]->intValue(), 2);
}

TEST_F(AgentCommandTest, ResultsWithAPathOrNoObjectWriteNoImages)
{
    const AgentImage image{QByteArray("png"), QStringLiteral("image/png")};
    // Two reasons to skip the images: the result already has a "path", or it isn't an object and
    // so has no place for a list of files. In both cases the JSON is printed unchanged.
    for (const JSONValue& json : {JSONValue::object({{"path", "/tmp/frame.png"}}), JSONValue("text")}) {
        out_.clear();
        answer_ = ToolOutput{json, {image}};
        EXPECT_EQ(run({QStringLiteral("render_frame")}), 0);
        EXPECT_EQ(printed(), json);
    }
    // Checks for folders as well as files, so not even an empty image folder may be left behind.
    EXPECT_TRUE(QDir(temporary_.path()).isEmpty());
}

} // namespace
} // namespace vorlen
