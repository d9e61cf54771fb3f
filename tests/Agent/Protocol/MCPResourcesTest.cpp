/*
 * Drives an MCPServer with JSON-RPC lines and compares its answers about resources and prompts
 * with expected JSON. `request` waits for the answer that handle() returns, while the lane test
 * feeds receive() and reads what the server sends through its callback. Behind the server stands a
 * fake tool runner that records each run and answers from fields the test sets beforehand, so a
 * test can check both the reply and which tool was asked. The URI coding and the prompt texts are
 * tested directly, without a server.
 */
#include "Agent/Protocol/MCPResources.h"

#include "Agent/Protocol/JSONRPC.h"
#include "Agent/Protocol/MCPServer.h"
#include "Agent/Protocol/MCPTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <coroutine>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vorlen {
namespace {

using testing_mcp::Latch;
using testing_mcp::tool;
using testing_mcp::waitUntil;

// One call of the fake runner. The defaulted comparison lets a test compare the whole list of runs
// at once, which also shows that no further tool ran.
struct ToolRun {
    QString name;
    JSONValue arguments;
    bool operator==(const ToolRun&) const = default;
};

// A server whose runner answers list_projects with `projects_` (or `listError_`), get_project with
// {"project": <its argument>} (or `readError_`), and holds "slow" until the latch opens.
class MCPResourcesTest : public testing::Test {
protected:
    // Both lambdas keep `this` and use members declared after server_, such as sent_, ran_ and
    // latch_. Those are constructed later than the server, so neither lambda may be called before
    // the constructor's body is reached.
    MCPResourcesTest()
        : server_(
              {tool("slow"), tool("list_projects"), tool("get_project")},
              [this](QString name, std::optional<JSONValue> arguments, ToolCall::Progress progress) {
                  return run(std::move(name), std::move(arguments), std::move(progress));
              },
              [this](const QByteArray& line) { sent_.push_back(QString::fromUtf8(line)); })
    {
        // The bundles must exist on disk, because resources/list leaves out projects whose path
        // does not. Empty folders are enough.
        QDir(folder_.path()).mkpath(QStringLiteral("Demo Take.vorlen"));
        QDir(folder_.path()).mkpath(QStringLiteral("Broken.vorlen"));
        demo_ = folder_.filePath(QStringLiteral("Demo Take.vorlen"));
        broken_ = folder_.filePath(QStringLiteral("Broken.vorlen"));
    }

    // The parameters are taken by value because a coroutine keeps them in its frame while it is
    // suspended at the latch; references could dangle by then.
    QCoro::Task<AgentResult<ToolOutput>> run(QString name, std::optional<JSONValue> arguments, ToolCall::Progress)
    {
        // Recorded before the first wait, so ran_ holds the order in which runs started, and
        // "slow" is in it while it is still held. A call without arguments is recorded with null.
        ran_.push_back({name, arguments.value_or(JSONValue())});
        if (name == QLatin1String("slow")) {
            co_await latch_.wait();
            co_return ToolOutput{JSONValue::object(), {}};
        }
        if (name == QLatin1String("list_projects")) {
            if (listError_) {
                co_return *listError_;
            }
            co_return ToolOutput{JSONValue::object({{QStringLiteral("projects"), projects_}}), {}};
        }
        // Any name other than the two above is treated as get_project.
        if (readError_) {
            co_return *readError_;
        }
        // Echoes the argument, which lets a test read from the answer what text the URI was
        // decoded to. The caller must pass an object with a "project" member, as both are
        // dereferenced.
        co_return ToolOutput{JSONValue::object({{QStringLiteral("project"), *(*arguments)["project"]}}), {}};
    }

    JSONValue answer(const QByteArray& line)
    {
        // Blocks until the server's task is done, with the event loop running meanwhile. The line
        // must therefore be a request that gets an answer, and no closed latch may stand before
        // it.
        const std::optional<QByteArray> text = QCoro::waitFor(server_.handle(line));
        EXPECT_TRUE(text.has_value()) << line.constData();
        const Result<JSONValue> parsed = JSONValue::parse(text.value_or(QByteArray()));
        return parsed ? parsed.value() : JSONValue();
    }

    // `params` is always written, so a null JSONValue is sent as "params": null and not left out.
    // The tests use this to cover requests whose params are no object.
    JSONValue request(int id, const char* method, const JSONValue& params)
    {
        return answer(JSONValue::object({{QStringLiteral("jsonrpc"), "2.0"},
                                         {QStringLiteral("id"), id},
                                         {QStringLiteral("method"), QString::fromLatin1(method)},
                                         {QStringLiteral("params"), params}})
                          .compact());
    }

    // Builds the expected error answer. `data` is added only when given, because an object with
    // "data": null would not equal one without that member.
    static JSONValue errorOf(int id, int code, const QString& message, std::optional<JSONValue> data = std::nullopt)
    {
        JSONValue error = JSONValue::object({{QStringLiteral("code"), code}, {QStringLiteral("message"), message}});
        if (data) {
            (*error.objectValue())[QStringLiteral("data")] = *data;
        }
        return JSONValue::object({{QStringLiteral("error"), error}, {QStringLiteral("id"), id}, {"jsonrpc", "2.0"}});
    }

    QTemporaryDir folder_;
    QString demo_;
    QString broken_;
    MCPServer server_;
    std::vector<QString> sent_;
    std::vector<ToolRun> ran_;
    // A JSONValue and not an array type, so that a test can also make list_projects answer with
    // something that is no list.
    JSONValue projects_ = JSONValue::array();
    // When set, this takes the place of the normal list_projects answer; readError_ does the same
    // for get_project.
    std::optional<AgentError> listError_;
    std::optional<AgentError> readError_;
    Latch latch_;
};

// ---- URIs

TEST(MCPResourceURITest, EncodesTheBundlePathWithoutItsLeadingSlash)
{
    struct Row {
        const char* path;
        const char* uri;
    };
    for (const Row& row : {
             Row{"/Users/me/Movies/Demo Take.vorlen", "vorlen://project/Users/me/Movies/Demo%20Take.vorlen"},
             Row{"/a/!$&'()*+,-.:;=_~@/x", "vorlen://project/a/!$&'()*+,-.:;=_~@/x"},           // the kept characters
             Row{"/a/\xC3\xA9#?%[].vorlen", "vorlen://project/a/%C3%A9%23%3F%25%5B%5D.vorlen"}, // é is C3 A9
             Row{"relative/x", "vorlen://project/relative/x"},
         }) {
        EXPECT_EQ(MCPResources::uri(QString::fromUtf8(row.path)), QString::fromUtf8(row.uri)) << row.path;
    }
}

TEST(MCPResourceURITest, DecodesToTheProjectTextOrNothing)
{
    struct Row {
        const char* uri;
        const char* project; // nullptr: names no project
    };
    // The decoder puts back the slash that encoding took away, but only for text that contains a
    // slash and begins with neither "/" nor "~/": "Users/me/…" becomes "/Users/me/…", while
    // "Demo", "~/Movies/x.vorlen" and "/tmp/x.vorlen" stay as they are. Without the exception for
    // bare names, "current" would turn into a path.
    for (const Row& row : {
             Row{"vorlen://project/Users/me/Demo%20Take.vorlen", "/Users/me/Demo Take.vorlen"},
             Row{"vorlen://project/Demo", "Demo"}, // a bare name reaches the tool unchanged
             Row{"vorlen://project/current", "current"},
             Row{"vorlen://project/~/Movies/x.vorlen", "~/Movies/x.vorlen"},
             Row{"vorlen://project//tmp/x.vorlen", "/tmp/x.vorlen"},
             Row{"vorlen://project/a/%C3%A9", "/a/\xC3\xA9"},
             Row{"vorlen://project/a/%c3%a9", "/a/\xC3\xA9"},   // lower-case escapes decode too
             Row{"vorlen://project/a/\xC3\xA9", "/a/\xC3\xA9"}, // an unescaped character stays
             // Undecodable or empty: no fallback to the default project.
             Row{"vorlen://project/%ZZ", nullptr},
             Row{"vorlen://project/a%2", nullptr},
             Row{"vorlen://project/a%", nullptr},
             Row{"vorlen://project/%C3", nullptr}, // a UTF-8 sequence cut short
             Row{"vorlen://project/%FF", nullptr},
             Row{"vorlen://project/", nullptr},
             Row{"file:///tmp/x", nullptr},
             Row{"VORLEN://project/x", nullptr},
         }) {
        const std::optional<QString> got = MCPResources::projectText(QString::fromUtf8(row.uri));
        if (row.project == nullptr) {
            // The streamed part is evaluated only when the expectation fails, which is when `got`
            // holds a value, so the dereference does not touch an empty optional.
            EXPECT_FALSE(got.has_value()) << row.uri << " -> " << got->toStdString();
        } else {
            EXPECT_EQ(got, QString::fromUtf8(row.project)) << row.uri;
        }
    }
    // The path itself contains "%25". Encoding must escape that percent sign to give "%2525", so
    // that a single decoding returns "%25" and not "%".
    const QString odd = QString::fromUtf8("/tmp/Odd %25 n\xC3\xA4me #1.vorlen");
    EXPECT_EQ(MCPResources::projectText(MCPResources::uri(odd)), odd);
}

// ---- resources/list

TEST_F(MCPResourcesTest, ListsTheProjectsThatExist)
{
    // Seven entries lead to three resources. Dropped are the path that is not on disk, the entry
    // without a path, the one whose path is a number and the one that is no object. demo_ appears
    // twice and is listed twice, so equal paths are not merged.
    projects_ = JSONValue::array({
        JSONValue::object({{"path", demo_}, {"name", "Demo Take"}, {"duration", 12.345}, {"open", true}}),
        JSONValue::object(
            {{"path", broken_}, {"name", "Broken"}, {"error", "project.json unreadable"}, {"open", false}}),
        JSONValue::object({{"path", folder_.filePath(QStringLiteral("Gone.vorlen"))}, {"name", "Gone"}}),
        JSONValue::object({{"name", "No path"}}),
        JSONValue::object({{"path", 3}}),
        "not an object",
        JSONValue::object({{"path", demo_}, {"name", 7}, {"duration", 2}, {"open", "yes"}}),
    });
    const JSONValue got = request(1, "resources/list", JSONValue::object({{"cursor", "x"}}));
    // One run with a fixed limit: the cursor sent by the client has no influence on it.
    EXPECT_EQ(ran_, (std::vector<ToolRun>{{"list_projects", JSONValue::object({{"limit", 200}})}}));
    const JSONValue demoURI = MCPResources::uri(demo_);
    // The description is put together from what is known: the duration with one decimal, then the
    // open mark. The broken project has neither a duration nor "open" set to true, so it keeps
    // only the first words, and its error text does not show.
    const JSONValue expected = JSONRPC::result(
        1,
        JSONValue::object(
            {{"resources", JSONValue::array({
                               // 12.345 is 12.3449… as a double: one decimal gives 12.3.
                               JSONValue::object({{"description", "Vorlen project \u00B7 12.3 s \u00B7 open in editor"},
                                                  {"mimeType", "application/json"},
                                                  {"name", "Demo Take"},
                                                  {"title", "Demo Take"},
                                                  {"uri", demoURI}}),
                               JSONValue::object({{"description", "Vorlen project"},
                                                  {"mimeType", "application/json"},
                                                  {"name", "Broken"},
                                                  {"title", "Broken"},
                                                  {"uri", MCPResources::uri(broken_)}}),
                               // A name that is no string gives the path; "open" must be true, not truthy.
                               JSONValue::object({{"description", "Vorlen project \u00B7 2.0 s"},
                                                  {"mimeType", "application/json"},
                                                  {"name", demo_},
                                                  {"title", demo_},
                                                  {"uri", demoURI}}),
                           })}}));
    EXPECT_EQ(got, expected) << got.pretty().constData();
    // The expected answer above takes its URIs from MCPResources::uri itself, so a change there
    // would alter both sides. This line pins the escaped space on its own.
    EXPECT_TRUE(demoURI.stringValue()->contains(QStringLiteral("Demo%20Take.vorlen")));
}

TEST_F(MCPResourcesTest, ListAnswersEmptyOrTheRunnersError)
{
    EXPECT_EQ(request(1, "resources/list", JSONValue()),
              JSONRPC::result(1, JSONValue::object({{"resources", JSONValue::array()}})));
    // A "projects" member that is no array gives the same empty list as no projects at all, not an
    // error.
    projects_ = JSONValue("not a list");
    EXPECT_EQ(request(2, "resources/list", JSONValue()),
              JSONRPC::result(2, JSONValue::object({{"resources", JSONValue::array()}})));
    // A failed run does give an error, so a client can tell it from an empty folder. The runner's
    // own text follows a fixed opening.
    listError_ = AgentError::notFound(QStringLiteral("No projects folder."));
    EXPECT_EQ(request(3, "resources/list", JSONValue()),
              errorOf(3, -32603, QStringLiteral("Could not list projects: No projects folder.")));
}

// ---- resources/read and the template

TEST_F(MCPResourcesTest, ReadAsksGetProjectForTheDecodedPath)
{
    struct Row {
        const char* uri;
        const char* project;
    };
    for (const Row& row :
         {Row{"vorlen://project/Users/me/Demo%20Take.vorlen", "/Users/me/Demo Take.vorlen"},
          Row{"vorlen://project/Demo", "Demo"}, Row{"vorlen://project/~/Movies/x.vorlen", "~/Movies/x.vorlen"}}) {
        // The rows share one fixture, so the runs of the row before must be cleared for the
        // comparison below to hold exactly one.
        ran_.clear();
        const JSONValue got = request(4, "resources/read", JSONValue::object({{"uri", row.uri}}));
        // Serves twice: it is the argument that get_project must receive and, since the fake
        // runner echoes that argument, also the summary it returns. The answer carries this
        // summary as indented JSON inside a string, not as a nested object.
        const JSONValue summary = JSONValue::object({{"project", row.project}});
        EXPECT_EQ(ran_, (std::vector<ToolRun>{{"get_project", summary}})) << row.uri;
        // The content's uri is the text as requested, escapes included.
        EXPECT_EQ(got,
                  JSONRPC::result(4, JSONValue::object({{"contents", JSONValue::array({JSONValue::object(
                                                                         {{"mimeType", "application/json"},
                                                                          {"text", QString::fromUtf8(summary.pretty())},
                                                                          {"uri", row.uri}})})}})))
            << row.uri;
    }
}

TEST_F(MCPResourcesTest, ReadRefusesURIsThatNameNoProject)
{
    struct Row {
        const char* name;
        JSONValue params;
        JSONValue expected;
    };
    // The refused URI comes back both in the message and under "data", unchanged, so the bad
    // escapes in it must survive as written.
    const auto notFound = [](const char* uri) {
        return errorOf(5, -32002, QStringLiteral("Resource not found: ") + QString::fromUtf8(uri),
                       JSONValue::object({{"uri", uri}}));
    };
    const QString needsURI = QStringLiteral("Invalid params: resources/read needs a `uri`");
    // Two kinds of refusal: a `uri` that is a string but names no project gives -32002, while one
    // that is absent or no string gives -32602. Params that are null count as params without a
    // `uri`.
    const std::vector<Row> rows{
        {"otherScheme", JSONValue::object({{"uri", "file:///tmp/x"}}), notFound("file:///tmp/x")},
        {"badEscape", JSONValue::object({{"uri", "vorlen://project/%ZZ"}}), notFound("vorlen://project/%ZZ")},
        {"notUTF8", JSONValue::object({{"uri", "vorlen://project/%FF.vorlen"}}),
         notFound("vorlen://project/%FF.vorlen")},
        {"emptyPath", JSONValue::object({{"uri", "vorlen://project/"}}), notFound("vorlen://project/")},
        {"numberURI", JSONValue::object({{"uri", 3}}), errorOf(5, -32602, needsURI)},
        {"noURI", JSONValue::object(), errorOf(5, -32602, needsURI)},
        {"noParams", JSONValue(), errorOf(5, -32602, needsURI)},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(request(5, "resources/read", row.params), row.expected) << row.name;
    }
    // The URI is judged before the runner is called. Otherwise an undecodable one could reach
    // get_project and be answered for some other project.
    EXPECT_TRUE(ran_.empty()) << "no tool runs for these";
}

TEST_F(MCPResourcesTest, ReadReportsTheToolsError)
{
    // This URI decodes without trouble, so the refusal comes from the tool. It has the same code
    // and data as a bad URI, with the tool's text added after a dash.
    readError_ = AgentError::notFound(QStringLiteral("No Vorlen project at /x.vorlen."));
    EXPECT_EQ(
        request(6, "resources/read", JSONValue::object({{"uri", "vorlen://project/x.vorlen"}})),
        errorOf(6, -32002,
                QStringLiteral("Resource not found: vorlen://project/x.vorlen \u2014 No Vorlen project at /x.vorlen."),
                JSONValue::object({{"uri", "vorlen://project/x.vorlen"}})));
}

TEST_F(MCPResourcesTest, TemplateListIsOneFixedLine)
{
    // The answer is compared as raw text rather than through `request`, which would parse it. That
    // also pins the order of the keys and the absence of white space.
    const std::optional<QByteArray> got = QCoro::waitFor(
        server_.handle(R"({"jsonrpc":"2.0","id":7,"method":"resources/templates/list","params":{"cursor":"c"}})"));
    EXPECT_EQ(
        got.value_or(QByteArray()).toStdString(),
        R"({"id":7,"jsonrpc":"2.0","result":{"resourceTemplates":[{"description":"Summary of the Vorlen project at the absolute path {path} (leading slash omitted).","mimeType":"application/json","name":"Vorlen project","uriTemplate":"vorlen://project/{path}"}]}})");
    // The template is answered without asking a tool.
    EXPECT_TRUE(ran_.empty());
}

// ---- The lane

TEST_F(MCPResourcesTest, ResourceRequestsWaitTheirTurnBehindToolCalls)
{
    // Request 1 holds the lane at the latch, so 2 and 3 have to queue behind it. Requests 4 and 5
    // need no tool and do not wait, which is why they are answered first although they arrived
    // last.
    server_.receive(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"slow"}})");
    server_.receive(R"({"jsonrpc":"2.0","id":2,"method":"resources/read","params":{"uri":"vorlen://project/Demo"}})");
    server_.receive(R"({"jsonrpc":"2.0","id":3,"method":"resources/list"})");
    server_.receive(R"({"jsonrpc":"2.0","id":4,"method":"prompts/get","params":{"name":"youtube-chapters"}})");
    server_.receive(R"({"jsonrpc":"2.0","id":5,"method":"resources/templates/list"})");
    // A cancelled resource request still runs in its turn; only its answer is dropped.
    server_.receive(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":3}})");
    ASSERT_TRUE(waitUntil([&] { return sent_.size() == 2; }));
    EXPECT_TRUE(sent_[0].startsWith(QStringLiteral(R"({"id":4,)")));
    EXPECT_TRUE(sent_[1].startsWith(QStringLiteral(R"({"id":5,)")));
    // Only "slow" has started: the two queued requests have not reached the runner.
    ASSERT_EQ(ran_.size(), 1u);
    latch_.release();
    // Waits for the count of open requests and not for a number of sent lines, because the
    // cancelled request 3 finishes without sending one.
    ASSERT_TRUE(waitUntil([&] { return server_.inFlight() == 0; }));
    // Three runs but four answers in all: 4 and 5 before the latch opened, then 1 and 2 in the
    // order they were received. The run for request 3 is the last one.
    ASSERT_EQ(ran_.size(), 3u);
    EXPECT_EQ(ran_[1].name, QStringLiteral("get_project"));
    EXPECT_EQ(ran_[2].name, QStringLiteral("list_projects"));
    ASSERT_EQ(sent_.size(), 4u);
    EXPECT_TRUE(sent_[2].startsWith(QStringLiteral(R"({"id":1,)")));
    EXPECT_TRUE(sent_[3].startsWith(QStringLiteral(R"({"id":2,)")));
}

// ---- Prompts

TEST_F(MCPResourcesTest, PromptListHasTheFourWithOptionalArguments)
{
    const JSONValue got = request(8, "prompts/list", JSONValue::object({{"cursor", "c"}}));
    // A reference into `got`, which must therefore stay alive and unchanged while the loop reads
    // it.
    const JSONValue::Array& prompts = *(*got["result"])["prompts"]->arrayValue();
    // An ASSERT, because the loop below uses the same index for `expected`, which has four
    // entries.
    ASSERT_EQ(prompts.size(), 4u);
    // Prompts and their arguments are compared by position, so their order is part of the contract
    // and not only their names.
    const std::vector<std::pair<const char*, std::vector<const char*>>> expected{
        {"polish-recording", {"project", "look"}},
        {"make-short", {"project", "length", "topic"}},
        {"add-captions", {"project", "locale"}},
        {"youtube-chapters", {"project"}},
    };
    for (std::size_t i = 0; i < prompts.size(); ++i) {
        EXPECT_EQ(prompts[i]["name"]->stringValue(), QString::fromLatin1(expected[i].first));
        const JSONValue::Array& arguments = *prompts[i]["arguments"]->arrayValue();
        ASSERT_EQ(arguments.size(), expected[i].second.size()) << expected[i].first;
        for (std::size_t a = 0; a < arguments.size(); ++a) {
            EXPECT_EQ(arguments[a]["name"]->stringValue(), QString::fromLatin1(expected[i].second[a]));
            EXPECT_EQ(arguments[a]["required"]->boolValue(), false);
        }
    }
    // The loop covers names and the required flag. This one entry is compared as a whole, which
    // also pins the title, the descriptions and that there are no further members.
    EXPECT_EQ(prompts[1],
              JSONValue::object(
                  {{"arguments",
                    JSONValue::array({JSONValue::object({{"description", "Project path or name (optional)"},
                                                         {"name", "project"},
                                                         {"required", false}}),
                                      JSONValue::object({{"description", "Target length in seconds (default 45)"},
                                                         {"name", "length"},
                                                         {"required", false}}),
                                      JSONValue::object({{"description", "What the short should be about (optional)"},
                                                         {"name", "topic"},
                                                         {"required", false}})})},
                   {"description", "Cut a 9:16 short (Reels / Shorts / TikTok) from the best part of a recording."},
                   {"name", "make-short"},
                   {"title", "Make a vertical short"}}));
}

TEST_F(MCPResourcesTest, GetPromptErrors)
{
    struct Row {
        const char* name;
        JSONValue params;
        const char* message;
    };
    // Names must match exactly: "Make-Short" is unknown although "make-short" exists, and the
    // message lists the names that would work. Params that are an array count as having no name,
    // even if the array holds a valid one.
    const std::vector<Row> rows{
        {"noName", JSONValue::object(), "Invalid params: prompts/get needs a `name`"},
        {"numberName", JSONValue::object({{"name", 1}}), "Invalid params: prompts/get needs a `name`"},
        {"paramsArray", JSONValue::array({"make-short"}), "Invalid params: prompts/get needs a `name`"},
        {"unknown", JSONValue::object({{"name", "Make-Short"}}),
         "Unknown prompt: Make-Short. Available: polish-recording, make-short, add-captions, youtube-chapters"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(request(9, "prompts/get", row.params), errorOf(9, -32602, QString::fromUtf8(row.message)))
            << row.name;
    }
}

// Asks MCPPrompts directly, so no server or event loop is involved. It checks the role of the
// first message on the way and returns that message's text.
QString promptText(const char* name, const JSONValue& arguments)
{
    const JSONValue got = MCPPrompts::get(1, JSONValue::object({{"name", name}, {"arguments", arguments}}));
    const JSONValue* result = got["result"];
    // An error answer has no "result". The failure is recorded with the answer as its text, and
    // the empty string then makes the caller's comparison fail too, without a null pointer being
    // followed.
    if (!result) {
        ADD_FAILURE() << got.compact().constData();
        return {};
    }
    EXPECT_EQ((*(*result)["messages"]->arrayValue())[0]["role"]->stringValue(), QStringLiteral("user"));
    return *(*(*(*result)["messages"]->arrayValue())[0]["content"])["text"]->stringValue();
}

TEST(MCPPromptTextTest, MakeShortReadsItsLength)
{
    struct Row {
        const char* name;
        JSONValue length; // null: not given
        const char* seconds;
    };
    // A length counts only if the whole text is a finite number above zero; anything else falls
    // back to 45. So "1e2" gives 100, but "30s" and " 30" are refused for one extra character, and
    // "1e999" because it is too large for a double. A JSON number and its text form are treated
    // alike.
    for (const Row& row : {Row{"absent", JSONValue(), "45"}, Row{"number", 30, "30"}, Row{"text", "30.5", "30.5"},
                           Row{"exponent", "1e2", "100"}, Row{"unit", "30s", "45"}, Row{"word", "abc", "45"},
                           Row{"padded", " 30", "45"}, Row{"zero", "0", "45"}, Row{"negative", -5, "45"},
                           Row{"infinite", "inf", "45"}, Row{"huge", "1e999", "45"}}) {
        // The "absent" row leaves the member out altogether instead of sending a null length.
        const JSONValue arguments =
            row.length.isNull() ? JSONValue::object() : JSONValue::object({{"length", row.length}});
        const QString text = promptText("make-short", arguments);
        // The text is compared up to the end of its first line, so a wrong number or a stray unit
        // such as "30s s" would show.
        EXPECT_TRUE(text.startsWith(QStringLiteral("Make a vertical short (about ") + QString::fromLatin1(row.seconds) +
                                    QStringLiteral(" s) from the current Vorlen project (omit `project` to use the "
                                                   "frontmost editor / latest project).\n")))
            << row.name << ": " << text.toStdString();
    }
}

TEST(MCPPromptTextTest, TargetNamesTheProjectAsGiven)
{
    // The name is neither trimmed nor escaped: the blanks at both ends and the inner quotes appear
    // as given, in both places.
    EXPECT_EQ(MCPPrompts::target({{QStringLiteral("project"), QStringLiteral(" My \"Demo\" ")}}),
              QStringLiteral("the Vorlen project \" My \"Demo\" \" (pass project: \" My \"Demo\" \" to every tool)"));
    const QString current =
        QStringLiteral("the current Vorlen project (omit `project` to use the frontmost editor / latest project)");
    // An empty name is treated like none, so the text does not tell the reader to pass project:
    // "".
    EXPECT_EQ(MCPPrompts::target({{QStringLiteral("project"), QString()}}), current);
    EXPECT_EQ(MCPPrompts::target({}), current);
}

TEST(MCPPromptTextTest, FourTextsInFull)
{
    struct Row {
        const char* name;
        JSONValue arguments;
        const char* text;
    };
    // Besides the wording, the rows cover how arguments are taken: an unknown one such as "extra"
    // is ignored, an empty project means the current one, the length appears both in the opening
    // line and in step 1, and a given topic or locale adds its own words to a step.
    const std::vector<Row> rows{
        {"polish-recording", JSONValue::object({{"project", "Demo"}, {"look", "dark minimal"}}),
         "Polish the Vorlen project \"Demo\" (pass project: \"Demo\" to every tool) with the Vorlen tools.\n"
         "\n"
         "1. get_project to learn the duration, clips, zooms and captions; render_contact_sheet to see the whole "
         "video.\n"
         "2. find_silences (minDuration 0.8). Show me the ranges, then remove_silences with padding 0.15 unless they "
         "cut into speech.\n"
         "3. auto_zoom (intensity 1.5) when there are clicks; otherwise add_zoom on the important moments (2–4 s "
         "each, focus follow).\n"
         "4. Style: aim for \"dark minimal\" — apply_style_preset or set_background (list_backgrounds for ids), "
         "set_screen (rounded, soft shadow), set_cursor (size ~1.6, ripple clicks).\n"
         "5. If there is speech and no captions: transcribe, then set_caption_style (style highlight, bottom).\n"
         "6. render_frame at 3–4 key moments and check the result; fix anything that looks off.\n"
         "7. Summarise what changed (old → new duration) and ask before exporting (export preset youtube or draft).\n"
         "All times are timeline seconds; every edit is one undo step (undo if a result is worse)."},
        {"make-short", JSONValue::object({{"length", 30}, {"topic", "exports"}, {"extra", true}}),
         "Make a vertical short (about 30 s) from the current Vorlen project (omit `project` to use the frontmost "
         "editor / latest project).\n"
         "\n"
         "1. get_project and get_captions (transcribe first if there are none) to find the most self-contained, "
         "engaging 30 s about exports. render_contact_sheet helps to see it.\n"
         "2. set_in_out around that part, then trim_to_in_out. remove_silences (padding 0.12) to keep it tight.\n"
         "3. set_canvas preset \"9:16\" with fitting \"fill\"; add_zoom where the UI is small; set_camera position "
         "\"bottom\", shape \"circle\", size 0.3 if there is a camera.\n"
         "4. set_caption_style style \"karaoke\", position \"bottom\", fontSize 64, maxWordsPerLine 3.\n"
         "5. Add a hook with add_text in the first 2 s (top area, y ≈ 0.08).\n"
         "6. render_frame at the start, middle and end to verify, then export preset \"social\" (9:16 1080×1920)."},
        {"add-captions", JSONValue::object({{"locale", "tr-TR"}, {"project", ""}}),
         "Add captions to the current Vorlen project (omit `project` to use the frontmost editor / latest project).\n"
         "1. transcribe with locale \"tr-TR\" (needs the Vorlen app for speech permission).\n"
         "2. get_captions and fix obvious recognition mistakes with edit_caption (keep the timing).\n"
         "3. set_caption_style (style highlight, position bottom) and check with render_frame on a captioned moment.\n"
         "4. export_subtitles format srt next to the project, and tell me the path."},
        {"youtube-chapters", JSONValue::object({{"project", 12}}), // a number is taken as its JSON text
         "Create YouTube chapters for the Vorlen project \"12\" (pass project: \"12\" to every tool).\n"
         "Use get_captions (transcribe if needed) and render_contact_sheet to find topic changes, add_marker at each "
         "section start with a short note as title (first at 0), then call chapters and give me the text."},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(promptText(row.name, row.arguments).toStdString(), std::string(row.text)) << row.name;
    }
}

TEST(MCPPromptTextTest, OptionalPartsFollowPresenceNotContent)
{
    // An empty look still counts as given; no look picks one.
    EXPECT_TRUE(promptText("polish-recording", JSONValue::object({{"look", ""}}))
                    .contains(QStringLiteral("aim for \"\" \u2014")));
    // Arguments that are no object count as no arguments and do not cause an error.
    EXPECT_TRUE(promptText("polish-recording", "not an object")
                    .contains(QStringLiteral("4. Style: pick a tasteful look \u2014")));
    // Without a locale the words around it go too, leaving "transcribe (needs". The topic below
    // behaves the same way: the sentence closes right after "45 s" with no dangling "about".
    EXPECT_TRUE(promptText("add-captions", JSONValue::object()).contains(QStringLiteral("1. transcribe (needs")));
    EXPECT_TRUE(promptText("make-short", JSONValue::object()).contains(QStringLiteral("engaging 45 s. render")));
}

TEST(MCPPromptTextTest, GetAnswersDescriptionAndOneUserMessage)
{
    // The id is a string here and a number in the other tests; it must come back with its type
    // unchanged.
    const JSONValue got = MCPPrompts::get("a", JSONValue::object({{"name", "add-captions"}}));
    EXPECT_EQ(*got["id"], JSONValue("a"));
    const JSONValue& result = *got["result"];
    EXPECT_EQ(result["description"]->stringValue(),
              QStringLiteral("Transcribe, clean up and style captions, and export SRT."));
    // Must be an ASSERT, as the next line reads the first message.
    ASSERT_EQ(result["messages"]->arrayValue()->size(), 1u);
    EXPECT_EQ((*(*result["messages"]->arrayValue())[0]["content"])["type"]->stringValue(), QStringLiteral("text"));
}

} // namespace
} // namespace vorlen
