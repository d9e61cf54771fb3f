#include "Services/Shield/SecretScanner.h"

#include "ScreenFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vorlen {
namespace {

double boxArea(const QRectF& rect)
{
    return rect.isEmpty() ? 0 : rect.width() * rect.height();
}

// Coverage of `box` by the union of the rectangles (measured on a fine grid), and their area within its line.
struct Cover {
    double covered = 0;  // fraction of the box covered
    double maskArea = 0; // area of the rectangles touching the box
};

Cover cover(const QRectF& box, const std::vector<SecretSighting>& sightings)
{
    constexpr int kSteps = 60;
    int inside = 0;
    for (int i = 0; i < kSteps; ++i) {
        for (int j = 0; j < kSteps; ++j) {
            const QPointF point(box.left() + (i + 0.5) * box.width() / kSteps,
                                box.top() + (j + 0.5) * box.height() / kSteps);
            for (const SecretSighting& sighting : sightings) {
                if (sighting.rect.contains(point)) {
                    ++inside;
                    break;
                }
            }
        }
    }
    Cover result{static_cast<double>(inside) / (kSteps * kSteps), 0};
    for (const SecretSighting& sighting : sightings) {
        if (sighting.rect.intersects(box)) {
            result.maskArea += boxArea(sighting.rect);
        }
    }
    return result;
}

struct ScreenCase {
    const char* name;
    std::vector<ScreenLine> (*lines)();
    int pixelSize;
    ScreenTheme theme;
};

// One recognizer for a suite's tests.
class RecognizerTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Result<std::unique_ptr<TextRecognizer>> made = TesseractRecognizerFactory().make();
        ASSERT_TRUE(made) << made.error().message.toStdString();
        recognizer_ = std::move(made.value());
    }
    static void TearDownTestSuite() { recognizer_.reset(); }
    static std::unique_ptr<TextRecognizer> recognizer_;
};

std::unique_ptr<TextRecognizer> RecognizerTest::recognizer_;

class ScreenTest : public RecognizerTest, public testing::WithParamInterface<ScreenCase> {};

TEST_P(ScreenTest, EveryPlantedSecretIsMasked)
{
    const ScreenFixture screen = drawScreen(GetParam().lines(), GetParam().pixelSize, GetParam().theme);
    const Result<std::vector<SecretSighting>> seen = SecretScanner::read(*recognizer_, screen.image, {});
    ASSERT_TRUE(seen) << seen.error().message.toStdString();
    for (const PlantedSecret& secret : screen.secrets) {
        const Cover covered = cover(secret.box, seen.value());
        EXPECT_GE(covered.covered, GetParam().pixelSize >= 14 ? 0.98 : 0.5) << secret.text.toStdString();
        EXPECT_LE(covered.maskArea, 3 * boxArea(secret.box)) << secret.text.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenTest,
                         testing::Values(ScreenCase{"code14dark", codeScreen, 14, ScreenTheme::dark},
                                         ScreenCase{"code16light", codeScreen, 16, ScreenTheme::light},
                                         ScreenCase{"terminal14dark", terminalScreen, 14, ScreenTheme::dark},
                                         ScreenCase{"terminal16light", terminalScreen, 16, ScreenTheme::light},
                                         ScreenCase{"form16dark", formScreen, 16, ScreenTheme::dark},
                                         ScreenCase{"form14light", formScreen, 14, ScreenTheme::light},
                                         ScreenCase{"code12light", codeScreen, 12, ScreenTheme::light},
                                         ScreenCase{"terminal12dark", terminalScreen, 12, ScreenTheme::dark}),
                         [](const auto& row) { return std::string(row.param.name); });

// The punctuated terminal in the fonts and sizes people use, lines as close as a terminal sets them: every planted
// secret is masked whole, each mask stays on its line, and the look-alikes (a checksum line, a timestamp) and the
// other lines stay clear.
struct FontCase {
    const char* name;
    const char* family;
    int pixelSize;
    ScreenTheme theme;
    QSize size;
};

class PunctuatedScreenTest : public RecognizerTest, public testing::WithParamInterface<FontCase> {};

TEST_P(PunctuatedScreenTest, EveryTokenIsMaskedWholeAndNothingElse)
{
    const FontCase& row = GetParam();
    const ScreenFixture screen =
        drawScreen(punctuatedScreen(), row.pixelSize, row.theme, row.size, 40, QString::fromLatin1(row.family), 1.15);
    const Result<std::vector<SecretSighting>> seen = SecretScanner::read(*recognizer_, screen.image, {});
    ASSERT_TRUE(seen) << seen.error().message.toStdString();
    for (const PlantedSecret& secret : screen.secrets) {
        const Cover covered = cover(secret.box, seen.value());
        EXPECT_GE(covered.covered, 0.98) << secret.text.toStdString();
        // The masks on this secret's row, no more than a margin around it.
        double onRow = 0;
        for (const SecretSighting& sighting : seen.value()) {
            if (sighting.rect.intersects(secret.box) && secret.box.top() <= sighting.rect.center().y() &&
                sighting.rect.center().y() <= secret.box.bottom()) {
                onRow += boxArea(sighting.rect);
            }
        }
        EXPECT_LE(onRow, 2 * boxArea(secret.box)) << secret.text.toStdString();
    }
    for (const SecretSighting& sighting : seen.value()) {
        for (const QRectF& line : screen.cleanLines) {
            // The margin of a mask may touch the next line's box, never its letters' middle.
            const QRectF middle = line.adjusted(0, 0.3 * line.height(), 0, -0.3 * line.height());
            EXPECT_FALSE(sighting.rect.intersects(middle))
                << "a mask over a clean line: " << sighting.text.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, PunctuatedScreenTest,
    testing::Values(FontCase{"dejaVu14dark", "DejaVu Sans Mono", 14, ScreenTheme::dark, QSize(1280, 720)},
                    FontCase{"dejaVu16light", "DejaVu Sans Mono", 16, ScreenTheme::light, QSize(1280, 720)},
                    FontCase{"dejaVu20dark", "DejaVu Sans Mono", 20, ScreenTheme::dark, QSize(1920, 1080)},
                    FontCase{"nimbusMono16dark", "Nimbus Mono PS", 16, ScreenTheme::dark, QSize(1280, 720)},
                    FontCase{"nimbusMono20light", "Nimbus Mono PS", 20, ScreenTheme::light, QSize(1920, 1080)},
                    FontCase{"dejaVuSans16light", "DejaVu Sans", 16, ScreenTheme::light, QSize(1280, 720)},
                    FontCase{"dejaVu32uhdDark", "DejaVu Sans Mono", 32, ScreenTheme::dark, QSize(3840, 2160)},
                    // 10-point text on a 4K screen at 96 dpi: letters as small as on a 1080p one.
                    FontCase{"dejaVu13uhdLight", "DejaVu Sans Mono", 13, ScreenTheme::light, QSize(3840, 2160)},
                    FontCase{"liberation13uhdDark", "Liberation Mono", 13, ScreenTheme::dark, QSize(3840, 2160)},
                    FontCase{"noto16uhdDark", "Noto Mono", 16, ScreenTheme::dark, QSize(3840, 2160)},
                    FontCase{"liberation16uhdLight", "Liberation Mono", 16, ScreenTheme::light, QSize(3840, 2160)}),
    [](const auto& row) { return std::string(row.param.name); });

// Only random-looking findings may come from identifiers (alone or as the value of "name: value"): base64 of
// plain words is random-looking by the rules, and a commit id read with one letter wrong is no longer all
// hexadecimal. Nothing is taken for a key, a card or an address.
TEST_F(ScreenTest, CleanScreenRaisesOnlyRandomLookingFindings)
{
    for (const ScreenTheme theme : {ScreenTheme::light, ScreenTheme::dark}) {
        const ScreenFixture screen = drawScreen(cleanScreen(), 16, theme);
        const Result<std::vector<SecretSighting>> seen = SecretScanner::read(*recognizer_, screen.image, {});
        ASSERT_TRUE(seen);
        for (const SecretSighting& sighting : seen.value()) {
            const bool randomLooking = sighting.kind == SecretKind::highEntropy ||
                                       (sighting.kind == SecretKind::envValue && sighting.confidence == 0.85);
            EXPECT_TRUE(randomLooking) << sighting.text.toStdString();
        }
    }
}

// The top of a recorded terminal as the scan read it (a band from the top of the screen): the window's title bar
// and, right under it, the first row, a commit hash in a small face. Recognition takes the bar into the row's
// line; the words of the row stay as tall as the row, so a mask there covers one line, not two.
TEST_F(ScreenTest, TheFirstRowUnderATitleBarIsOneLineTall)
{
    const QImage picture(qEnvironmentVariable("VORLEN_TEST_DATA") +
                         QStringLiteral("/shield/terminal-under-title-bar.png"));
    ASSERT_FALSE(picture.isNull());
    const Result<std::vector<RecognizedText>> pieces = recognizer_->recognize(picture, 8);
    ASSERT_TRUE(pieces);
    // Rows are 20 px apart; the row's letters stand from y = 36 to 50.
    bool hash = false;
    for (const RecognizedText& piece : pieces.value()) {
        if (!piece.text.startsWith(QStringLiteral("9fceb"))) {
            continue;
        }
        hash = true;
        EXPECT_GE(piece.box.top() * picture.height(), 30) << piece.text.toStdString();
        EXPECT_LE(piece.box.height() * picture.height(), 24) << piece.text.toStdString();
    }
    EXPECT_TRUE(hash);
}

// A crop of a recorded screen (in the shield's test data) and what the scan reads on it; nothing when either fails.
struct RecordedCrop {
    QImage picture;
    std::vector<SecretSighting> seen;
};
std::optional<RecordedCrop> readRecordedCrop(TextRecognizer& recognizer, const char* file)
{
    QImage picture(qEnvironmentVariable("VORLEN_TEST_DATA") + QStringLiteral("/shield/") + QString::fromUtf8(file));
    if (picture.isNull()) {
        ADD_FAILURE() << "cannot load " << file;
        return std::nullopt;
    }
    Result<std::vector<SecretSighting>> seen = SecretScanner::read(recognizer, picture, {});
    if (!seen) {
        ADD_FAILURE() << seen.error().message.toStdString();
        return std::nullopt;
    }
    return RecordedCrop{std::move(picture), std::move(seen.value())};
}

// Rows of a recorded terminal in Nimbus Mono PS at 14 pt (20 px apart) with a card number: the number is found and
// masked, and the mask stays on its row.
//  - Right above the pager's prompt: enlarged as the rest of the picture, its digits read as letters ("Cathal aE bE
//    Baka").
//  - Scrolled onto the last row, in the band of the screen the scan read: under it the prompt, the window's edge
//    and the dark root window. Recognition took all three into the number's line and its words, and the mask over
//    it was three lines tall.
//  - Above the prompt again, in a band of the page the scan read after a page jump: enlarged, the number read as
//    fewer words than it has ("La ee es 1a"), and its surer reading alone ("Card: 4111 1111 1111 1111") was
//    thrown away for having more.
TEST_F(ScreenTest, ACardNumberInNimbusMonoIsReadAsDigitsAndMaskedOnItsRow)
{
    struct Case {
        const char* file;
        QRectF digits; // the digits' ink, in pixels
        size_t findings;
    };
    for (const Case& c : {Case{"card-above-the-prompt.png", QRectF(113, 43, 205, 11), 1},
                          Case{"card-on-the-last-row.png", QRectF(133, 181, 205, 11), 0},
                          Case{"card-read-as-fewer-words.png", QRectF(133, 176, 205, 11), 0}}) {
        SCOPED_TRACE(c.file);
        const std::optional<RecordedCrop> crop = readRecordedCrop(*recognizer_, c.file);
        ASSERT_TRUE(crop);
        const QImage& picture = crop->picture;
        const std::vector<SecretSighting>& seen = crop->seen;
        if (c.findings > 0) {
            EXPECT_EQ(seen.size(), c.findings);
        }
        const auto card = std::find_if(seen.begin(), seen.end(),
                                       [](const SecretSighting& s) { return s.kind == SecretKind::creditCard; });
        ASSERT_NE(card, seen.end());
        const double width = picture.width();
        const double height = picture.height();
        EXPECT_TRUE(card->rect.contains(
            QRectF(c.digits.x() / width, c.digits.y() / height, c.digits.width() / width, c.digits.height() / height)));
        EXPECT_LE(card->rect.height() * height, 1.5 * 20);
    }
}

// Crops of recorded terminals as the scan read them, where recognition took other ink into a secret's row; the mask
// stays on the row.
//  - 4K, rows 32 px apart: a token on the first row, right under the title bar. Tesseract measured that row a half
//    taller than the others, and the token's words reached up into the bar.
//  - urxvt in Noto Mono at 11 pt, rows 18 px apart, while a password is typed into vim: the block cursor after the
//    last character is as tall as the cell. Taken into the password's word, it reached past the line.
//  - xterm in DejaVu Sans Mono at 13 pt, rows 22 px apart, a password typed at the prompt on the first row under
//    the title bar: Tesseract measured the row a third taller than its letters, its baseline far below theirs, and
//    the mask covered the bar and half the row below. The block cursor after the last character makes the row a
//    cell tall.
TEST_F(ScreenTest, ASecretsRowTakingInOtherInkIsMaskedOnItsRow)
{
    struct Case {
        const char* file;
        QRectF secret;  // the secret's ink, in pixels (where it is known to the pixel, `covered`)
        bool covered;   // masks cover all of `secret`
        double tallest; // mask, in pixels
    };
    for (const Case& c : {Case{"token-under-a-tall-row.png", QRectF(301, 67, 635, 25), false, 1.25 * 32},
                          Case{"password-before-a-block-cursor.png", QRectF(180, 44, 104, 10), true, 1.5 * 18},
                          Case{"password-typed-under-a-title-bar.png", QRectF(266, 39, 116, 16), true, 1.4 * 22}}) {
        SCOPED_TRACE(c.file);
        const std::optional<RecordedCrop> crop = readRecordedCrop(*recognizer_, c.file);
        ASSERT_TRUE(crop);
        const QImage& picture = crop->picture;
        const std::vector<SecretSighting>& seen = crop->seen;
        const double width = picture.width();
        const double height = picture.height();
        const QRectF secret(c.secret.x() / width, c.secret.y() / height, c.secret.width() / width,
                            c.secret.height() / height);
        QRectF masked;
        for (const SecretSighting& sighting : seen) {
            if (!sighting.rect.intersects(secret)) {
                continue;
            }
            masked = masked.united(sighting.rect);
            EXPECT_LE(sighting.rect.height() * height, c.tallest) << sighting.text.toStdString();
        }
        EXPECT_FALSE(masked.isEmpty());
        if (c.covered) {
            EXPECT_TRUE(masked.contains(secret));
        }
    }
}

// urxvt in Noto Mono at 18 pt on a 1440p screen (rows 29 px apart), a URL typed at the prompt on the first row under
// the title bar, as the scan read it on two frames before the password began: the user name on its own, and with the
// colon after it; the block cursor follows. Each is the credentials of a URL being typed, masked whole.
TEST_F(ScreenTest, AUrlsUserNameTypedAtAPromptIsFoundBeforeItsPassword)
{
    struct Case {
        const char* file;
        QRectF user; // the user name's ink, in pixels
    };
    for (const Case& c : {Case{"url-user-name-typed-at-a-prompt.png", QRectF(316, 38, 102, 23)},
                          Case{"url-user-name-and-colon-typed.png", QRectF(316, 38, 130, 23)}}) {
        SCOPED_TRACE(c.file);
        const std::optional<RecordedCrop> crop = readRecordedCrop(*recognizer_, c.file);
        ASSERT_TRUE(crop);
        const double width = crop->picture.width();
        const double height = crop->picture.height();
        const QRectF user(c.user.x() / width, c.user.y() / height, c.user.width() / width, c.user.height() / height);
        QRectF masked;
        for (const SecretSighting& sighting : crop->seen) {
            if (sighting.label == QStringLiteral("Credentials in URL")) {
                masked = masked.united(sighting.rect);
                EXPECT_LE(sighting.rect.height() * height, 1.5 * 29) << sighting.text.toStdString();
            }
        }
        EXPECT_TRUE(masked.contains(user)) << masked.x() * width << " " << masked.right() * width;
    }
}

// xterm in DejaVu Sans Mono at 14 pt (24 px apart) printing fourteen addresses with a user and a password. Recognition
// reads a space into some of them ("deploy: P4ssw0rd2024", "admin: K8#vT2! pW5@db…"): every one is found as the
// credentials of its URL, on its own row, and no host is taken for an e-mail address.
TEST_F(ScreenTest, EveryUserInformationOfAPrintedUrlIsFound)
{
    const std::optional<RecordedCrop> crop = readRecordedCrop(*recognizer_, "url-credentials-in-xterm.png");
    ASSERT_TRUE(crop);
    std::vector<int> rows;
    for (const SecretSighting& sighting : crop->seen) {
        EXPECT_EQ(sighting.label, QStringLiteral("Credentials in URL")) << sighting.text.toStdString();
        const int row = static_cast<int>((sighting.rect.center().y() * crop->picture.height() - 24) / 24);
        EXPECT_LE(sighting.rect.height() * crop->picture.height(), 1.5 * 24) << sighting.text.toStdString();
        rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    EXPECT_EQ(rows.size(), 14u);
}

// A split screen recorded at 1080p, xterm in DejaVu Sans Mono at 12 pt on its right half (rows 19 px apart), a web
// token wrapped over three rows of a log. Recognition reads the last row's part ("4fwpMeJf36POk6yJV_adQssw5c") as
// "iii" and "lida" with the letters between them skipped, and so far apart that the row is two lines: the mask covers
// the whole part, the unread letters too, and not the words after it.
TEST_F(ScreenTest, AWrappedTokensRowReadWithAGapIsMaskedWhole)
{
    const std::optional<RecordedCrop> crop = readRecordedCrop(*recognizer_, "token-row-read-with-a-gap.png");
    ASSERT_TRUE(crop);
    const double width = crop->picture.width();
    const double height = crop->picture.height();
    const auto inPicture = [&](double x, double y, double w, double h) {
        return QRectF(x / width, y / height, w / width, h / height);
    };
    EXPECT_GE(cover(inPicture(961, 1013, 260, 15), crop->seen).covered, 0.99);
    EXPECT_EQ(cover(inPicture(1236, 1013, 185, 15), crop->seen).covered, 0.0);
}

TEST_F(ScreenTest, ARecognitionFailureIsAnErrorNotACleanFrame)
{
    EXPECT_FALSE(SecretScanner::read(*recognizer_, QImage(), {}));
}

} // namespace
} // namespace vorlen
