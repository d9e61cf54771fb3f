#include "VorlenProcess.h"

#include "Agent/Framework/AgentToolbox.h"
#include "Agent/Protocol/JSONRPC.h"
#include "Agent/Protocol/MCPResources.h"
#include "Agent/Protocol/MCPServer.h"
#include "Agent/Protocol/StdioTransport.h"
#include "Base/JSONValue.h"
#include "BuiltFile.h"
#include "Services/SampleProject.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace vorlen {
namespace {

// Speaks to a real `vorlen mcp` over pipes, as a client would.
class MCPProcessTest : public testing::Test {
protected:
    void start()
    {
        sealed_.configure(process_);
        QProcessEnvironment environment = process_.processEnvironment();
        environment.insert(QStringLiteral("VORLEN_AGENT_NO_BRIDGE"), QStringLiteral("1"));
        environment.insert(QStringLiteral("VORLEN_PROJECTS_FOLDER"), sealed_.path(QStringLiteral("projects")));
        process_.setProcessEnvironment(environment);
        process_.start(builtFile(VORLEN_BINARY), {QStringLiteral("mcp")});
        ASSERT_TRUE(process_.waitForStarted(30000));
    }

    // Closes standard input and collects every protocol line until the process ends.
    QList<QByteArray> finish(int* status)
    {
        process_.closeWriteChannel();
        EXPECT_TRUE(process_.waitForFinished(300000));
        *status = process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
        err_ = QString::fromUtf8(process_.readAllStandardError());
        QList<QByteArray> lines = process_.readAllStandardOutput().split('\n');
        EXPECT_TRUE(lines.isEmpty() || lines.back().isEmpty()) << "the last line ends with a line feed";
        if (!lines.isEmpty()) {
            lines.removeLast();
        }
        return lines;
    }

    VorlenProcess sealed_;
    QProcess process_;
    QString err_;
};

JSONValue parsed(const QByteArray& line)
{
    const Result<JSONValue> value = JSONValue::parse(line);
    EXPECT_TRUE(value.has_value()) << line.constData();
    return value ? value.value() : JSONValue();
}

TEST_F(MCPProcessTest, AnswersEveryLineAndExitsAtEndOfInput)
{
    start();
    process_.write(
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26"}})"
        "\n"
        "\n"
        R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
        "\n"
        R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})"
        "\n"
        R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"get_project","arguments":{"project":"missing/Nothing.vorlen"}}})"
        "\n"
        R"({"jsonrpc":"2.0","id":4,"method":"ping"})"
        "\n"
        R"({"jsonrpc":"2.0","id":5,"method":"no/such"})"
        "\n"
        "{not json\n"
        R"({"jsonrpc":"2.0","id":6,"method":"ping"})"); // the last line has no line feed
    int status = -1;
    const QList<QByteArray> lines = finish(&status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(err_.startsWith(QStringLiteral("vorlen mcp "))) << err_.toStdString();
    EXPECT_TRUE(err_.contains(QStringLiteral(" ready (%1 tools; app bridge ").arg(AgentToolbox::all().size())))
        << err_.toStdString();
    ASSERT_EQ(lines.size(), 7) << QByteArray(lines.join('\n')).constData();

    // Tool calls take their turn on the lane, so answers can come in another order than the requests.
    std::map<QString, JSONValue> byID;
    for (const QByteArray& line : lines) {
        const JSONValue answer = parsed(line);
        byID[QString::fromUtf8(answer["id"] ? answer["id"]->compact() : QByteArray("none"))] = answer;
    }
    EXPECT_EQ((*byID["1"]["result"])["protocolVersion"]->stringValue(), QStringLiteral("2025-03-26"));
    const JSONValue::Array& tools = *(*byID["2"]["result"])["tools"]->arrayValue();
    ASSERT_EQ(tools.size(), AgentToolbox::all().size());
    for (std::size_t i = 0; i < tools.size(); ++i) {
        EXPECT_EQ(tools[i]["name"]->stringValue(), AgentToolbox::all()[i].name);
    }
    const JSONValue& call = *byID["3"]["result"];
    EXPECT_EQ(call["isError"]->boolValue(), true);
    EXPECT_TRUE((*(*call["content"]->arrayValue())[0]["text"]).stringValue()->startsWith(QStringLiteral("Error: ")));
    EXPECT_EQ(*byID["4"]["result"], JSONValue::object());
    EXPECT_EQ((*byID["5"]["error"])["code"]->intValue(), -32601);
    EXPECT_EQ((*byID["null"]["error"])["code"]->intValue(), -32700);
    EXPECT_EQ(*byID["6"]["result"], JSONValue::object());
}

// The launcher answers the start of a session itself and hands the rest to the engine; both give the same
// answers. Lines 1 to 3 are the front's, the tool call hands over, 5 to 7 are the engine's.
TEST_F(MCPProcessTest, FrontAndEngineAnswerAlike)
{
    start();
    const QByteArray older = R"("protocolVersion":"2024-11-05","clientInfo":{"name":"test","version":"1"})";
    const QByteArray unknown = R"("protocolVersion":"2099-01-01")";
    process_.write(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{)" + older + "}}\n" +
                   R"({"jsonrpc":"2.0","id":2,"method":"initialize","params":{)" + unknown + "}}\n" +
                   R"({"jsonrpc":"2.0","id":3,"method":"tools/list"})"
                   "\n"
                   R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"help"}})"
                   "\n"
                   R"({"jsonrpc":"2.0","id":5,"method":"tools/list"})"
                   "\n" +
                   R"({"jsonrpc":"2.0","id":6,"method":"initialize","params":{)" + older + "}}\n" +
                   R"({"jsonrpc":"2.0","id":7,"method":"initialize","params":{)" + unknown + "}}\n");
    int status = -1;
    const QList<QByteArray> lines = finish(&status);
    EXPECT_EQ(status, 0) << err_.toStdString();
    ASSERT_EQ(lines.size(), 7) << QByteArray(lines.join('\n')).constData();
    // The front answers in order, before anything of the engine's.
    for (int id = 1; id <= 3; ++id) {
        EXPECT_TRUE(lines[id - 1].startsWith("{\"id\":" + QByteArray::number(id) + ',')) << lines[id - 1].constData();
    }
    std::map<int, QByteArray> byID;
    for (const QByteArray& line : lines) {
        byID[int(*parsed(line)["id"]->intValue())] = line;
    }
    const auto sameBytes = [&](int front, int engine) {
        QByteArray answer = byID[front];
        answer.replace("{\"id\":" + QByteArray::number(front) + ',', "{\"id\":" + QByteArray::number(engine) + ',');
        EXPECT_EQ(answer.toStdString(), byID[engine].toStdString());
    };
    sameBytes(1, 6);
    sameBytes(2, 7);
    sameBytes(3, 5);
    EXPECT_EQ((*parsed(byID[1])["result"])["protocolVersion"]->stringValue(), QStringLiteral("2024-11-05"));
    EXPECT_EQ((*parsed(byID[2])["result"])["protocolVersion"]->stringValue(), QStringLiteral("2025-06-18"));
    EXPECT_EQ((*parsed(byID[5])["result"])["tools"]->arrayValue()->size(), AgentToolbox::all().size());
    EXPECT_EQ((*parsed(byID[4])["result"])["isError"]->boolValue(), false) << byID[4].constData();
}

TEST_F(MCPProcessTest, ExitsQuietlyWithNoInput)
{
    start();
    int status = -1;
    const QList<QByteArray> lines = finish(&status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(MCPProcessTest, ExitsWhenTheClientStopsReading)
{
    // The client reads one answer and closes its end; a later answer meets a closed pipe. bash reports the
    // server's own status (141 had it died of the broken pipe).
    const QString firstAnswer = sealed_.path(QStringLiteral("first.txt"));
    sealed_.configure(process_);
    process_.start(QStringLiteral("bash"),
                   {QStringLiteral("-c"), QStringLiteral(R"("$0" mcp | head -n 1 > "$1"; exit ${PIPESTATUS[0]})"),
                    builtFile(VORLEN_BINARY), firstAnswer});
    ASSERT_TRUE(process_.waitForStarted(30000));
    const QByteArray ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})"
                            "\n";
    process_.write(ping);
    QDeadlineTimer deadline(300000);
    while (QFileInfo(firstAnswer).size() == 0 && !deadline.hasExpired()) {
        process_.waitForFinished(50);
    }
    ASSERT_GT(QFileInfo(firstAnswer).size(), 0);
    // Pings until the server notices; an answer may still fit in the pipe before the reader is fully gone.
    while (process_.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        process_.write(ping);
        process_.waitForFinished(200);
    }
    ASSERT_EQ(process_.state(), QProcess::NotRunning);
    EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process_.exitCode(), 0);
}

// One protocol session with a running server: requests written as lines, lines read as they come.
class Session {
public:
    explicit Session(QProcess& process) : process_(process) {}

    void send(const JSONValue& message)
    {
        process_.write(message.compact() + '\n');
        process_.waitForBytesWritten(30000);
    }

    void request(int id, const char* method, const JSONValue& params = JSONValue::object())
    {
        send(JSONValue::object({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}}));
    }

    // Reads lines (kept in lines()) until one satisfies `done`; false when none does within the time.
    bool readUntil(const std::function<bool(const JSONValue&)>& done, int timeoutMs = 600000)
    {
        const QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            while (process_.canReadLine()) {
                const Result<JSONValue> line = JSONValue::parse(process_.readLine().trimmed());
                EXPECT_TRUE(line.has_value()) << "a line of standard output is not JSON";
                lines_.push_back(line ? line.value() : JSONValue());
                if (done(lines_.back())) {
                    return true;
                }
            }
            if (!process_.waitForReadyRead(200) && process_.state() != QProcess::Running) {
                return false;
            }
        }
        return false;
    }

    bool readAnswer(int id)
    {
        return readUntil([id](const JSONValue& line) { return isAnswer(line, id); });
    }

    // Closes standard input and reads the rest; the server's exit status, -1 when it did not end normally.
    int finish()
    {
        process_.closeWriteChannel();
        readUntil([](const JSONValue&) { return false; }, 300000);
        if (process_.state() != QProcess::NotRunning && !process_.waitForFinished(60000)) {
            process_.kill();
            process_.waitForFinished();
            return -1;
        }
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }

    const std::vector<JSONValue>& lines() const { return lines_; }

    // The answer with `id` among the lines read, or null.
    JSONValue answer(int id) const
    {
        for (const JSONValue& line : lines_) {
            if (isAnswer(line, id)) {
                return line;
            }
        }
        return JSONValue();
    }

    static bool isAnswer(const JSONValue& line, int id)
    {
        const JSONValue* answerID = line["id"];
        return answerID && answerID->intValue() == id && !line["method"];
    }

    static bool isProgress(const JSONValue& line, const QString& token)
    {
        const JSONValue* method = line["method"];
        const JSONValue* params = line["params"];
        return method && method->stringValue() == QStringLiteral("notifications/progress") && params &&
               (*params)["progressToken"] && *(*params)["progressToken"] == JSONValue(token);
    }

private:
    QProcess& process_;
    std::vector<JSONValue> lines_;
};

// A `vorlen mcp` in the sealed environment with a small demo project in its projects folder.
class MCPSessionTest : public testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(projects());
        const Result<QString> made =
            SampleProject::create(projects(), QStringLiteral("Demo"), 6, QSizeF(320, 180), 10, false, false);
        ASSERT_TRUE(made.has_value()) << made.error().message.toStdString();
        bundle_ = made.value();
        sealed_.configure(process_);
        QProcessEnvironment environment = process_.processEnvironment();
        environment.insert(QStringLiteral("VORLEN_AGENT_NO_BRIDGE"), QStringLiteral("1"));
        environment.insert(QStringLiteral("VORLEN_PROJECTS_FOLDER"), projects());
        process_.setProcessEnvironment(environment);
        process_.start(builtFile(VORLEN_BINARY), {QStringLiteral("mcp")});
        ASSERT_TRUE(process_.waitForStarted(30000));
    }

    QString projects() const { return sealed_.path(QStringLiteral("projects")); }

    static bool hasTool(const char* name) { return AgentToolbox::tool(QString::fromLatin1(name)).has_value(); }

    VorlenProcess sealed_;
    QProcess process_;
    Session session_{process_};
    QString bundle_;
};

TEST_F(MCPSessionTest, ResourcesAndPrompts)
{
    const QString uri = MCPResources::uri(bundle_);
    session_.request(1, "resources/list");
    session_.request(2, "resources/read", JSONValue::object({{"uri", uri}}));
    session_.request(
        3, "tools/call",
        JSONValue::object({{"name", "get_project"}, {"arguments", JSONValue::object({{"project", bundle_}})}}));
    session_.request(4, "resources/read", JSONValue::object({{"uri", "vorlen://project/%ZZ"}}));
    session_.request(5, "resources/templates/list");
    session_.request(6, "prompts/list");
    session_.request(7, "prompts/get",
                     JSONValue::object({{"name", "make-short"}, {"arguments", JSONValue::object({{"length", 30}})}}));
    session_.request(8, "prompts/get", JSONValue::object({{"name", "nope"}}));
    EXPECT_EQ(session_.finish(), 0);

    const JSONValue listed = session_.answer(1);
    if (hasTool("list_projects")) {
        const JSONValue* resources = listed["result"] ? (*listed["result"])["resources"] : nullptr;
        ASSERT_TRUE(resources && resources->arrayValue()) << listed.compact().constData();
        bool found = false;
        for (const JSONValue& resource : *resources->arrayValue()) {
            found = found || *resource["uri"] == JSONValue(MCPResources::uri(QFileInfo(bundle_).canonicalFilePath()));
        }
        EXPECT_TRUE(found) << listed.compact().constData();
    } else {
        EXPECT_EQ(*(*listed["error"])["code"], JSONValue(-32603)) << listed.compact().constData();
    }

    // The resource is the get_project summary, under the URI as requested.
    const JSONValue read = session_.answer(2);
    const JSONValue call = session_.answer(3);
    ASSERT_TRUE(read["result"] && call["result"]) << read.compact().constData() << call.compact().constData();
    const JSONValue& content = (*(*read["result"])["contents"]->arrayValue())[0];
    EXPECT_EQ(*content["uri"], JSONValue(uri));
    EXPECT_EQ(*content["mimeType"], JSONValue("application/json"));
    EXPECT_EQ(*content["text"], *(*(*call["result"])["content"]->arrayValue())[0]["text"]);

    const JSONValue refused = session_.answer(4);
    EXPECT_EQ(*(*refused["error"])["code"], JSONValue(-32002)) << refused.compact().constData();
    EXPECT_EQ(*(*refused["error"])["data"], JSONValue::object({{"uri", "vorlen://project/%ZZ"}}));
    EXPECT_EQ((*(*session_.answer(5)["result"])["resourceTemplates"]->arrayValue()).size(), 1u);
    EXPECT_EQ((*(*session_.answer(6)["result"])["prompts"]->arrayValue()).size(), 4u);
    const JSONValue prompt = session_.answer(7);
    ASSERT_TRUE(prompt["result"]) << prompt.compact().constData();
    const JSONValue& message = (*(*prompt["result"])["messages"]->arrayValue())[0];
    EXPECT_TRUE(
        (*message["content"])["text"]->stringValue()->startsWith(QStringLiteral("Make a vertical short (about 30 s)")));
    EXPECT_EQ(*(*session_.answer(8)["error"])["code"], JSONValue(-32602));
}

// Progress of a long tool: a percentage that only rises, all of it before the answer; after a cancel the call
// sends nothing more. A ping sent right behind the cancel marks the moment the server took the cancel in: the
// lines are handled in order on one thread.
TEST_F(MCPSessionTest, ProgressRisesAndStopsAtTheAnswerOrTheCancel)
{
    struct LongTool {
        const char* name;
        JSONValue arguments;
    };
    std::optional<LongTool> chosen;
    for (const LongTool& candidate :
         {LongTool{"export", JSONValue::object({{"preset", "draft"}})},
          LongTool{"render_contact_sheet", JSONValue::object({{"count", 12}, {"width", 640}})},
          LongTool{"find_silences", JSONValue::object()}}) {
        if (!chosen && hasTool(candidate.name)) {
            chosen = candidate;
        }
    }
    if (!chosen) {
        session_.finish();
        GTEST_SKIP() << "no tool that reports progress is in the catalogue yet (MCPServerTest covers progress with "
                        "a stand-in tool)";
    }
    const auto call = [&](int id, const QString& token, const char* output) {
        JSONValue arguments = chosen->arguments;
        (*arguments.objectValue())[QStringLiteral("project")] = bundle_;
        if (QLatin1String(chosen->name) == QLatin1String("export")) {
            (*arguments.objectValue())[QStringLiteral("path")] = sealed_.path(QString::fromLatin1(output));
        }
        session_.request(id, "tools/call",
                         JSONValue::object({{"name", chosen->name},
                                            {"arguments", arguments},
                                            {"_meta", JSONValue::object({{"progressToken", token}})}}));
    };

    call(1, QStringLiteral("first"), "first.mp4");
    ASSERT_TRUE(session_.readAnswer(1));
    std::vector<double> percentages;
    for (const JSONValue& line : session_.lines()) {
        if (Session::isProgress(line, QStringLiteral("first"))) {
            percentages.push_back(*(*line["params"])["progress"]->doubleValue());
            EXPECT_EQ(*(*line["params"])["total"], JSONValue(100));
        }
    }
    EXPECT_FALSE(percentages.empty()) << chosen->name << " reported no progress";
    for (std::size_t i = 1; i < percentages.size(); ++i) {
        EXPECT_GT(percentages[i], percentages[i - 1]);
    }
    EXPECT_EQ((*session_.answer(1)["result"])["isError"]->boolValue(), false)
        << session_.answer(1).compact().constData();

    call(2, QStringLiteral("second"), "second.mp4");
    const bool reported = session_.readUntil([](const JSONValue& line) {
        return Session::isProgress(line, QStringLiteral("second")) || Session::isAnswer(line, 2);
    });
    ASSERT_TRUE(reported);
    session_.send(JSONValue::object({{"jsonrpc", "2.0"},
                                     {"method", "notifications/cancelled"},
                                     {"params", JSONValue::object({{"requestId", 2}, {"reason", "test"}})}}));
    session_.request(3, "ping");
    ASSERT_TRUE(session_.readAnswer(3));
    const std::size_t barrier = session_.lines().size();
    EXPECT_EQ(session_.finish(), 0);
    for (std::size_t i = barrier; i < session_.lines().size(); ++i) {
        const JSONValue& line = session_.lines()[i];
        EXPECT_FALSE(Session::isProgress(line, QStringLiteral("second")) || Session::isAnswer(line, 2))
            << "after the cancel: " << line.compact().constData();
    }
}

constexpr const char* kStrayChild = "VORLEN_TEST_STRAY_OUTPUT_CHILD";

// Run by StrayOutputLandsOnStandardError in a child process: serves the protocol on this process's standard input
// and output while the main thread keeps writing to standard output the ways library code does.
TEST(MCPStrayOutputChild, Serve)
{
    if (!qEnvironmentVariableIsSet(kStrayChild)) {
        GTEST_SKIP() << "run by MCPProcessTest.StrayOutputLandsOnStandardError in a child process";
    }
    QTimer stray;
    stray.setInterval(1);
    QObject::connect(&stray, &QTimer::timeout, [] {
        std::printf("stray printf\n");
        std::fflush(stdout);
        std::cout << "stray iostream" << std::endl;
        const char text[] = "stray write\n";
        [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, text, sizeof text - 1);
    });
    stray.start();
    std::fflush(nullptr);
    ::_exit(MCPStdio::run());
}

TEST_F(MCPProcessTest, StrayOutputLandsOnStandardError)
{
    sealed_.configure(process_);
    QProcessEnvironment environment = process_.processEnvironment();
    environment.insert(QString::fromLatin1(kStrayChild), QStringLiteral("1"));
    // The child runs one named test: a shard setting inherited from CTest could leave it in another shard.
    environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    environment.insert(QStringLiteral("VORLEN_AGENT_NO_BRIDGE"), QStringLiteral("1"));
    environment.insert(QStringLiteral("VORLEN_PROJECTS_FOLDER"), sealed_.path(QStringLiteral("projects")));
    process_.setProcessEnvironment(environment);
    process_.start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--gtest_filter=MCPStrayOutputChild.Serve"), QStringLiteral("--gtest_brief=1")});
    ASSERT_TRUE(process_.waitForStarted(30000));
    Session session(process_);
    constexpr int kCalls = 20;
    for (int id = 1; id <= kCalls; ++id) {
        if (id % 2 == 0) {
            session.request(id, "ping");
        } else {
            session.request(id, "tools/call",
                            JSONValue::object({{"name", "get_project"},
                                               {"arguments", JSONValue::object({{"project", "/nowhere/X.vorlen"}})}}));
        }
        ASSERT_TRUE(session.readAnswer(id)) << id;
    }
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.lines().size(), std::size_t(kCalls));
    for (const JSONValue& line : session.lines()) {
        EXPECT_EQ(*line["jsonrpc"], JSONValue("2.0")) << line.compact().constData();
    }
    const QString err = QString::fromUtf8(process_.readAllStandardError());
    for (const char* text : {"stray printf", "stray iostream", "stray write"}) {
        EXPECT_TRUE(err.contains(QString::fromLatin1(text))) << text;
    }
}

// The launcher copied alone into a folder, beside a stand-in engine script (or none), so the hand-over and the
// engine's failures can be seen from outside. The script finds in $VORLEN_TEST_CAPTURE a file to write to.
struct LauncherCase {
    const char* name;
    const char* engineScript; // nullptr: no engine beside the launcher
    QStringList arguments;
    QByteArray input; // "%OVERLONG%" stands for a line longer than the limit, without its line feed
    int status;
    QByteArray out; // what standard output starts with
    int outLines;
    QByteArray err;                     // "%ENGINE%" stands for the engine's path
    std::optional<QByteArray> captured; // what the engine read; "%OVERLONG%" as in `input`
};

class LauncherTest : public testing::TestWithParam<LauncherCase> {};

const QByteArray kPing = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
const QByteArray kPingAnswer = R"({"id":1,"jsonrpc":"2.0","result":{}})";
const QByteArray kInitialize =
    R"({"jsonrpc":"2.0","id":2,"method":"initialize","params":{"protocolVersion":"2024-11-05","clientInfo":{"name":"t"}}})";
const QByteArray kHandover =
    R"({"jsonrpc":"2.0","method":"vorlen/adoptSession","params":{"clientInfo":{"name":"t"},"protocolVersion":"2024-11-05"}})";
const QByteArray kToolCall = R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"help"}})";

TEST_P(LauncherTest, HandsOverToTheEngine)
{
    const LauncherCase& row = GetParam();
    VorlenProcess sealed;
    const QString folder = sealed.path(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString launcher = QDir(folder).filePath(QStringLiteral("vorlen"));
    const QString engine = QDir(folder).filePath(QStringLiteral("vorlen-engine"));
    ASSERT_TRUE(QFile::copy(builtFile(VORLEN_BINARY), launcher));
    if (row.engineScript) {
        QFile script(engine);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QByteArray("#!/bin/sh\n") + row.engineScript + '\n');
        script.close();
        ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    const QString capture = sealed.path(QStringLiteral("captured"));
    QProcess process;
    sealed.configure(process);
    QProcessEnvironment environment = process.processEnvironment();
    environment.insert(QStringLiteral("VORLEN_TEST_CAPTURE"), capture);
    process.setProcessEnvironment(environment);
    process.start(launcher, row.arguments);
    ASSERT_TRUE(process.waitForStarted(30000));
    const QByteArray overlong(JSONRPC::kMaxLineBytes + 10, 'x');
    process.write(QByteArray(row.input).replace("%OVERLONG%", overlong));
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(300000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), row.status);
    const QByteArray out = process.readAllStandardOutput();
    EXPECT_TRUE(out.startsWith(row.out)) << out.constData();
    EXPECT_EQ(out.count('\n'), row.outLines) << out.constData();
    QByteArray err = row.err;
    err.replace("%ENGINE%", QFileInfo(folder).canonicalFilePath().toUtf8() + "/vorlen-engine");
    EXPECT_EQ(process.readAllStandardError().toStdString(), err.toStdString());
    if (row.captured) {
        QFile captured(capture);
        ASSERT_TRUE(captured.open(QIODevice::ReadOnly));
        const QByteArray bytes = captured.readAll();
        const QByteArray expected = QByteArray(*row.captured).replace("%OVERLONG%", overlong);
        EXPECT_EQ(bytes.size(), expected.size());
        EXPECT_TRUE(bytes == expected) << bytes.left(2000).constData();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LauncherTest,
    testing::Values(LauncherCase{"otherVerbsRunTheEngineWithTheirArguments",
                                 R"(printf '%s\n' "$@" > "$VORLEN_TEST_CAPTURE"; exit 7)",
                                 {QStringLiteral("export"), QStringLiteral("a b"), QStringLiteral("")},
                                 {},
                                 7,
                                 {},
                                 0,
                                 {},
                                 QByteArray("export\na b\n\n")},
                    LauncherCase{"mcpWithMoreArgumentsIsTheEngines",
                                 R"(printf '%s\n' "$@" > "$VORLEN_TEST_CAPTURE")",
                                 {QStringLiteral("mcp"), QStringLiteral("--describe")},
                                 kPing + '\n',
                                 0,
                                 {},
                                 0,
                                 {},
                                 QByteArray("mcp\n--describe\n")},
                    LauncherCase{"theEngineGetsTheSessionAndTheRestRaw",
                                 R"(cat > "$VORLEN_TEST_CAPTURE")",
                                 {QStringLiteral("mcp")},
                                 kPing + "\n\n" + kInitialize + "\r\n" +
                                     R"({"jsonrpc":"2.0","method":"notifications/initialized"})" + '\n' + kToolCall +
                                     "\n\n" + kPing + "\n{partial",
                                 0,
                                 kPingAnswer + '\n' + R"({"id":2,"jsonrpc":"2.0","result":{"capabilities":)",
                                 2,
                                 {},
                                 kHandover + '\n' + kToolCall + "\n\n" + kPing + "\n{partial"},
                    LauncherCase{"anOverlongLineGoesToTheEngine",
                                 R"(cat > "$VORLEN_TEST_CAPTURE")",
                                 {QStringLiteral("mcp")},
                                 kPing + "\n%OVERLONG%\n" + kPing + '\n',
                                 0,
                                 kPingAnswer + '\n',
                                 1,
                                 {},
                                 "%OVERLONG%\n" + kPing + '\n'},
                    LauncherCase{"theEnginesStatusIsTheFronts",
                                 "cat > /dev/null; exit 3",
                                 {QStringLiteral("mcp")},
                                 kPing + '\n',
                                 3,
                                 kPingAnswer + '\n',
                                 1,
                                 {},
                                 std::nullopt},
                    LauncherCase{"anEngineKilledIsTold",
                                 "kill -KILL $$",
                                 {QStringLiteral("mcp")},
                                 kPing + '\n' + kToolCall + '\n',
                                 1,
                                 kPingAnswer + '\n',
                                 1,
                                 "vorlen mcp: the engine stopped: signal 9 (Killed)\n",
                                 std::nullopt},
                    LauncherCase{"noEngineForAVerb",
                                 nullptr,
                                 {QStringLiteral("--help")},
                                 {},
                                 1,
                                 {},
                                 0,
                                 "vorlen: cannot start %ENGINE%: No such file or directory\n",
                                 std::nullopt},
                    LauncherCase{"noEngineForTheProtocol",
                                 nullptr,
                                 {QStringLiteral("mcp")},
                                 kPing + '\n' + kToolCall + '\n',
                                 1,
                                 kPingAnswer + '\n',
                                 1,
                                 "vorlen mcp: the engine stopped: cannot start %ENGINE%: No such file or directory\n",
                                 std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

// Clients are told to configure the launcher, not the engine it runs.
TEST(LauncherStatTest, ExecutableIsTheLauncher)
{
    const ProcessRun run = VorlenProcess().run({QStringLiteral("agent"), QStringLiteral("stat")});
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const JSONValue answer = parsed(run.out.toUtf8());
    ASSERT_TRUE(answer["executable"]) << run.out.toStdString();
    EXPECT_EQ(answer["executable"]->stringValue(), QFileInfo(builtFile(VORLEN_BINARY)).canonicalFilePath());
}

} // namespace
} // namespace vorlen
