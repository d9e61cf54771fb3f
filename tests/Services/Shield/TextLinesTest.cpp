#include "Services/Shield/SecretScanner.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vorlen {
namespace {

constexpr QSizeF kPicture(960, 540);
constexpr double kAspect = 960.0 / 540.0;

// A recognised piece at pixel box (x, y, w, h) of a 960 × 540 picture, its characters spread evenly over it.
RecognizedText piece(const QString& text, double x, double y, double w, double h)
{
    RecognizedText made{text, QRectF(x / 960, y / 540, w / 960, h / 540), {}};
    for (qsizetype i = 0; i < text.size(); ++i) {
        made.characterBoxes.emplace_back((x + w * double(i) / double(text.size())) / 960, y / 540,
                                         w / double(text.size()) / 960, h / 540);
    }
    return made;
}

// Recognition reports a word cut in two with boxes that overlap, the first reaching over the second; the row is
// one line, the word one token, and its secret is masked to its last character.
TEST(TextLinesTest, PiecesWithOverlappingBoxesAreOneWord)
{
    RecognizedText head =
        piece(QStringLiteral("ANTHROPIC_API_KEY=sk-ant-api03-Zx8Qw2Lm9Rt4Yp7Ks3Vb6Nd1Hg5J"), 40.5, 131, 592, 18);
    head.box.setWidth(628.0 / 960); // over the tail too
    const RecognizedText tail = piece(QStringLiteral("fOCu"), 632.5, 129, 37, 22);
    const RecognizedText next = piece(QStringLiteral("$"), 41.5, 192, 7.5, 18.5);
    const std::vector<SecretScanner::AssembledLine> lines = SecretScanner::assembleLines({head, tail, next}, kAspect);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, QStringLiteral("ANTHROPIC_API_KEY=sk-ant-api03-Zx8Qw2Lm9Rt4Yp7Ks3Vb6Nd1Hg5JfOCu"));
    EXPECT_EQ(lines[0].pieces[1].offset, head.text.size());

    const std::vector<SecretSighting> seen = SecretScanner::sightings({head, tail, next}, kPicture, {});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, QStringLiteral("sk-ant-api03-Zx8Qw2Lm9Rt4Yp7Ks3Vb6Nd1Hg5JfOCu"));
    EXPECT_GE(seen[0].rect.right() * 960, 632.5 + 37);
}

// Recognition cuts a token where a narrow letter leaves a gap in its ink ("…Hg5J" "fOCu", read from a terminal):
// less than a character apart, the pieces are one token and its mask reaches over both; a word a blank further
// on stays out of it.
TEST(TextLinesTest, APieceLessThanACharacterAwayContinuesTheToken)
{
    const RecognizedText head =
        piece(QStringLiteral("ANTHROPIC_API_KEY=sk-ant-api03-Zx8Qw2Lm9Rt4Yp7Ks3Vb6Nd1Hg5J"), 21.5, 132.5, 293, 9);
    const double advance = 293.0 / 59;
    struct Row {
        double gap; // characters
        bool joined;
    };
    for (const Row row : {Row{0.65, true}, Row{0.7, true}, Row{1.1, false}, Row{1.6, false}}) {
        const double left = head.box.right() * 960 + row.gap * advance;
        const std::vector<SecretSighting> seen =
            SecretScanner::sightings({head, piece(QStringLiteral("fOCu"), left, 132.5, 18, 9)}, kPicture, {});
        ASSERT_EQ(seen.size(), 1u) << row.gap;
        if (row.joined) {
            EXPECT_EQ(seen[0].text, QStringLiteral("sk-ant-api03-Zx8Qw2Lm9Rt4Yp7Ks3Vb6Nd1Hg5JfOCu")) << row.gap;
            EXPECT_GE(seen[0].rect.right() * 960, left + 18) << row.gap;
        } else {
            EXPECT_EQ(seen[0].text, QStringLiteral("sk-ant-api03-Zx8Qw2Lm9Rt4Yp7Ks3Vb6Nd1Hg5J")) << row.gap;
            EXPECT_LT(seen[0].rect.right() * 960, left + 2) << row.gap;
        }
    }
}

// Recognition could not place the first letters of a word it read (their boxes a run at its start, next to no
// width, on a recorded log); its last letter's box a little wide. The mask still reaches the word's end.
TEST(TextLinesTest, AWordWithUnplacedLettersIsMaskedToItsEnd)
{
    const QString token = QStringLiteral("ghp_R8mK2pQ9xL4vN7wT1zY6bC3dF5gH0jS2ab9u");
    RecognizedText word = piece(token, 100, 50, 5.0 * double(token.size()), 8);
    const double placed = 100 + 5.0 * 22;
    for (size_t i = 0; i < 22; ++i) {
        word.characterBoxes[i] = QRectF(placed / 960, 50.0 / 540, 0.25 / 960, 8.0 / 540);
    }
    word.characterBoxes.back().setWidth(7.0 / 960);
    word.box.setLeft(placed / 960);
    const std::vector<SecretSighting> seen = SecretScanner::sightings({word}, kPicture, {});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_GE(seen[0].rect.right() * 960, 100 + 5.0 * double(token.size()));
}

// Recognition cuts a token's first letters off where they leave a gap in a bitmap face's ink ("…KEY=Al" "zaSy…"):
// less than a character apart, they are masked with the rest; a word a blank before it stays out.
TEST(TextLinesTest, APieceLessThanACharacterBeforeStartsTheToken)
{
    const RecognizedText name = piece(QStringLiteral("GOOGLE_MAPS_KEY=Al"), 22, 131, 70, 8);
    const QString key = QStringLiteral("zaSyD4x90m2Lk7Vt3RwENpi2c6HbSJfaGa2ve");
    const double advance = 70.0 / 18;
    struct Row {
        double gap; // characters
        bool joined;
    };
    for (const Row row : {Row{0.5, true}, Row{0.7, true}, Row{1.1, false}, Row{1.6, false}}) {
        const double left = 92 + row.gap * advance;
        const std::vector<SecretSighting> seen =
            SecretScanner::sightings({name, piece(key, left, 131, 37 * advance, 8)}, kPicture, {});
        ASSERT_EQ(seen.size(), 1u) << row.gap;
        if (row.joined) {
            EXPECT_EQ(seen[0].text, QStringLiteral("Al") + key) << row.gap;
            EXPECT_LE(seen[0].rect.left() * 960, 92 - 2 * advance) << row.gap;
        } else {
            EXPECT_EQ(seen[0].text, key) << row.gap;
            EXPECT_GT(seen[0].rect.left() * 960, 92) << row.gap;
        }
    }
}

// The words of a row of monospaced text (5 pixels a character, 8 high) from pixel column `left`, each a piece.
std::vector<RecognizedText> row(const QString& text, double left, double top)
{
    std::vector<RecognizedText> pieces;
    qsizetype start = 0;
    for (const QString& word : text.split(u' ')) {
        if (!word.isEmpty()) {
            pieces.push_back(piece(word, left + 5.0 * double(start), top, 5.0 * double(word.size()), 8));
        }
        start += word.size() + 1;
    }
    return pieces;
}

// The sightings of rows of text set one under the other, 10 pixels apart from the top at 20.
std::vector<SecretSighting> rowsSeen(const std::vector<QString>& rows)
{
    std::vector<RecognizedText> pieces;
    for (size_t i = 0; i < rows.size(); ++i) {
        for (RecognizedText& word : row(rows[i], 500, 20 + 10 * double(i))) {
            pieces.push_back(std::move(word));
        }
    }
    return SecretScanner::sightings(pieces, kPicture, {});
}

// The part of characters [from, to) of row `index` (as rowsSeen sets it) that the sightings cover, along the row.
double rowCovered(const std::vector<SecretSighting>& seen, size_t index, qsizetype from, qsizetype to)
{
    int inside = 0;
    for (qsizetype i = from; i < to; ++i) {
        const QPointF middle((500 + 5.0 * double(i) + 2.5) / 960, (20 + 10 * double(index) + 4) / 540);
        inside += std::any_of(seen.begin(), seen.end(),
                              [&](const SecretSighting& sighting) { return sighting.rect.contains(middle); })
                      ? 1
                      : 0;
    }
    return double(inside) / double(to - from);
}

// A terminal wraps a long line at its last column: a secret cut there is one, masked on every row it occupies,
// from the first row's end to where it ends on the next ones.
TEST(TextLinesTest, ASecretWrappedOntoTheNextRowIsMaskedOnEveryRow)
{
    // A webhook's address cut after its host, the wrapped line the only one as long as the terminal is wide; the
    // second row's first letter and one more misread.
    const std::vector<QString> webhook{
        QStringLiteral("2026-12-14T05:28:31.207Z INFO notifier: posting to https://hooks.slack.com/s"),
        QStringLiteral("lervices/T024BE7LD/B08)3KQ4Z2M/Xq9vLm2Rt7Kp4Wz8Nb3Hc6Jd (attempt 1)"),
        QStringLiteral("2026-12-14T05:28:32.101Z INFO worker: job 4105 done")};
    std::vector<SecretSighting> seen = rowsSeen(webhook);
    const qsizetype host = webhook[0].indexOf(QStringLiteral("hooks"));
    EXPECT_EQ(rowCovered(seen, 0, host, webhook[0].size()), 1.0);
    EXPECT_EQ(rowCovered(seen, 0, 0, host - 1), 0.0);
    EXPECT_EQ(rowCovered(seen, 1, 0, webhook[1].indexOf(u' ')), 1.0);
    EXPECT_EQ(rowCovered(seen, 2, 0, webhook[2].size()), 0.0);

    // The first row's box taller than the row below (a mark at the window's edge read as part of its first word).
    {
        std::vector<RecognizedText> pieces = row(webhook[0], 500, 20);
        pieces.front().box.setHeight(11.0 / 540);
        for (const QString& next : {webhook[1], webhook[2]}) {
            for (RecognizedText& word : row(next, 500, next == webhook[1] ? 30 : 40)) {
                pieces.push_back(std::move(word));
            }
        }
        const std::vector<SecretSighting> tall = SecretScanner::sightings(pieces, kPicture, {});
        EXPECT_EQ(rowCovered(tall, 0, host, webhook[0].size()), 1.0);
        EXPECT_EQ(rowCovered(tall, 1, 0, webhook[1].indexOf(u' ')), 1.0);
    }

    // A web token over three rows, two of them as wide as the terminal: no gap on the second row's start.
    const std::vector<QString> token{
        QStringLiteral("2026-12-14T05:28:32.940Z DEBUG http: sent to eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ"),
        QStringLiteral("9.eyJzdWIiOiIxMjM0NTY3ODkwIiwibmFtZSI6IkphbmUgRG9lIn0.SflKxwRJSMeKKF2QT4fwpMeJf3"),
        QStringLiteral("6POk6yJV_adQssw5c done in 20 ms")};
    seen = rowsSeen(token);
    const qsizetype start = token[0].indexOf(QStringLiteral("eyJ"));
    EXPECT_EQ(rowCovered(seen, 0, start, token[0].size()), 1.0);
    EXPECT_EQ(rowCovered(seen, 1, 0, token[1].size()), 1.0);
    EXPECT_EQ(rowCovered(seen, 2, 0, token[2].indexOf(u' ')), 1.0);
    EXPECT_EQ(rowCovered(seen, 2, token[2].indexOf(u' ') + 1, token[2].size()), 0.0);

    // The second row's box a third taller than the first (measured so on a recorded log), the first row's part a web
    // token's header on its own: the second row goes on from its first character ("9.eyJ…"), not from its own "eyJ".
    {
        std::vector<RecognizedText> pieces = row(token[0], 500, 20);
        for (RecognizedText& word : row(token[1], 500, 29)) {
            word.box.setHeight(10.5 / 540);
            pieces.push_back(std::move(word));
        }
        for (RecognizedText& word : row(token[2], 500, 40)) {
            pieces.push_back(std::move(word));
        }
        const std::vector<SecretSighting> tall = SecretScanner::sightings(pieces, kPicture, {});
        EXPECT_EQ(rowCovered(tall, 0, start, token[0].size()), 1.0);
        EXPECT_EQ(rowCovered(tall, 1, 0, token[1].size()), 1.0);
    }
}

// A window's edge left of a terminal's column is read as a mark before a row's first word, on its own ("|") or stuck
// to it ("‘9.eyJ…"); the last row of a wrapped web token misread ("4fwpMeJf36POk6yJV_adQssw5c" read as "viiciial…",
// its letters' boxes short of its ink). The token goes on over the marks, and on its last row up to the first blank,
// masked as far as the word's box reaches.
TEST(TextLinesTest, AWrappedTokenGoesOnPastMarksAndAMisreadRow)
{
    const QString first =
        QStringLiteral("2026-12-14T05:28:32.940Z DEBUG http: sent to eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ");
    const QString second =
        QStringLiteral("9.eyJzdWIiOiIxMjM0NTY3ODkwIiwibmFtZSI6IkphbmUgRG9lIn0.SflKxwRJSMeKKF2QT4fwpMeJf3");
    std::vector<RecognizedText> pieces = row(first, 500, 20);
    // The mark stuck to the second row's word: its box narrow, left of the column.
    RecognizedText marked = piece(QStringLiteral("\u2018") + second, 500, 30, 5.0 * double(second.size()), 8);
    marked.characterBoxes.insert(marked.characterBoxes.begin(), QRectF(497.5 / 960, 30.0 / 540, 0.5 / 960, 8.0 / 540));
    marked.characterBoxes.pop_back();
    for (size_t i = 1; i < marked.characterBoxes.size(); ++i) {
        marked.characterBoxes[i] = QRectF((500 + 5.0 * double(i - 1)) / 960, 30.0 / 540, 5.0 / 960, 8.0 / 540);
    }
    marked.characterBoxes.push_back(
        QRectF((500 + 5.0 * double(second.size() - 1)) / 960, 30.0 / 540, 5.0 / 960, 8.0 / 540));
    marked.box = QRectF(497.5 / 960, 30.0 / 540, (2.5 + 5.0 * double(second.size())) / 960, 8.0 / 540);
    pieces.push_back(marked);
    pieces.push_back(piece(QStringLiteral("|"), 497.5, 40, 0.5, 8));
    // Read starting with a letter, or with a sign ("‘iiiielid…").
    for (const QString& read : {QStringLiteral("viiciialelidsitimtiiiia"), QStringLiteral("\u2018iiiielidaiimalii")}) {
        std::vector<RecognizedText> shown = pieces;
        RecognizedText misread = piece(read, 500, 40, 5.0 * double(read.size()) - 10, 8);
        misread.box.setWidth(26 * 5.0 / 960);
        shown.push_back(misread);
        shown.push_back(piece(QStringLiteral("path=/api/v2/builds"), 500 + 27 * 5.0, 40, 19 * 5.0, 8));
        const std::vector<SecretSighting> seen = SecretScanner::sightings(shown, kPicture, {});
        EXPECT_EQ(rowCovered(seen, 0, first.indexOf(QStringLiteral("eyJ")), first.size()), 1.0) << read.toStdString();
        EXPECT_EQ(rowCovered(seen, 1, 0, second.size()), 1.0) << read.toStdString();
        EXPECT_EQ(rowCovered(seen, 2, 0, 26), 1.0) << read.toStdString();
        EXPECT_EQ(rowCovered(seen, 2, 27, 46), 0.0) << read.toStdString();
    }
    // The last row's box taller, taking in the cursor below it.
    {
        std::vector<RecognizedText> shown = pieces;
        // Read in two words, neither secret alone.
        shown.push_back(piece(QStringLiteral("4fwpMeJ"), 500, 40, 7 * 5.0, 10.5));
        shown.push_back(piece(QStringLiteral("f36P0k6yJV_adQssw5c"), 500 + 7 * 5.0 + 2, 40, 19 * 5.0 - 2, 10.5));
        shown.push_back(piece(QStringLiteral("path=/api/v2/builds"), 500 + 27 * 5.0, 40, 19 * 5.0, 8));
        const std::vector<SecretSighting> seen = SecretScanner::sightings(shown, kPicture, {});
        EXPECT_EQ(rowCovered(seen, 2, 0, 26), 1.0);
    }
    // The last row's first letters not read (and no mark before them): its word's box starts over two characters
    // right of the column.
    {
        std::vector<RecognizedText> shown(pieces.begin(), pieces.end() - 1);
        shown.push_back(piece(QStringLiteral("itil"), 511, 40, 26 * 5.0 - 11, 8));
        shown.push_back(piece(QStringLiteral("path=/api/v2/builds"), 500 + 27 * 5.0, 40, 19 * 5.0, 8));
        const std::vector<SecretSighting> seen = SecretScanner::sightings(shown, kPicture, {});
        EXPECT_EQ(rowCovered(seen, 2, 0, 26), 1.0);
        EXPECT_EQ(rowCovered(seen, 2, 27, 46), 0.0);
    }
    // The last row read as two words with letters between them left unread ("| iii", "lida"), so far apart that the
    // row is two lines: the token goes on over the gap where it holds marks, and stops at a blank.
    {
        std::vector<RecognizedText> shown = pieces;
        shown.push_back(piece(QStringLiteral("iii"), 502, 40, 10 * 5.0 - 2, 8));
        shown.push_back(piece(QStringLiteral("lida"), 500 + 16 * 5.0, 40, 10 * 5.0, 8));
        shown.push_back(piece(QStringLiteral("path=/api/v2/builds"), 500 + 27 * 5.0, 40, 19 * 5.0, 8));
        const SecretScanner::Marks unread = [](const QRectF& region) {
            return region.left() * 960 > 549 && region.right() * 960 < 581;
        };
        const SecretScanner::Marks blank = [](const QRectF&) { return false; };
        const std::vector<SecretSighting> seen = SecretScanner::sightings(shown, kPicture, {}, unread);
        EXPECT_EQ(rowCovered(seen, 2, 0, 26), 1.0);
        EXPECT_EQ(rowCovered(seen, 2, 27, 46), 0.0);
        for (const SecretScanner::Marks& marks : {blank, SecretScanner::Marks()}) {
            const std::vector<SecretSighting> gap = SecretScanner::sightings(shown, kPicture, {}, marks);
            EXPECT_EQ(rowCovered(gap, 2, 0, 10), 1.0);
            EXPECT_EQ(rowCovered(gap, 2, 11, 46), 0.0);
        }
    }
    // The last row read as one word from a little left of the column, the token's letters read as dashes.
    RecognizedText dashes =
        piece(QStringLiteral("\u2014\u2014\u2014\u2014ere_path=/api/v2/builds"), 492.5, 40, 237.5, 8);
    pieces.push_back(dashes);
    const std::vector<SecretSighting> seen = SecretScanner::sightings(pieces, kPicture, {});
    EXPECT_EQ(rowCovered(seen, 1, 0, second.size()), 1.0);
    EXPECT_EQ(rowCovered(seen, 2, 0, 26), 1.0);
}

// A word read as one with the word before a token ("sent.session=eyJ…", its comma misread) stays out of the mask:
// the detector's range of the token reaches back over it, its text does not.
TEST(TextLinesTest, AFindingIsPlacedOnItsTextAlone)
{
    const QString line =
        QStringLiteral("2026-12-14T05:28:32.940Z DEBUG http: headers sent.session=eyJhbGci0iJIUZI1NiIsInRScCI6IkpXVCJ");
    const std::vector<SecretSighting> seen = rowsSeen({line});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, QStringLiteral("eyJhbGci0iJIUZI1NiIsInRScCI6IkpXVCJ"));
    EXPECT_EQ(rowCovered(seen, 0, 0, line.indexOf(QStringLiteral("eyJ")) - 1), 0.0);

    // The same words and token wrapped over three rows by a terminal 80 columns wide: found across the rows, still
    // from the token's own first letter.
    const std::vector<QString> wrapped{
        QStringLiteral("05:28:32.940Z DEBUG http: headers sent.session=eyJhbGci0iJIUZI1NiIsInRScCI6IkpXV"),
        QStringLiteral("CJ9.eyJzdWIiOiIxMjM0NTY3ODkwIiwibmFtZSI6IkphbmUgRG9lIiwiaWF0IjoxNTE2MjM5MDIyfQ.S"),
        QStringLiteral("flKxwRJSMeKKF2QT4fwpMeJf36POk6yJV_adQssw5c path=/api/v2/builds")};
    const std::vector<SecretSighting> rows = rowsSeen(wrapped);
    const qsizetype start = wrapped[0].indexOf(QStringLiteral("eyJ"));
    EXPECT_EQ(rowCovered(rows, 0, 0, start - 1), 0.0);
    EXPECT_EQ(rowCovered(rows, 0, start, wrapped[0].size()), 1.0);
    EXPECT_EQ(rowCovered(rows, 1, 0, wrapped[1].size()), 1.0);
    EXPECT_EQ(rowCovered(rows, 2, 0, wrapped[2].indexOf(u' ')), 1.0);
}

// A token read with a letter that stands for another ("Ø" for a dotted zero) and its name's "=" read as "-": the
// detector's range reaches over the name (a random-looking run there), and the token, detected in its folded form,
// is still placed on its own characters; the name stays clear, so that a mask over the token alone covers all of it.
TEST(TextLinesTest, ATokenReadWithLookAlikeLettersIsPlacedOnItsText)
{
    const QString line = QStringLiteral("ANTHROPIC_API_KEY-sk-ant-api03-Zx8Qw2Lm9Rt4Yp7Ks3Vb6Nd1Hg5Jf\u00D8Cu");
    const std::vector<SecretSighting> seen = rowsSeen({line});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, QStringLiteral("sk-ant-api03-Zx8Qw2Lm9Rt4Yp7Ks3Vb6Nd1Hg5Jf0Cu"));
    EXPECT_EQ(rowCovered(seen, 0, 0, line.indexOf(QStringLiteral("-sk"))), 0.0);
    EXPECT_EQ(rowCovered(seen, 0, line.indexOf(QStringLiteral("sk-")), line.size()), 1.0);
}

// A file's one longest row that ends with a whole token is not joined to the row below it: the name on that row
// stays clear.
TEST(TextLinesTest, TheLongestRowEndingWithAWholeTokenIsNotWrapped)
{
    const std::vector<QString> file{
        QStringLiteral("SENDGRID_API_KEY=SG.ngeVfQFYQlKU0ufo8x5d1A.TwL2iGABf9DHoTf09kqeF8tAmbihYzrnopKc1s5cr"),
        QStringLiteral("OPENAI_API_KEY=sk-proj-Tq7Xw2Rz9Lk4Mv8Np3Bs6Yd1Hf5Jc0Ga"), QStringLiteral("retries = 3")};
    const std::vector<SecretSighting> seen = rowsSeen(file);
    EXPECT_EQ(rowCovered(seen, 0, file[0].indexOf(u'=') + 1, file[0].size()), 1.0);
    EXPECT_EQ(rowCovered(seen, 1, 0, file[1].indexOf(u'=') - 1), 0.0);
    EXPECT_EQ(rowCovered(seen, 1, file[1].indexOf(QStringLiteral("sk-")), file[1].size()), 1.0);
}

// Rows typed into an editor are not wrapped ones: a row a character shorter than the longest does not reach the
// margin, and the longest row alone (the next still being typed) joins the row below only for a service's or a web
// token. The identifier stays clear, the token below it masked on its own.
TEST(TextLinesTest, TypedRowsOfUnequalLengthAreNotJoined)
{
    const QString id = QStringLiteral("request_id: 123e4567-e89b-12d3-a456-426614174000");
    const QString npm = QStringLiteral("//registry.npmjs.org/:_authToken=Zq8xLm2Wv9Rt4Kp7");
    const QString shell = QStringLiteral("$ export DB_PASSWORD='river!4668Kq'");
    for (const QString& below : {npm, npm.left(28)}) {
        const std::vector<SecretSighting> seen = rowsSeen({shell, id, below});
        EXPECT_EQ(rowCovered(seen, 1, 0, id.size()), 0.0) << below.toStdString();
        EXPECT_EQ(rowCovered(seen, 2, 0, below.indexOf(u'=')), 0.0) << below.toStdString();
    }
    const std::vector<SecretSighting> seen = rowsSeen({shell, id, npm});
    EXPECT_EQ(rowCovered(seen, 2, npm.indexOf(u'=') + 1, npm.size()), 1.0);
}

// A token entered at a shell's prompt ends its row short of the terminal's width, and the next command, typed at the
// prompt below, runs on past it or, for a moment, ends just where it does; recognition may measure that row taller
// (its cursor, the descenders of "psql"). The token's row is not cut by a margin, and a token of known length read
// whole goes on nowhere: the prompt below it stays clear.
TEST(TextLinesTest, ATokenEndingItsRowAboveAnotherPromptStaysOnItsRow)
{
    const QString entered =
        QStringLiteral("ops@bastion:~$ export GITHUB_TOKEN=ghp_T4nW8qLz2RkV7mXc9PbJ3sYd6HfG1aEUSNOO");
    const QString command =
        QStringLiteral("ops@bastion:~$ psql postgres://report_ro:K8#vT2pW5mQz@db.prod.internal:5432/app");
    for (const QString& typed : {command, command.left(entered.size())}) {
        for (const double height : {8.0, 10.0, 11.5}) {
            std::vector<RecognizedText> pieces = row(entered, 500, 20);
            for (RecognizedText& word : row(typed, 500, 30)) {
                word.box.setHeight(height / 540);
                pieces.push_back(std::move(word));
            }
            const std::vector<SecretSighting> seen = SecretScanner::sightings(pieces, kPicture, {});
            const std::string what = typed.toStdString() + " " + std::to_string(height);
            EXPECT_EQ(rowCovered(seen, 0, entered.indexOf(QStringLiteral("ghp_")), entered.size()), 1.0) << what;
            EXPECT_EQ(rowCovered(seen, 1, 0, typed.indexOf(QStringLiteral("postgres"))), 0.0) << what;
        }
    }
}

// Words a blank apart keep their space; a value that starts inside the box of "NAME='" joins its row.
TEST(TextLinesTest, WordsApartKeepTheirSpace)
{
    RecognizedText name = piece(QStringLiteral("DB_PASSWORD='"), 131, 42.5, 125, 17);
    name.box.setWidth(254.5 / 960);
    const std::vector<SecretScanner::AssembledLine> lines = SecretScanner::assembleLines(
        {piece(QStringLiteral("$"), 41.5, 42.5, 7.5, 17), piece(QStringLiteral("export"), 61, 42.5, 57, 17), name,
         piece(QStringLiteral("river!"), 261.5, 40.5, 56.5, 21), piece(QStringLiteral("4668Kq'"), 323, 40.5, 65, 21)},
        kAspect);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, QStringLiteral("$ export DB_PASSWORD='river! 4668Kq'"));
    const std::vector<SecretSighting> seen = SecretScanner::sightings(
        {piece(QStringLiteral("$"), 41.5, 42.5, 7.5, 17), piece(QStringLiteral("export"), 61, 42.5, 57, 17), name,
         piece(QStringLiteral("river!"), 261.5, 40.5, 56.5, 21), piece(QStringLiteral("4668Kq'"), 323, 40.5, 65, 21)},
        kPicture, {});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, QStringLiteral("river!4668Kq"));
    EXPECT_LE(seen[0].rect.left() * 960, 261.5);
    EXPECT_GE(seen[0].rect.right() * 960, 323 + 65.0 * 6 / 7); // through the "q" before the quote
}

// Recognition reads the head of a long token and stops (a misread letter, a cut piece, a row too faint for it): the
// mask goes on over the character cells that hold ink, to the first blank, and a token of known length no further
// than its length. Without word of the ink the mask ends where the reading did.
TEST(TextLinesTest, ATokensMaskReachesTheEndOfItsInk)
{
    constexpr double kAdvance = 7; // pixels, a monospaced row
    struct Row {
        const char* name;
        QString before;  // read, from x = 20
        QString head;    // the token's part that was read
        int tail;        // the cells of ink that follow it without a blank
        int beyond;      // further cells of ink after one blank
        int reaches;     // the token's cells the mask must reach (from its start)
        int stopsBefore; // the mask ends before this cell (from the token's start)
    };
    const Row rows[] = {
        {"a Google key, its last 10 unread", QStringLiteral("maps_key = "),
         QStringLiteral("AIzaYUxHhDudNAiwq4DNRM-B3XVvr"), 10, 0, 39, 41},
        {"a classic token read as a value, a comment after it", QStringLiteral("token: "),
         QStringLiteral("ghp_oQP2fqAEh8pOwFAuMLjPgEPq4z7iI"), 7, 9, 40, 41},
        {"a token of known length with ink beyond it, no blank", QStringLiteral("maps_key = "),
         QStringLiteral("AIzaYUxHhDudNAiwq4DNRM-B3XVvr"), 16, 0, 39, 42},
        {"a project key of no fixed length", QStringLiteral("OPENAI_API_KEY="),
         QStringLiteral("sk-proj-y-9aOQW9OqgMZKp0_ZkI"), 40, 0, 68, 69},
        {"a web token cut at its first full stop", QStringLiteral("Bearer "),
         QStringLiteral("eyJhbGciOiAiSFMyNTYiLCAidHlwIjogIkpXVCJ9"), 60, 0, 100, 101},
    };
    for (const Row& row : rows) {
        const QString read = row.before + row.head;
        const double left = 20;
        const double tokenLeft = left + kAdvance * double(row.before.size());
        const double inkEnd = tokenLeft + kAdvance * double(row.head.size() + row.tail);
        const double beyondFrom = inkEnd + kAdvance;
        const double beyondTo = beyondFrom + kAdvance * row.beyond;
        // Ink in a region: glyphs fill the middle 0.7 of each cell of the head, the tail and the cells beyond.
        const SecretScanner::Marks inked = [&](const QRectF& region) {
            const double from = region.left() * 960;
            const double to = region.right() * 960;
            const auto inkIn = [&](double a, double b) {
                for (double cell = a; cell < b; cell += kAdvance) {
                    if (from < cell + 0.85 * kAdvance && cell + 0.15 * kAdvance < to) {
                        return true;
                    }
                }
                return false;
            };
            return inkIn(left, inkEnd) || inkIn(beyondFrom, beyondTo);
        };
        const RecognizedText words = piece(read, left, 100, kAdvance * double(read.size()), 12);
        const std::vector<SecretSighting> plain = SecretScanner::sightings({words}, kPicture, {});
        ASSERT_EQ(plain.size(), 1u) << row.name;
        EXPECT_LT(plain[0].rect.right() * 960, tokenLeft + kAdvance * double(row.head.size() + 1)) << row.name;
        const std::vector<SecretSighting> seen = SecretScanner::sightings({words}, kPicture, {}, {}, inked);
        ASSERT_EQ(seen.size(), 1u) << row.name;
        EXPECT_GE(seen[0].rect.right() * 960, tokenLeft + kAdvance * row.reaches) << row.name;
        EXPECT_LT(seen[0].rect.right() * 960, tokenLeft + kAdvance * row.stopsBefore + 4) << row.name;
    }
}

// A token of known length that the row's end cut, its rest on the row below at the column's edge: that rest is
// masked whether recognition reads it or only its ink shows; a row below that starts further right, or no ink there,
// gets no mask.
TEST(TextLinesTest, AKnownLengthTokenCutByItsRowsEndGoesOnBelow)
{
    constexpr double kAdvance = 7;
    const QString token =
        QStringLiteral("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");
    const QString upper = QStringLiteral("GITHUB_TOKEN=") + token.left(87);
    const QString rest = token.mid(87);
    struct Row {
        const char* name;
        bool readBelow; // recognition read the rest
        double belowAt; // the rest's left, in cells from the column's edge
        bool inkBelow;
        bool masked;
    };
    const Row rows[] = {
        {"the rest read", true, 0, true, true},
        {"the rest not read, its ink there", false, 0, true, true},
        {"no ink below", false, 0, false, false},
        {"a line below further right", true, 4, true, false},
    };
    for (const Row& row : rows) {
        const double left = 20;
        const double belowLeft = left + row.belowAt * kAdvance;
        std::vector<RecognizedText> pieces{piece(upper, left, 100, kAdvance * double(upper.size()), 12)};
        if (row.readBelow) {
            pieces.push_back(piece(rest, belowLeft, 115, kAdvance * double(rest.size()), 12));
        }
        const SecretScanner::Marks inked = [&](const QRectF& region) {
            const double x0 = region.left() * 960;
            const double x1 = region.right() * 960;
            const double y = region.center().y() * 540;
            const bool onUpper = y > 100 && y < 112 && x0 < left + kAdvance * double(upper.size()) && x1 > left;
            const bool onBelow =
                row.inkBelow && y > 115 && y < 127 && x0 < belowLeft + kAdvance * double(rest.size()) && x1 > belowLeft;
            return onUpper || onBelow;
        };
        const std::vector<SecretSighting> seen = SecretScanner::sightings(pieces, kPicture, {}, {}, inked);
        const QRectF restBox((left + 0.5) / 960, 117.0 / 540, (kAdvance * double(rest.size()) - 1) / 960, 8.0 / 540);
        const bool covered = std::any_of(
            seen.begin(), seen.end(), [&](const SecretSighting& sighting) { return sighting.rect.contains(restBox); });
        EXPECT_EQ(covered, row.masked) << row.name;
        for (const SecretSighting& sighting : seen) {
            EXPECT_LT(sighting.rect.height() * 540, 20) << row.name;
        }
    }
}

// Rows of a log at a pitch of 19 pixels (1080p), as recognition read them off a streamed log: the box of a token's
// row read taller than its row, reaching down over the tops of the letters below (or up into the row above). Its
// mask stays within its row and the padding, and still covers the row's own cell; a row read no taller than the one
// that reaches into it keeps its whole box.
TEST(TextLinesTest, ATokensMaskStaysOnItsRowWhereItsBoxReachesIntoTheNext)
{
    constexpr QSizeF kScreen(1920, 1080);
    constexpr double kPitch = 19;
    const auto at = [&](const QString& text, double x, double y, double w, double h) {
        RecognizedText made{text, QRectF(x / 1920, y / 1080, w / 1920, h / 1080), {}};
        for (qsizetype i = 0; i < text.size(); ++i) {
            made.characterBoxes.emplace_back((x + w * double(i) / double(text.size())) / 1920, y / 1080,
                                             w / double(text.size()) / 1920, h / 1080);
        }
        return made;
    };
    const QString jwt = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiI0MiJ9.Xq3vN8kT2pL7wR5yB1mZ4c");
    struct Row {
        const char* name;
        double top, height;           // the token's box as read
        double aboveBottom, belowTop; // the boxes of the rows above and below it
        double cellTop, cellBottom;   // the token's row: what its mask must cover
    };
    const Row rows[] = {
        {"its box down into the row below", 974.5, 22.5, 971.5, 990, 974.5, 990.5},
        {"its box up into the row above", 969, 22.5, 975, 994.5, 978, 991.5},
        {"a box no taller than the one that reaches into it", 974.5, 16, 971.5, 986, 974.5, 990.5},
    };
    for (const Row& row : rows) {
        const double belowHeight = row.height > 16 ? 20.5 : 22.5;
        const std::vector<RecognizedText> pieces = {
            at(QStringLiteral("2026-12-14T05:28:32.940Z"), 964, row.aboveBottom - 16, 238, 16),
            at(QStringLiteral("DEBUG"), 1214, row.aboveBottom - 16, 48, 16),
            at(QStringLiteral("session=") + jwt, 964, row.top, 8.5 * double(jwt.size() + 8), row.height),
            at(QStringLiteral("4fwpMeJf36POk6yJV_adQssw5c"), 964, row.belowTop, 257, belowHeight),
            at(QStringLiteral("path=/api/v2/builds"), 1233, row.belowTop, 188, belowHeight),
        };
        const std::vector<SecretSighting> seen = SecretScanner::sightings(pieces, kScreen, {});
        const auto token = std::find_if(seen.begin(), seen.end(),
                                        [&](const SecretSighting& sighting) { return sighting.text.contains(jwt); });
        ASSERT_NE(token, seen.end()) << row.name;
        const QRectF mask(token->rect.x() * 1920, token->rect.y() * 1080, token->rect.width() * 1920,
                          token->rect.height() * 1080);
        EXPECT_LE(mask.height(), 1.25 * kPitch) << row.name;
        EXPECT_LE(mask.top(), row.cellTop) << row.name;
        EXPECT_GE(mask.bottom(), row.cellBottom) << row.name;
    }
}

// A terminal at 4K wrapped a long web token onto the next row, and recognition misread it ("9,." for "9.", "eyIZ"
// for "eyJz"): no format joins the two rows, the upper one holds only a value assigned to "id_token". Its mask
// reaches the margin; with the margin shown (another row ends there too), the token goes on at the start of the row
// below, up to the first blank there, and the word after that blank stays open. Without a margin shown, or where
// the upper row's value stops short of it, the row below is other text.
TEST(TextLinesTest, ATokenMisreadAcrossAWrapGoesOnAtTheStartOfTheRowBelow)
{
    constexpr QSizeF kScreen(3840, 2160);
    const auto at = [&](const QString& text, double x, double y, double w) {
        RecognizedText made{text, QRectF(x / 3840, y / 2160, w / 3840, 26.0 / 2160), {}};
        for (qsizetype i = 0; i < text.size(); ++i) {
            made.characterBoxes.emplace_back((x + w * double(i) / double(text.size())) / 3840, y / 2160,
                                             w / double(text.size()) / 3840, 26.0 / 2160);
        }
        return made;
    };
    constexpr double kAdvance = 16.6;
    const auto boxOf = [](const SecretSighting& sighting) {
        return QRectF(sighting.rect.x() * 3840, sighting.rect.y() * 2160, sighting.rect.width() * 3840,
                      sighting.rect.height() * 2160);
    };
    const QString upper = QStringLiteral("id_token=eyJhbGci0iJIUZIANiISInNR5cCI6IkpXVCI9,.eyIZdMWILOLL40DQyIiwibmFtZ");
    const QString lower = QStringLiteral("FOIjOXNZY2MDAWMDAWfQ.GPZEyoL8EsaJd_wyXxQPp");
    struct Row {
        const char* name;
        bool margin;     // another row of the column ends at the margin
        double upperEnd; // where the upper row's text ends
        bool goesOn;
    };
    const Row rows[] = {
        {"the margin shown", true, 45 + 102 * kAdvance, true},
        {"no margin shown", false, 45 + 102 * kAdvance, false},
        {"the value short of the margin", true, 45 + 90 * kAdvance, false},
    };
    for (const Row& row : rows) {
        std::vector<RecognizedText> pieces = {
            at(QStringLiteral("import"), 45, 220, 6 * kAdvance),
            at(upper, 45, 313, row.upperEnd - 45),
            at(lower, 45, 344, double(lower.size()) * kAdvance),
            at(QStringLiteral("notes"), 45 + double(lower.size() + 2) * kAdvance, 344, 5 * kAdvance),
            at(QStringLiteral("timeout"), 45, 375, 7 * kAdvance),
        };
        if (row.margin) {
            pieces.push_back(
                at(QStringLiteral("OPENAI_API_KEY=sk-proj-t1ICNwRHv5G44SMJtzx71p6APOCEnjCjJUCnNFVEnS5LQERJUFT3T3"
                                  "BLbkFJjSQW1ZAq78BgTASM6DL"),
                   45, 96, 102 * kAdvance));
            pieces.push_back(at(QStringLiteral("1tzpKTJIF29LD_-TGJT5LPOn46NT"), 45, 127, 28 * kAdvance));
        }
        // Ink wherever a piece stands.
        const SecretScanner::Marks inked = [&](const QRectF& region) {
            return std::any_of(pieces.begin(), pieces.end(),
                               [&](const RecognizedText& piece) { return piece.box.intersects(region); });
        };
        const std::vector<SecretSighting> seen = SecretScanner::sightings(pieces, kScreen, {}, {}, inked);
        // Over the row below, from its start: how far masks reach.
        double reach = 0;
        for (const SecretSighting& sighting : seen) {
            const QRectF box = boxOf(sighting);
            if (box.top() < 344 + 13 && box.bottom() > 344 + 13 && box.left() <= 45) {
                reach = std::max(reach, box.right());
            }
        }
        if (row.goesOn) {
            EXPECT_GE(reach, 45 + double(lower.size()) * kAdvance) << row.name;
            EXPECT_LT(reach, 45 + double(lower.size() + 2) * kAdvance) << row.name;
        } else {
            EXPECT_EQ(reach, 0) << row.name;
        }
    }
}

// Terminus at 14 pixels: recognition read letters of a fine-grained token as signs ("…VgKTF@m?mYMS…") and cut its
// first letters off into the word before ("GITHUB_TOKEN=gi" "thub_pat_…"), so the detector found only the random run
// after the last sign. The mask starts where the token does; a word past a blank before it stays open.
TEST(TextLinesTest, ARandomRunAfterMisreadSignsIsMaskedFromItsWordsStart)
{
    constexpr QSizeF kScreen(1920, 1080);
    constexpr double kAdvance = 6.2;
    const auto at = [&](const QString& text, double x) {
        const double w = kAdvance * double(text.size());
        RecognizedText made{text, QRectF(x / 1920, 75.5 / 1080, w / 1920, 15.0 / 1080), {}};
        for (qsizetype i = 0; i < text.size(); ++i) {
            made.characterBoxes.emplace_back((x + w * double(i) / double(text.size())) / 1920, 75.5 / 1080,
                                             w / double(text.size()) / 1920, 15.0 / 1080);
        }
        return made;
    };
    const QString token = QStringLiteral("thub_pat_VgKTF@m?mYMSNTcHNCge83_zV2o0GWogDnAkI");
    struct Row {
        const char* name;
        std::vector<RecognizedText> pieces;
        double maskFrom; // the mask starts at or left of this
        double openTo;   // and right of this
    };
    const double tokenLeft = 100 + kAdvance * 15 + 1.5; // less than a blank after the name's piece
    const Row rows[] = {
        {"the token's first letters cut off into the name",
         {at(QStringLiteral("export"), 44), at(QStringLiteral("GITHUB_TOKEN=gi"), 100), at(token, tokenLeft)},
         100 + kAdvance * 13,
         100 + kAdvance * 12},
        {"a word before it past a blank",
         {at(QStringLiteral("export"), 44), at(QStringLiteral("note!"), 100), at(token, 100 + kAdvance * 6)},
         100 + kAdvance * 6,
         100 + kAdvance * 5},
    };
    for (const Row& row : rows) {
        const std::vector<SecretSighting> seen = SecretScanner::sightings(row.pieces, kScreen, {});
        const auto found = std::find_if(seen.begin(), seen.end(), [](const SecretSighting& sighting) {
            return sighting.text.contains(QStringLiteral("mYMSNTcHNCge83"));
        });
        ASSERT_NE(found, seen.end()) << row.name;
        // Without the padding: where the text under the mask starts.
        const double left = found->rect.left() * 1920 + std::max(0.18 * found->rect.height() * 1080 / 1.2, 3.0);
        EXPECT_LE(left, row.maskFrom + 1) << row.name;
        EXPECT_GT(left, row.openTo) << row.name;
    }
}

} // namespace
} // namespace vorlen
