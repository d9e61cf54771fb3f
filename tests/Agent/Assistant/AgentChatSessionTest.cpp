#include "Agent/Assistant/AgentChatSession.h"

#include "Agent/Assistant/LoopbackChatServer.h"
#include "Agent/Assistant/PrivatePrefs.h"
#include "Agent/Context/HeadlessAgentHost.h"
#include "Agent/Framework/AgentToolbox.h"
#include "Agent/Tools/DemoBundle.h"
#include "Agent/Tools/FakeApp.h"
#include "Agent/Tools/RunTool.h"
#include "Core/Document/Project.h"
#include "Core/Settings/Prefs.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

namespace vorlen {
namespace {

using fixtures::LoopbackChatServer;
using Kind = AgentChatSession::Entry::Kind;

std::string chatText(const QString& text)
{
    return text.toStdString();
}

// Serves the event loop until `done` holds or 20 s pass.
bool chatWaitUntil(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(20000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

// The transcript as "kind:text" lines, tool rows as "✓ text" / "✗ text".
QStringList chatRows(const AgentChatSession& session)
{
    QStringList rows;
    for (const AgentChatSession::Entry& entry : session.entries()) {
        switch (entry.kind) {
        case Kind::user:
            rows.append(QStringLiteral("user:") + entry.text);
            break;
        case Kind::assistant:
            rows.append(QStringLiteral("assistant:") + entry.text);
            break;
        case Kind::error:
            rows.append(QStringLiteral("error:") + entry.text);
            break;
        case Kind::tool:
            rows.append((entry.ok ? QStringLiteral("✓ ") : QStringLiteral("✗ ")) + entry.text);
            break;
        }
    }
    return rows;
}

class AgentChatSessionTest : public testing::Test {
protected:
    void SetUp() override
    {
        bundle_ = fixtures::itemsDemo().copyInto(folder_, QStringLiteral("Chat.vorlen"));
        session_ = std::make_unique<AgentChatSession>(bundle_);
        client_.emplace(QUrl(server_.baseURL()), QStringLiteral("test-model"));
    }

    // Sends `text` and serves the loop until the turn ends.
    void turn(const QString& text)
    {
        session_->send(text, *client_);
        ASSERT_TRUE(chatWaitUntil([&] { return !session_->busy(); }));
    }
    // A runner that answers every call with `output` and records the arguments it was given.
    void fakeTools(ToolOutput output = {JSONValue::object({{"ok", true}}), {}})
    {
        session_->setToolRunner(
            [this, output](QString name, JSONValue arguments) -> QCoro::Task<AgentResult<ToolOutput>> {
                ranTools_.emplace_back(name, arguments);
                co_return output;
            });
    }
    JSONValue::Array sentMessages(std::size_t request) const
    {
        const std::vector<LoopbackChatServer::Request> requests = server_.requests();
        EXPECT_GT(requests.size(), request);
        return requests.size() > request ? *requests[request].json()["messages"]->arrayValue() : JSONValue::Array{};
    }

    fixtures::PrivatePrefs prefs_;
    QTemporaryDir folder_;
    QString bundle_;
    LoopbackChatServer server_;
    std::optional<LLMClient> client_;
    std::unique_ptr<AgentChatSession> session_;
    std::vector<std::pair<QString, JSONValue>> ranTools_;
};

TEST_F(AgentChatSessionTest, BlankTextAndASecondRequestWhileBusyAreIgnored)
{
    session_->send(QStringLiteral(" \n\t "), *client_);
    EXPECT_TRUE(session_->entries().empty());
    EXPECT_FALSE(session_->busy());

    server_.enqueue(LoopbackChatServer::slow(300));
    session_->send(QStringLiteral("first"), *client_);
    EXPECT_TRUE(session_->busy());
    session_->send(QStringLiteral("second"), *client_);
    ASSERT_TRUE(chatWaitUntil([&] { return !session_->busy(); }));
    EXPECT_EQ(chatRows(*session_), QStringList({"user:first", "assistant:late"}));
    EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(AgentChatSessionTest, ToolCallsRunInOrderAndOnlyTheFinalWordsAreShown)
{
    fakeTools();
    server_.enqueue(LoopbackChatServer::toolCalls(
        {{"c1", "add_zoom", R"({"start":1,"end":2})"}, {"c2", "set_canvas", R"({"preset":"9:16"})"}},
        QStringLiteral("Let me zoom first.")));
    server_.enqueue(LoopbackChatServer::words(QStringLiteral("Zoomed and made vertical.")));
    turn(QStringLiteral("  zoom in and make it vertical \n"));

    EXPECT_EQ(chatRows(*session_),
              QStringList({"user:zoom in and make it vertical", "✓ add_zoom(end: 2, start: 1)",
                           "✓ set_canvas(preset: \"9:16\")", "assistant:Zoomed and made vertical."}));
    ASSERT_EQ(ranTools_.size(), 2u);
    EXPECT_EQ(ranTools_[0].second["project"]->stringValue(), bundle_);

    // The second request carries the whole conversation: system, user, the assistant's calls (with its words) and
    // one tool answer per call.
    const JSONValue::Array messages = sentMessages(1);
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(messages[0]["role"]->stringValue(), QStringLiteral("system"));
    EXPECT_TRUE(messages[0]["content"]->stringValue()->contains(QStringLiteral(
        "Current project: “Items”, 5.00 s, 1 clip(s), 1 zoom(s), 2 caption line(s), canvas YouTube / Desktop.")))
        << chatText(*messages[0]["content"]->stringValue());
    EXPECT_EQ(messages[2]["content"]->stringValue(), QStringLiteral("Let me zoom first."));
    EXPECT_EQ(messages[3]["tool_call_id"]->stringValue(), QStringLiteral("c1"));
    EXPECT_EQ(messages[3]["name"]->stringValue(), QStringLiteral("add_zoom"));
    EXPECT_EQ(messages[3]["content"]->stringValue(), QStringLiteral(R"({"ok":true})"));
    EXPECT_EQ(messages[4]["tool_call_id"]->stringValue(), QStringLiteral("c2"));
    const JSONValue request = server_.requests().at(0).json();
    EXPECT_EQ(request["temperature"]->doubleValue(), 0.2);
}

TEST_F(AgentChatSessionTest, BlankWordsEndTheTurnWithoutARow)
{
    server_.enqueue(LoopbackChatServer::words(QStringLiteral(" \n ")));
    turn(QStringLiteral("hello"));
    EXPECT_EQ(chatRows(*session_), QStringList({"user:hello"}));
}

TEST_F(AgentChatSessionTest, AModelThatNeverStopsCallingToolsIsStoppedAfterTheStepLimit)
{
    fakeTools();
    for (int i = 0; i < AgentChatSession::kDefaultMaxSteps; ++i) {
        server_.enqueue(LoopbackChatServer::toolCalls({{QStringLiteral("c%1").arg(i), "undo", "{}"}}));
    }
    turn(QStringLiteral("loop"));
    EXPECT_EQ(server_.requests().size(), 16u);
    EXPECT_EQ(ranTools_.size(), 16u); // the 16th reply's tools still run
    EXPECT_EQ(chatRows(*session_).last(), QStringLiteral("error:Stopped after 16 steps."));
}

TEST_F(AgentChatSessionTest, FailedRequestsShowTheirSentence)
{
    server_.enqueue(LoopbackChatServer::unauthorized());
    turn(QStringLiteral("one"));
    server_.enqueue(LoopbackChatServer::serverError("upstream broke"));
    turn(QStringLiteral("two"));
    EXPECT_EQ(chatRows(*session_), QStringList({"user:one", "error:AI request failed (401): invalid x-api-key",
                                                "user:two", "error:AI request failed (500): upstream broke"}));
}

TEST_F(AgentChatSessionTest, ResetStartsANewConversationWithTheFactsOfThatMoment)
{
    server_.enqueue(LoopbackChatServer::words(QStringLiteral("hi")));
    turn(QStringLiteral("one"));
    fixtures::changeProject(bundle_, [](Project& project) { project.name = QStringLiteral("Renamed"); });
    server_.enqueue(LoopbackChatServer::words(QStringLiteral("hi again")));
    turn(QStringLiteral("two"));
    // The prompt is built once per conversation.
    EXPECT_TRUE(sentMessages(1)[0]["content"]->stringValue()->contains(QStringLiteral("“Items”")));
    EXPECT_EQ(sentMessages(1).size(), 4u);

    session_->reset();
    EXPECT_TRUE(session_->entries().empty());
    server_.enqueue(LoopbackChatServer::words(QStringLiteral("fresh")));
    turn(QStringLiteral("three"));
    const JSONValue::Array fresh = sentMessages(2);
    ASSERT_EQ(fresh.size(), 2u);
    EXPECT_TRUE(fresh[0]["content"]->stringValue()->contains(QStringLiteral("“Renamed”")));
}

TEST_F(AgentChatSessionTest, StopDuringARequestShowsTheAbandonedRequestAndFreesTheSession)
{
    server_.enqueue(LoopbackChatServer::slow(60000));
    session_->send(QStringLiteral("slow"), *client_);
    ASSERT_TRUE(chatWaitUntil([&] { return !server_.requests().empty(); }));
    session_->stop();
    EXPECT_FALSE(session_->busy());
    ASSERT_TRUE(chatWaitUntil([&] { return session_->entries().size() == 2; }));
    EXPECT_EQ(session_->entries().back().kind, Kind::error);

    // The session takes the next request at once.
    server_.enqueue(LoopbackChatServer::words(QStringLiteral("ok")));
    turn(QStringLiteral("again"));
    EXPECT_EQ(chatRows(*session_).last(), QStringLiteral("assistant:ok"));
}

TEST_F(AgentChatSessionTest, StopWhileAToolRunsLetsItFinishAndAnswersTheRestForTheNextRequest)
{
    session_->setToolRunner([this](QString name, JSONValue arguments) -> QCoro::Task<AgentResult<ToolOutput>> {
        ranTools_.emplace_back(name, arguments);
        session_->stop(); // the user presses Stop while this tool works
        co_return ToolOutput{JSONValue::object({{"done", true}}), {}};
    });
    server_.enqueue(LoopbackChatServer::toolCalls({{"a", "add_zoom", "{}"}, {"b", "set_canvas", "{}"}}));
    session_->send(QStringLiteral("two tools"), *client_);
    ASSERT_TRUE(chatWaitUntil([&] { return !session_->busy() && ranTools_.size() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(chatRows(*session_), QStringList({"user:two tools", "✓ add_zoom"}));
    EXPECT_EQ(server_.requests().size(), 1u);

    // Every call of the stopped reply is answered before the next request, or a service would refuse it.
    server_.enqueue(LoopbackChatServer::words(QStringLiteral("fine")));
    fakeTools();
    turn(QStringLiteral("next"));
    const JSONValue::Array messages = sentMessages(1);
    ASSERT_EQ(messages.size(), 6u);
    EXPECT_EQ(messages[3]["tool_call_id"]->stringValue(), QStringLiteral("a"));
    EXPECT_EQ(messages[4]["tool_call_id"]->stringValue(), QStringLiteral("b"));
    EXPECT_EQ(messages[4]["content"]->stringValue(), QStringLiteral("ERROR: stopped by the user"));
    EXPECT_EQ(messages[5]["content"]->stringValue(), QStringLiteral("next"));
}

TEST_F(AgentChatSessionTest, ResetDuringARequestDropsEverythingTheOldTurnBringsBack)
{
    server_.enqueue(LoopbackChatServer::slow(400));
    session_->send(QStringLiteral("old"), *client_);
    ASSERT_TRUE(chatWaitUntil([&] { return !server_.requests().empty(); }));
    session_->reset();
    server_.enqueue(LoopbackChatServer::words(QStringLiteral("new answer")));
    turn(QStringLiteral("new"));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 500);
    EXPECT_EQ(chatRows(*session_), QStringList({"user:new", "assistant:new answer"}));
}

// ---- Running one call

struct ArgumentsCase {
    const char* name;
    QString arguments;
    QString expectedLabel;
};

class ChatArgumentsTest : public AgentChatSessionTest, public testing::WithParamInterface<ArgumentsCase> {};

TEST_P(ChatArgumentsTest, RunsOnTheSessionsProjectWhateverTheModelSent)
{
    fakeTools();
    const QString answer =
        fixtures::waitForResult(session_->run({"id", "function", {"get_project", GetParam().arguments}}));
    EXPECT_EQ(answer, QStringLiteral(R"({"ok":true})"));
    ASSERT_EQ(ranTools_.size(), 1u);
    EXPECT_EQ(ranTools_[0].second["project"]->stringValue(), bundle_);
    EXPECT_EQ(chatRows(*session_), QStringList({QStringLiteral("✓ ") + GetParam().expectedLabel}));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ChatArgumentsTest,
    testing::Values(ArgumentsCase{"empty", QString(), "get_project"}, ArgumentsCase{"broken", "{\"a\":", "get_project"},
                    ArgumentsCase{"otherProject", R"({"project":"/elsewhere/Other.vorlen"})", "get_project"},
                    // Six members: the first four keys in code-point order ("Z" before "a").
                    ArgumentsCase{"sixMembersLabelled", R"({"f":6,"b":[1],"a":"x","Z":null,"d":{"k":1},"e":5})",
                                  R"(get_project(Z: null, a: "x", b: [1], d: {"k":1}))"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AgentChatSessionTest, ArgumentsThatAreNotAnObjectFailInTheCatalogue)
{
    const QString answer = fixtures::waitForResult(session_->run({"id", "function", {"get_project", "[1,2]"}}));
    EXPECT_EQ(answer, QStringLiteral("ERROR: Invalid argument: arguments must be a JSON object"));
    EXPECT_EQ(chatRows(*session_), QStringList({"✗ get_project — Invalid argument: arguments must be a JSON object"}));
}

TEST_F(AgentChatSessionTest, LongAnswersAreCutByCharactersAndImagesAreCounted)
{
    // 5999 letters and an emoji of two code units: exactly 6000 characters, not cut.
    const QString exact = QString(5997, QLatin1Char('x')); // with the quotes: 5999 characters
    fakeTools({JSONValue(exact + QStringLiteral("😀")), {}});
    const QString whole = fixtures::waitForResult(session_->run({"id", "function", {"t", "{}"}}));
    EXPECT_EQ(whole, QStringLiteral("\"") + exact + QStringLiteral("😀\""));

    fakeTools(
        {JSONValue(exact + QStringLiteral("ab")), {AgentImage{"png", "image/png"}, AgentImage{"p", "image/png"}}});
    const QString cut = fixtures::waitForResult(session_->run({"id", "function", {"t", "{}"}}));
    EXPECT_EQ(cut, QStringLiteral("\"") + exact +
                       QStringLiteral("ab…(truncated)\n[2 image(s) rendered; the user "
                                      "can see them in the editor preview]"));
}

TEST_F(AgentChatSessionTest, FilePathsOutsideTheProjectsAreRefused)
{
    const QString answer = fixtures::waitForResult(
        session_->run({"id", "function", {"render_frame", R"({"time":1,"path":"/etc/cron.d/frame.png"})"}}));
    EXPECT_TRUE(answer.startsWith(QStringLiteral("ERROR: Invalid argument: 'path' must be inside the project")))
        << chatText(answer);
    EXPECT_FALSE(session_->entries().back().ok);
    EXPECT_FALSE(QFile::exists(QStringLiteral("/etc/cron.d/frame.png")));
}

// ---- Real tools

TEST_F(AgentChatSessionTest, AToolCallEditsTheProjectAndCanBeUndone)
{
    ASSERT_EQ(fixtures::loadProject(bundle_).canvas.preset, AspectPreset::youtube);
    server_.enqueue(LoopbackChatServer::toolCalls({{"v", "set_canvas", R"({"preset":"9:16"})"}}));
    server_.enqueue(LoopbackChatServer::words(QStringLiteral("Made it vertical.")));
    turn(QStringLiteral("make it vertical"));
    EXPECT_EQ(chatRows(*session_).mid(1),
              QStringList({"✓ set_canvas(preset: \"9:16\")", "assistant:Made it vertical."}))
        << chatText(chatRows(*session_).join(" | "));
    EXPECT_EQ(fixtures::loadProject(bundle_).canvas.preset, AspectPreset::reels);

    server_.enqueue(LoopbackChatServer::toolCalls({{"u", "undo", "{}"}}));
    server_.enqueue(LoopbackChatServer::words(QStringLiteral("Undone.")));
    turn(QStringLiteral("undo that"));
    EXPECT_EQ(chatRows(*session_).at(4), QStringLiteral("✓ undo")) << chatText(chatRows(*session_).join(" | "));
    EXPECT_EQ(fixtures::loadProject(bundle_).canvas.preset, AspectPreset::youtube);
}

TEST_F(AgentChatSessionTest, WithAnEditorOpenTheEditIsLiveAndOneUndoStep)
{
    testing_app::AppHost app;
    auto live = std::make_shared<testing_app::LiveContext>(bundle_, fixtures::loadProject(bundle_));
    app.show(bundle_, live);
    session_->setToolRunner([&app](QString name, JSONValue arguments) -> QCoro::Task<AgentResult<ToolOutput>> {
        co_return co_await AgentToolbox::execute(std::move(name), std::optional<JSONValue>(std::move(arguments)), app);
    });
    server_.enqueue(LoopbackChatServer::toolCalls({{"v", "set_canvas", R"({"preset":"9:16"})"}}));
    server_.enqueue(LoopbackChatServer::words(QStringLiteral("Done.")));
    turn(QStringLiteral("vertical"));
    EXPECT_EQ(live->project().canvas.preset, AspectPreset::reels);
    EXPECT_TRUE(live->canUndo());
    // The file is the editor's to save.
    EXPECT_EQ(fixtures::loadProject(bundle_).canvas.preset, AspectPreset::youtube);

    const QString undone = fixtures::waitForResult(session_->run({"u", "function", {"undo", "{}"}}));
    EXPECT_FALSE(undone.startsWith(QStringLiteral("ERROR"))) << chatText(undone);
    EXPECT_EQ(live->project().canvas.preset, AspectPreset::youtube);
    EXPECT_FALSE(live->canUndo());
}

TEST(AgentChatSessionToolsTest, TheCloudModelIsOfferedTheCatalogueWithoutProjectsOrOpeners)
{
    const std::vector<LLMClient::Tool> tools = AgentChatSession::llmTools();
    QStringList names;
    for (const LLMClient::Tool& tool : tools) {
        names.append(tool.name);
        const JSONValue::Object parameters = tool.parameters();
        const JSONValue& properties = parameters.at(QStringLiteral("properties"));
        EXPECT_EQ(properties[QStringLiteral("project")], nullptr) << chatText(tool.name);
        if (const auto required = parameters.find(QStringLiteral("required")); required != parameters.end()) {
            EXPECT_FALSE(QString::fromUtf8(required->second.compact()).contains(QStringLiteral("\"project\"")))
                << chatText(tool.name);
        }
    }
    EXPECT_EQ(std::size_t(names.size()), AgentToolbox::all().size() - 5);
    for (const char* leftOut : {"list_projects", "open_project", "create_project_from_video", "stat", "help"}) {
        EXPECT_FALSE(names.contains(QString::fromLatin1(leftOut))) << leftOut;
    }
    EXPECT_TRUE(names.contains(QStringLiteral("cut_range")));
}

} // namespace
} // namespace vorlen
