// The secret scan of a ten-minute 1080p30 screen recording, as the scan tool runs it (decoding, frame choice,
// text recognition on three workers, detection, tracking), on movies made once per run.
//   BM_ScanChangingEvery2s: a terminal and an editor whose text moves every 2 s (300 pictures, each holding
//       secrets). Goal: ≤ 120 s wall on 8 cores.
//   BM_ScanStill: one picture for ten minutes. Goal: ≤ 30 s.
//   BM_ScanTypingTerminal: a terminal holding secrets whose last line changes every second (a command typed)
//       and whose whole screen turns over every 20 s (about 450 reads, most of a band of rows). Goal: ≤ 120 s
//       wall on 8 cores.
// Counters: frames decoded and frames read.
//   BM_ReadOneScreen: text recognition and detection of one 1080p screen on one core, the cost of each frame read.

#include "Platform/Vision/TextRecognizer.h"
#include "Services/Shield/ScreenFixtures.h"
#include "Services/Shield/ScreenMovie.h"
#include "Services/Shield/SecretScanner.h"

#include <QDir>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>

namespace {

using namespace vorlen;

constexpr int kFrames = 10 * 60 * 30;
constexpr double kFps = 30;

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "vorlen_services_bench";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QStandardPaths::setTestModeEnabled(true);
        new QGuiApplication(argc, argv);
    }
}

// VORLEN_BENCH_MOVIES names a folder that keeps the movies from one run to the next.
QString movieFolder()
{
    static QTemporaryDir temporary;
    const QString kept = qEnvironmentVariable("VORLEN_BENCH_MOVIES");
    return kept.isEmpty() ? temporary.path() : kept;
}

// The typing terminal: screen `page` (one every 20 s) with `step` (one a second) typed on its last line.
QImage typingPicture(int page, int step)
{
    std::vector<ScreenLine> lines = page % 2 == 0 ? terminalScreen() : codeScreen();
    for (int i = 0; i < 12; ++i) {
        lines.push_back(
            {QStringLiteral("[%1] build step %2 finished in %3 ms").arg(page).arg(i).arg(17 * i + page), {}, {}});
    }
    lines.push_back({QStringLiteral("$ git commit -m \"step %1\"").arg(step), {}, {}});
    return drawScreen(lines, 16, page % 3 == 0 ? ScreenTheme::light : ScreenTheme::dark, QSize(1920, 1080),
                      60 + (page % 5) * 40)
        .image;
}

// The movie of `name`, written on first use.
QString typingMovie(const QString& name)
{
    const QString path = QDir(movieFolder()).filePath(name);
    if (QFileInfo::exists(path)) {
        return path;
    }
    std::pair<int, int> shown{-1, -1};
    QImage picture;
    const auto frameAt = [&](int frame) {
        const std::pair<int, int> wanted{frame / 600, frame / 30};
        if (wanted != shown) {
            shown = wanted;
            picture = typingPicture(wanted.first, wanted.second);
        }
        return picture;
    };
    if (!writeScreenMovie(path, kFrames, kFps, frameAt)) {
        return {};
    }
    return path;
}

// The movie of `name`, written on first use.
QString movie(const QString& name, bool changing)
{
    const QString path = QDir(movieFolder()).filePath(name);
    if (QFileInfo::exists(path)) {
        return path;
    }
    std::map<int, QImage> pictures;
    const auto picture = [&](int frame) {
        const int step = changing ? frame / 60 : 0;
        auto found = pictures.find(step);
        if (found == pictures.end()) {
            pictures.clear();
            const std::vector<ScreenLine> lines = step % 2 == 0 ? terminalScreen() : codeScreen();
            found = pictures
                        .emplace(step, drawScreen(lines, 16, step % 3 == 0 ? ScreenTheme::light : ScreenTheme::dark,
                                                  QSize(1920, 1080), 60 + (step % 17) * 40)
                                           .image)
                        .first;
        }
        return found->second;
    };
    if (!writeScreenMovie(path, kFrames, kFps, picture)) {
        return {};
    }
    return path;
}

void scanMovie(benchmark::State& state, const QString& path)
{
    if (path.isEmpty()) {
        state.SkipWithError("could not write the movie");
        return;
    }
    SecretScanResult last;
    for (auto _ : state) {
        const Result<SecretScanResult> result = SecretScanner::scan(path, {}, {}, TesseractRecognizerFactory());
        if (!result) {
            state.SkipWithError(result.error().message.toStdString().c_str());
            return;
        }
        last = result.value();
    }
    state.counters["framesDecoded"] = static_cast<double>(last.framesDecoded);
    state.counters["framesRead"] = static_cast<double>(last.framesRead);
    state.counters["findings"] = static_cast<double>(last.redactions.size());
}

void scan(benchmark::State& state, const QString& name, bool changing)
{
    ensureApplication();
    scanMovie(state, movie(name, changing));
}

void BM_ScanChangingEvery2s(benchmark::State& state)
{
    scan(state, QStringLiteral("changing.mp4"), true);
}
BENCHMARK(BM_ScanChangingEvery2s)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void BM_ScanStill(benchmark::State& state)
{
    scan(state, QStringLiteral("still.mp4"), false);
}
BENCHMARK(BM_ScanStill)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void BM_ScanTypingTerminal(benchmark::State& state)
{
    ensureApplication();
    scanMovie(state, typingMovie(QStringLiteral("typing.mp4")));
}
BENCHMARK(BM_ScanTypingTerminal)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void BM_ReadOneScreen(benchmark::State& state)
{
    ensureApplication();
    const QImage screen = drawScreen(codeScreen(), 16, ScreenTheme::dark, QSize(1920, 1080)).image;
    Result<std::unique_ptr<TextRecognizer>> recognizer = TesseractRecognizerFactory().make();
    if (!recognizer) {
        state.SkipWithError(recognizer.error().message.toStdString().c_str());
        return;
    }
    size_t sightings = 0;
    for (auto _ : state) {
        const Result<std::vector<SecretSighting>> seen = SecretScanner::read(*recognizer.value(), screen, {});
        sightings = seen ? seen.value().size() : 0;
    }
    state.counters["sightings"] = static_cast<double>(sightings);
}
BENCHMARK(BM_ReadOneScreen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
