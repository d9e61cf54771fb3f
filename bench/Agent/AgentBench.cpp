// The protocol server's start-up and a read tool on a large project.
//   BM_MCPStartToToolList: spawns `vorlen mcp` (no bridge, sealed home), writes "initialize",
//       "notifications/initialized" and "tools/list" at once and stops the clock when the tools/list answer has
//       been read: what a client waits from launching the server to knowing its tools. Goal: 50 ms.
//   BM_GetProject1000Clips: one headless get_project call through AgentToolbox::execute on the demo project whose
//       timeline was cut into 1000 clips: reading project.json, the summary, the answer. Goal: 20 ms.

#include "Agent/Context/HeadlessAgentHost.h"
#include "Agent/Framework/AgentToolbox.h"
#include "Base/Coding.h"
#include "Base/JSONValue.h"
#include "BuiltFile.h"
#include "Services/SampleProject.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Two independent benchmarks share this code. The first builds one sealed environment, then for
// each iteration spawns a fresh server process, talks to it over two pipes and reports a time it
// took itself. The second stays in this process: it needs the Qt application to exist first,
// rewrites a sample project on disk once, then lets the library time repeated coroutine calls that
// are waited for synchronously. In both, the temporary folders live until the benchmark function
// returns.
extern char** environ;

namespace {

using namespace vorlen;
using Clock = std::chrono::steady_clock;

constexpr int kClipCount = 1000;

// Does nothing when an application already exists. The platform variable and test mode are set
// before construction, because Qt chooses its platform plugin while the application is being
// built. The argument variables are static since QGuiApplication keeps referring to them for its
// whole life.
void ensureApplication()
{
    static int argc = 1;
    static char name[] = "vorlen_agent_bench";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QStandardPaths::setTestModeEnabled(true);
        new QGuiApplication(argc, argv);
    }
}

// A sealed environment for the server: its own home and data folders, no bridge, no display.
struct SealedEnvironment {
    QTemporaryDir root;
    std::vector<std::string> entries;
    // Points into the strings of `entries`, so `entries` must not change once this is filled.
    std::vector<char*> pointers;

    SealedEnvironment()
    {
        for (const char* folder : {"home", "config", "data", "runtime", "projects"}) {
            QDir(root.path()).mkpath(QString::fromLatin1(folder));
        }
        const auto path = [this](const char* name) {
            return QDir(root.path()).filePath(QString::fromLatin1(name)).toStdString();
        };
        entries = {"PATH=/usr/bin:/bin",
                   "QT_QPA_PLATFORM=offscreen",
                   "VORLEN_AGENT_NO_BRIDGE=1",
                   "HOME=" + path("home"),
                   "XDG_CONFIG_HOME=" + path("config"),
                   "XDG_DATA_HOME=" + path("data"),
                   "XDG_RUNTIME_DIR=" + path("runtime"),
                   "VORLEN_PROJECTS_FOLDER=" + path("projects")};
        // Runs only when `entries` is complete: growing the vector later could move short strings,
        // whose characters lie inside the string object, and leave these pointers dangling.
        for (std::string& entry : entries) {
            pointers.push_back(entry.data());
        }
        // posix_spawn finds the end of the environment by this null.
        pointers.push_back(nullptr);
    }
};

// Reads from `fd` until a line containing `needle` has arrived; false at the end of the stream.
bool readUntilLineWith(int fd, const std::string& needle)
{
    std::string buffer;
    char chunk[65536];
    for (;;) {
        const ssize_t count = ::read(fd, chunk, sizeof chunk);
        // Zero is the end of the stream and a negative count a failed read; both mean the line
        // never came.
        if (count <= 0) {
            return false;
        }
        buffer.append(chunk, static_cast<size_t>(count));
        std::size_t end;
        // Only whole lines are searched. Text after the last newline stays in `buffer` for the
        // next read, so a needle split across two reads is still found.
        while ((end = buffer.find('\n')) != std::string::npos) {
            if (buffer.substr(0, end).find(needle) != std::string::npos) {
                return true;
            }
            buffer.erase(0, end + 1);
        }
    }
}

void BM_MCPStartToToolList(benchmark::State& state)
{
    SealedEnvironment sealed;
    // One JSON message per line. The notification has no id and so gets no answer; the requests
    // carry ids 1 and 2, which tell their answers apart.
    const std::string request =
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})"
        "\n"
        R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
        "\n"
        R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})"
        "\n";
    for (auto _ : state) {
        int input[2];
        int output[2];
        if (::pipe(input) != 0 || ::pipe(output) != 0) {
            state.SkipWithError("pipe failed");
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        // The child must not keep the write end of its own input, or it would never see that input
        // end when the parent closes its copy.
        posix_spawn_file_actions_addclose(&actions, input[1]);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        std::string program = builtFile(VORLEN_BINARY).toStdString();
        char verb[] = "mcp";
        char* arguments[] = {program.data(), verb, nullptr};
        pid_t child = 0;
        // Pipes and file actions are ready by now, so the time covers just the spawn, the write
        // and the wait for the answer.
        const auto start = Clock::now();
        const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, arguments, sealed.pointers.data());
        // The parent then gives up the child's two pipe ends. If it kept output[1] open, a server
        // that died early would leave the read blocked instead of ending it.
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        if (spawned != 0) {
            state.SkipWithError("could not start vorlen mcp");
            return;
        }
        const bool written = ::write(input[1], request.data(), request.size()) == static_cast<ssize_t>(request.size());
        // The comma in the needle keeps an id such as 20 from matching. The answer to id 1 is read
        // and dropped on the way.
        const bool answered = written && readUntilLineWith(output[0], R"("id":2,)");
        // Taken before the shutdown below, which therefore isn't measured: closing input[1] ends
        // the server's input, and waitpid blocks until the process is gone, so servers of two
        // iterations never overlap.
        const auto elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        ::close(input[1]);
        ::close(output[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!answered) {
            state.SkipWithError("no tools/list answer");
            return;
        }
        state.SetIterationTime(elapsed);
    }
}
BENCHMARK(BM_MCPStartToToolList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The demo project with its one recording clip cut into kClipCount pieces.
QString thousandClipProject(const QString& folder)
{
    const Result<QString> bundle =
        SampleProject::create(folder, QStringLiteral("Long"), 10, QSizeF(320, 180), 10, false, false);
    if (!bundle) {
        return {};
    }
    QFile file(QDir(*bundle).filePath(QStringLiteral("project.json")));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    Result<JSONValue> project = JSONValue::parse(file.readAll());
    file.close();
    if (!project || !project.value()["clips"] || project.value()["clips"]->arrayValue()->empty()) {
        return {};
    }
    const JSONValue first = project.value()["clips"]->arrayValue()->front();
    const double start = *first["sourceStart"]->doubleValue();
    // For a clip running from 0 to 10, each piece is 0.01 long: piece 0 covers 0 to 0.01 and piece
    // 999 covers 9.99 to 10.
    const double length = (*first["sourceEnd"]->doubleValue() - start) / kClipCount;
    JSONValue::Array clips;
    for (int i = 0; i < kClipCount; ++i) {
        JSONValue clip = first;
        JSONValue::Object& members = *clip.objectValue();
        // Each copy needs its own id, as all start out with the first clip's.
        members[QStringLiteral("id")] = uuidText(QUuid::createUuid());
        // Computed from the index, not by adding up lengths, so rounding doesn't accumulate and
        // each piece starts at exactly the value where the one before ends.
        members[QStringLiteral("sourceStart")] = start + i * length;
        members[QStringLiteral("sourceEnd")] = start + (i + 1) * length;
        clips.push_back(std::move(clip));
    }
    (*project.value().objectValue())[QStringLiteral("clips")] = JSONValue(std::move(clips));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return {};
    }
    // The data reaches the disk when `file` is destroyed on return, before the caller uses the
    // path.
    file.write(project.value().compact());
    return *bundle;
}

// waitFor needs a default-constructible result.
QCoro::Task<std::optional<AgentResult<ToolOutput>>> getProject(JSONValue arguments)
{
    // `arguments` is taken by value so that the coroutine's frame owns it across suspensions.
    co_return co_await AgentToolbox::execute(QStringLiteral("get_project"), std::move(arguments),
                                             HeadlessAgentHost::shared());
}

void BM_GetProject1000Clips(benchmark::State& state)
{
    ensureApplication();
    QTemporaryDir folder;
    const QString bundle = thousandClipProject(folder.path());
    if (bundle.isEmpty()) {
        state.SkipWithError("could not make the project");
        return;
    }
    const JSONValue arguments = JSONValue::object({{"project", bundle}});
    for (auto _ : state) {
        // The star unwraps the optional, which the co_return fills; whether the tool itself
        // succeeded is checked next.
        const AgentResult<ToolOutput> output = *QCoro::waitFor(getProject(arguments));
        if (!output) {
            state.SkipWithError(output.error().description().toStdString().c_str());
            return;
        }
        const JSONValue* clips = output.value().json["clips"];
        benchmark::DoNotOptimize(clips);
    }
}
BENCHMARK(BM_GetProject1000Clips)->Unit(benchmark::kMillisecond);

} // namespace
