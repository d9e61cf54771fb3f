// A chat turn's own cost, without the model's thinking time.
//   BM_AssistantTurnOverhead/1: one cloud turn of the assistant on the demo project (as `vorlen make-sample` makes it)
//       against a chat-completions server on loopback that answers at once: the request with the whole catalogue,
//       the model's set_canvas call run headless on the bundle (read, edit, undo snapshot, save), the second
//       request with the tool's answer, the model's words. The clock runs from send() until the session is idle;
//       the wait is the event loop's, as in the application. Goal: 50 ms. /0: the model answers at once.
//   The parts: BM_AssistantOfferedTools (the catalogue as offered), BM_AssistantRequestBody (the request's JSON),
//   BM_AssistantRoundTrip/1 and /0 (one request with and without the catalogue), BM_AssistantSystemPrompt,
//   BM_AssistantToolRun (the tool call through the session on the demo project).

#include "Agent/Assistant/AgentChatSession.h"
#include "Agent/Assistant/LoopbackChatServer.h"
#include "Services/SampleProject.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <benchmark/benchmark.h>

namespace {

using namespace vorlen;
using fixtures::LoopbackChatServer;

void assistantBenchApplication()
{
    static int argc = 1;
    static char name[] = "vorlen_assistant_bench";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QStandardPaths::setTestModeEnabled(true);
        new QGuiApplication(argc, argv);
    }
}

void BM_AssistantTurnOverhead(benchmark::State& state)
{
    assistantBenchApplication();
    QTemporaryDir folder;
    const Result<QString> bundle =
        SampleProject::create(folder.path(), QStringLiteral("Demo Recording"), 12, QSizeF(1920, 1200), 30, true, false);
    if (!bundle) {
        state.SkipWithError(bundle.error().message.toStdString().c_str());
        return;
    }
    LoopbackChatServer server;
    const LLMClient client(QUrl(server.baseURL()), QStringLiteral("bench"));
    bool vertical = false;
    for (auto _ : state) {
        state.PauseTiming();
        vertical = !vertical;
        // Every turn changes the canvas, so every turn saves.
        const QString preset = vertical ? QStringLiteral("9:16") : QStringLiteral("16:9");
        const bool withTool = state.range(0) == 1;
        if (withTool) {
            server.enqueue(
                LoopbackChatServer::toolCalls({{"c", "set_canvas", QStringLiteral(R"({"preset":"%1"})").arg(preset)}}));
        }
        server.enqueue(LoopbackChatServer::words(QStringLiteral("Done.")));
        AgentChatSession session(bundle.value());
        state.ResumeTiming();

        // Waits as the application does, in the event loop, without polling.
        QEventLoop idle;
        QObject::connect(&session, &AgentChatSession::busyChanged, &idle, [&idle](bool busy) {
            if (!busy) {
                idle.quit();
            }
        });
        session.send(QStringLiteral("make it vertical"), client);
        if (session.busy()) {
            idle.exec();
        }

        state.PauseTiming();
        if (session.entries().size() != (withTool ? 3u : 2u) || !session.entries().at(1).ok) {
            state.SkipWithError("the turn did not run its tool");
            break;
        }
        state.ResumeTiming();
    }
}
// Argument 1: the model calls one tool, then answers (the goal's case); 0: it answers at once.
BENCHMARK(BM_AssistantTurnOverhead)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The parts of a turn, to see where its time goes.
void BM_AssistantOfferedTools(benchmark::State& state)
{
    assistantBenchApplication();
    for (auto _ : state) {
        benchmark::DoNotOptimize(AgentChatSession::llmTools());
    }
}
BENCHMARK(BM_AssistantOfferedTools)->Unit(benchmark::kMillisecond);

void BM_AssistantRequestBody(benchmark::State& state)
{
    assistantBenchApplication();
    const LLMClient client(QUrl(QStringLiteral("http://127.0.0.1:1/v1")), QStringLiteral("bench"));
    const std::vector<LLMClient::Tool> tools = AgentChatSession::llmTools();
    const std::vector<LLMClient::Message> messages{LLMClient::Message::system(QString(600, QLatin1Char('s'))),
                                                   LLMClient::Message::user(QStringLiteral("make it vertical"))};
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = std::size_t(client.requestBody(messages, tools, 0.2).size());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_AssistantRequestBody)->Unit(benchmark::kMillisecond);

void BM_AssistantRoundTrip(benchmark::State& state)
{
    assistantBenchApplication();
    LoopbackChatServer server;
    const LLMClient client(QUrl(server.baseURL()), QStringLiteral("bench"));
    const std::vector<LLMClient::Tool> tools = AgentChatSession::llmTools();
    for (auto _ : state) {
        state.PauseTiming();
        server.enqueue(LoopbackChatServer::words(QStringLiteral("Done.")));
        state.ResumeTiming();
        QEventLoop answered;
        bool done = false;
        std::vector<LLMClient::Tool> offered = state.range(0) == 1 ? tools : std::vector<LLMClient::Tool>{};
        QCoro::connect(client.complete({LLMClient::Message::user(QStringLiteral("u"))}, std::move(offered), 0.2),
                       &answered, [&answered, &done](const auto&) {
                           done = true;
                           answered.quit();
                       });
        // The answer may be in before the loop starts, and a quit() before exec() is lost.
        if (!done) {
            answered.exec();
        }
    }
}
// Argument 1: with the catalogue offered (a 52 KB request); 0: a bare request.
BENCHMARK(BM_AssistantRoundTrip)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_AssistantSystemPrompt(benchmark::State& state)
{
    assistantBenchApplication();
    QTemporaryDir folder;
    const Result<QString> bundle =
        SampleProject::create(folder.path(), QStringLiteral("Demo Recording"), 12, QSizeF(1920, 1200), 30, true, false);
    if (!bundle) {
        state.SkipWithError(bundle.error().message.toStdString().c_str());
        return;
    }
    const AgentChatSession session(bundle.value());
    for (auto _ : state) {
        benchmark::DoNotOptimize(session.systemPrompt());
    }
}
BENCHMARK(BM_AssistantSystemPrompt)->Unit(benchmark::kMillisecond);

void BM_AssistantToolRun(benchmark::State& state)
{
    assistantBenchApplication();
    QTemporaryDir folder;
    const Result<QString> bundle =
        SampleProject::create(folder.path(), QStringLiteral("Demo Recording"), 12, QSizeF(1920, 1200), 30, true, false);
    if (!bundle) {
        state.SkipWithError(bundle.error().message.toStdString().c_str());
        return;
    }
    AgentChatSession session(bundle.value());
    bool vertical = false;
    for (auto _ : state) {
        vertical = !vertical;
        const QString preset = vertical ? QStringLiteral("9:16") : QStringLiteral("16:9");
        const QString answer = QCoro::waitFor(
            session.run({"c", "function", {"set_canvas", QStringLiteral(R"({"preset":"%1"})").arg(preset)}}));
        benchmark::DoNotOptimize(answer);
    }
}
BENCHMARK(BM_AssistantToolRun)->Unit(benchmark::kMillisecond);

} // namespace
