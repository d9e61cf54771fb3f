#include "Services/Shield/SecretScanner.h"

#include "Platform/MediaFixtures.h"
#include "ScreenFixtures.h"
#include "ScreenMovie.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>

#include <atomic>

namespace vorlen {
namespace {

// Counts the pictures it is asked to read and finds nothing.
class CountingRecognizers final : public TextRecognizerFactory {
public:
    Result<std::unique_ptr<TextRecognizer>> make() const override
    {
        class Counting final : public TextRecognizer {
        public:
            explicit Counting(std::atomic<int>& reads) : reads_(reads) {}
            Result<std::vector<RecognizedText>> recognize(const QImage&, double) override
            {
                ++reads_;
                return std::vector<RecognizedText>{};
            }

        private:
            std::atomic<int>& reads_;
        };
        return std::unique_ptr<TextRecognizer>(std::make_unique<Counting>(reads));
    }
    mutable std::atomic<int> reads{0};
};

QImage plain(QColor color)
{
    QImage image(320, 180, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

TEST(SecretScannerTest, AStillRecordingIsReadOnce)
{
    QTemporaryDir folder;
    const QString movie = QDir(folder.path()).filePath(QStringLiteral("still.mp4"));
    ASSERT_TRUE(writeScreenMovie(movie, 30, 10, [](int) { return plain(Qt::white); }));
    CountingRecognizers recognizers;
    std::vector<double> reported;
    const Result<SecretScanResult> result = SecretScanner::scan(
        movie, {}, [&](double f) { reported.push_back(f); }, recognizers);
    ASSERT_TRUE(result) << result.error().message.toStdString();
    EXPECT_EQ(result.value().framesDecoded, 30);
    EXPECT_EQ(result.value().framesRead, 1);
    EXPECT_EQ(recognizers.reads.load(), 1);
    EXPECT_NEAR(result.value().duration, 3, 0.01);
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), 1.0);
    for (size_t i = 0; i + 1 < reported.size(); ++i) {
        EXPECT_LE(reported[i], 0.99);
    }
}

TEST(SecretScannerTest, AChangingPictureIsReadOncePerChangeAndARangeLimitsTheScan)
{
    QTemporaryDir folder;
    const QString movie = QDir(folder.path()).filePath(QStringLiteral("changes.mp4"));
    // A new picture every second for 4 s.
    ASSERT_TRUE(writeScreenMovie(movie, 40, 10, [](int i) { return plain(QColor::fromHsv((i / 10) * 80, 200, 200)); }));
    CountingRecognizers recognizers;
    SecretScanOptions options;
    options.concurrency = 0;
    Result<SecretScanResult> result = SecretScanner::scan(movie, options, {}, recognizers);
    ASSERT_TRUE(result);
    EXPECT_EQ(result.value().framesRead, 4);

    options.range = std::make_pair(-5.0, 99.0);
    result = SecretScanner::scan(movie, options, {}, recognizers);
    ASSERT_TRUE(result);
    EXPECT_NEAR(result.value().duration, 4, 0.01); // from 0 to the recording's end

    options.range = std::make_pair(1.5, 2.5);
    result = SecretScanner::scan(movie, options, {}, recognizers);
    ASSERT_TRUE(result);
    EXPECT_EQ(result.value().framesRead, 2);
    EXPECT_NEAR(result.value().duration, 1, 0.01);
}

TEST(SecretScannerTest, FailuresNameTheirCause)
{
    QTemporaryDir folder;
    const QString audio = QDir(folder.path()).filePath(QStringLiteral("voice.m4a"));
    fixtures::MovieSpec spec;
    spec.video.reset();
    spec.audio = fixtures::AudioSpec{};
    ASSERT_TRUE(fixtures::writeTestMovie(audio, spec));
    const Result<SecretScanResult> noVideo = SecretScanner::scan(audio, {}, {}, CountingRecognizers());
    ASSERT_FALSE(noVideo);
    EXPECT_EQ(noVideo.error().message, QStringLiteral("voice.m4a has no video track"));

    const QString movie = QDir(folder.path()).filePath(QStringLiteral("still.mp4"));
    ASSERT_TRUE(writeScreenMovie(movie, 10, 10, [](int) { return plain(Qt::white); }));
    const std::atomic<bool> cancelled{true};
    const Result<SecretScanResult> stopped = SecretScanner::scan(movie, {}, {}, CountingRecognizers(), &cancelled);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().code, Error::Code::cancelled);
}

// A token in a terminal scrolls up for 2 s: the scan makes one mask whose track follows it.
TEST(SecretScannerTest, AScrollingTokenIsOneMaskThatFollowsIt)
{
    QTemporaryDir folder;
    const QString movie = QDir(folder.path()).filePath(QStringLiteral("scroll.mp4"));
    const std::vector<ScreenLine> lines = terminalScreen();
    const auto frameAt = [&](int i) { return drawScreen(lines, 16, ScreenTheme::dark, QSize(960, 540), 300 - 6 * i); };
    ASSERT_TRUE(writeScreenMovie(movie, 20, 10, [&](int i) { return frameAt(i).image; }));
    const Result<SecretScanResult> result = SecretScanner::scan(movie, {}, {}, TesseractRecognizerFactory());
    ASSERT_TRUE(result) << result.error().message.toStdString();
    int awsMasks = 0;
    for (const Redaction& redaction : result.value().redactions) {
        if (redaction.label != QStringLiteral("AWS access key")) {
            continue;
        }
        ++awsMasks;
        for (const int i : {0, 10, 19}) {
            const QRectF truth = frameAt(i).secrets[0].box;
            const std::optional<QRectF> masked = redaction.rect(i / 10.0);
            ASSERT_TRUE(masked.has_value()) << i;
            EXPECT_TRUE(masked->contains(truth.adjusted(0.002, 0.002, -0.002, -0.002))) << i;
        }
    }
    EXPECT_EQ(awsMasks, 1);
}

// Reads the AWS key at `box` on the first picture only, and nothing on any later one: the recognizer missing a
// secret that stays on screen.
class OnceRecognizers final : public TextRecognizerFactory {
public:
    explicit OnceRecognizers(QRectF box) : box_(box) {}
    Result<std::unique_ptr<TextRecognizer>> make() const override
    {
        class Once final : public TextRecognizer {
        public:
            Once(std::atomic<int>& calls, QRectF box) : calls_(calls), box_(box) {}
            Result<std::vector<RecognizedText>> recognize(const QImage&, double) override
            {
                if (calls_++ > 0) {
                    return std::vector<RecognizedText>{};
                }
                return std::vector<RecognizedText>{{QStringLiteral("AKIAIOSFODNN7EXAMPLE"), box_, {}}};
            }

        private:
            std::atomic<int>& calls_;
            QRectF box_;
        };
        return std::unique_ptr<TextRecognizer>(std::make_unique<Once>(calls_, box_));
    }

private:
    QRectF box_;
    mutable std::atomic<int> calls_{0};
};

// The terminal with its AWS key for the first 3 s (scrolling up 4 px a frame when `scrolls`), then without it,
// and a counter in a corner that changes every 0.2 s, so frames keep being read.
QImage terminalFrame(int i, bool scrolls, QRectF* keyBox = nullptr)
{
    std::vector<ScreenLine> lines = terminalScreen();
    if (i >= 30) {
        lines[1].secret.clear();
    }
    const ScreenFixture screen = drawScreen(lines, 16, ScreenTheme::dark, QSize(960, 540), scrolls ? 300 - 4 * i : 120);
    if (keyBox && !screen.secrets.empty()) {
        *keyBox = screen.secrets[0].box;
    }
    QImage image = screen.image;
    QPainter painter(&image);
    painter.setPen(Qt::white);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 12));
    painter.drawText(QPointF(860, 520), QString::number(i / 2));
    return image;
}

// Recognition reads the key once; the mask holds from then until the key leaves the screen, following it while
// it scrolls, and does not outlast it.
TEST(SecretScannerTest, AMaskHoldsWhileItsTextStaysOnScreen)
{
    for (const bool scrolls : {false, true}) {
        QTemporaryDir folder;
        const QString movie = QDir(folder.path()).filePath(QStringLiteral("terminal.mp4"));
        ASSERT_TRUE(writeScreenMovie(movie, 50, 10, [&](int i) { return terminalFrame(i, scrolls); }));
        QRectF firstBox;
        terminalFrame(0, scrolls, &firstBox);
        SecretScanOptions options;
        options.concurrency = 1;
        const Result<SecretScanResult> result = SecretScanner::scan(movie, options, {}, OnceRecognizers(firstBox));
        ASSERT_TRUE(result) << result.error().message.toStdString();
        EXPECT_EQ(result.value().readTimes.size(), static_cast<size_t>(result.value().framesRead));
        ASSERT_EQ(result.value().redactions.size(), 1u) << scrolls;
        const Redaction& mask = result.value().redactions[0];
        EXPECT_DOUBLE_EQ(mask.sourceStart, 0);
        EXPECT_GE(mask.sourceEnd, 3.0) << scrolls;
        EXPECT_LE(mask.sourceEnd, 3.5) << scrolls;
        for (const int i : {5, 15, 25, 29}) {
            QRectF truth;
            terminalFrame(i, scrolls, &truth);
            const std::optional<QRectF> masked = mask.rect(i / 10.0);
            ASSERT_TRUE(masked.has_value()) << scrolls << " " << i;
            EXPECT_TRUE(masked->contains(truth.adjusted(0.002, 0.002, -0.002, -0.002))) << scrolls << " frame " << i;
        }
    }
}

} // namespace
} // namespace vorlen
