/*
 * Checks how the router prepares tool arguments and where it sends a call. The path tests feed
 * values to absolutizingPaths() from a known working folder, including ones that must pass through
 * untouched. The bridge test starts a server in this process and sends three calls through
 * routed(): one the server answers, one with an unknown name and one with the bridge switched off.
 * The size of `received` grows when the server's handler runs, so it shows which calls reached the
 * application.
 */
#include "Agent/Context/AgentRouter.h"

#include "Agent/Bridge/BridgeServer.h"
#include "Agent/Tools/RunTool.h"
#include "Core/ScopedEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vorlen {
namespace {

// Runs each case in <temporary>/work, so ".." has somewhere to go.
class AgentRouterPathTest : public testing::Test {
protected:
    AgentRouterPathTest() : previous_(QDir::currentPath())
    {
        // The folder must exist before setCurrent(), which cannot enter a missing one; relative
        // paths would then resolve against the old working folder.
        QDir(folder_.path()).mkpath(QStringLiteral("work"));
        QDir::setCurrent(folder_.path() + QStringLiteral("/work"));
        // Read back from the system instead of built from folder_, because the current path may
        // have symbolic links resolved and would then differ from the temporary folder's own
        // spelling.
        work_ = QDir::currentPath();
        parent_ = QDir::cleanPath(work_ + QStringLiteral("/.."));
    }
    // This body runs before folder_ is destroyed, so the process has left the temporary folder by
    // the time it is removed.
    ~AgentRouterPathTest() override { QDir::setCurrent(previous_); }

    JSONValue rewritten(const char* key, const JSONValue& value)
    {
        // Wraps the value in an object with one key and takes the same key out again. Both
        // dereferences need a value: the result must be present and must still hold the key.
        const std::optional<JSONValue> out =
            AgentRouter::absolutizingPaths(JSONValue(JSONValue::Object{{QString::fromLatin1(key), value}}));
        return *(*out)[key];
    }

    QString previous_;
    QTemporaryDir folder_;
    QString work_;
    QString parent_;
};

TEST_F(AgentRouterPathTest, RewritesRelativePathsOnly)
{
    struct Row {
        const char* key;
        JSONValue given;
        JSONValue expected;
    };
    // The key and the value both matter. "project" changes for a value with a "/" or a name such
    // as Demo.VORLEN or project.json, while "Demo" stays; "folder" changes even for a bare "f";
    // "output" is left alone. Home paths, absolute paths, empty text and numbers stay as given.
    const std::vector<Row> rows{
        {"project", "Demo", "Demo"}, // a name, looked up later
        {"project", "Demo.VORLEN", work_ + "/Demo.VORLEN"},
        {"project", "a/b", work_ + "/a/b"},
        {"project", "project.json", work_ + "/project.json"},
        {"path", "../out.png", parent_ + "/out.png"},
        // A trailing "/" names a folder (perhaps one still to be made) and survives.
        {"path", "./x/./y/", work_ + "/x/y/"},
        {"path", "new/", work_ + "/new/"},
        {"folder", "../", parent_ + "/"},
        {"path", ".", work_},
        {"folder", "f", work_ + "/f"},
        {"image", "i.png", work_ + "/i.png"},
        {"path", "~/out.png", "~/out.png"},
        {"path", "/abs/out.png", "/abs/out.png"},
        {"path", "", ""},
        {"path", 3, 3},
        {"output", "rel.png", "rel.png"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(rewritten(row.key, row.given), row.expected) << row.key << " " << row.given.compact().constData();
    }
}

TEST_F(AgentRouterPathTest, LeavesNestedAndNonObjectValues)
{
    // The "path" key sits one level down, so it keeps "x": rewriting stops at the top-level keys.
    const JSONValue nested = JSONValue::object({{QStringLiteral("inner"), JSONValue::object({{"path", "x"}})}});
    EXPECT_EQ(AgentRouter::absolutizingPaths(nested), nested);
    EXPECT_EQ(AgentRouter::absolutizingPaths(JSONValue::array({"x"})), JSONValue::array({"x"}));
    EXPECT_EQ(AgentRouter::absolutizingPaths(JSONValue()), JSONValue());
    EXPECT_FALSE(AgentRouter::absolutizingPaths(std::nullopt).has_value());
}

// AgentRouter::call, waited for.
AgentResult<ToolOutput> routed(QString name, std::optional<JSONValue> arguments, ToolCall::Progress progress = {})
{
    return fixtures::waitForResult(AgentRouter::call(std::move(name), std::move(arguments), std::move(progress)));
}

// A running application listens on the bridge socket: catalogue tools go there (paths made absolute first,
// progress relayed), unknown names never leave the process, and with the bridge switched off the same call runs
// headless here.
TEST(AgentRouterBridgeTest, CatalogueCallsGoToTheListeningApplication)
{
    QTemporaryDir folder;
    const QString socket = folder.filePath(QStringLiteral("run/agent.sock"));
    // Declared before the server, so it outlives the handler that holds a reference to it.
    std::vector<std::pair<QString, std::optional<JSONValue>>> received;
    AgentBridgeServer app(socket,
                          [&received](QString tool, std::optional<JSONValue> arguments,
                                      AgentBridgeServer::Progress progress) -> QCoro::Task<AgentResult<ToolOutput>> {
                              received.emplace_back(tool, arguments);
                              progress(0.5, QStringLiteral("half"));
                              co_return ToolOutput{JSONValue::object({{"answeredBy", "app"}}), {}};
                          });
    const ScopedEnvironment socketVariable("VORLEN_AGENT_SOCKET", socket.toUtf8());
    std::optional<ScopedEnvironment> bridgeVariable;
    bridgeVariable.emplace("VORLEN_AGENT_NO_BRIDGE", std::nullopt);
    ASSERT_TRUE(app.start());

    std::vector<std::pair<double, std::optional<QString>>> reports;
    const ToolCall::Progress progress = [&reports](double fraction, const std::optional<QString>& message) {
        reports.emplace_back(fraction, message);
    };
    const AgentResult<ToolOutput> viaApp =
        routed(QStringLiteral("get_project"), JSONValue::object({{"project", "rel/Demo.vorlen"}}), progress);
    ASSERT_TRUE(viaApp.has_value()) << viaApp.error().description().toStdString();
    EXPECT_EQ(viaApp.value().json, JSONValue::object({{"answeredBy", "app"}}));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].first, QStringLiteral("get_project"));
    EXPECT_EQ(received[0].second,
              JSONValue::object({{"project", QDir::currentPath() + QStringLiteral("/rel/Demo.vorlen")}}));
    // The result can arrive before the progress report, so the test runs the event loop in passes
    // of up to 10 ms until a report is in or 60 seconds are over.
    const QDeadlineTimer deadline(60000);
    while (reports.empty() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_EQ(reports, (std::vector<std::pair<double, std::optional<QString>>>{{0.5, QStringLiteral("half")}}));

    const AgentResult<ToolOutput> unknown = routed(QStringLiteral("no_such_tool"), std::nullopt);
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().kind, AgentError::Kind::unknownTool);
    EXPECT_EQ(received.size(), 1u);

    bridgeVariable.reset();
    bridgeVariable.emplace("VORLEN_AGENT_NO_BRIDGE", QByteArray("1"));
    const QString missing = folder.filePath(QStringLiteral("Missing.vorlen"));
    // The server's handler succeeds for whatever it is sent, so a notFound error, with `received`
    // still at one entry, shows that the call ran in this process.
    const AgentResult<ToolOutput> headless =
        routed(QStringLiteral("get_project"), JSONValue::object({{"project", missing}}));
    ASSERT_FALSE(headless.has_value());
    EXPECT_EQ(headless.error().kind, AgentError::Kind::notFound) << headless.error().description().toStdString();
    EXPECT_EQ(received.size(), 1u);
    app.stop();
}

} // namespace
} // namespace vorlen
