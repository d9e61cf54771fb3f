// Verbs timed as a user runs them: the real `vorlen-engine` program started with the verb's arguments, the clock
// running from the start of the process to its end (start-up, the work, writing the file, exit).
//   BM_MakeMusicVerb/cached:0: `make-music lofi 1 out.m4a` with an empty music cache (render, encode, cache, copy).
//       Goal: 1.5 s.
//   BM_MakeMusicVerb/cached:1: the same call again: the cached file is copied.
//   BM_ProjectQueryVerb: `agent get_project` of the demo, the shortest verb a model's agent runs one tool at a time:
//       mostly the program's start. Counter: its processor time, user and system (`cpu_ms`). Goal: 0.3 s.
//   BM_DefaultExportVerb: `export <demo> out.mp4` with no options (HEVC, 1080p, "Best") of the 12-second demo made
//       once by `make-sample` beforehand. The counter is the real-time multiple (12 s / wall time). Goal: 1.5×.
//   BM_TranscribeVerb: `agent transcribe` of the demo, its microphone file replaced by about ten minutes of flite
//       speech (the narration of the tests, repeated), on the cores the benchmark may use. Counters: the peak
//       resident memory of the engine process (`peak_MB`), its processor time, user and system (`cpu_s`, to set
//       beside the workers' of BM_TranscribeTenMinutes), the real-time multiple and the word error rate. Goal:
//       500 MB and 60 s on 8 cores.
// Each run has its own home, data, configuration and runtime folders.

#include "BuiltFile.h"
#include "Services/Captions/SpokenFixtures.h"
#include "SpawnArguments.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kDemoSeconds = 12;

struct Sandbox {
    QTemporaryDir root;

    QString path(const QString& relative) const { return QDir(root.path()).filePath(relative); }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* folder : {"home", "data", "config", "runtime"}) {
            QDir().mkpath(path(QString::fromLatin1(folder)));
        }
        QFile::setPermissions(path(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
        return environment;
    }

    // Runs the engine to its end; false when it failed.
    bool run(const QStringList& arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.setWorkingDirectory(root.path());
        process.start(vorlen::builtFile(VORLEN_ENGINE_BINARY), arguments);
        return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    // The 12-second demo made here by `make-sample`: its bundle, or nothing when the verb failed.
    std::optional<QString> demo() const
    {
        if (!run({QStringLiteral("make-sample"), root.path()})) {
            return std::nullopt;
        }
        return path(QStringLiteral("Demo Recording.vorlen"));
    }

    struct Usage {
        double peakBytes = 0;
        double cpuSeconds = 0;
    };

    // Runs the engine to its end and returns its peak resident memory and its processor time (user and system);
    // nothing when it failed.
    std::optional<Usage> runMeasured(const QStringList& arguments) const
    {
        std::vector<std::string> strings{vorlen::builtFile(VORLEN_ENGINE_BINARY).toStdString()};
        for (const QString& argument : arguments) {
            strings.push_back(argument.toStdString());
        }
        std::vector<std::string> variables;
        for (const QString& variable : environment().toStringList()) {
            variables.push_back(variable.toStdString());
        }
        std::vector<char*> argv = vorlen::bench::spawnArguments(strings);
        std::vector<char*> envp = vorlen::bench::spawnArguments(variables);
        const QByteArray folder = QFile::encodeName(root.path());
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
        // The verb's progress and its answer would run into the benchmark's table.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t child = 0;
        const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            return std::nullopt;
        }
        int status = 0;
        rusage usage{};
        if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            return std::nullopt;
        }
        const auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
        return Usage{double(usage.ru_maxrss) * 1024, seconds(usage.ru_utime) + seconds(usage.ru_stime)};
    }
};

void BM_MakeMusicVerb(benchmark::State& state)
{
    const bool cached = state.range(0) != 0;
    const QStringList arguments{QStringLiteral("make-music"), QStringLiteral("lofi"), QStringLiteral("1"),
                                QStringLiteral("out.m4a")};
    for (auto _ : state) {
        state.PauseTiming();
        Sandbox sandbox;
        if (cached && !sandbox.run(arguments)) {
            state.SkipWithError("make-music failed");
            break;
        }
        state.ResumeTiming();
        const auto start = Clock::now();
        if (!sandbox.run(arguments)) {
            state.SkipWithError("make-music failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}
BENCHMARK(BM_MakeMusicVerb)->ArgName("cached")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ProjectQueryVerb(benchmark::State& state)
{
    Sandbox sandbox;
    const std::optional<QString> bundle = sandbox.demo();
    if (!bundle) {
        state.SkipWithError("make-sample failed");
        return;
    }
    const QString call = QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("project"), *bundle}}).toJson(QJsonDocument::Compact));
    double cpuSeconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const std::optional<Sandbox::Usage> usage =
            sandbox.runMeasured({QStringLiteral("agent"), QStringLiteral("get_project"), call});
        if (!usage) {
            state.SkipWithError("agent get_project failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        cpuSeconds += usage->cpuSeconds;
    }
    if (state.iterations() > 0) {
        state.counters["cpu_ms"] = 1000 * cpuSeconds / double(state.iterations());
    }
}
BENCHMARK(BM_ProjectQueryVerb)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_DefaultExportVerb(benchmark::State& state)
{
    Sandbox sandbox;
    const std::optional<QString> bundle = sandbox.demo();
    if (!bundle) {
        state.SkipWithError("make-sample failed");
        return;
    }
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!sandbox.run({QStringLiteral("export"), *bundle, sandbox.path(QStringLiteral("out.mp4"))})) {
            state.SkipWithError("export failed");
            break;
        }
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        seconds += elapsed;
        state.SetIterationTime(elapsed);
    }
    if (seconds > 0) {
        state.counters["realtime"] = kDemoSeconds * double(state.iterations()) / seconds;
    }
}
BENCHMARK(BM_DefaultExportVerb)->UseManualTime()->Unit(benchmark::kMillisecond);

// Replaces the demo's microphone file with `seconds` or a little more of narration; its words and length.
std::optional<vorlen::speech_fixtures::LongSpeech> speakingDemo(const QString& bundle, double seconds)
{
    std::optional<vorlen::speech_fixtures::LongSpeech> speech = vorlen::speech_fixtures::longSpeech(seconds);
    if (!speech ||
        !vorlen::speech_fixtures::writeWav(QDir(bundle).filePath(QStringLiteral("voice.wav")), speech->pcm)) {
        return std::nullopt;
    }
    QFile file(QDir(bundle).filePath(QStringLiteral("project.json")));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QJsonObject project = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    QJsonObject recording = project.value(QStringLiteral("recording")).toObject();
    recording.insert(QStringLiteral("microphoneFile"), QStringLiteral("voice.wav"));
    recording.remove(QStringLiteral("systemAudioFile"));
    project.insert(QStringLiteral("recording"), recording);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(QJsonDocument(project).toJson()) <= 0) {
        return std::nullopt;
    }
    return speech;
}

// The words of the project's captions, in order.
QStringList captionWords(const QString& bundle)
{
    QFile file(QDir(bundle).filePath(QStringLiteral("project.json")));
    QStringList words;
    if (!file.open(QIODevice::ReadOnly)) {
        return words;
    }
    const QJsonObject captions =
        QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("captions")).toObject();
    for (const QJsonValue& segment : captions.value(QStringLiteral("segments")).toArray()) {
        for (const QJsonValue& word : segment.toObject().value(QStringLiteral("words")).toArray()) {
            words << word.toObject().value(QStringLiteral("text")).toString();
        }
    }
    return words;
}

void BM_TranscribeVerb(benchmark::State& state)
{
    constexpr double kSpeechSeconds = 600;
    Sandbox sandbox;
    const std::optional<QString> made = sandbox.demo();
    if (!made) {
        state.SkipWithError("make-sample failed");
        return;
    }
    const QString bundle = *made;
    const std::optional<vorlen::speech_fixtures::LongSpeech> speech = speakingDemo(bundle, kSpeechSeconds);
    if (!speech) {
        state.SkipWithError("flite is not installed");
        return;
    }
    const double audioSeconds = double(speech->pcm.size()) / 16000;
    const QString arguments = QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("project"), bundle}}).toJson(QJsonDocument::Compact));
    double seconds = 0;
    double peak = 0;
    double cpu = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const std::optional<Sandbox::Usage> usage =
            sandbox.runMeasured({QStringLiteral("agent"), QStringLiteral("transcribe"), arguments});
        if (!usage) {
            state.SkipWithError("transcribe failed");
            break;
        }
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        seconds += elapsed;
        peak = std::max(peak, usage->peakBytes);
        cpu += usage->cpuSeconds;
        state.SetIterationTime(elapsed);
    }
    if (seconds > 0) {
        state.counters["audio_s"] = audioSeconds;
        state.counters["peak_MB"] = peak / (1 << 20);
        state.counters["cpu_s"] = cpu / double(state.iterations());
        state.counters["realtime"] = audioSeconds * double(state.iterations()) / seconds;
        state.counters["wer"] = vorlen::speech_fixtures::wordErrorRate(speech->words, captionWords(bundle));
    }
}
BENCHMARK(BM_TranscribeVerb)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
