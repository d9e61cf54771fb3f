#include "Services/SampleProject.h"

#include "App/VorlenProcess.h"
#include "Core/Bundle/ProjectBundle.h"
#include "Core/Document/Project.h"
#include "Platform/Media/MediaProbe.h"
#include "Render/Music/MusicGenre.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace vorlen {
namespace {

using Secrets = SampleProject::DemoSecrets;

// ---- Scripted events

TEST(SampleEventsTest, TwelveSecondsGiveTheScriptedPathClicksAndKeys)
{
    const RecordingEvents events = SampleProject::makeEvents(12);
    // The running sum of 1/60 passes 12 just before the 721st sample.
    ASSERT_EQ(events.cursor.size(), 720u);
    EXPECT_NEAR(events.cursor.back().t, 11.9833, 1e-3);
    EXPECT_EQ(std::count_if(events.cursor.begin(), events.cursor.end(),
                            [](const CursorSample& s) { return s.shape == QStringLiteral("ibeam"); }),
              72);
    EXPECT_EQ(events.cursor.front(), (CursorSample{0, 0.5, 0.5, QStringLiteral("arrow")}));
    // At a keyframe time the eased path stands on the keyframe (plus the horizontal jitter 0.002·sin(37t)).
    const CursorSample& atKeyframe = events.cursor.at(72); // t = 1.2
    EXPECT_NEAR(atKeyframe.x, 0.22 + 0.002 * std::sin(37 * atKeyframe.t), 1e-9);
    EXPECT_NEAR(atKeyframe.y, 0.3, 1e-9);

    ASSERT_EQ(events.clicks.size(), 6u);
    const std::array<std::array<double, 3>, 3> clicks{
        {{1.25, 0.222, 0.300}, {2.45, 0.701, 0.420}, {3.65, 0.620, 0.750}}};
    for (std::size_t i = 0; i < clicks.size(); ++i) {
        const ClickEvent& down = events.clicks[2 * i];
        const ClickEvent& up = events.clicks[2 * i + 1];
        EXPECT_DOUBLE_EQ(down.t, clicks[i][0]);
        EXPECT_NEAR(down.x, clicks[i][1], 1e-3);
        EXPECT_NEAR(down.y, clicks[i][2], 1e-3);
        EXPECT_TRUE(down.isDown);
        EXPECT_EQ(down.button, 0);
        EXPECT_EQ(up, (ClickEvent{clicks[i][0] + 0.1, down.x, down.y, 0, false}));
    }
    const std::vector<KeyEvent> keys{{2.8, 1, QStringLiteral("s"), 1048576, true},
                                     {2.9, 1, QStringLiteral("s"), 1048576, false}};
    EXPECT_EQ(events.keys, keys);
    // The file format's own rules accept it as it is.
    EXPECT_EQ(RecordingEvents::decode(*events.encode()).value(), events);
}

TEST(SampleEventsTest, ZeroSecondsGiveOneSampleAndClicksAtIt)
{
    const RecordingEvents events = SampleProject::makeEvents(0);
    ASSERT_EQ(events.cursor.size(), 1u);
    EXPECT_EQ(events.cursor[0], (CursorSample{0, 0.5, 0.5, QStringLiteral("arrow")}));
    for (const ClickEvent& click : events.clicks) {
        EXPECT_EQ(click.x, 0.5);
        EXPECT_EQ(click.y, 0.5);
    }
}

TEST(SampleEventsTest, AShortTakeStopsPartWayAlongThePath)
{
    // 3 s: the last sample lies in the segment from keyframe 2 (2.4 s) to keyframe 3 (3.6 s), so y stays
    // between 0.42 and 0.75 and never reaches keyframe 5's 0.55 by way of keyframe 4.
    const RecordingEvents events = SampleProject::makeEvents(3);
    const CursorSample& last = events.cursor.back();
    EXPECT_LE(last.t, 3.0);
    const double p = (last.t - 2.4) / 1.2;
    const double u = p * p * p * (p * (6 * p - 15) + 10);
    EXPECT_NEAR(last.y, 0.42 + (0.75 - 0.42) * u, 1e-9);
}

TEST(SampleWordsTest, SpreadsTheWordsEvenly)
{
    const std::vector<CaptionWord> words =
        SampleProject::words(QStringLiteral("you never  write the code yourself"), 0.3, 2.6);
    ASSERT_EQ(words.size(), 6u);
    // 2.3 s over six words: 0.38333 s each.
    const std::array<double, 6> starts{0.3, 0.6833, 1.0667, 1.45, 1.8333, 2.2167};
    const QStringList texts{"you", "never", "write", "the", "code", "yourself"};
    for (std::size_t i = 0; i < words.size(); ++i) {
        EXPECT_NEAR(words[i].start, starts[i], 1e-4);
        EXPECT_NEAR(words[i].end - words[i].start, 2.3 / 6, 1e-12);
        EXPECT_EQ(words[i].text, texts[qsizetype(i)]);
    }
    EXPECT_DOUBLE_EQ(words.back().end, 2.6);
    EXPECT_TRUE(SampleProject::words(QString(), 0, 1).empty());
}

// ---- Fake credentials

bool passesLuhn(const QString& number)
{
    int sum = 0;
    bool doubled = false;
    for (qsizetype i = number.size() - 1; i >= 0; --i) {
        if (!number[i].isDigit()) {
            continue;
        }
        int digit = number[i].digitValue() * (doubled ? 2 : 1);
        sum += digit > 9 ? digit - 9 : digit;
        doubled = !doubled;
    }
    return sum % 10 == 0;
}

TEST(DemoSecretsTest, HaveTheFormsOfRealCredentials)
{
    EXPECT_EQ(Secrets::openAI().size(), 40);
    EXPECT_TRUE(Secrets::openAI().startsWith(QStringLiteral("sk-proj-")));
    EXPECT_EQ(Secrets::github().size(), 40);
    EXPECT_TRUE(Secrets::github().startsWith(QStringLiteral("ghp_")));
    EXPECT_EQ(Secrets::aws(), QStringLiteral("AKIAIOSFODNN7EXAMPLE"));
    EXPECT_EQ(Secrets::email().size(), 20);
    EXPECT_TRUE(Secrets::email().endsWith(QStringLiteral("@example.com")));
    EXPECT_EQ(Secrets::card().size(), 19);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4} \\d{4} \\d{4} \\d{4}$")).match(Secrets::card()).hasMatch());
    EXPECT_TRUE(passesLuhn(Secrets::card()));
}

TEST(DemoSecretsTest, TokensAreFixedDistinctAndFreeOfLookAlikes)
{
    EXPECT_EQ(Secrets::random(32, 7), Secrets::random(32, 7));
    EXPECT_NE(Secrets::random(32, 7), Secrets::random(32, 8));
    EXPECT_EQ(Secrets::random(5, 7), Secrets::random(32, 7).left(5));
    EXPECT_TRUE(Secrets::random(0, 7).isEmpty());
    EXPECT_NE(Secrets::openAI().mid(8, 32), Secrets::github().mid(4, 32));
    const QString many = Secrets::random(5000, 42);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-HJ-NP-Za-km-z2-9]+$")).match(many).hasMatch());
    // All 57 characters turn up.
    EXPECT_EQ(QSet<QChar>(many.begin(), many.end()).size(), 57);
}

// ---- Screen drawing

constexpr QSize kScreen(1920, 1200);

QImage frameAt(double t, bool secrets, QSize size = kScreen)
{
    QImage frame(size, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::magenta);
    SampleProject::drawFakeUI(frame, t, secrets);
    return frame;
}

// `colour` laid over the window background at `alpha`.
QColor overBackground(const char* colour, double alpha)
{
    const QColor top(QString::fromLatin1(colour));
    const QColor bottom(0x0F, 0x12, 0x20);
    const auto mix = [&](int a, int b) { return int(std::lround(a * alpha + b * (1 - alpha))); };
    return QColor(mix(top.red(), bottom.red()), mix(top.green(), bottom.green()), mix(top.blue(), bottom.blue()));
}

::testing::AssertionResult near(QColor actual, QColor expected, int tolerance = 2)
{
    if (std::abs(actual.red() - expected.red()) <= tolerance &&
        std::abs(actual.green() - expected.green()) <= tolerance &&
        std::abs(actual.blue() - expected.blue()) <= tolerance && actual.alpha() == 255) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << actual.name(QColor::HexArgb).toStdString() << " is not near "
                                         << expected.name().toStdString();
}

// The largest difference of one channel between two pictures of the same size. Glyphs drawn for the first time
// and from the glyph cache differ by a level or two at their edges.
int maxDifference(const QImage& a, const QImage& b)
{
    int result = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            result = std::max({result, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                               std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return result;
}

QColor pixel(const QImage& image, int x, int y)
{
    return QColor::fromRgba(image.pixel(x, y));
}

TEST(DemoScreenTest, TheStillShowsRecordingsTwoStopsAndTheProgress)
{
    const std::optional<QImage> still = SampleProject::fakeScreenshot(QSizeF(1920.9, 1200.2));
    ASSERT_TRUE(still);
    ASSERT_EQ(still->size(), kScreen);
    const QImage& frame = *still;
    // 1.5 × 1.7 = 2.55: item 2, "Recordings", is selected; its highlight spans y 212…264 left of the text.
    EXPECT_TRUE(near(pixel(frame, 30, 238), QColor(0x2F, 0x7B, 0xF6)));
    EXPECT_TRUE(near(pixel(frame, 30, 110), QColor(0x14, 0x18, 0x29)));
    // The top of each ring (centre x 530 + 290 i, y 520): stops 0 and 1 are lit, 2 to 4 at 35 %.
    const std::array<const char*, 5> stops{"#9AA3C7", "#5B7CFF", "#3CCB7F", "#F5A524", "#FF5A7A"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(near(pixel(frame, 530 + 290 * i, 520), overBackground(stops[std::size_t(i)], i <= 1 ? 1.0 : 0.35)))
            << "stop " << i;
    }
    // 1.7 / 6 = 28.3 %: the fill ends at 440 + 0.2833 × 1360 = 825.3.
    EXPECT_TRUE(near(pixel(frame, 820, 867), QColor(0x2F, 0x7B, 0xF6)));
    EXPECT_TRUE(near(pixel(frame, 830, 867), QColor(0x26, 0x2B, 0x3F)));
    // No terminal without secrets.
    EXPECT_TRUE(near(pixel(frame, 430, 1100), QColor(0x0F, 0x12, 0x20)));
    EXPECT_FALSE(SampleProject::fakeScreenshot(QSizeF(0, 100)));
    EXPECT_FALSE(SampleProject::fakeScreenshot(QSizeF(std::nan(""), 100)));
}

TEST(DemoScreenTest, TheProgressBarLoopsEverySixSeconds)
{
    // Empty at 0 and again at 6; almost full just before.
    for (const double t : {0.0, 6.0}) {
        EXPECT_TRUE(near(pixel(frameAt(t, false), 445, 867), QColor(0x26, 0x2B, 0x3F))) << t;
    }
    EXPECT_TRUE(near(pixel(frameAt(5.98, false), 1790, 867), QColor(0x2F, 0x7B, 0xF6)));
    // At 0 only "START" is lit and "Inbox" is selected.
    const QImage start = frameAt(0, false);
    EXPECT_TRUE(near(pixel(start, 30, 110), QColor(0x2F, 0x7B, 0xF6)));
    EXPECT_TRUE(near(pixel(start, 530, 520), overBackground("#9AA3C7", 1.0)));
    EXPECT_TRUE(near(pixel(start, 820, 520), overBackground("#5B7CFF", 0.35)));
}

// The terminal's last line, right of its prompt, after the scroll (baseline 1114).
QImage tokenLine(const QImage& frame)
{
    return frame.copy(QRect(520, 1086, 1100, 36));
}

bool isBlank(const QImage& region, QColor background)
{
    for (int y = 0; y < region.height(); ++y) {
        for (int x = 0; x < region.width(); ++x) {
            if (region.pixel(x, y) != background.rgba()) {
                return false;
            }
        }
    }
    return true;
}

TEST(DemoScreenTest, TheSecretsVariantShowsTheTerminalAndTypesTheTokenAtThreeAndAHalfSeconds)
{
    const QColor terminal(0x05, 0x07, 0x0D);
    EXPECT_TRUE(near(pixel(frameAt(0, true), 430, 1100), terminal));
    EXPECT_TRUE(isBlank(tokenLine(frameAt(3.49, true)), terminal));
    EXPECT_FALSE(isBlank(tokenLine(frameAt(3.5, true)), terminal));
    // The scroll is over at 2.4 s: nothing else changes in the terminal until the token comes.
    const QRect terminalRect(420, 950, 1300, 235);
    EXPECT_LE(maxDifference(frameAt(2.4, true).copy(terminalRect), frameAt(3.4, true).copy(terminalRect)), 4);
    EXPECT_GT(maxDifference(frameAt(2.0, true).copy(terminalRect), frameAt(2.2, true).copy(terminalRect)), 100);
    // Outside the terminal and the account line the variants are the same picture.
    const QRect middle(0, 120, 1920, 820);
    EXPECT_LE(maxDifference(frameAt(1.0, true).copy(middle), frameAt(1.0, false).copy(middle)), 4);
}

TEST(DemoScreenTest, ANarrowScreenGetsANarrowerTerminal)
{
    // Below 1760 wide the terminal is W − 460 wide: for 1600 it ends at 420 + 1140 = 1560.
    const QImage frame = frameAt(0, true, QSize(1600, 1000));
    const QColor terminal(0x05, 0x07, 0x0D);
    EXPECT_TRUE(near(pixel(frame, 1550, 967), terminal));
    EXPECT_TRUE(near(pixel(frame, 1570, 967), QColor(0x0F, 0x12, 0x20)));
}

TEST(DemoCameraTest, DrawsTheFigureOverTheGradient)
{
    QImage frame(640, 480, QImage::Format_ARGB32_Premultiplied);
    SampleProject::drawCamera(frame, 0);
    // Face centre: (320, 480 − (240 − 40 + 110)) = (320, 170); shoulders fill the bottom centre.
    EXPECT_TRUE(near(pixel(frame, 320, 170), QColor(0xD9, 0xA2, 0x7E)));
    EXPECT_TRUE(near(pixel(frame, 320, 475), QColor(0x2C, 0x2C, 0x34)));
    // The gradient runs from the bottom left to the top right.
    EXPECT_TRUE(near(pixel(frame, 0, 479), QColor(0x2B, 0x2B, 0xFF), 4));
    EXPECT_TRUE(near(pixel(frame, 639, 0), QColor(0x12, 0x0A, 0x3A), 4));
    // The head nods with the frame index: at frame 12, bob = 6·sin(1.5) ≈ 5.98 px up.
    QImage nodded(640, 480, QImage::Format_ARGB32_Premultiplied);
    SampleProject::drawCamera(nodded, 12);
    EXPECT_GT(maxDifference(frame, nodded), 100);
    EXPECT_EQ(frame.copy(0, 400, 640, 80), nodded.copy(0, 400, 640, 80));
}

TEST(DemoToneTest, StaysWithinItsLevelsAndPausesBetweenPhrases)
{
    float voicePeak = 0;
    float systemPeak = 0;
    for (std::int64_t n = 0; n < 7 * 48000; n += 7) {
        voicePeak = std::max(voicePeak, std::abs(SampleProject::toneSample(n, true)));
        systemPeak = std::max(systemPeak, std::abs(SampleProject::toneSample(n, false)));
    }
    EXPECT_LE(voicePeak, 0.4375f);
    EXPECT_GT(voicePeak, 0.3f);
    EXPECT_LE(systemPeak, 0.06f);
    EXPECT_GT(systemPeak, 0.05f);
    // sin(0.9 t) ≤ −0.3 from about 3.82 s to 6.65 s: the phrase gate is shut.
    for (std::int64_t n = 4 * 48000; n < 6 * 48000; n += 101) {
        ASSERT_EQ(SampleProject::toneSample(n, true), 0.0f) << n;
    }
}

// ---- The demo bundle

void expectMediaFile(const QString& bundle, const QString& stored, int width, int height, int channels)
{
    const Result<QString> path = ProjectBundle::resolve(bundle, stored);
    ASSERT_TRUE(path.has_value()) << stored.toStdString();
    const Result<MediaInfo> info = probeMedia(*path);
    ASSERT_TRUE(info.has_value()) << info.error().message.toStdString();
    if (width > 0) {
        ASSERT_EQ(info->videoTracks.size(), 1u) << stored.toStdString();
        EXPECT_EQ(info->videoTracks[0].codecName, QStringLiteral("h264"));
        EXPECT_EQ(info->videoTracks[0].codedWidth, width);
        EXPECT_EQ(info->videoTracks[0].codedHeight, height);
    } else {
        EXPECT_TRUE(info->videoTracks.empty());
    }
    if (channels > 0) {
        ASSERT_EQ(info->audioTracks.size(), 1u) << stored.toStdString();
        EXPECT_EQ(info->audioTracks[0].codecName, QStringLiteral("aac"));
        EXPECT_EQ(info->audioTracks[0].channels, channels);
        EXPECT_EQ(info->audioTracks[0].sampleRate, 48000);
    }
}

// Every file the project names exists inside the bundle and is what it should be.
void expectCompleteDemo(const QString& bundle, QSize screen, double duration, bool withCamera)
{
    const Result<Project> project = ProjectBundle::load(bundle);
    ASSERT_TRUE(project.has_value()) << project.error().message.toStdString();
    ASSERT_TRUE(project->recording);
    const RecordingInfo& info = *project->recording;
    EXPECT_EQ(info.pixelWidth, screen.width());
    EXPECT_EQ(info.pixelHeight, screen.height());
    EXPECT_EQ(info.captureRect, CGRectCodable(0, 0, screen.width() / 2.0, screen.height() / 2.0));
    EXPECT_EQ(info.duration, duration);
    EXPECT_EQ(info.sourceKind, QStringLiteral("display"));
    EXPECT_EQ(info.cameraFile.has_value(), withCamera);
    EXPECT_EQ(project->camera.show, withCamera);
    expectMediaFile(bundle, info.screenFile, screen.width(), screen.height(), 0);
    if (withCamera) {
        expectMediaFile(bundle, *info.cameraFile, 640, 480, 0);
    }
    expectMediaFile(bundle, *info.microphoneFile, 0, 0, 1);
    expectMediaFile(bundle, *info.systemAudioFile, 0, 0, 1);
    const Result<QString> events = ProjectBundle::resolve(bundle, *info.eventsFile);
    ASSERT_TRUE(events.has_value());
    const Result<RecordingEvents> decoded = RecordingEvents::read(*events);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, SampleProject::makeEvents(duration));

    EXPECT_EQ(project->background.kind, BackgroundKind::gradient);
    EXPECT_EQ(project->background.gradientID, QStringLiteral("bigsur"));
    ASSERT_EQ(project->captions.segments.size(), 2u);
    EXPECT_EQ(project->captions.segments[0].text, QStringLiteral("you never write the code yourself"));
    EXPECT_EQ(project->captions.segments[1].words.size(), 6u);
    EXPECT_DOUBLE_EQ(project->captions.segments[1].words.back().end, 5.6);
    EXPECT_FALSE(project->zooms.empty());
}

TEST(SampleBundleTest, HoldsEveryFileItsProjectNames)
{
    QTemporaryDir root;
    const QString folder = QDir(root.path()).filePath(QStringLiteral("made/here"));
    const Result<QString> bundle =
        SampleProject::create(folder, QStringLiteral("Demo Recording"), 2.0, QSizeF(320, 200), 10, true, false);
    ASSERT_TRUE(bundle.has_value()) << bundle.error().message.toStdString();
    EXPECT_EQ(*bundle, QDir(folder).filePath(QStringLiteral("Demo Recording.vorlen")));
    expectCompleteDemo(*bundle, QSize(320, 200), 2.0, true);

    const Result<QString> second =
        SampleProject::create(folder, QStringLiteral("Demo Recording"), 1.0, QSizeF(320, 200), 10, false, true);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(QFileInfo(*second).fileName(), QStringLiteral("Demo Recording 2.vorlen"));
    EXPECT_FALSE(QFileInfo::exists(QDir(*second).filePath(QStringLiteral("camera.mov"))));
    const Result<Project> project = ProjectBundle::load(*second);
    ASSERT_TRUE(project.has_value());
    EXPECT_FALSE(project->recording->cameraFile);
}

TEST(SampleBundleTest, AFailureLeavesNothingBehind)
{
    QTemporaryDir root;
    for (const auto& [duration, size] : std::vector<std::pair<double, QSizeF>>{
             {-1, QSizeF(320, 200)}, {1, QSizeF(321, 200)}, {1, QSizeF(320, std::nan(""))}}) {
        const Result<QString> refused =
            SampleProject::create(root.path(), QStringLiteral("X"), duration, size, 10, true, false);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().code, Error::Code::invalidArgument);
    }
    // No frame to write: the screen writer fails after the bundle was begun.
    const Result<QString> empty =
        SampleProject::create(root.path(), QStringLiteral("X"), 0, QSizeF(320, 200), 10, true, false);
    EXPECT_FALSE(empty.has_value());
    EXPECT_TRUE(QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

// ---- The verbs

TEST(MakeSampleVerbTest, WritesTheSecretsDemoIntoTheTemporaryFolder)
{
    const VorlenProcess vorlen;
    const ProcessRun run =
        vorlen.run({QStringLiteral("make-sample"), QStringLiteral("--secrets"), QStringLiteral("--other")}, 300000);
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.status, 0) << run.out.toStdString();
    EXPECT_EQ(run.err, QString());
    const QString bundle = QDir(vorlen.temporaryFolder()).filePath(QStringLiteral("Secret Shield Demo.vorlen"));
    EXPECT_EQ(run.out, bundle + QLatin1Char('\n'));
    expectCompleteDemo(bundle, QSize(1920, 1200), 12.0, true);
    const Result<MediaInfo> screen = probeMedia(QDir(bundle).filePath(QStringLiteral("screen.mov")));
    ASSERT_TRUE(screen.has_value());
    EXPECT_NEAR(screen->videoTracks[0].durationSeconds, 12.0, 0.05);
    EXPECT_DOUBLE_EQ(screen->videoTracks[0].nominalFrameRate, 30.0);
}

TEST(MakeSampleVerbTest, HelpPrintsTheUsageAndWritesNothing)
{
    for (const char* option : {"--help", "-h"}) {
        const VorlenProcess vorlen;
        const ProcessRun run = vorlen.run({QStringLiteral("make-sample"), QString::fromLatin1(option)});
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(run.out.startsWith(QStringLiteral("usage: vorlen make-sample"))) << run.out.toStdString();
        EXPECT_TRUE(QDir(vorlen.temporaryFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty())
            << option;
    }
}

TEST(MakeSampleVerbTest, AFolderThatCannotBeMadeFails)
{
    const VorlenProcess vorlen;
    const QString blocker = vorlen.path(QStringLiteral("file"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const ProcessRun run = vorlen.run({QStringLiteral("make-sample"), QDir(blocker).filePath(QStringLiteral("sub"))});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("error: "))) << run.out.toStdString();
    EXPECT_EQ(run.out.count(QLatin1Char('\n')), 1);
    EXPECT_EQ(run.err, QString());
}

TEST(MakeMusicVerbTest, RendersTheChosenTrackAndSaysHowLongItTook)
{
    const VorlenProcess vorlen;
    const ProcessRun run = vorlen.run(
        {QStringLiteral("make-music"), QStringLiteral("upbeat"), QStringLiteral("9"), QStringLiteral("out.m4a")},
        300000);
    ASSERT_EQ(run.status, 0) << run.out.toStdString();
    EXPECT_EQ(run.err, QString());
    const QRegularExpressionMatch line =
        QRegularExpression(QStringLiteral("^Upbeat — “[^”]+”, (\\d+\\.\\d) s of music in \\d+\\.\\d\\d s\n$"))
            .match(run.out);
    ASSERT_TRUE(line.hasMatch()) << run.out.toStdString();
    const Result<MediaInfo> written = probeMedia(QDir(vorlen.workFolder()).filePath(QStringLiteral("out.m4a")));
    ASSERT_TRUE(written.has_value());
    ASSERT_EQ(written->audioTracks.size(), 1u);
    EXPECT_EQ(written->audioTracks[0].channels, 2);
    EXPECT_NEAR(written->durationSeconds, line.captured(1).toDouble(), 0.1);
}

// The verb fills the music cache and a later call for the same track copies the cached file.
TEST(MakeMusicVerbTest, ASecondCallForTheSameTrackIsServedFromTheCache)
{
    const VorlenProcess vorlen;
    const QStringList arguments{QStringLiteral("make-music"), QStringLiteral("piano"), QStringLiteral("2"),
                                QStringLiteral("first.m4a")};
    ASSERT_EQ(vorlen.run(arguments, 300000).status, 0);
    const QString cached = QDir(vorlen.path(QStringLiteral("data/Vorlen/Music")))
                               .filePath(tracks(MusicGenre::piano).at(1).id() + QStringLiteral("-v1.m4a"));
    QFile cacheFile(cached);
    ASSERT_TRUE(cacheFile.open(QIODevice::ReadOnly)) << cached.toStdString();
    QFile first(QDir(vorlen.workFolder()).filePath(QStringLiteral("first.m4a")));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), cacheFile.readAll());
    cacheFile.close();

    // Another usable audio file in the cache's place shows where the second copy comes from.
    const QString other = QDir(vorlen.workFolder()).filePath(QStringLiteral("other.m4a"));
    ASSERT_EQ(vorlen.run({QStringLiteral("make-music"), QStringLiteral("jazz"), other}, 300000).status, 0);
    ASSERT_TRUE(QFile::remove(cached));
    ASSERT_TRUE(QFile::copy(other, cached));
    const ProcessRun again = vorlen.run(
        {QStringLiteral("make-music"), QStringLiteral("piano"), QStringLiteral("2"), QStringLiteral("second.m4a")},
        300000);
    ASSERT_EQ(again.status, 0) << again.out.toStdString();
    QFile second(QDir(vorlen.workFolder()).filePath(QStringLiteral("second.m4a")));
    QFile replaced(other);
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
    EXPECT_EQ(second.readAll(), replaced.readAll());
}

} // namespace
} // namespace vorlen
