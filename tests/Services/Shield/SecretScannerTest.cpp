#include "Services/Shield/SecretScanner.h"

#include "Platform/MediaFixtures.h"
#include "ScreenFixtures.h"
#include "ScreenMovie.h"
#include "Services/Shield/SecretDetector.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cmath>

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

// A change of a single cell (a character typed) waits half a second after the last read, not two.
TEST(SecretScannerTest, AOneCellChangeIsReadWithinHalfASecond)
{
    QTemporaryDir folder;
    const QString movie = QDir(folder.path()).filePath(QStringLiteral("dot.mp4"));
    ASSERT_TRUE(writeScreenMovie(movie, 30, 10, [](int i) {
        QImage image = plain(Qt::white);
        if (i >= 3) {
            QPainter(&image).fillRect(QRect(11, 10, 2, 2), Qt::black);
        }
        return image;
    }));
    CountingRecognizers recognizers;
    const Result<SecretScanResult> result = SecretScanner::scan(movie, {}, {}, recognizers);
    ASSERT_TRUE(result);
    ASSERT_EQ(result.value().readTimes.size(), 2u);
    EXPECT_NEAR(result.value().readTimes[1], 0.5, 0.01);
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

// Reads the AWS key at `box` on whole picture number `readOn` only (those as high as `height`), and nothing on
// any other: the recognizer missing a secret that stays on screen.
class OnceRecognizers final : public TextRecognizerFactory {
public:
    OnceRecognizers(QRectF box, int readOn) : box_(box), readOn_(readOn) {}
    Result<std::unique_ptr<TextRecognizer>> make() const override
    {
        class Once final : public TextRecognizer {
        public:
            Once(std::atomic<int>& calls, QRectF box, int readOn) : calls_(calls), box_(box), readOn_(readOn) {}
            Result<std::vector<RecognizedText>> recognize(const QImage& picture, double) override
            {
                if (picture.height() != 540 || calls_++ != readOn_) {
                    return std::vector<RecognizedText>{};
                }
                return std::vector<RecognizedText>{{QStringLiteral("AKIAIOSFODNN7EXAMPLE"), box_, {}}};
            }

        private:
            std::atomic<int>& calls_;
            QRectF box_;
            int readOn_;
        };
        return std::unique_ptr<TextRecognizer>(std::make_unique<Once>(calls_, box_, readOn_));
    }

private:
    QRectF box_;
    int readOn_;
    mutable std::atomic<int> calls_{0};
};

// The terminal with its AWS key up to frame `keyUntil` (scrolling up 4 px a frame when `scrolls`), then without
// it, and a counter in a corner whose digits change every 0.2 s, so frames keep being read. From frame
// `coveredFrom` a panel hides the lower two thirds of the screen (the frame is read whole again).
QImage terminalFrame(int i, bool scrolls, int keyUntil, int coveredFrom, QRectF* keyBox = nullptr)
{
    std::vector<ScreenLine> lines = terminalScreen();
    if (i >= keyUntil) {
        lines[1].secret.clear();
    }
    const ScreenFixture screen = drawScreen(lines, 16, ScreenTheme::dark, QSize(960, 540), scrolls ? 300 - 4 * i : 120);
    if (keyBox && !screen.secrets.empty()) {
        *keyBox = screen.secrets[0].box;
    }
    QImage image = screen.image;
    QPainter painter(&image);
    if (i >= coveredFrom) {
        painter.fillRect(QRect(0, 190, 960, 350), QColor(0x50, 0x60, 0x70));
    }
    painter.setPen(Qt::white);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(20);
    painter.setFont(font);
    painter.drawText(QPointF(760, 520), QString::number((i / 2) * 7919 + 100000));
    return image;
}

// Recognition reads the key once; the mask holds from the first frame that showed it (also when the reads
// before missed it) until the key leaves the screen, following it while it scrolls, and does not outlast it.
TEST(SecretScannerTest, AMaskHoldsWhileItsTextStaysOnScreen)
{
    struct Row {
        bool scrolls;
        int readOn;      // the whole read on which recognition sees the key
        int keyUntil;    // the first frame without the key
        int coveredFrom; // the first frame with the panel
    };
    for (const Row& row : {Row{false, 0, 30, 1000}, Row{true, 0, 30, 1000}, Row{false, 1, 50, 20}}) {
        const bool scrolls = row.scrolls;
        const int readOn = row.readOn;
        const int keyUntil = row.keyUntil;
        const int coveredFrom = row.coveredFrom;
        QTemporaryDir folder;
        const QString movie = QDir(folder.path()).filePath(QStringLiteral("terminal.mp4"));
        ASSERT_TRUE(
            writeScreenMovie(movie, 50, 10, [&](int i) { return terminalFrame(i, scrolls, keyUntil, coveredFrom); }));
        QRectF firstBox;
        terminalFrame(0, scrolls, keyUntil, coveredFrom, &firstBox);
        SecretScanOptions options;
        options.concurrency = 1;
        const Result<SecretScanResult> result =
            SecretScanner::scan(movie, options, {}, OnceRecognizers(firstBox, readOn));
        ASSERT_TRUE(result) << result.error().message.toStdString();
        EXPECT_EQ(result.value().readTimes.size(), static_cast<size_t>(result.value().framesRead));
        ASSERT_EQ(result.value().redactions.size(), 1u) << scrolls;
        const Redaction& mask = result.value().redactions[0];
        EXPECT_DOUBLE_EQ(mask.sourceStart, 0) << readOn;
        EXPECT_GE(mask.sourceEnd, keyUntil / 10.0) << scrolls;
        EXPECT_LE(mask.sourceEnd, keyUntil / 10.0 + 0.5) << scrolls;
        for (const int i : {5, 15, 25, 29}) {
            QRectF truth;
            terminalFrame(i, scrolls, keyUntil, coveredFrom, &truth);
            const std::optional<QRectF> masked = mask.rect(i / 10.0);
            ASSERT_TRUE(masked.has_value()) << scrolls << " " << i;
            EXPECT_TRUE(masked->contains(truth.adjusted(0.002, 0.002, -0.002, -0.002))) << scrolls << " frame " << i;
        }
    }
}

// Tesseract, noting the height of every picture it is given.
class HeightNotingRecognizers final : public TextRecognizerFactory {
public:
    Result<std::unique_ptr<TextRecognizer>> make() const override
    {
        class Noting final : public TextRecognizer {
        public:
            Noting(std::unique_ptr<TextRecognizer> engine, std::vector<int>& heights)
                : engine_(std::move(engine)), heights_(heights)
            {
            }
            Result<std::vector<RecognizedText>> recognize(const QImage& picture, double minimumTextHeight) override
            {
                heights_.push_back(picture.height());
                return engine_->recognize(picture, minimumTextHeight);
            }

        private:
            std::unique_ptr<TextRecognizer> engine_;
            std::vector<int>& heights_;
        };
        Result<std::unique_ptr<TextRecognizer>> engine = TesseractRecognizerFactory().make();
        if (!engine) {
            return engine.error();
        }
        return std::unique_ptr<TextRecognizer>(std::make_unique<Noting>(std::move(engine.value()), heights));
    }
    mutable std::vector<int> heights; // one worker: no lock needed
};

// A token typed into the last line of a terminal: only the band of rows that changed is read again, and the
// token's mask lands where the token is on the whole frame; the key read on the whole first frame stays masked.
TEST(SecretScannerTest, AChangeInOneBandIsReadThereAndMappedBack)
{
    QTemporaryDir folder;
    const QString movie = QDir(folder.path()).filePath(QStringLiteral("typed.mp4"));
    const auto screenAt = [](int i) {
        std::vector<ScreenLine> lines = terminalScreen();
        if (i < 8) {
            lines[4].secret.clear();
        }
        return drawScreen(lines, 16, ScreenTheme::dark, QSize(960, 540), 120);
    };
    ASSERT_TRUE(writeScreenMovie(movie, 20, 10, [&](int i) { return screenAt(i).image; }));
    HeightNotingRecognizers recognizers;
    SecretScanOptions options;
    options.concurrency = 1;
    const Result<SecretScanResult> result = SecretScanner::scan(movie, options, {}, recognizers);
    ASSERT_TRUE(result) << result.error().message.toStdString();
    ASSERT_EQ(recognizers.heights.size(), 2u);
    EXPECT_EQ(recognizers.heights[0], 540);
    EXPECT_LT(recognizers.heights[1], 540 / 3);
    const ScreenFixture typed = screenAt(19);
    bool slack = false;
    bool aws = false;
    for (const Redaction& redaction : result.value().redactions) {
        const QRectF& truth =
            redaction.label == QStringLiteral("AWS access key") ? typed.secrets[0].box : typed.secrets.back().box;
        if (redaction.label == QStringLiteral("AWS access key")) {
            aws = true;
        } else if (redaction.fingerprint == SecretDetector::fingerprint(typed.secrets.back().text)) {
            slack = true;
            EXPECT_GE(redaction.sourceStart, 0.6);
        } else {
            continue;
        }
        const std::optional<QRectF> masked = redaction.rect(1.5);
        ASSERT_TRUE(masked.has_value());
        EXPECT_TRUE(masked->contains(truth.adjusted(0.002, 0.002, -0.002, -0.002))) << redaction.preview.toStdString();
        EXPECT_GE(redaction.sourceEnd, 1.9) << redaction.preview.toStdString();
    }
    EXPECT_TRUE(aws);
    EXPECT_TRUE(slack);
}

// Terminals colour what they show; pure red and blue carry little luma, so on a dark ground such text is barely
// lighter than the ground in grey. A token drawn in them is read and masked like one in the terminal's own ink.
TEST(SecretScannerTest, ATokenInAColourOfLittleLumaIsMasked)
{
    for (const QColor colour : {QColor(255, 0, 0), QColor(40, 40, 255)}) {
        QTemporaryDir folder;
        const QString movie = QDir(folder.path()).filePath(QStringLiteral("coloured.mp4"));
        QImage picture(960, 540, QImage::Format_RGB32);
        picture.fill(QColor(0x1e, 0x1e, 0x1e));
        QFont font(QStringLiteral("DejaVu Sans Mono"));
        font.setPixelSize(16);
        const QFontMetricsF metrics(font);
        const QString name = QStringLiteral("//registry.npmjs.org/:_authToken=");
        const QString token = QStringLiteral("Zq8xLm2Wv9Rt4Kp7");
        const QPointF at(40, 120);
        {
            QPainter painter(&picture);
            painter.setFont(font);
            painter.setPen(QColor(0xd0, 0xd0, 0xd0));
            painter.drawText(QPointF(40, 80), QStringLiteral("registry=https://registry.npmjs.org/"));
            painter.drawText(at, name);
            painter.drawText(QPointF(40, 160), QStringLiteral("save-exact=true"));
            painter.setPen(colour);
            painter.drawText(at + QPointF(metrics.horizontalAdvance(name), 0), token);
        }
        const QRectF ink =
            metrics.tightBoundingRect(token).translated(at + QPointF(metrics.horizontalAdvance(name), 0));
        const QRectF truth(ink.x() / 960, ink.y() / 540, ink.width() / 960, ink.height() / 540);
        ASSERT_TRUE(writeScreenMovie(movie, 5, 10, [&](int) { return picture; }));
        const Result<SecretScanResult> result = SecretScanner::scan(movie, {}, {}, TesseractRecognizerFactory());
        ASSERT_TRUE(result) << result.error().message.toStdString();
        bool masked = false;
        for (const Redaction& redaction : result.value().redactions) {
            const std::optional<QRectF> rect = redaction.rect(0.2);
            masked = masked || (rect && rect->contains(truth.adjusted(0.002, 0.002, -0.002, -0.002)));
        }
        EXPECT_TRUE(masked) << colour.name().toStdString();
    }
}

// A token typed a few characters a frame reads as a secret only once most of it is there; its mask starts where
// its first characters appeared and covers the whole token at once.
TEST(SecretScannerTest, ATypedSecretIsMaskedFromItsFirstCharacters)
{
    QTemporaryDir folder;
    const QString movie = QDir(folder.path()).filePath(QStringLiteral("typing.mp4"));
    const QString token = QStringLiteral("ghp_R8mK2pQ9xL4vN7wT1zY6bC3dF5gH0jS2aE9u");
    constexpr int kFirstTyped = 6; // frame of the first characters, at 10 frames a second
    const auto screenAt = [&](int i) {
        std::vector<ScreenLine> lines = terminalScreen();
        lines.back() = ScreenLine{QStringLiteral("$ echo "), token.left(std::max(0, (i - kFirstTyped + 1) * 3)), {}};
        return drawScreen(lines, 16, ScreenTheme::dark, QSize(960, 540));
    };
    ASSERT_TRUE(writeScreenMovie(movie, 40, 10, [&](int i) { return screenAt(i).image; }));
    const Result<SecretScanResult> result = SecretScanner::scan(movie, {}, {}, TesseractRecognizerFactory());
    ASSERT_TRUE(result) << result.error().message.toStdString();
    const QRectF whole = screenAt(39).secrets.back().box;
    std::optional<double> start;
    for (const Redaction& redaction : result.value().redactions) {
        const std::optional<QRectF> last = redaction.rect(3.9);
        if (last && last->intersects(whole)) {
            start = std::min(start.value_or(redaction.sourceStart), redaction.sourceStart);
            // From its first frame on, the mask covers what was typed by then.
            const double first = std::max(redaction.sourceStart, kFirstTyped / 10.0);
            const std::optional<QRectF> early = redaction.rect(first + 0.05);
            ASSERT_TRUE(early.has_value());
            const QRectF typed = screenAt(static_cast<int>(std::lround(first * 10))).secrets.back().box;
            EXPECT_TRUE(early->contains(typed.adjusted(0.002, 0.002, -0.002, -0.002))) << first;
        }
    }
    ASSERT_TRUE(start.has_value());
    EXPECT_LE(*start, kFirstTyped / 10.0);
}

// A URL with a user name and password typed at a prompt, in several rhythms (steady, two keys a frame, pauses in
// the user name and in the password): from the first frame on which six characters of `user:password` stand on
// screen, a mask covers all of them that are there. A frame read before the password begins shows the user name on
// its own: the secret's start.
TEST(SecretScannerTest, AUrlsCredentialsTypedAtAPromptAreMaskedFromTheirSixthCharacter)
{
    struct Typing {
        const char* name;
        const char* scheme;
        const char* credentials;
        int perFrame; // keys a frame
        int pauseAt;  // characters of the credentials typed before a pause of 1.5 s; -1 for none
    };
    const Typing typings[] = {
        {"steady", "psql postgres://", "report_ro:K8#vT2!pW5mQz", 1, -1},
        {"two keys a frame", "mysql --url mysql://", "deploy:Tz8mQ4vLx2Rk", 2, -1},
        {"pause in the user name", "redis-cli -u redis://", "cacheadmin:Wq7hN3zRk8Lp", 1, 7},
        {"pause after the colon", "psql postgres://", "billing_rw:Hq4mZr8Tw2x", 1, 11},
    };
    for (const Typing& typing : typings) {
        SCOPED_TRACE(typing.name);
        QTemporaryDir folder;
        const QString movie = QDir(folder.path()).filePath(QStringLiteral("prompt.mp4"));
        const QString credentials = QString::fromLatin1(typing.credentials);
        const QString typed = credentials + QStringLiteral("@db.internal/app");
        constexpr int kFirstTyped = 5;
        constexpr int kPause = 15;
        // Characters of `typed` on screen on frame i.
        const auto typedAt = [&](int i) {
            int keys = std::max(0, i - kFirstTyped + 1) * typing.perFrame;
            if (typing.pauseAt >= 0 && keys > typing.pauseAt) {
                keys = std::max(typing.pauseAt, keys - kPause * typing.perFrame);
            }
            return static_cast<int>(std::min<qsizetype>(keys, typed.size()));
        };
        int frames = kFirstTyped;
        while (typedAt(frames) < typed.size()) {
            ++frames;
        }
        frames += 10;
        const auto screenAt = [&](int i) {
            const int keys = typedAt(i);
            std::vector<ScreenLine> lines = terminalScreen();
            // The text cursor, a block, stands after what is typed.
            lines.back() = ScreenLine{QStringLiteral("$ ") + QString::fromLatin1(typing.scheme), credentials.left(keys),
                                      typed.mid(credentials.size(), std::max<qsizetype>(0, keys - credentials.size())) +
                                          QChar(0x2588)};
            return drawScreen(lines, 16, ScreenTheme::dark, QSize(960, 540));
        };
        ASSERT_TRUE(writeScreenMovie(movie, frames, 10, [&](int i) { return screenAt(i).image; }));
        const Result<SecretScanResult> result = SecretScanner::scan(movie, {}, {}, TesseractRecognizerFactory());
        ASSERT_TRUE(result) << result.error().message.toStdString();
        std::vector<int> legible;
        for (int i = 0; i < frames; ++i) {
            if (std::min<qsizetype>(typedAt(i), credentials.size()) < 6) {
                continue;
            }
            const QRectF box = screenAt(i).secrets.back().box.adjusted(0.002, 0.002, -0.002, -0.002);
            const double t = (i + 0.5) / 10.0;
            const bool covered = std::any_of(result.value().redactions.begin(), result.value().redactions.end(),
                                             [&](const Redaction& redaction) {
                                                 const std::optional<QRectF> rect = redaction.rect(t);
                                                 return rect && rect->contains(box);
                                             });
            if (!covered) {
                legible.push_back(i);
            }
        }
        EXPECT_TRUE(legible.empty()) << "frames with the credentials legible: " << ::testing::PrintToString(legible);
    }
}

// A pager over a long file, 16 rows shown, with one token on row 30 of the file; whole rows only, so the token is
// either wholly on screen or not at all.
struct Pager {
    static constexpr int kRows = 16;
    static constexpr int kTokenRow = 30;

    // The screen with file row `top` at the top.
    static ScreenFixture at(int top)
    {
        std::vector<ScreenLine> lines;
        for (int row = top; row < top + kRows; ++row) {
            if (row == kTokenRow) {
                lines.push_back(
                    {QStringLiteral("export TOKEN="), QStringLiteral("ghp_R8mK2pQ9xL4vN7wT1zY6bC3dF5gH0jS2aE9u"), {}});
            } else {
                lines.push_back({QStringLiteral("%1 the quiet river runs past the old mill at dawn").arg(row), {}, {}});
            }
        }
        return drawScreen(lines, 16, ScreenTheme::dark, QSize(960, 540), 20);
    }
};

// Recordings of a pager that scrolls back by `rows` rows a frame until the token is on screen, holds, scrolls on
// until it is gone, then jumps a page back to it, jumps with it a half page down and jumps away. The masks follow
// it on every frame, not only on the frames read: each frame that shows the token has a mask over it, masks sit on
// the token and nowhere else, and no mask shows more than two frames away from a frame with the token.
TEST(SecretScannerTest, MasksFollowScrollingAndPageJumpsFrameByFrame)
{
    for (const int rows : {1, 3}) {
        std::vector<int> tops; // file row at the top of each frame
        const auto hold = [&](int top, int frames) { tops.insert(tops.end(), static_cast<size_t>(frames), top); };
        const auto scroll = [&](int from, int to) {
            for (int top = from; top != to;) {
                top = from < to ? std::min(top + rows, to) : std::max(top - rows, to);
                tops.push_back(top);
            }
        };
        hold(40, 12);
        scroll(40, 22); // back: the token comes in at the top and moves down
        hold(22, 20);
        scroll(22, 40); // on: it moves up and leaves at the top
        hold(40, 30);   // a second: longer than the half second over which one secret's two sightings join
        hold(23, 15);   // a page back: it is on row 7
        hold(16, 15);   // half a page back: it jumps to row 14
        hold(40, 15);   // away
        QTemporaryDir folder;
        const QString movie = QDir(folder.path()).filePath(QStringLiteral("pager.mp4"));
        constexpr double kFps = 30;
        ASSERT_TRUE(writeScreenMovie(movie, static_cast<int>(tops.size()), kFps,
                                     [&](int i) { return Pager::at(tops[static_cast<size_t>(i)]).image; }));
        const Result<SecretScanResult> result = SecretScanner::scan(movie, {}, {}, TesseractRecognizerFactory());
        ASSERT_TRUE(result) << result.error().message.toStdString();
        const std::vector<Redaction>& masks = result.value().redactions;
        ASSERT_FALSE(masks.empty()) << rows;
        const double pitch = 1.0 / Pager::kRows; // more than a row's height, as a fraction of the screen
        // Frames from each frame to the nearest that shows the token: a mask may start a frame early and end a
        // frame late (its margin), besides the frame the token leaves on.
        std::vector<int> fromShown(tops.size(), 1000);
        for (size_t i = 0; i < tops.size(); ++i) {
            for (size_t j = 0; j < tops.size(); ++j) {
                if (tops[j] <= Pager::kTokenRow && Pager::kTokenRow < tops[j] + Pager::kRows) {
                    fromShown[i] = std::min(fromShown[i], std::abs(static_cast<int>(i) - static_cast<int>(j)));
                }
            }
        }
        for (size_t i = 0; i < tops.size(); ++i) {
            const double time = static_cast<double>(i) / kFps;
            const ScreenFixture screen = Pager::at(tops[i]);
            const std::optional<QRectF> token =
                screen.secrets.empty() ? std::nullopt : std::optional<QRectF>(screen.secrets[0].box);
            bool covered = false;
            for (const Redaction& mask : masks) {
                const std::optional<QRectF> masked = mask.rect(time);
                if (!masked) {
                    continue;
                }
                if (token) {
                    covered = covered || masked->contains(token->adjusted(0.002, 0.002, -0.002, -0.002));
                    EXPECT_TRUE(token->adjusted(-0.05, -pitch / 2, 0.05, pitch / 2).contains(*masked))
                        << rows << " rows a frame, frame " << i << ": a mask off the token";
                } else {
                    EXPECT_LE(fromShown[i], 2) << rows << " rows a frame, frame " << i << ": a mask without its token";
                }
            }
            if (token) {
                EXPECT_TRUE(covered) << rows << " rows a frame, frame " << i << ": the token is readable";
            }
        }
    }
}

} // namespace
} // namespace vorlen
