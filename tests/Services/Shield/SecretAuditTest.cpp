#include "Services/Shield/SecretShield.h"

#include "Core/ProjectFixtures.h"
#include "Export/Exporter.h"
#include "ScreenFixtures.h"
#include "ScreenMovie.h"
#include "Services/Shield/SecretDetector.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

namespace vorlen {
namespace {

constexpr double kSeconds = 1.5;
constexpr int kAuditWidth = 1280;
const QSize kScreen(960, 540);

// Reads nothing on any picture (text that does not read, as on some backgrounds), or fails.
class BlindRecognizers final : public TextRecognizerFactory {
public:
    explicit BlindRecognizers(bool fails = false) : fails_(fails) {}
    Result<std::unique_ptr<TextRecognizer>> make() const override
    {
        class Blind final : public TextRecognizer {
        public:
            explicit Blind(bool fails) : fails_(fails) {}
            Result<std::vector<RecognizedText>> recognize(const QImage&, double) override
            {
                if (fails_) {
                    return Error::make(Error::Code::generic, QStringLiteral("engine failed"));
                }
                return std::vector<RecognizedText>{};
            }

        private:
            bool fails_;
        };
        return std::unique_ptr<TextRecognizer>(std::make_unique<Blind>(fails_));
    }

private:
    bool fails_;
};

struct Look {
    const char* gradient;
    double padding;
    bool zoomed; // a fixed zoom of 1.8 over the whole movie, aimed at the upper left
};

// A terminal with planted secrets recorded for 1.5 s, masked from the planted boxes, exported with each look.
class SecretAuditExportTest : public testing::TestWithParam<Look> {
protected:
    void SetUp() override
    {
        const ScreenFixture screen = drawScreen(terminalScreen(), 20, ScreenTheme::dark, kScreen);
        secrets_ = screen.secrets;
        ASSERT_TRUE(writeScreenMovie(QDir(bundle_.path()).filePath(QStringLiteral("screen.mp4")),
                                     static_cast<int>(kSeconds * 10), 10, [&](int) { return screen.image; }));
        project_ = projectWith({recordingClip(0, kSeconds)});
        project_.recording = RecordingInfo(kScreen.width(), kScreen.height(), QRectF(QPointF(), kScreen), kSeconds);
        project_.recording->screenFile = QStringLiteral("screen.mp4");
        project_.recording->eventsFile.reset();
        project_.canvas.preset = AspectPreset::automatic;
        project_.background.gradientID = QString::fromLatin1(GetParam().gradient);
        project_.background.padding = GetParam().padding;
        if (GetParam().zoomed) {
            ZoomSegment zoom(0, kSeconds, 1.8, FixedFocus{0.3, 0.3});
            zoom.easeIn = 0;
            zoom.easeOut = 0;
            project_.zooms.push_back(zoom);
        }
        for (const PlantedSecret& secret : secrets_) {
            const QRectF box = secret.box.adjusted(-0.004, -0.008, 0.004, 0.008);
            Redaction redaction(SecretKind::apiKey, SecretDetector::mask(secret.text, SecretKind::apiKey),
                                SecretDetector::fingerprint(secret.text), 0, kSeconds,
                                {RedactionKey{0, CGRectCodable(box)}});
            redaction.status = RedactionStatus::accepted;
            project_.overlays.push_back(SecretShield::overlay(redaction, project_));
        }
        unmasked_ = exported(SecretShield::unmaskedReference(project_), QStringLiteral("unmasked.mp4"));
    }

    QString exported(const Project& project, const QString& name) const
    {
        const QString path = QDir(bundle_.path()).filePath(name);
        ExportOptions options;
        options.format = ExportFormat::mp4H264;
        options.quality = ExportQuality::best;
        Exporter exporter(project, bundle_.path(), RecordingEvents{}, options);
        const Result<void> written = exporter.run(path, {}, {});
        EXPECT_TRUE(written) << written.error().message.toStdString();
        return path;
    }

    // Audits `project` (project_ unless given) against the movie at `path`. Times sit mid-frame, as an export at
    // 30 fps shows them.
    SecretShield::AuditReport audit(const QString& path, const TextRecognizerFactory& recognizers,
                                    std::vector<double> times = {0.05, 0.75, 1.35},
                                    const Project* project = nullptr) const
    {
        const Project& audited = project ? *project : project_;
        const SecretShield::AuditFrames frames{SecretShield::movieFrames(path), SecretShield::movieFrames(unmasked_),
                                               SecretShield::placer(audited, RecordingEvents{})};
        const Result<SecretShield::AuditReport> report =
            SecretShield::audit(audited, times, kAuditWidth, {}, frames, recognizers);
        EXPECT_TRUE(report) << report.error().message.toStdString();
        return report ? report.value() : SecretShield::AuditReport{};
    }

    QTemporaryDir bundle_;
    std::vector<PlantedSecret> secrets_;
    Project project_{QStringLiteral("Audited")};
    QString unmasked_;
};

// Each leak is a secret read in the output, or read beside a mask that covers only part of it; the preview is the
// text read, masked.
void expectReadLeaks(const SecretShield::AuditReport& report, const std::vector<PlantedSecret>& secrets)
{
    for (const SecretShield::Leak& leak : report.leaks) {
        EXPECT_FALSE(leak.preview.isEmpty());
        EXPECT_FALSE(leak.fingerprint.isEmpty());
        for (const PlantedSecret& secret : secrets) {
            EXPECT_FALSE(leak.preview.contains(secret.text)) << leak.preview.toStdString();
        }
    }
}

// At every time asked for, at least one leak.
void expectLeaksAtEveryTime(const SecretShield::AuditReport& report)
{
    for (const double time : report.times) {
        EXPECT_TRUE(std::any_of(report.leaks.begin(), report.leaks.end(),
                                [&](const SecretShield::Leak& leak) { return leak.time == time; }))
            << "nothing leaks at " << time;
    }
}

TEST_P(SecretAuditExportTest, EveryMaskInPlaceIsCleanAndWhatAMaskMissesLeaks)
{
    ASSERT_GE(secrets_.size(), 4u);
    const TesseractRecognizerFactory recognizers;
    const SecretShield::AuditReport clean = audit(exported(project_, QStringLiteral("masked.mp4")), recognizers);
    EXPECT_TRUE(clean.leaks.empty()) << clean.leaks.front().time << " " << clean.leaks.front().preview.toStdString();
    EXPECT_TRUE(clean.unread.empty());
    EXPECT_TRUE(clean.clean());

    // The export lacks one mask (taken out on purpose); the audited project still has it. Its secret reads.
    Project missingOne = project_;
    missingOne.overlays.erase(missingOne.overlays.begin() + 1);
    const SecretShield::AuditReport leaking = audit(exported(missingOne, QStringLiteral("missing.mp4")), recognizers);
    EXPECT_FALSE(leaking.clean());
    expectLeaksAtEveryTime(leaking);
    expectReadLeaks(leaking, secrets_);

    // A mask as wide as only the first half of its secret leaves the rest legible (under the zoom, that rest lies
    // outside the frame).
    if (GetParam().zoomed) {
        return;
    }
    Project halfCovered = project_;
    for (RedactionKey& key : halfCovered.overlays[2].redaction->track) {
        QRectF box = key.rect.rect();
        box.setWidth(box.width() / 2);
        key.rect = CGRectCodable(box);
    }
    const SecretShield::AuditReport half =
        audit(exported(halfCovered, QStringLiteral("half.mp4")), recognizers, {0.05, 0.75, 1.35}, &halfCovered);
    EXPECT_FALSE(half.clean());
    expectLeaksAtEveryTime(half);
    expectReadLeaks(half, secrets_);
}

// Without a single mask, the frames where the picture changed are still read, and every secret on them leaks.
TEST_P(SecretAuditExportTest, WhatNoMaskCoversIsReadToo)
{
    Project bare = project_;
    bare.overlays.clear();
    const QString path = exported(bare, QStringLiteral("bare.mp4"));
    EXPECT_TRUE(SecretShield::checkTimes(bare, std::nullopt).empty());
    const Result<std::vector<double>> times = SecretShield::readTimes(bare, bundle_.path(), std::nullopt, path, {});
    ASSERT_TRUE(times) << times.error().message.toStdString();
    ASSERT_FALSE(times.value().empty());
    EXPECT_EQ(times.value().front(), 0);
    const SecretShield::AuditReport report = audit(path, TesseractRecognizerFactory(), times.value(), &bare);
    EXPECT_FALSE(report.clean());
    expectLeaksAtEveryTime(report);
    expectReadLeaks(report, secrets_);
    // The same from the render: the screen recording's changes, at the timeline times that show them.
    const Result<std::vector<double>> rendered =
        SecretShield::readTimes(bare, bundle_.path(), std::nullopt, std::nullopt, {});
    ASSERT_TRUE(rendered);
    EXPECT_EQ(rendered.value(), times.value());
}

// A leak is only ever what was read: with nothing legible to recognition, a missing mask reports nothing.
TEST_P(SecretAuditExportTest, NothingReadIsNoLeak)
{
    Project missingOne = project_;
    missingOne.overlays.erase(missingOne.overlays.begin() + 1);
    const SecretShield::AuditReport blind =
        audit(exported(missingOne, QStringLiteral("missing.mp4")), BlindRecognizers());
    EXPECT_TRUE(blind.leaks.empty());
}

INSTANTIATE_TEST_SUITE_P(Backgrounds, SecretAuditExportTest,
                         testing::Values(Look{"bigsur", 0.06, false}, Look{"peach", 0.15, false},
                                         Look{"midnight", 0.0, true}));

// Reads the dark ink of a picture (grey below 120) as one line assigning a password, with the box recognition gives
// the first row under a window's title bar: reaching up into the bar by `reach.above` times the text's height, and
// below the text by `reach.below` times it. What it
// reads follows how dark the ink is: black is the password (followed by `after`), dark grey the password with its
// last letter misread, mid grey (blur) letters that are not the password.
struct InkReach {
    double above = 0.75;
    double below = 0;
};
class InkRecognizers final : public TextRecognizerFactory {
public:
    explicit InkRecognizers(InkReach reach = {}, QString after = {}) : reach_(reach), after_(std::move(after)) {}
    Result<std::unique_ptr<TextRecognizer>> make() const override
    {
        class Ink final : public TextRecognizer {
        public:
            Ink(InkReach reach, QString after) : reach_(reach), after_(std::move(after)) {}
            Result<std::vector<RecognizedText>> recognize(const QImage& picture, double) override
            {
                const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
                QRect ink;
                int darkest = 255;
                for (int y = 0; y < grey.height(); ++y) {
                    for (int x = 0; x < grey.width(); ++x) {
                        const int level = grey.constScanLine(y)[x];
                        if (level < 120) {
                            ink = ink.united(QRect(x, y, 1, 1));
                            darkest = std::min(darkest, level);
                        }
                    }
                }
                if (ink.isEmpty()) {
                    return std::vector<RecognizedText>{};
                }
                const QString text = darkest < 30   ? QStringLiteral("password=Hq4mZr8Tw2xLp") + after_
                                     : darkest < 70 ? QStringLiteral("password=Hq4mZr8Tw2xLq")
                                                    : QStringLiteral("password=llllNNNTzz");
                const double w = picture.width();
                const double h = picture.height();
                const double top = std::max(ink.top() - reach_.above * ink.height(), 0.0) / h;
                const double bottom = std::min(ink.bottom() + 1 + reach_.below * ink.height(), h) / h;
                const double advance = ink.width() / w / static_cast<double>(text.size());
                RecognizedText piece{text, QRectF(ink.left() / w, top, ink.width() / w, bottom - top), {}};
                for (qsizetype i = 0; i < text.size(); ++i) {
                    piece.characterBoxes.emplace_back(ink.left() / w + static_cast<double>(i) * advance, top, advance,
                                                      bottom - top);
                }
                return std::vector<RecognizedText>{piece};
            }

        private:
            InkReach reach_;
            QString after_;
        };
        return std::unique_ptr<TextRecognizer>(std::make_unique<Ink>(reach_, after_));
    }

private:
    InkReach reach_;
    QString after_;
};

// A row of glyph-like strokes in `level` of grey on a light ground, four pixels under a window's title bar (the
// terminal's border and line spacing).
const QSize kRowScreen(640, 360);
const QRect kGlyphs(100, 40, 240, 16);

QImage rowUnderTitleBar(int level, bool cursor = false)
{
    QImage picture(kRowScreen, QImage::Format_RGB32);
    picture.fill(QColor(245, 245, 245));
    for (int y = 0; y < kGlyphs.top() - 4; ++y) {
        for (int x = 0; x < kRowScreen.width(); ++x) {
            picture.setPixel(x, y, qRgb(150, 160, 190));
        }
    }
    if (level < 0) {
        return picture;
    }
    for (int x = kGlyphs.left(); x < kGlyphs.right(); x += 10) {
        for (int y = kGlyphs.top(); y <= kGlyphs.bottom(); ++y) {
            for (int dx = 0; dx < 3; ++dx) {
                picture.setPixel(x + dx, y, qRgb(level, level, level));
            }
        }
    }
    if (cursor) {
        // A block cursor right after the text, as tall as the row.
        for (int y = kGlyphs.top() - 3; y <= kGlyphs.bottom() + 3; ++y) {
            for (int x = kGlyphs.right() + 3; x < kGlyphs.right() + 23; ++x) {
                picture.setPixel(x, y, qRgb(level, level, level));
            }
        }
    }
    return picture;
}

// The leaks of an audit at one time of a project with one accepted mask over the password, the mask placed at
// `mask` (pixels) over `output`, with `unmasked` the same frame without it.
std::vector<SecretShield::Leak> rowLeaks(const QImage& output, const QImage& unmasked, const QRectF& mask,
                                         const TextRecognizerFactory& recognizers)
{
    Project project = projectWith({recordingClip(0, 1)});
    project.recording = RecordingInfo(kRowScreen.width(), kRowScreen.height(), QRectF(QPointF(), kRowScreen), 1);
    Redaction redaction(SecretKind::envValue, QStringLiteral("Hq••••••Lp"),
                        SecretDetector::fingerprint(QStringLiteral("Hq4mZr8Tw2xLp")), 0, 1,
                        {RedactionKey{0, CGRectCodable(QRectF(0.1, 0.1, 0.5, 0.06))}});
    redaction.status = RedactionStatus::accepted;
    project.overlays.push_back(SecretShield::overlay(redaction, project));
    const auto frames = [](const QImage& picture) {
        return [picture](const std::vector<double>& times, int) -> Result<std::vector<QImage>> {
            return std::vector<QImage>(times.size(), picture);
        };
    };
    const SecretShield::MaskPlacer place = [mask](double, QSize, const Redaction&) -> std::optional<QRectF> {
        return mask;
    };
    const Result<SecretShield::AuditReport> report =
        SecretShield::audit(project, {0.5}, kRowScreen.width(), {},
                            SecretShield::AuditFrames{frames(output), frames(unmasked), place}, recognizers);
    EXPECT_TRUE(report) << report.error().message.toStdString();
    EXPECT_TRUE(report && report.value().unread.empty());
    return report ? report.value().leaks : std::vector<SecretShield::Leak>{};
}

// The first row of a window, right under its title bar: recognition's box of the row reaches into the bar, by more
// than the row's height at times, and while the secret is typed it takes the block cursor after it for letters of
// it, or the closing quote before the cursor for one more letter ("river!4668Kq1"). A mask over the row's ink covers
// the secret, the cursor beside it or not; one over the password and not the letter read after it covers it too;
// one over the upper half of the ink, or short of its last letters, does not.
TEST(SecretAuditTest, AMaskIsHeldAgainstTheInkOfItsRow)
{
    // Whatever the masks leave open, the output itself reads as nothing: only the unmasked frame tells.
    const QImage output = rowUnderTitleBar(-1);
    const QRectF whole = QRectF(kGlyphs).adjusted(-4, -2, 4, 2);
    struct Row {
        const char* name;
        bool cursor;
        QRectF mask; // pixels of the output frame
        bool leaks;
        InkReach reach{};
        const char* after = ""; // read after the password
        // Partly covered, or not at all.
        SecretShield::Leak::Evidence evidence = SecretShield::Leak::Evidence::uncovered;
    };
    // As in a terminal recorded at 1080p: the mask with the scanner's margin, recognition's box reaching up into the
    // bar by more rows than the ink has, and down into the next row.
    const QRectF tall = QRectF(kGlyphs).adjusted(-4, -5, 4, 5);
    const InkReach far{1.4, 1.7};
    const Row rows[] = {
        {"the row's ink", false, whole, false},
        {"the row's ink, the box reaching far into the bar", false, tall, false, far},
        {"the row's ink, the cursor after it", true, whole, false},
        {"the upper half of the ink", false, whole.adjusted(0, 0, 0, -kGlyphs.height() / 2), true},
        {"the upper half of the ink, the box reaching far into the bar", false,
         tall.adjusted(0, 0, 0, -kGlyphs.height() / 2 - 5), true, far},
        {"short of the last letters, the cursor after them", true, whole.adjusted(0, 0, -30, 0), true},
        {"the password, not a letter read after it", true, whole.adjusted(0, 0, -17, 0), false, {}, "1"},
        {"short of the last letters and a letter read after them", true, whole.adjusted(0, 0, -30, 0), true, {}, "1"},
        // The mask placed rows away: the secret is read where it is, wherever the masks are.
        {"a mask rows away, the secret open",
         false,
         whole.translated(0, 200),
         true,
         {},
         "",
         SecretShield::Leak::Evidence::unmasked},
    };
    for (const Row& row : rows) {
        const std::vector<SecretShield::Leak> leaks = rowLeaks(output, rowUnderTitleBar(0, row.cursor), row.mask,
                                                               InkRecognizers(row.reach, QString::fromUtf8(row.after)));
        EXPECT_EQ(leaks.size(), row.leaks ? 1u : 0u) << row.name;
        for (const SecretShield::Leak& leak : leaks) {
            EXPECT_EQ(leak.evidence, row.evidence) << row.name;
        }
    }
}

// Reads the secret as InkRecognizers does, but only on pictures `readsAt` pixels wide; nothing on others. Notes the
// widths it was given.
class OneScaleRecognizers final : public TextRecognizerFactory {
public:
    OneScaleRecognizers(int readsAt, std::shared_ptr<std::vector<int>> widths)
        : readsAt_(readsAt), widths_(std::move(widths))
    {
    }
    Result<std::unique_ptr<TextRecognizer>> make() const override
    {
        class OneScale final : public TextRecognizer {
        public:
            OneScale(int readsAt, std::shared_ptr<std::vector<int>> widths, std::unique_ptr<TextRecognizer> ink)
                : readsAt_(readsAt), widths_(std::move(widths)), ink_(std::move(ink))
            {
            }
            Result<std::vector<RecognizedText>> recognize(const QImage& picture, double minimumTextHeight) override
            {
                widths_->push_back(picture.width());
                if (picture.width() != readsAt_) {
                    return std::vector<RecognizedText>{};
                }
                return ink_->recognize(picture, minimumTextHeight);
            }

        private:
            int readsAt_;
            std::shared_ptr<std::vector<int>> widths_;
            std::unique_ptr<TextRecognizer> ink_;
        };
        Result<std::unique_ptr<TextRecognizer>> ink = InkRecognizers().make();
        if (!ink) {
            return ink.error();
        }
        return std::unique_ptr<TextRecognizer>(std::make_unique<OneScale>(readsAt_, widths_, std::move(ink.value())));
    }

private:
    int readsAt_;
    std::shared_ptr<std::vector<int>> widths_;
};

// A recording twice as wide as the render is read unmasked at both scales, and the output's own size still counts
// in full: recognition of a resampled frame may read a secret there and not at the recording's scale (the head of a
// wrapped web hook), and a secret no mask covers then leaks. Read at neither, nothing leaks.
TEST(SecretAuditTest, AnOpenSecretReadOnlyAtTheOutputsSizeLeaks)
{
    const int renderWidth = kRowScreen.width();
    const int recordedWidth = 2 * renderWidth;
    Project project = projectWith({recordingClip(0, 1)});
    project.recording =
        RecordingInfo(recordedWidth, 2 * kRowScreen.height(), QRectF(0, 0, recordedWidth, 2 * kRowScreen.height()), 1);
    Redaction redaction(SecretKind::envValue, QStringLiteral("Hq••••••Lp"),
                        SecretDetector::fingerprint(QStringLiteral("Hq4mZr8Tw2xLp")), 0, 1,
                        {RedactionKey{0, CGRectCodable(QRectF(0.1, 0.6, 0.5, 0.06))}});
    redaction.status = RedactionStatus::accepted;
    project.overlays.push_back(SecretShield::overlay(redaction, project));
    // The output reads as nothing; the unmasked frame shows the row, at whatever width it is asked for.
    const QImage output = rowUnderTitleBar(-1);
    const QImage row = rowUnderTitleBar(0);
    const SecretShield::FrameRenderer outputFrames = [output](const std::vector<double>& times,
                                                              int) -> Result<std::vector<QImage>> {
        return std::vector<QImage>(times.size(), output);
    };
    const SecretShield::FrameRenderer unmaskedFrames = [row](const std::vector<double>& times,
                                                             int width) -> Result<std::vector<QImage>> {
        const QImage scaled = row.scaledToWidth(width, Qt::SmoothTransformation);
        return std::vector<QImage>(times.size(), scaled);
    };
    // The mask stands rows below the secret.
    const QRectF mask = QRectF(kGlyphs).adjusted(-4, -2, 4, 2).translated(0, 200);
    const SecretShield::MaskPlacer place = [mask](double, QSize, const Redaction&) -> std::optional<QRectF> {
        return mask;
    };
    struct Case {
        const char* name;
        int readsAt;
        bool leaks;
    };
    const Case cases[] = {
        {"read at the output's size only", renderWidth, true},
        {"read at neither", 1, false},
    };
    for (const Case& one : cases) {
        const auto widths = std::make_shared<std::vector<int>>();
        const Result<SecretShield::AuditReport> report = SecretShield::audit(
            project, {0.5}, renderWidth, {}, SecretShield::AuditFrames{outputFrames, unmaskedFrames, place},
            OneScaleRecognizers(one.readsAt, widths));
        ASSERT_TRUE(report) << one.name << ": " << report.error().message.toStdString();
        EXPECT_TRUE(report.value().unread.empty()) << one.name;
        // Both scales were read.
        EXPECT_NE(std::find(widths->begin(), widths->end(), renderWidth), widths->end()) << one.name;
        EXPECT_NE(std::find(widths->begin(), widths->end(), recordedWidth), widths->end()) << one.name;
        EXPECT_EQ(report.value().leaks.size(), one.leaks ? 1u : 0u) << one.name;
        for (const SecretShield::Leak& leak : report.value().leaks) {
            EXPECT_EQ(leak.evidence, SecretShield::Leak::Evidence::unmasked) << one.name;
        }
    }
}

// Text read inside a mask leaks when it is the secret under it, read right or nearly; letters read off the blur
// that are nothing like what the unmasked frame shows there are no leak.
TEST(SecretAuditTest, TextReadInsideAMaskLeaksWhenItIsTheSecret)
{
    const QImage unmasked = rowUnderTitleBar(0);
    const QRectF mask = QRectF(kGlyphs).adjusted(-4, -2, 4, 2);
    struct Row {
        const char* name;
        int level; // of the ink left in the mask's box of the output
        bool leaks;
    };
    const Row rows[] = {{"the password", 0, true}, {"the password misread", 50, true}, {"blur", 100, false}};
    for (const Row& row : rows) {
        const std::vector<SecretShield::Leak> leaks =
            rowLeaks(rowUnderTitleBar(row.level), unmasked, mask, InkRecognizers());
        EXPECT_EQ(leaks.size(), row.leaks ? 1u : 0u) << row.name;
        for (const SecretShield::Leak& leak : leaks) {
            EXPECT_EQ(leak.evidence, SecretShield::Leak::Evidence::recognised) << row.name;
        }
    }
}

// A word recognition reads, in pixels of its screen.
struct Word {
    QString text;
    QRectF box;
};
struct ScreenWords {
    QImage image;
    std::vector<Word> words;
};

// Reads given words on the pictures that are rows of given screens (a whole frame, or the band of rows the audit
// reads in the unmasked frame), each character with an equal share of its word's box; nothing on other pictures.
class WordRecognizers final : public TextRecognizerFactory {
public:
    explicit WordRecognizers(std::vector<ScreenWords> screens) : screens_(std::move(screens)) {}
    Result<std::unique_ptr<TextRecognizer>> make() const override
    {
        class Words final : public TextRecognizer {
        public:
            explicit Words(std::vector<ScreenWords> screens) : screens_(std::move(screens)) {}
            Result<std::vector<RecognizedText>> recognize(const QImage& picture, double) override
            {
                const QImage seen = picture.convertToFormat(QImage::Format_RGB32);
                for (const ScreenWords& screen : screens_) {
                    const QImage image = screen.image.convertToFormat(QImage::Format_RGB32);
                    for (int top = 0; image.width() == seen.width() && top + seen.height() <= image.height(); ++top) {
                        if (image.copy(0, top, seen.width(), seen.height()) == seen) {
                            return read(screen.words, top, seen.size());
                        }
                    }
                }
                return std::vector<RecognizedText>{};
            }

        private:
            static std::vector<RecognizedText> read(const std::vector<Word>& words, int top, QSize size)
            {
                const QRectF shown(0, 0, size.width(), size.height());
                std::vector<RecognizedText> pieces;
                for (const Word& word : words) {
                    const QRectF box = word.box.translated(0, -top).intersected(shown);
                    if (box.isEmpty()) {
                        continue;
                    }
                    const auto fraction = [&](const QRectF& r) {
                        return QRectF(r.x() / size.width(), r.y() / size.height(), r.width() / size.width(),
                                      r.height() / size.height());
                    };
                    RecognizedText piece{word.text, fraction(box), {}};
                    const double advance = box.width() / static_cast<double>(word.text.size());
                    for (qsizetype i = 0; i < word.text.size(); ++i) {
                        piece.characterBoxes.push_back(fraction(
                            QRectF(box.left() + static_cast<double>(i) * advance, box.top(), advance, box.height())));
                    }
                    pieces.push_back(std::move(piece));
                }
                return pieces;
            }

            std::vector<ScreenWords> screens_;
        };
        return std::unique_ptr<TextRecognizer>(std::make_unique<Words>(screens_));
    }

private:
    std::vector<ScreenWords> screens_;
};

// `picture` with `box` filled as a blur over it leaves it.
QImage blurredOver(const QImage& picture, const QRectF& box)
{
    QImage output = picture;
    const QRect blurred = box.toAlignedRect();
    for (int y = blurred.top(); y <= blurred.bottom(); ++y) {
        for (int x = blurred.left(); x <= blurred.right(); ++x) {
            output.setPixel(x, y, qRgb(225, 205, 205));
        }
    }
    return output;
}

// Glyph-like strokes of black over `box` of `picture`.
void strokes(QImage& picture, const QRect& box)
{
    for (int x = box.left(); x < box.right(); x += 10) {
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int dx = 0; dx < 3 && x + dx <= box.right(); ++dx) {
                picture.setPixel(x + dx, y, qRgb(0, 0, 0));
            }
        }
    }
}

// A password masked on its row, the row below unmasked, as recognition reads an export of vim at 1080p. It reads the
// blur as letters with a box reaching down into the row below and joins them to the word there; or, where the mask
// reaches over the top of the row below, takes the letters there for others. What it reads is a secret only when
// the row below shows one, or when the password shows through.
TEST(SecretAuditTest, TextReadAcrossAMaskEdgeLeaksOnlyWhatIsLegible)
{
    QImage unmasked(kRowScreen, QImage::Format_RGB32);
    unmasked.fill(QColor(245, 245, 245));
    strokes(unmasked, QRect(132, 40, 220, 16));
    strokes(unmasked, QRect(55, 62, 421, 16));
    const Word password{QStringLiteral("DB_PASSWORD='river!4668Kq'"), QRectF(132, 36, 220, 23)};
    const Word passwordName{QStringLiteral("DB_PASSWORD='"), QRectF(132, 36, 111, 24)};
    const std::vector<Word> identifier{
        {QStringLiteral("request_id:"), QRectF(55, 60, 92, 18)},
        {QStringLiteral("123e4567-e89b-12d3-a456-426614174000"), QRectF(160, 61, 316, 17)}};
    const std::vector<Word> key{{QStringLiteral("AWS_ACCESS_KEY_ID=AKIAIOSFODNN7EXAMPLE"), QRectF(55, 61, 421, 17)}};
    const QRectF onItsRow(244, 40, 109, 22);
    const QRectF overTheRowBelow(244, 34, 109, 31);
    const Word blur{QStringLiteral("=."), QRectF(293, 36, 65, 39)};
    struct Row {
        const char* name;
        QRectF mask;
        std::vector<Word> below; // the row below in the unmasked frame
        std::vector<Word> read;  // what recognition reads of both rows in the output, the password's name aside
        bool leaks;
    };
    const Row rows[] = {
        {"an identifier joined to the blur",
         onItsRow,
         identifier,
         {identifier[0],
          {QStringLiteral("123e4567-e89b-12"), QRectF(160, 43, 139, 37)},
          {QStringLiteral("3-a456-426614174000"), QRectF(309, 61, 167, 17)},
          blur},
         false},
        {"an identifier joined to the blur, the password half legible through it",
         onItsRow,
         identifier,
         {identifier[0],
          {QStringLiteral("123e4567-e89b-12"), QRectF(160, 43, 139, 37)},
          {QStringLiteral("3-a456-426614174000"), QRectF(309, 61, 167, 17)},
          {QStringLiteral("=river!46"), blur.box}},
         true},
        {"a key no mask covers joined to the blur",
         onItsRow,
         key,
         {{QStringLiteral("AWS_ACCESS_KEY_ID="), QRectF(55, 60, 100, 18)},
          {QStringLiteral("AKIAIOSFODNN7EXAMPLE"), QRectF(160, 43, 139, 37)},
          blur},
         true},
        {"an identifier the mask reaches over, misread",
         overTheRowBelow,
         identifier,
         {identifier[0], {QStringLiteral("123e4567-esyp-1203-a456§f"), QRectF(160, 61, 209, 17)}},
         false},
        {"a key no mask covers the mask reaches over",
         overTheRowBelow,
         key,
         {{QStringLiteral("AWS_ACCESS_KEY_ID=AKIAIOSFODNN7EXAMPIE"), QRectF(55, 61, 421, 17)}},
         true},
    };
    for (const Row& row : rows) {
        const QImage output = blurredOver(unmasked, row.mask);
        std::vector<Word> shown = row.below;
        shown.push_back(password);
        std::vector<Word> read = row.read;
        read.push_back(passwordName);
        const std::vector<SecretShield::Leak> leaks =
            rowLeaks(output, unmasked, row.mask, WordRecognizers({{unmasked, shown}, {output, read}}));
        EXPECT_EQ(leaks.empty(), !row.leaks) << row.name;
    }
}

// A web token at the end of a log line, the word after it past a blank, as recognition reads a split screen's
// terminal at 1080p: the detector takes that word for the token's last letters ("…mZ4cpath="). The token's ink ends
// at the blank: a mask over the token covers it; one short of its last letters does not.
TEST(SecretAuditTest, AWordReadJoinedToATokenPastABlankIsNotPartOfIt)
{
    QImage unmasked(kRowScreen, QImage::Format_RGB32);
    unmasked.fill(QColor(245, 245, 245));
    strokes(unmasked, QRect(100, 40, 240, 16));
    strokes(unmasked, QRect(360, 40, 60, 16));
    const Word joined{QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiI0MiJ9.Xq3vN8kT2pL7wR5yB1mZ4cpath="),
                      QRectF(100, 38, 322, 20)};
    struct Row {
        const char* name;
        QRectF mask;
        bool leaks;
    };
    const Row rows[] = {
        {"the mask over the token", QRectF(96, 38, 248, 20), false},
        {"the mask short of the token's last letters", QRectF(96, 38, 190, 20), true},
    };
    for (const Row& row : rows) {
        const QImage output = blurredOver(unmasked, row.mask);
        const std::vector<SecretShield::Leak> leaks =
            rowLeaks(output, unmasked, row.mask,
                     WordRecognizers({{unmasked, {joined}}, {output, {{QStringLiteral("path="), joined.box}}}}));
        EXPECT_EQ(leaks.empty(), !row.leaks) << row.name;
    }
}

// Reads the whole of `screen` as `whole`, and a band of its rows as `band` (boxes in pixels of the screen).
class BandRecognizers final : public TextRecognizerFactory {
public:
    BandRecognizers(QImage screen, std::vector<Word> whole, std::vector<Word> band)
        : screen_(std::move(screen)), whole_(std::move(whole)), band_(std::move(band))
    {
    }
    Result<std::unique_ptr<TextRecognizer>> make() const override
    {
        std::vector<ScreenWords> screens;
        const QImage image = screen_.convertToFormat(QImage::Format_RGB32);
        // Each band of rows that holds the words of `band_` reads as them.
        for (int top = 0; top < image.height(); ++top) {
            for (int bottom = top + 1; bottom < image.height() && bottom - top < 80; ++bottom) {
                const bool holds = std::all_of(band_.begin(), band_.end(), [&](const Word& word) {
                    return word.box.top() >= top && word.box.bottom() <= bottom + 1;
                });
                if (holds) {
                    screens.push_back({image.copy(0, top, image.width(), bottom - top + 1), shifted(top)});
                }
            }
        }
        // Last: a band is found in the whole screen too.
        screens.push_back({screen_, whole_});
        return WordRecognizers(std::move(screens)).make();
    }

private:
    std::vector<Word> shifted(int top) const
    {
        std::vector<Word> words = band_;
        for (Word& word : words) {
            word.box.translate(0, -top);
        }
        return words;
    }

    QImage screen_;
    std::vector<Word> whole_;
    std::vector<Word> band_;
};

// A row no mask covers, read in the unmasked frame of a 1080p export: a SHA-256 digest whose second half recognition
// reads as a word of its own, misread ("paSdcas774403S72cce606c"), which the detector calls random; its row read
// again on its own reads as the digest it is. A random string reads as one both times.
TEST(SecretAuditTest, ARandomLookingStringCountsWhenItsRowReadAgainShowsOne)
{
    QImage unmasked(kRowScreen, QImage::Format_RGB32);
    unmasked.fill(QColor(245, 245, 245));
    strokes(unmasked, QRect(100, 40, 320, 16));
    const QRectF away(10, 300, 60, 20);
    const QImage output = blurredOver(unmasked, away);
    struct Row {
        const char* name;
        Word whole; // read in the whole unmasked frame
        Word band;  // read in its rows alone
        bool leaks;
    };
    const Row rows[] = {
        {"a digest's half",
         {QStringLiteral("paSdcas774403S72cce606c"), QRectF(300, 38, 120, 20)},
         {QStringLiteral("db6c398779076c9e46d8c27d2a612fc7bf832ce3c6a5dca8774403572cce606c"), QRectF(100, 38, 320, 20)},
         false},
        {"a random string",
         {QStringLiteral("Zq8vR2xLm4Tp9Ks7Wb3Nd6Hg1Jf5Cy0A"), QRectF(100, 38, 320, 20)},
         {QStringLiteral("Zq8vR2xLm4Tp9Ks7Wb3Nd6Hg1Jf5Cy0A"), QRectF(100, 38, 320, 20)},
         true},
    };
    for (const Row& row : rows) {
        const BandRecognizers recognizers(unmasked, {row.whole}, {row.band});
        const std::vector<SecretShield::Leak> leaks = rowLeaks(output, unmasked, away, recognizers);
        EXPECT_EQ(leaks.empty(), !row.leaks) << row.name;
    }
}

// A masked password, and on the row below a digest or a random string no mask covers, as recognition reads an export
// scaled down from 1440p: there it misreads letters of the digest, which then no longer looks like one. What reads as
// random-looking only in the output is no leak when the unmasked frame shows nothing the detector calls a secret
// there; what reads so in both is one.
TEST(SecretAuditTest, WhatReadsAsRandomOnlyInTheOutputIsNoLeak)
{
    QImage unmasked(kRowScreen, QImage::Format_RGB32);
    unmasked.fill(QColor(245, 245, 245));
    strokes(unmasked, QRect(132, 40, 220, 16));
    strokes(unmasked, QRect(55, 62, 421, 16));
    const QRectF mask(128, 38, 228, 20);
    const QImage output = blurredOver(unmasked, mask);
    const Word password{QStringLiteral("DB_PASSWORD='river!4668Kq'"), QRectF(132, 36, 220, 23)};
    const QRectF below(55, 61, 421, 17);
    struct Row {
        const char* name;
        QString shown; // on the row below, as the unmasked frame reads
        QString read;  // and as the output reads
        bool leaks;
    };
    const Row rows[] = {
        {"a digest misread", QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"),
         QStringLiteral("e3bOc44Z98fcIc149aFbf4c899GFb92427aE4Ie4649b934cA49S991b78S2b8SS"), false},
        {"a random string", QStringLiteral("Zq8xLm2Wv9Rt4Kp7Hs3Jd6Fg"), QStringLiteral("Zq8xLm2Wv9Rt4Kp7Hs3Jd6Fg"),
         true},
    };
    for (const Row& row : rows) {
        const std::vector<Word> shown{password, {row.shown, below}};
        const std::vector<Word> read{{QStringLiteral("DB_PASSWORD='"), QRectF(132, 36, 111, 24)}, {row.read, below}};
        ASSERT_EQ(SecretDetector::detect(row.read, SecretDetector::defaultKinds()).size(), 1u) << row.name;
        const std::vector<SecretShield::Leak> leaks =
            rowLeaks(output, unmasked, mask, WordRecognizers({{unmasked, shown}, {output, read}}));
        EXPECT_EQ(leaks.empty(), !row.leaks) << row.name;
    }
}

// Rows of an unmasked frame that the audit read (a 1080p render of xterm in the Fixed face at 18 px, cut to three
// rows), an npm token on the middle one, legible, no mask over it. Recognition reads the token as two words
// ("npmiw7wZyVGOelvFJIssD" "JSPTTKtb2TxxDBFfzSLJ"), neither random enough alone: the audit names the token.
TEST(SecretAuditTest, ATokenReadAsTwoWordsInTheUnmaskedFrameLeaks)
{
    const QImage frame(qEnvironmentVariable("VORLEN_TEST_DATA") +
                       QStringLiteral("/shield/token-read-as-two-words.png"));
    ASSERT_FALSE(frame.isNull());
    const QImage rows = frame.convertToFormat(QImage::Format_RGB32);
    // A mask over nothing, in the blank at the end of the last row.
    const QRectF away(600, 42, 60, 10);
    const std::vector<SecretShield::Leak> leaks = rowLeaks(rows, rows, away, TesseractRecognizerFactory());
    const auto named = std::find_if(leaks.begin(), leaks.end(), [](const SecretShield::Leak& leak) {
        return leak.preview.startsWith(QStringLiteral("npm")) && leak.preview.endsWith(QStringLiteral("LJ"));
    });
    ASSERT_NE(named, leaks.end()) << leaks.size() << " leak(s)";
    EXPECT_EQ(named->kind, SecretKind::highEntropy);
    EXPECT_FALSE(named->overlayID);
}

class SecretAuditUnreadTest : public SecretAuditExportTest {};

// Frames the audit did not read are never clean: recognition failed, or the export ends before a time asked for.
TEST_P(SecretAuditUnreadTest, AFrameNotReadIsNotClean)
{
    const QString masked = exported(project_, QStringLiteral("masked.mp4"));
    const SecretShield::AuditReport failed = audit(masked, BlindRecognizers(true));
    EXPECT_TRUE(failed.leaks.empty());
    EXPECT_EQ(failed.unread, (std::vector<double>{0.05, 0.75, 1.35}));
    EXPECT_FALSE(failed.clean());

    Project shorter = project_;
    shorter.clips = {recordingClip(0, 1.0)};
    const SecretShield::AuditReport cut = audit(exported(shorter, QStringLiteral("short.mp4")), BlindRecognizers());
    EXPECT_EQ(cut.unread, (std::vector<double>{1.35}));
    EXPECT_FALSE(cut.clean());

    // Without the unmasked frames nothing shows whether a mask hides its secret.
    const Result<SecretShield::AuditReport> blind =
        SecretShield::audit(project_, {0.75}, 480, {},
                            SecretShield::AuditFrames{SecretShield::movieFrames(masked), {}, {}}, BlindRecognizers());
    ASSERT_TRUE(blind);
    EXPECT_FALSE(blind.value().clean());
}

INSTANTIATE_TEST_SUITE_P(Plain, SecretAuditUnreadTest, testing::Values(Look{"bigsur", 0.06, false}));

} // namespace
} // namespace vorlen
