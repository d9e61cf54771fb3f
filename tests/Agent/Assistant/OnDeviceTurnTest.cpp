#include "Agent/Assistant/AgentChatSession.h"
#include "Agent/Assistant/OnDeviceAgent.h"
#include "Agent/Assistant/OnDeviceConversation.h"

#include "Agent/Assistant/LoopbackChatServer.h"
#include "Agent/Assistant/PrivatePrefs.h"
#include "Agent/Framework/AgentToolbox.h"
#include "Agent/Tools/DemoBundle.h"
#include "Agent/Tools/RunTool.h"
#include "Core/Bundle/ProjectBundle.h"
#include "Core/Settings/Prefs.h"
#include "Services/WaveformCache.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

namespace vorlen {
namespace {

using fixtures::LoopbackChatServer;
using Kind = AgentChatSession::Entry::Kind;

std::string deviceText(const QString& text)
{
    return text.toStdString();
}

bool deviceWaitUntil(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(20000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

// ---- The removal test

struct RemovalCase {
    const char* name;
    QString request;
    bool asksToRemove;
    bool asksToRemoveMost;
};

class RemovalKeywordTest : public testing::TestWithParam<RemovalCase> {};

TEST_P(RemovalKeywordTest, FindsKeywordsAsWholeWordsInTheLowerCasedRequest)
{
    EXPECT_EQ(AgentChatSession::asksToRemove(GetParam().request), GetParam().asksToRemove);
    EXPECT_EQ(AgentChatSession::asksToRemoveMost(GetParam().request), GetParam().asksToRemoveMost);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RemovalKeywordTest,
    testing::Values(RemovalCase{"makeItShorter", QStringLiteral("Make it shorter"), false, false},
                    RemovalCase{"removeThePauses", QStringLiteral("Remove the pauses"), true, false},
                    RemovalCase{"upperCase", QStringLiteral("CUT the intro"), true, false},
                    // "at" inside "what" and "that" is no keyword; the word itself still is.
                    RemovalCase{"atInsideWords", QStringLiteral("What does this video show? Is that it?"), false,
                                false},
                    RemovalCase{"atAsAWord", QStringLiteral("what is at the start?"), true, false},
                    RemovalCase{"silInsideAWord", QStringLiteral("Make the title silver"), false, false},
                    RemovalCase{"keywordBeforePunctuation", QStringLiteral("Pause, then zoom"), true, false},
                    RemovalCase{"twoWordKeyword", QStringLiteral("Get rid of the intro"), true, false},
                    RemovalCase{"turkish", QStringLiteral("Sessizlikleri sil"), true, false},
                    RemovalCase{"turkishAll", QStringLiteral("Hepsini sil"), true, true},
                    // Capital I lower-cases to a dotted i, which "çıkar" does not contain.
                    RemovalCase{"dottedCapitalI", QStringLiteral("ÇIKAR"), false, false},
                    RemovalCase{"zoomOnly", QStringLiteral("Zoom in on the clicks"), false, false},
                    RemovalCase{"everythingAfter", QStringLiteral("Cut everything after the first second"), true, true},
                    RemovalCase{"theRest", QStringLiteral("Keep the intro and remove the rest."), true, true},
                    // "most" inside "almost" says nothing about the amount.
                    RemovalCase{"mostInsideAWord", QStringLiteral("Cut the almost silent part"), true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The turn

class OnDeviceTurnTest : public testing::Test {
protected:
    void SetUp() override
    {
        bundle_ = fixtures::itemsDemo().copyInto(folder_, QStringLiteral("Device.vorlen"));
        session_ = std::make_unique<AgentChatSession>(bundle_);
        steerSession();
    }
    // The session's model is the test's server; its tools run headless and are recorded in ran_.
    void steerSession()
    {
        session_->setOnDeviceClientSource(
            [this] { return std::optional<LLMClient>(LLMClient(QUrl(server_.baseURL()), QStringLiteral("m"))); });
        session_->setToolRunner([this](QString name, JSONValue arguments) -> QCoro::Task<AgentResult<ToolOutput>> {
            ran_.append(name);
            co_return co_await AgentToolbox::execute(std::move(name), std::optional<JSONValue>(std::move(arguments)),
                                                     HeadlessAgentHost::shared());
        });
    }
    void turn(const QString& text)
    {
        session_->sendOnDevice(text);
        ASSERT_TRUE(deviceWaitUntil([&] { return !session_->busy(); }));
    }
    QStringList rows() const
    {
        QStringList rows;
        for (const auto& entry : session_->entries()) {
            rows.append(entry.kind == Kind::tool    ? (entry.ok ? "✓ " : "✗ ") + entry.text
                        : entry.kind == Kind::error ? "error:" + entry.text
                                                    : entry.text);
        }
        return rows;
    }

    fixtures::PrivatePrefs prefs_;
    QTemporaryDir folder_;
    QString bundle_;
    LoopbackChatServer server_;
    std::unique_ptr<AgentChatSession> session_;
    QStringList ran_;
};

TEST_F(OnDeviceTurnTest, ARemovalTheRequestDidNotAskForIsRefusedAndTheProjectKept)
{
    const Project before = fixtures::loadProject(bundle_);
    server_.enqueue(LoopbackChatServer::toolCalls({{"c", "cut_range", R"({"start":0,"end":2})"}}));
    server_.enqueue(LoopbackChatServer::words(QStringLiteral("I left it as it was.")));
    turn(QStringLiteral("Make it shorter"));
    EXPECT_EQ(rows(),
              QStringList({"Make it shorter", "✗ cut_range — skipped: the request doesn't ask to remove anything",
                           "I left it as it was."}));
    EXPECT_TRUE(ran_.isEmpty());
    EXPECT_EQ(fixtures::loadProject(bundle_), before);
    // The model is told why.
    const JSONValue::Array messages = *server_.requests().at(1).json()["messages"]->arrayValue();
    EXPECT_EQ(messages.back()["content"]->stringValue(),
              QStringLiteral("ERROR: The user did not ask to remove any part of the video, so nothing was cut. Do "
                             "not cut; do only what was asked."));
}

TEST_F(OnDeviceTurnTest, ARemovalAskedForRunsButDoesNotCarryOverToTheNextTurn)
{
    server_.enqueue(LoopbackChatServer::toolCalls({{"c", "cut_range", R"({"start":0,"end":1})"}}));
    server_.enqueue(LoopbackChatServer::words(QStringLiteral("Cut.")));
    turn(QStringLiteral("Cut the first second"));
    // A fifth of the timeline: measured first, then cut.
    EXPECT_EQ(ran_, QStringList({"get_project", "cut_range"}));
    EXPECT_NEAR(fixtures::loadProject(bundle_).duration(), 4.0, 1e-6);

    server_.enqueue(LoopbackChatServer::toolCalls(
        {{"d", "cut_range", R"({"start":0,"end":1})"}, {"v", "set_canvas", R"({"preset":"9:16"})"}}));
    server_.enqueue(LoopbackChatServer::words(QStringLiteral("Zoomed.")));
    turn(QStringLiteral("Zoom in on the clicks"));
    EXPECT_EQ(ran_, QStringList({"get_project", "cut_range", "set_canvas"}));
    EXPECT_EQ(rows().mid(3),
              QStringList({"Zoom in on the clicks", "✗ cut_range — skipped: the request doesn't ask to remove anything",
                           "✓ set_canvas(preset: \"9:16\")", "Zoomed."}))
        << deviceText(rows().join(" | "));
    // The conversation goes on: the second turn's first request holds the first turn.
    EXPECT_EQ(server_.requests().at(2).json()["messages"]->arrayValue()->size(), 6u);
}

TEST_F(OnDeviceTurnTest, ACutOfMostOfTheTimelineNeedsTheRequestToSaySo)
{
    const Project before = fixtures::loadProject(bundle_);
    server_.enqueue(LoopbackChatServer::toolCalls({{"c", "cut_range", R"({"start":0,"end":4.5})"}}));
    server_.enqueue(LoopbackChatServer::words(QStringLiteral("It starts with a title.")));
    turn(QStringLiteral("What is at the start?"));
    EXPECT_EQ(rows(), QStringList({"What is at the start?",
                                   "✗ cut_range — skipped: the request doesn't ask to remove most of the video",
                                   "It starts with a title."}));
    EXPECT_EQ(ran_, QStringList({"get_project"}));
    EXPECT_EQ(fixtures::loadProject(bundle_), before);
    const JSONValue::Array messages = *server_.requests().at(1).json()["messages"]->arrayValue();
    EXPECT_EQ(messages.back()["content"]->stringValue(),
              QStringLiteral("ERROR: That would remove 4.5 s of the 5.0 s video, more than half of it, and the user "
                             "did not ask to remove that much, so nothing was cut. Do not cut; do only what was "
                             "asked."));

    // Cuts of one turn add up: 2 s of 5, then 1 s more would make 3 s of the 5.
    server_.enqueue(LoopbackChatServer::toolCalls(
        {{"a", "cut_range", R"({"start":0,"end":2})"}, {"b", "cut_range", R"({"start":0,"end":1})"}}));
    server_.enqueue(LoopbackChatServer::words(QStringLiteral("Cut the first two seconds.")));
    turn(QStringLiteral("Cut the first two seconds"));
    EXPECT_EQ(rows().mid(4, 2),
              QStringList({"✓ cut_range(end: 2, start: 0)",
                           "✗ cut_range — skipped: the request doesn't ask to remove most of the video"}))
        << deviceText(rows().join(" | "));
    EXPECT_NEAR(fixtures::loadProject(bundle_).duration(), 3.0, 1e-6);

    // Asked for, most of it goes.
    server_.enqueue(LoopbackChatServer::toolCalls({{"e", "cut_range", R"({"start":1,"end":3})"}}));
    server_.enqueue(LoopbackChatServer::words(QStringLiteral("Done.")));
    turn(QStringLiteral("Cut everything after the first second"));
    EXPECT_EQ(ran_, QStringList({"get_project", "get_project", "cut_range", "get_project", "cut_range"}));
    EXPECT_NEAR(fixtures::loadProject(bundle_).duration(), 1.0, 1e-6);
}

TEST_F(OnDeviceTurnTest, ASilenceRemovalIsMeasuredBeforeItRuns)
{
    // A 10 s take quiet for its first 7 s; the waveform cache answers for the audio, so nothing is decoded.
    Project take(QStringLiteral("Quiet"));
    take.recording = RecordingInfo(64, 36, QRectF(0, 0, 32, 18), 10);
    take.recording->microphoneFile = QStringLiteral("mic.m4a");
    take.clips.emplace_back(0, 10, RecordingSource{});
    const QString bundle = folder_.filePath(QStringLiteral("Quiet.vorlen"));
    ASSERT_TRUE(QDir().mkpath(bundle));
    const Result<void> saved = ProjectBundle::save(take, bundle);
    ASSERT_TRUE(saved.has_value()) << saved.error().message.toStdString();
    QFile mic(QDir(bundle).filePath(QStringLiteral("mic.m4a")));
    ASSERT_TRUE(mic.open(QIODevice::WriteOnly));
    mic.write("not decoded: the cache answers for it");
    mic.close();
    std::vector<float> levels(700, 0.001f);
    levels.insert(levels.end(), 300, 0.5f);
    WaveformCacheContents contents;
    contents.mic = WaveformCacheEntry{levels, AudioFileStamp::of(mic.fileName())};
    ASSERT_TRUE(QDir().mkpath(ProjectBundle::cacheFolderPath(bundle)));
    ASSERT_TRUE(writeWaveformCache(ProjectBundle::cacheFolderPath(bundle), contents));
    session_ = std::make_unique<AgentChatSession>(bundle);
    steerSession();

    server_.enqueue(LoopbackChatServer::toolCalls({{"s", "remove_silences", "{}"}}));
    server_.enqueue(LoopbackChatServer::words(QStringLiteral("Kept it.")));
    turn(QStringLiteral("Remove the pauses"));
    EXPECT_EQ(ran_, QStringList({"find_silences"}));
    EXPECT_EQ(rows().at(1),
              QStringLiteral("✗ remove_silences — skipped: the request doesn't ask to remove most of the video"));
    EXPECT_EQ(fixtures::loadProject(bundle).duration(), 10.0);

    server_.enqueue(LoopbackChatServer::toolCalls({{"t", "remove_silences", "{}"}}));
    server_.enqueue(LoopbackChatServer::words(QStringLiteral("Removed.")));
    turn(QStringLiteral("Remove all the pauses"));
    EXPECT_EQ(ran_, QStringList({"find_silences", "remove_silences"}));
    EXPECT_LT(fixtures::loadProject(bundle).duration(), 4.0);
}

TEST_F(OnDeviceTurnTest, ANoteNeverSendsTheModelToToolsItLacks)
{
    // One hand-placed zoom over the whole video leaves no room for automatic ones.
    fixtures::changeProject(bundle_, [](Project& project) {
        project.zooms.resize(1);
        project.zooms.front().start = 0;
        project.zooms.front().end = 5;
        project.zooms.front().isAuto = false;
    });
    server_.enqueue(LoopbackChatServer::toolCalls({{"a", "auto_zoom", R"({"enabled":true})"}}));
    server_.enqueue(LoopbackChatServer::words(QStringLiteral("Your zoom covers it all.")));
    turn(QStringLiteral("Zoom on every click"));
    const JSONValue::Array messages = *server_.requests().at(1).json()["messages"]->arrayValue();
    const Result<JSONValue> answer = JSONValue::parse(messages.back()["content"]->stringValue()->toUtf8());
    ASSERT_TRUE(answer.has_value());
    // The catalogue's note goes on to suggest remove_zoom, which this model is not offered.
    EXPECT_EQ((*answer)["note"]->stringValue(),
              QStringLiteral("No auto zooms were added: they would overlap the existing manual zooms."));
}

TEST_F(OnDeviceTurnTest, InstructionsCarryTheSavedProjectsFactsAndNoTemperatureIsSent)
{
    server_.enqueue(LoopbackChatServer::words(QStringLiteral("Hi.")));
    turn(QStringLiteral("hello"));
    const JSONValue request = server_.requests().at(0).json();
    EXPECT_EQ(request["temperature"], nullptr);
    EXPECT_EQ(request["tools"]->arrayValue()->size(), OnDeviceAgent::compactTools().size());
    const QString instructions = *(*request["messages"]->arrayValue())[0]["content"]->stringValue();
    EXPECT_TRUE(instructions.endsWith(
        QStringLiteral("Never claim an edit you did not make. The project is 5.0 s long with 1 clip(s), 1 zoom(s), "
                       "2 caption line(s); canvas YouTube / Desktop; camera off.")))
        << deviceText(instructions);
}

TEST_F(OnDeviceTurnTest, AFullContextStartsOneFreshSessionThenGivesUp)
{
    server_.enqueue(LoopbackChatServer::words(QStringLiteral("first answer")));
    turn(QStringLiteral("one"));
    fixtures::changeProject(bundle_, [](Project& project) { project.camera.show = true; });
    server_.enqueue(LoopbackChatServer::overflow());
    server_.enqueue(LoopbackChatServer::words(QStringLiteral("second answer")));
    turn(QStringLiteral("two"));
    EXPECT_EQ(rows(), QStringList({"one", "first answer", "two", "second answer"}));
    const std::vector<LoopbackChatServer::Request> requests = server_.requests();
    ASSERT_EQ(requests.size(), 3u);
    // The resend: fresh instructions with the facts of now, and only the prompt that overflowed.
    const JSONValue::Array resent = *requests[2].json()["messages"]->arrayValue();
    ASSERT_EQ(resent.size(), 2u);
    EXPECT_TRUE(resent[0]["content"]->stringValue()->endsWith(QStringLiteral("camera on.")));
    EXPECT_EQ(resent[1]["content"]->stringValue(), QStringLiteral("two"));

    server_.enqueue(LoopbackChatServer::overflow());
    server_.enqueue(LoopbackChatServer::overflow());
    turn(QStringLiteral("three"));
    EXPECT_EQ(server_.requests().size(), 5u);
    EXPECT_TRUE(rows().last().startsWith(QStringLiteral("error:AI request failed (400): the request exceeds")))
        << deviceText(rows().last());
}

TEST_F(OnDeviceTurnTest, WithoutALocalServerTheTurnSaysWhy)
{
    ASSERT_TRUE(Prefs::set(Prefs::agentLocalBaseURL, QStringLiteral("https://models.example.com/v1")).has_value());
    session_->setOnDeviceClientSource({});
    turn(QStringLiteral("hello"));
    EXPECT_EQ(rows(), QStringList({"hello", "error:" + OnDeviceAgent::availability().detail}));
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(OnDeviceTurnTest, ResetDuringATurnDropsItsLateAnswer)
{
    server_.enqueue(LoopbackChatServer::slow(300));
    session_->sendOnDevice(QStringLiteral("slow"));
    ASSERT_TRUE(deviceWaitUntil([&] { return !server_.requests().empty(); }));
    session_->reset();
    EXPECT_FALSE(session_->busy());
    QCoreApplication::processEvents(QEventLoop::AllEvents, 600);
    EXPECT_TRUE(session_->entries().empty());
}

TEST_F(OnDeviceTurnTest, ClosingTheEditorMidTurnRunsNoFurtherTool)
{
    auto session = std::make_unique<AgentChatSession>(bundle_);
    session->setOnDeviceClientSource(
        [this] { return std::optional<LLMClient>(LLMClient(QUrl(server_.baseURL()), QStringLiteral("m"))); });
    session->setToolRunner([this](QString name, JSONValue) -> QCoro::Task<AgentResult<ToolOutput>> {
        ran_.append(name);
        co_return ToolOutput{};
    });
    server_.enqueue({200, LoopbackChatServer::toolCalls({{"z", "add_zoom", "{}"}}).body, 300});
    session->sendOnDevice(QStringLiteral("zoom"));
    ASSERT_TRUE(deviceWaitUntil([&] { return !server_.requests().empty(); }));
    session.reset();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 600);
    EXPECT_TRUE(ran_.isEmpty());
}

// ---- The curated tools

TEST(OnDeviceToolsTest, TheCatalogueGivesTheCuratedToolsWithTheirSimpleArguments)
{
    const std::vector<OnDeviceAgent::CompactTool> tools = OnDeviceAgent::compactTools();
    QStringList names;
    for (const auto& tool : tools) {
        names.append(tool.name);
    }
    QStringList expected;
    for (const OnDeviceAgent::Curated& entry : OnDeviceAgent::toolset()) {
        if (AgentToolbox::tool(entry.name)) {
            expected.append(entry.name);
        }
    }
    EXPECT_EQ(OnDeviceAgent::toolset().size(), 15u);
    EXPECT_EQ(names, expected);
    const auto canvas = std::find_if(tools.begin(), tools.end(), [](const auto& t) { return t.name == "set_canvas"; });
    ASSERT_NE(canvas, tools.end());
    ASSERT_EQ(canvas->properties.size(), 1u);
    EXPECT_EQ(canvas->properties[0].choices, QStringList({"9:16", "16:9", "1:1", "4:5", "4:3"}));
    EXPECT_EQ(QString::fromUtf8(JSONValue(OnDeviceAgent::modelTools({*canvas}).at(0).parameters()).compact()),
              QStringLiteral(R"({"additionalProperties":false,"properties":{"preset":{"description":"9:16 = )"
                             R"(vertical for TikTok, Reels, YouTube Shorts and stories; 16:9 = YouTube / landscape; )"
                             R"(1:1 = square; 4:5 = Instagram post","enum":["9:16","16:9","1:1","4:5","4:3"],)"
                             R"("type":"string"}},"type":"object"})"));
    const auto zoom = std::find_if(tools.begin(), tools.end(), [](const auto& t) { return t.name == "add_zoom"; });
    ASSERT_NE(zoom, tools.end());
    EXPECT_EQ(zoom->properties.size(), 3u);
    for (const auto& tool : tools) {
        for (const auto& property : tool.properties) {
            EXPECT_NE(property.name, QStringLiteral("project")) << deviceText(tool.name);
        }
    }
}

TEST(OnDeviceToolsTest, SchemasAreReducedToFirstSentencesSimpleTypesAndShortEnumerations)
{
    const QString twoHundred(200, QLatin1Char('w'));
    JSONValue::Array seventeen;
    for (int i = 0; i < 17; ++i) {
        seventeen.push_back(QString::number(i));
    }
    const JSONValue schema = JSONValue::object({
        {"type", "object"},
        {"required", JSONValue::array({"a", 7})},
        {"properties", JSONValue::object({
                           {"a", JSONValue::object({{"type", "string"}, {"description", "First part. Second part."}})},
                           {"b", JSONValue::object({{"type", "number"}, {"description", "Ends with a stop."}})},
                           {"c", JSONValue::object({{"type", "integer"}, {"description", twoHundred}})},
                           {"d", JSONValue::object({{"type", "string"}, {"enum", JSONValue(seventeen)}})},
                           {"e", JSONValue::object({{"type", "string"}, {"enum", JSONValue::array({"x", 1, "y"})}})},
                           {"f", JSONValue::object({{"type", "array"}})},
                           {"g", JSONValue::object({{"type", "boolean"}, {"description", "Own words."}})},
                           {"h", JSONValue::object({{"type", "boolean"}, {"description", "Kept. Here."}})},
                       })},
    });
    const OnDeviceAgent::Curated entry{
        "t", "T does it.", {"a", "b", "c", "d", "e", "f", "missing", "g", "h"}, {{"g", "A hint."}, {"h", ""}}, {}};
    const std::vector<OnDeviceAgent::CompactTool> tools =
        OnDeviceAgent::compactTools({entry, {"absent", "x", {}, {}, {}}}, {{"t", schema}});
    ASSERT_EQ(tools.size(), 1u); // a curated tool the catalogue lacks is left out
    using P = OnDeviceAgent::CompactProperty;
    const std::vector<P> expected{
        {"a", "string", std::nullopt, "First part.", true},
        {"b", "number", std::nullopt, "Ends with a stop.", false},
        {"c", "integer", std::nullopt, QString(139, QLatin1Char('w')) + QStringLiteral("…"), false},
        {"d", "string", std::nullopt, QString(), false}, // 17 values are too many to offer
        {"e", "string", QStringList({"x", "y"}), QString(), false},
        {"g", "boolean", std::nullopt, "A hint.", false},
        {"h", "boolean", std::nullopt, "Kept.", false}, // an empty hint counts as none
    };
    EXPECT_EQ(tools[0].properties, expected);
}

TEST(OnDeviceAvailabilityTest, OnlyALoopbackServerThatAnswersIsAvailable)
{
    fixtures::PrivatePrefs prefs;
    LoopbackChatServer server;
    server.setModels({"qwen-small", "other"});
    ASSERT_TRUE(Prefs::set(Prefs::agentLocalBaseURL, server.baseURL()).has_value());
    const OnDeviceAgent::Availability up = fixtures::waitForResult(OnDeviceAgent::probe());
    EXPECT_EQ(up, (OnDeviceAgent::Availability{true, "Local model · on this computer, offline"}));
    EXPECT_EQ(OnDeviceAgent::availability(), up);
    EXPECT_EQ(OnDeviceAgent::localClient()->model(), QStringLiteral("qwen-small"));

    ASSERT_TRUE(Prefs::set(Prefs::agentLocalModel, QStringLiteral("nope")).has_value());
    EXPECT_EQ(fixtures::waitForResult(OnDeviceAgent::probe()).detail,
              QStringLiteral("The model server has no model named nope."));

    const quint16 closedPort = [] {
        LoopbackChatServer gone;
        return gone.port();
    }();
    ASSERT_TRUE(
        Prefs::set(Prefs::agentLocalBaseURL, QStringLiteral("http://127.0.0.1:%1/v1").arg(closedPort)).has_value());
    const OnDeviceAgent::Availability down = fixtures::waitForResult(OnDeviceAgent::probe());
    EXPECT_FALSE(down.available);
    EXPECT_TRUE(down.detail.contains(QStringLiteral("is not answering"))) << deviceText(down.detail);

    ASSERT_TRUE(Prefs::set(Prefs::agentLocalBaseURL, QStringLiteral("http://10.0.0.8:8080/v1")).has_value());
    const OnDeviceAgent::Availability refused = fixtures::waitForResult(OnDeviceAgent::probe());
    EXPECT_FALSE(refused.available);
    EXPECT_TRUE(refused.detail.contains(QStringLiteral("nothing leaves your computer")));
    EXPECT_FALSE(OnDeviceAgent::localClient());
}

} // namespace
} // namespace vorlen
