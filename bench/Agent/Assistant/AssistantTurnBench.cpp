// A chat turn's own cost, without the model's thinking time.
//   BM_AssistantTurnOverhead: one cloud turn of the assistant on the demo project (as `vorlen make-sample` makes it)
//       against a chat-completions server on loopback that answers at once: the request with the whole catalogue,
//       the model's set_canvas call run headless on the bundle (read, edit, undo snapshot, save), the second
//       request with the tool's answer, the model's words. The clock runs from send() until the session is idle.
//       Goal: 50 ms.

#include "Agent/Assistant/AgentChatSession.h"
#include "Agent/Assistant/LoopbackChatServer.h"
#include "Services/SampleProject.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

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
        server.enqueue(
            LoopbackChatServer::toolCalls({{"c", "set_canvas", QStringLiteral(R"({"preset":"%1"})").arg(preset)}}));
        server.enqueue(LoopbackChatServer::words(QStringLiteral("Done.")));
        AgentChatSession session(bundle.value());
        state.ResumeTiming();

        session.send(QStringLiteral("make it vertical"), client);
        while (session.busy()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }

        state.PauseTiming();
        if (session.entries().size() != 3 || !session.entries().at(1).ok) {
            state.SkipWithError("the turn did not run its tool");
            break;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AssistantTurnOverhead)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
