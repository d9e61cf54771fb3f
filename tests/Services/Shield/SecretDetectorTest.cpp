#include "Services/Shield/SecretDetector.h"

#include "Platform/Text/GraphemeText.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

namespace vorlen {
namespace {

// Made-up credentials in the published shapes of their services.
const QString kAnthropic = QStringLiteral("sk-ant-api03-Zx8Qw2Lm9Rt4Yp7Ks3Vb6Nd1Hg5Jf0Cu");
const QString kGitHub = QStringLiteral("ghp_R8mK2pQ9xL4vN7wT1zY6bC3dF5gH0jS2aE9u");
const QString kAws = QStringLiteral("AKIAIOSFODNN7EXAMPLE");
const QString kStripe = QStringLiteral("sk_live_4eC39HqLyjWDarjtT1zdp7dc");
const QString kJwt =
    QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N_XgL0n3I9P");

struct Expected {
    SecretKind kind;
    QString text;
    std::optional<QString> label;
};

struct DetectCase {
    const char* name;
    QString text;
    std::vector<Expected> expected;
};

class DetectTest : public testing::TestWithParam<DetectCase> {};

TEST_P(DetectTest, FindsWhatTheRulesSay)
{
    const std::vector<SecretMatch> found = SecretDetector::detect(GetParam().text, SecretDetector::defaultKinds());
    ASSERT_EQ(found.size(), GetParam().expected.size()) << GetParam().text.toStdString();
    for (size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].kind, GetParam().expected[i].kind) << i;
        EXPECT_EQ(found[i].text, GetParam().expected[i].text) << i;
        EXPECT_EQ(found[i].label, GetParam().expected[i].label) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DetectTest,
    testing::Values(
        DetectCase{"fourCharacters", QStringLiteral("ab@c"), {}},
        // Rows 1 and 2 both match; the stronger Anthropic row survives.
        DetectCase{"anthropicOverOpenAI",
                   QStringLiteral("key: ") + kAnthropic,
                   {{SecretKind::apiKey, kAnthropic, QStringLiteral("Anthropic")}}},
        DetectCase{"gitHubToken",
                   QStringLiteral("token ") + kGitHub,
                   {{SecretKind::apiKey, kGitHub, QStringLiteral("GitHub")}}},
        DetectCase{"awsKeyWithLowerCaseNeighbours",
                   QStringLiteral("id=x") + kAws + QStringLiteral("y"),
                   {{SecretKind::apiKey, kAws, QStringLiteral("AWS access key")}}},
        DetectCase{"stripeKeyTrailingPunctuation",
                   QStringLiteral("charge(") + kStripe + QStringLiteral(").)"),
                   {{SecretKind::apiKey, kStripe, QStringLiteral("Stripe")}}},
        // A token that recognition split at a space is found as one, spanning the space.
        DetectCase{"tokenSplitBySpace",
                   QStringLiteral("ghp_R8mK2pQ9xL4vN7wT1z Y6bC3dF5gH0jS2aE9u"),
                   {{SecretKind::apiKey, QStringLiteral("ghp_R8mK2pQ9xL4vN7wT1z Y6bC3dF5gH0jS2aE9u"),
                     QStringLiteral("GitHub")}}},
        // A Cyrillic "х" inside: found, and the text holds the Latin letter.
        DetectCase{"confusableLetter",
                   QStringLiteral("ghp_R8mK2pQ9xL4vN7wT1zY6bC3dF5gH0jS2aE9u").replace(u'x', QChar(0x0445)),
                   {{SecretKind::apiKey, kGitHub, QStringLiteral("GitHub")}}},
        DetectCase{"privateKeyMidLine",
                   QStringLiteral("cat id -----BEGIN RSA PRIVATE KEY----- MIIEow"),
                   {{SecretKind::privateKey, QStringLiteral("-----BEGIN RSA PRIVATE KEY----- MIIEow"),
                     QStringLiteral("Private key")}}},
        DetectCase{"bearerJwtIsAToken",
                   QStringLiteral("Authorization: Bearer ") + kJwt,
                   {{SecretKind::apiKey, kJwt, QStringLiteral("Bearer token")}}},
        DetectCase{"jwtAssignedToSensitiveName",
                   QStringLiteral("SESSION_TOKEN=") + kJwt,
                   {{SecretKind::jwt, kJwt, QStringLiteral("JSON Web Token")}}},
        DetectCase{"envSensitiveName",
                   QStringLiteral("export DB_PASSWORD=\"hunter2x\""),
                   {{SecretKind::envValue, QStringLiteral("hunter2x"), QStringLiteral("DB_PASSWORD")}}},
        DetectCase{"envBenignValue", QStringLiteral("API_KEY=ChangeMe"), {}},
        DetectCase{"envReference", QStringLiteral("API_KEY=${API_KEY_FROM_VAULT}"), {}},
        DetectCase{"envShortNumber", QStringLiteral("SECRET_COUNT=12345"), {}},
        DetectCase{"envUrlWithUser",
                   QStringLiteral("DATABASE_PASSWORD_URL=postgres://admin:pa55word@db:5432"),
                   {{SecretKind::apiKey, QStringLiteral("admin:pa55word"), QStringLiteral("Credentials in URL")}}},
        DetectCase{"envUrlWithoutUser", QStringLiteral("WEBHOOK_URL=https://example.com/hook"), {}},
        DetectCase{"envValueInCall",
                   QStringLiteral("connect(user, password=hunter2x),"),
                   {{SecretKind::envValue, QStringLiteral("hunter2x"), QStringLiteral("password")}}},
        DetectCase{"email",
                   QStringLiteral("mail jane.doe@example.com now"),
                   {{SecretKind::email, QStringLiteral("jane.doe@example.com"), std::nullopt}}},
        DetectCase{"gitRemoteIsNoEmail", QStringLiteral("git@github.com:org/repo.git"), {}},
        DetectCase{"retinaImageIsNoEmail", QStringLiteral("logo@2x.png"), {}},
        DetectCase{"visaInGroups",
                   QStringLiteral("card 4111 1111 1111 1111 exp"),
                   {{SecretKind::creditCard, QStringLiteral("4111 1111 1111 1111"), QStringLiteral("Visa")}}},
        DetectCase{"cardInGroupsOfThree", QStringLiteral("n 411 111 111 111 111 1"), {}},
        // Passes Luhn, but 15 digits starting with 4 belong to no brand.
        DetectCase{"luhnWithoutBrand", QStringLiteral("no 411111111111116"), {}},
        DetectCase{"ibanWithTrailingLetters",
                   QStringLiteral("IBAN DE89 3704 0044 0532 0130 00 ABC DEF"),
                   {{SecretKind::iban, QStringLiteral("DE89 3704 0044 0532 0130 00"), QStringLiteral("DE")}}},
        DetectCase{"internationalPhone",
                   QStringLiteral("call +1 415 555 2671 today"),
                   {{SecretKind::phone, QStringLiteral("+1 415 555 2671"), std::nullopt}}},
        DetectCase{"phoneWithTwoDigits", QStringLiteral("call +1 111 111 1111"), {}},
        DetectCase{"uuidIsNotRandom", QStringLiteral("id 123e4567-e89b-12d3-a456-426614174000"), {}},
        // Recognition reads "1" as "l" and "0" as "O" now and then; the shape still says UUID.
        DetectCase{"misreadUuidIsNotRandom", QStringLiteral("id f47acl0b-58cc-4372-a567-0eO2b2c3d479"), {}},
        DetectCase{"commitIsNotRandom", QStringLiteral("commit 9fceb02d0ae598e95dc970b74767f19372d61af8"), {}},
        DetectCase{"randomString",
                   QStringLiteral("value Zq8vR2xLm4Tp9Ks7Wb3Nd6Hg1Jf5Cy0A"),
                   {{SecretKind::highEntropy, QStringLiteral("Zq8vR2xLm4Tp9Ks7Wb3Nd6Hg1Jf5Cy0A"), std::nullopt}}},
        DetectCase{"randomPathWithTwoSlashes", QStringLiteral("Zq8vR2xLm4/Tp9Ks7Wb3N/d6Hg1Jf5Cy0Azz"), {}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(SecretDetectorTest, RangesCountCharactersOfTheInputText)
{
    // "é" written as e + combining acute is one character; the range counts it once.
    const QString text = QStringLiteral("cafe\u0301 ") + kGitHub;
    const std::vector<SecretMatch> found = SecretDetector::detect(text, SecretDetector::defaultKinds());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].rangeStart, 5);
    EXPECT_EQ(found[0].rangeEnd, 5 + kGitHub.size());
}

TEST(SecretDetectorTest, OnlyRequestedKindsRun)
{
    const QString text = QStringLiteral("jane.doe@example.com ") + kGitHub;
    EXPECT_TRUE(SecretDetector::detect(text, {SecretKind::manual, SecretKind::secureField}).empty());
    const std::vector<SecretMatch> found = SecretDetector::detect(text, {SecretKind::email});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].kind, SecretKind::email);
}

TEST(SecretDetectorTest, ResolveKeepsTheStrongerFindingGrownOverBoth)
{
    const std::vector<SecretMatch> resolved = SecretDetector::resolve({
        {SecretKind::highEntropy, 5, 30, QStringLiteral("h"), 0.62, std::nullopt},
        {SecretKind::jwt, 0, 20, QStringLiteral("j"), 0.95, QStringLiteral("JSON Web Token")},
        {SecretKind::email, 40, 50, QStringLiteral("a"), 0.85, std::nullopt},
        {SecretKind::email, 40, 50, QStringLiteral("b"), 0.85, std::nullopt},
    });
    ASSERT_EQ(resolved.size(), 2u);
    EXPECT_EQ(resolved[0].kind, SecretKind::jwt);
    EXPECT_EQ(resolved[0].rangeStart, 0);
    EXPECT_EQ(resolved[0].rangeEnd, 30);
    EXPECT_EQ(resolved[1].text, QStringLiteral("a")); // a tie leaves the first produced
}

TEST(SecretDetectorTest, Checks)
{
    EXPECT_FALSE(SecretDetector::luhn(QString()));
    EXPECT_FALSE(SecretDetector::luhn(QStringLiteral("0")));
    EXPECT_TRUE(SecretDetector::luhn(QStringLiteral("4111111111111111")));
    EXPECT_FALSE(SecretDetector::luhn(QStringLiteral("4111111111111112")));

    EXPECT_EQ(SecretDetector::cardBrand(QStringLiteral("4111111111111111")), QStringLiteral("Visa"));
    EXPECT_EQ(SecretDetector::cardBrand(QStringLiteral("411111111111111")), std::nullopt);
    EXPECT_EQ(SecretDetector::cardBrand(QStringLiteral("2720000000000000")), QStringLiteral("Mastercard"));
    EXPECT_EQ(SecretDetector::cardBrand(QStringLiteral("2721000000000000")), std::nullopt);
    EXPECT_EQ(SecretDetector::cardBrand(QStringLiteral("30500000000000")), QStringLiteral("Diners Club"));
    EXPECT_EQ(SecretDetector::cardBrand(QStringLiteral("6500000000000000000")), QStringLiteral("Discover"));
    EXPECT_EQ(SecretDetector::cardBrand(QStringLiteral("510000000000000")), std::nullopt);

    EXPECT_TRUE(SecretDetector::ibanValid(QStringLiteral("DE89 3704 0044 0532 0130 00")));
    EXPECT_FALSE(SecretDetector::ibanValid(QStringLiteral("DE89 3704 0044 0532 0130 01")));
    EXPECT_FALSE(SecretDetector::ibanValid(QStringLiteral("DE89370400440532013"))); // 21 characters for DE
    EXPECT_FALSE(SecretDetector::ibanValid(QStringLiteral("DE8937040044053201300012345678901234")));

    EXPECT_FALSE(SecretDetector::isHighEntropy(QStringLiteral("9fceb02d0ae598e95dc970b74767f19372d61af8")));
    EXPECT_FALSE(SecretDetector::isHighEntropy(QStringLiteral("ABCD1234EFGH5678IJKL"))); // no lower case, < 24
    EXPECT_TRUE(SecretDetector::isHighEntropy(QStringLiteral("Zq8vR2xLm4Tp9Ks7Wb3Nd6Hg1Jf5Cy0A")));
    EXPECT_TRUE(SecretDetector::isWordLike(QStringLiteral("CamelCaseWords")));
    EXPECT_TRUE(SecretDetector::isWordLike(QStringLiteral("snake_case_words")));
    EXPECT_FALSE(SecretDetector::isWordLike(QStringLiteral("a1b2c3d4")));
    EXPECT_TRUE(SecretDetector::looksRandom(QStringLiteral("a1b2c3d4")));
    EXPECT_FALSE(SecretDetector::looksRandom(QStringLiteral("qzxwvtrp")));
}

TEST(SecretDetectorTest, TwoSpacesNeverJoinPieces)
{
    const QString text = QStringLiteral("x ghp_R8mK2pQ9xL4vN7wT1z  Y6bC3dF5gH0jS2aE9u");
    EXPECT_FALSE(SecretDetector::collapsedTokenSpaces(GraphemeText(text)).has_value());
}

TEST(SecretDetectorTest, MaskedPreviews)
{
    const QString bullet(QChar(0x2022));
    EXPECT_EQ(SecretDetector::mask(QStringLiteral("abcdef"), SecretKind::apiKey), bullet.repeated(6));
    EXPECT_EQ(SecretDetector::mask(QStringLiteral("abc"), SecretKind::apiKey), bullet.repeated(4));
    const QString anthropic40 = QStringLiteral("sk-ant-") + QString(33, u'q');
    EXPECT_EQ(SecretDetector::mask(anthropic40, SecretKind::apiKey),
              QStringLiteral("sk-ant-") + bullet.repeated(6) + QStringLiteral("qq"));
    EXPECT_EQ(SecretDetector::mask(QString(40, u'z'), SecretKind::apiKey),
              QStringLiteral("zzzz") + bullet.repeated(6) + QStringLiteral("zz"));
    EXPECT_EQ(SecretDetector::mask(QStringLiteral("4111 1111 1111 1234"), SecretKind::creditCard),
              bullet.repeated(4) + QStringLiteral(" 1234"));
    EXPECT_EQ(SecretDetector::mask(QStringLiteral("jane@example.com"), SecretKind::email),
              QStringLiteral("j") + bullet.repeated(3) + QStringLiteral("@example.com"));
    EXPECT_EQ(SecretDetector::mask(QStringLiteral("DE89 3704 0044 0532 0130 00"), SecretKind::iban),
              QStringLiteral("DE89 ") + bullet.repeated(4) + QStringLiteral(" 00"));
    EXPECT_EQ(SecretDetector::mask(QStringLiteral("+1 415 555 2671"), SecretKind::phone),
              QStringLiteral("+14") + bullet.repeated(4) + QStringLiteral("71"));
}

TEST(SecretDetectorTest, FingerprintIgnoresSpacingKeepsCaseAndIsKeyed)
{
    const QString plain = SecretDetector::fingerprint(kGitHub);
    EXPECT_EQ(plain.size(), 16);
    EXPECT_EQ(plain, SecretDetector::fingerprint(QStringLiteral("ghp_R8mK2pQ9xL4v N7wT1zY6bC3d\nF5gH0jS2aE9u")));
    EXPECT_NE(plain, SecretDetector::fingerprint(kGitHub.toUpper()));
    // Not the bare hash a holder of the project could compare guesses against.
    const QString unkeyed =
        QString::fromLatin1(QCryptographicHash::hash(kGitHub.toUtf8(), QCryptographicHash::Sha256).left(8).toHex());
    EXPECT_NE(plain, unkeyed);
}

} // namespace
} // namespace vorlen
