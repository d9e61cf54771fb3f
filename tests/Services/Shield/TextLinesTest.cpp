#include "Services/Shield/SecretScanner.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace vorlen
