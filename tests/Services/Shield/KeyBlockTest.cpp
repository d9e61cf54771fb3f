#include "Services/Shield/SecretDetector.h"
#include "Services/Shield/SecretScanner.h"

#include <gtest/gtest.h>

namespace vorlen {
namespace {

// Recognised rows of monospaced text on a 1920 × 1080 picture: row r at y = 0.1 + r × pitch, each character 0.005
// of the width, split into pieces at spaces as a recognizer reports words.
constexpr QSizeF kPicture(1920, 1080);
constexpr double kCharacter = 0.005;
constexpr double kHeight = 0.016;
constexpr double kPitch = 0.026;

QRectF rowBox(int row, const QString& text)
{
    return QRectF(0.05, 0.1 + row * kPitch, kCharacter * static_cast<double>(text.size()), kHeight);
}

void addRow(std::vector<RecognizedText>& pieces, int row, const QString& text)
{
    const QRectF line = rowBox(row, text);
    qsizetype start = 0;
    for (const QString& word : text.split(u' ')) {
        if (!word.isEmpty()) {
            RecognizedText piece{word, {}, {}};
            for (qsizetype i = 0; i < word.size(); ++i) {
                piece.characterBoxes.emplace_back(line.left() + kCharacter * static_cast<double>(start + i), line.top(),
                                                  kCharacter, kHeight);
            }
            piece.box = piece.characterBoxes.front().united(piece.characterBoxes.back());
            pieces.push_back(std::move(piece));
        }
        start += word.size() + 1;
    }
}

const QString kBegin = QStringLiteral("-----BEGIN RSA PRIVATE KEY-----");
const QString kEnd = QStringLiteral("-----END RSA PRIVATE KEY-----");
const QString kBody[] = {
    QStringLiteral("MIIEpAIBAAKCAQEA3Tz2mr7SZiAMfQyuvBjM9Oi6x8Qb2kX7dLq5vNw4PcR1sHgE"),
    QStringLiteral("Yt8uKfZ0aJm3WnXo9LbV6eCq2RdS7iUgH1yTz5NkFpQ4rAwEs0lMhOjvIxBcG3nD"),
    QStringLiteral("k2W9eR7tY4uP1oQ8sZ6aL3dF5gH0jX2cV9bN7mK4wE1rT8yU6iO3pA5sD2fG+h/"),
};

// A row of the screen: its text, or nothing for a row recognition missed.
struct Row {
    QString text;
    bool secret = false;
};

struct BlockCase {
    const char* name;
    std::vector<Row> rows;
};

void PrintTo(const BlockCase& row, std::ostream* out)
{
    *out << row.name;
}

class KeyBlockTest : public testing::TestWithParam<BlockCase> {};

// A private key is one secret: every row of it lies under the one mask, rows around it stay clear, and the base64
// rows are not reported again on their own.
TEST_P(KeyBlockTest, TheWholeBlockIsOneMask)
{
    std::vector<RecognizedText> pieces;
    QRectF planted;
    std::vector<QRectF> clean;
    for (size_t r = 0; r < GetParam().rows.size(); ++r) {
        const Row& row = GetParam().rows[r];
        const QRectF box = rowBox(static_cast<int>(r), row.text.isEmpty() ? kBody[0] : row.text);
        if (row.secret) {
            planted = planted.isNull() ? box : planted.united(box);
        } else if (!row.text.isEmpty()) {
            clean.push_back(box);
        }
        if (!row.text.isEmpty()) {
            addRow(pieces, static_cast<int>(r), row.text);
        }
    }
    const std::vector<SecretSighting> seen = SecretScanner::sightings(pieces, kPicture, SecretScanOptions());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, SecretKind::privateKey);
    EXPECT_TRUE(seen[0].rect.contains(planted)) << "mask " << seen[0].rect.top() << "–" << seen[0].rect.bottom();
    EXPECT_LE(seen[0].rect.width() * seen[0].rect.height(), 3 * planted.width() * planted.height());
    for (const QRectF& line : clean) {
        EXPECT_FALSE(seen[0].rect.intersects(line)) << "a clean row at " << line.top();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, KeyBlockTest,
    testing::Values(
        BlockCase{"whole",
                  {{QStringLiteral("const KEY = `")},
                   {kBegin, true},
                   {kBody[0], true},
                   {kBody[1], true},
                   {kBody[2], true},
                   {kEnd, true},
                   {QStringLiteral("`;")}}},
        // Recognition lost the marker rows altogether: their places are masked at the block's pitch.
        BlockCase{"markersUnread",
                  {{QStringLiteral("$ cat id_rsa")},
                   {{}, true},
                   {kBody[0], true},
                   {kBody[1], true},
                   {kBody[2], true},
                   {{}, true},
                   {QStringLiteral("$ exit")}}},
        // Scrolled up past the begin marker; the end marker read without its dashes, a letter misread in the body.
        BlockCase{"scrolledWithMisreads",
                  {{kBody[1], true},
                   {QStringLiteral("k2W9eR7tY4uP1oQ8sZ6aL3dF5gH0jX2cV9bN]mK4wE1rT8yU6iO3pA5sD2fG+h/"), true},
                   {QStringLiteral("eee END RSA PRIVATE KEY-----"), true},
                   {QStringLiteral("$ ls")}}},
        // The begin marker read as stray dashes and the words, one base64 row split in two.
        BlockCase{"splitRows",
                  {{QStringLiteral("---- BEGIN OPENSSH PRIVATE KEY-----"), true},
                   {QStringLiteral("b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAABAAAAMwAAAAtzc2gtZW"), true},
                   {QStringLiteral("QyNTUxOQAAACDx8k2Jq9 Xw3LmT7pR4vN6yB1cF5gH0sK8dZ2aE9uI7oAAAAJiWm3QKlp"), true},
                   {QStringLiteral("-----END OPENSSH PRIVATE KEY-----"), true},
                   {QStringLiteral("return key;")}}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(KeyBlockTest, RolesOfLines)
{
    using SecretDetector::KeyLine;
    const auto role = [](const char* text) { return SecretDetector::keyLineRole(QString::fromUtf8(text)); };
    EXPECT_EQ(role("-----BEGIN EC PRIVATE KEY-----").role, KeyLine::begin);
    EXPECT_EQ(role("-----BEGIN EC PRIVATE KEY-----").start, 0);
    EXPECT_EQ(role("const k = `-----BEGIN PRIVATE KEY-----").start, 10);
    EXPECT_EQ(role("---- BEGIN PRIVATE KEY-----").start, 0); // dashes read as a piece of their own
    EXPECT_EQ(role("eee BEGIN PRIVATE KEY-----").start, 4);  // dashes misread as letters stay out
    EXPECT_EQ(role("-----END RSA PRIVATE KEY-----").role, KeyLine::end);
    EXPECT_EQ(role("Proc-Type: 4,ENCRYPTED").role, KeyLine::header);
    EXPECT_EQ(role("MIIEpAIBAAKCAQEA3Tz2mr7SZiAMfQyuvBjM9Oi6x8Qb2kX7dLq5vNw4PcR1sHgE").role, KeyLine::body);
    EXPECT_TRUE(role("MIIEpAIBAAKCAQEA3Tz2mr7SZiAMfQyuvBjM9Oi6x8Qb2kX7dLq5vNw4PcR1sHgE").longBody);
    EXPECT_FALSE(role("Ab12==").longBody);
    EXPECT_EQ(role("-----BEGIN PUBLIC KEY-----").role, KeyLine::other);
    EXPECT_EQ(role("return client.connect();").role, KeyLine::other);
    EXPECT_EQ(role("thequickbrownfox").role, KeyLine::other); // one class of letters: not random
}

// Without markers, only a block of key length is a private key; rows that merely look random together are not.
TEST(KeyBlockTest, WithoutMarkersOnlyABlockOfKeyLengthIsAKey)
{
    const std::vector<std::pair<const char*, std::vector<QString>>> decoys{
        {"oneBase64Row", {kBody[0]}},
        {"twoBase64Rows", {kBody[0], kBody[1]}},
        {"checksums",
         {QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855  notes.txt"),
          QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08  todo.md"),
          QStringLiteral("2c26b46b68ffc68ff99b453c1d30413413422d706483bfa0f98a5e886266e7ae  main.cpp"),
          QStringLiteral("fcde2b2edba56bf408601fb721fe9b5c338d10ee429ea04fae5511b68fbf8fb9  build.sh")}},
        // Two panes side by side read as one row each: prose with digits and capitals on both sides.
        {"splitScreenProse",
         {QStringLiteral("Step 2: Run the Build4 target     2026-12-16 Updated README for v3 release"),
          QStringLiteral("Open Settings > Accounts > API2  Fixed 14 tests in CI; see PR 4821 for more"),
          QStringLiteral("Version 12.4 of Vorlen ships Q3  Merged branch wip/shield into main at 05:12"),
          QStringLiteral("Press Ctrl+K then F2 to rename   Commit 9fceb02 by Jane Doe, 3 files changed")}},
    };
    for (const auto& [name, rows] : decoys) {
        std::vector<RecognizedText> pieces;
        addRow(pieces, 0, QStringLiteral("$ echo ok"));
        for (size_t r = 0; r < rows.size(); ++r) {
            addRow(pieces, static_cast<int>(r + 1), rows[r]);
        }
        addRow(pieces, static_cast<int>(rows.size() + 1), QStringLiteral("$ exit"));
        for (const SecretSighting& sighting : SecretScanner::sightings(pieces, kPicture, SecretScanOptions())) {
            EXPECT_NE(sighting.kind, SecretKind::privateKey) << name;
        }
    }
}

// A mask covers its line with a small margin: never into the middle of the rows above and below.
TEST(KeyBlockTest, AMaskStaysOnItsLine)
{
    std::vector<RecognizedText> pieces;
    addRow(pieces, 0, QStringLiteral("$ echo ok"));
    addRow(pieces, 1, QStringLiteral("GITHUB_TOKEN=ghp_R8mK2pQ9xL4vN7wT1zY6bC3dF5gH0jS2aE9u"));
    addRow(pieces, 2, QStringLiteral("$ exit"));
    const std::vector<SecretSighting> seen = SecretScanner::sightings(pieces, kPicture, SecretScanOptions());
    ASSERT_EQ(seen.size(), 1u);
    const QRectF line = rowBox(1, QStringLiteral("x"));
    EXPECT_LE(seen[0].rect.height(), 1.3 * kHeight);
    EXPECT_GE(seen[0].rect.top(), line.top() - 0.5 * (kPitch - kHeight));
    EXPECT_LE(seen[0].rect.bottom(), line.bottom() + 0.5 * (kPitch - kHeight));
}

} // namespace
} // namespace vorlen
