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
//   BM_FollowScrolledFrames: what following secrets on the changed frames between two reads costs the scanning
//       thread: a 1080p terminal and editor with 9 secrets scrolling `rows` rows a frame, 8 frames between reads.
//   BM_ChangedFrameGrey: keeping one changed 1080p frame for the tracker (its grey picture from the decoder's).

#include "Platform/Media/VideoReader.h"
#include "Platform/Vision/TextRecognizer.h"
#include "Services/Shield/ScreenFixtures.h"
#include "Services/Shield/ScreenMovie.h"
#include "Services/Shield/SecretScanner.h"
#include "Services/Shield/SecretTracker.h"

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

// The terminal and the editor one above the other, scrolled up by `scrolled` rows, in grey, with its secrets as a
// read would see them.
std::pair<QImage, std::vector<SecretSighting>> scrolledScreen(int scrolled)
{
    std::vector<ScreenLine> lines = terminalScreen();
    for (const ScreenLine& line : codeScreen()) {
        lines.push_back(line);
    }
    for (int i = 0; i < 20; ++i) {
        lines.push_back({QStringLiteral("[%1] build step finished in %2 ms").arg(i).arg(17 * i), {}, {}});
    }
    const ScreenFixture screen =
        drawScreen(lines, 16, ScreenTheme::dark, QSize(1920, 1080), 300 - static_cast<int>(scrolled * 30.2));
    std::vector<SecretSighting> sightings;
    for (const PlantedSecret& secret : screen.secrets) {
        sightings.emplace_back(SecretKind::apiKey, secret.text, secret.box.adjusted(-0.003, -0.008, 0.003, 0.008),
                               0.97);
    }
    return {screen.image.convertToFormat(QImage::Format_Grayscale8), sightings};
}

void BM_FollowScrolledFrames(benchmark::State& state)
{
    ensureApplication();
    const int rows = static_cast<int>(state.range(0));
    const auto [first, firstSeen] = scrolledScreen(0);
    const auto [last, lastSeen] = scrolledScreen(9 * rows);
    std::vector<ChangedFrame> between;
    for (int f = 1; f <= 8; ++f) {
        between.push_back({f / 30.0, scrolledScreen(f * rows).first});
    }
    size_t masks = 0;
    for (auto _ : state) {
        SecretTracker tracker(0, 1 / 30.0, 2);
        tracker.add({0, 0, firstSeen}, first);
        tracker.add({0.3, 1 / 30.0, lastSeen}, last, between);
        masks = tracker.finish(1).size();
    }
    state.counters["secrets"] = static_cast<double>(firstSeen.size());
    state.counters["masks"] = static_cast<double>(masks);
}
BENCHMARK(BM_FollowScrolledFrames)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_ChangedFrameGrey(benchmark::State& state)
{
    ensureApplication();
    const QString path = QDir(movieFolder()).filePath(QStringLiteral("grey.mp4"));
    if (!QFileInfo::exists(path) && !writeScreenMovie(path, 2, kFps, [](int i) { return scrolledScreen(i).first; })) {
        state.SkipWithError("could not write the movie");
        return;
    }
    Result<VideoReader> reader = VideoReader::open(path);
    Result<std::optional<DecodedPicture>> picture =
        reader ? reader.value().nextPicture() : Result<std::optional<DecodedPicture>>(reader.error());
    if (!picture || !picture.value()) {
        state.SkipWithError("could not decode the movie");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(picture.value()->grey());
    }
}
BENCHMARK(BM_ChangedFrameGrey)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

} // namespace
