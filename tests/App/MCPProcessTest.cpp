#include "VorlenProcess.h"

#include "Core/JSONValue.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QList>
#include <QProcess>

#include <gtest/gtest.h>

#include <string>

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
        process_.start(QStringLiteral(VORLEN_BINARY), {QStringLiteral("mcp")});
        ASSERT_TRUE(process_.waitForStarted(30000));
    }

    // Closes standard input and collects every protocol line until the process ends.
    QList<QByteArray> finish(int* status)
    {
        process_.closeWriteChannel();
        EXPECT_TRUE(process_.waitForFinished(60000));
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
    process_.write(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26"}})"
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
                   R"({"jsonrpc":"2.0","id":6,"method":"ping"})");  // the last line has no line feed
    int status = -1;
    const QList<QByteArray> lines = finish(&status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(err_.startsWith(QStringLiteral("vorlen mcp "))) << err_.toStdString();
    EXPECT_TRUE(err_.contains(QStringLiteral(" ready (1 tools; app bridge "))) << err_.toStdString();
    ASSERT_EQ(lines.size(), 7) << QByteArray(lines.join('\n')).constData();

    // Tool calls take their turn on the lane, so answers can come in another order than the requests.
    std::map<QString, JSONValue> byID;
    for (const QByteArray& line : lines) {
        const JSONValue answer = parsed(line);
        byID[QString::fromUtf8(answer["id"] ? answer["id"]->compact() : QByteArray("none"))] = answer;
    }
    EXPECT_EQ((*byID["1"]["result"])["protocolVersion"]->stringValue(), QStringLiteral("2025-03-26"));
    const JSONValue::Array& tools = *(*byID["2"]["result"])["tools"]->arrayValue();
    ASSERT_EQ(tools.size(), 1u);
    EXPECT_EQ(tools[0]["name"]->stringValue(), QStringLiteral("get_project"));
    const JSONValue& call = *byID["3"]["result"];
    EXPECT_EQ(call["isError"]->boolValue(), true);
    EXPECT_TRUE((*(*call["content"]->arrayValue())[0]["text"]).stringValue()->startsWith(QStringLiteral("Error: ")));
    EXPECT_EQ(*byID["4"]["result"], JSONValue::object());
    EXPECT_EQ((*byID["5"]["error"])["code"]->intValue(), -32601);
    EXPECT_EQ((*byID["null"]["error"])["code"]->intValue(), -32700);
    EXPECT_EQ(*byID["6"]["result"], JSONValue::object());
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
                    QStringLiteral(VORLEN_BINARY), firstAnswer});
    ASSERT_TRUE(process_.waitForStarted(30000));
    const QByteArray ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})"
                            "\n";
    process_.write(ping);
    QDeadlineTimer deadline(60000);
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

} // namespace
} // namespace vorlen
