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
        // Recognition's spaces in a URL's user information, as read on recorded terminals: the user information is
        // found over them, the host is no e-mail address, and an address followed by words stays no credential.
        DetectCase{
            "urlUserInfoSpacedAfterColon",
            QStringLiteral("url: mysql://deploy: P4ssw0rd2024@10.20.3.4:3306/shop"),
            {{SecretKind::apiKey, QStringLiteral("deploy: P4ssw0rd2024"), QStringLiteral("Credentials in URL")}}},
        DetectCase{"urlUserInfoSpacedTwice",
                   QStringLiteral("psql postgres://admin: K8#vT2! pW5@db.prod.internal:5432/app"),
                   {{SecretKind::apiKey, QStringLiteral("admin: K8#vT2! pW5"), QStringLiteral("Credentials in URL")}}},
        DetectCase{
            "urlUserInfoSpacedInside",
            QStringLiteral("url: mysql://deploy:NOt_SO S3cret!@10.20.3.4:3306/shop"),
            {{SecretKind::apiKey, QStringLiteral("deploy:NOt_SO S3cret!"), QStringLiteral("Credentials in URL")}}},
        DetectCase{"urlPortThenWords",
                   QStringLiteral("open http://localhost:8080 or mail jane@example.com"),
                   {{SecretKind::email, QStringLiteral("jane@example.com"), std::nullopt}}},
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
        // A UUID being typed, the text cursor after it read as a letter.
        DetectCase{"uuidBeingTypedIsNotRandom", QStringLiteral("request_id: 123e4567-e89b-12d3-a456-426619]"), {}},
        DetectCase{"uuidTypedIntoItsThirdGroupIsNotRandom", QStringLiteral("request_id: 123e4567-e89b-1§J"), {}},
        // Read off a terminal with gaps that are not there (a split screen's log, exported at 1080p).
        DetectCase{
            "uuidReadWithGapsIsNotRandom", QStringLiteral("request_id: 123e4567-e89b-12d3- a456-426 614174000"), {}},
        // The name before it read joined to it, the equals sign taken for a letter.
        DetectCase{
            "uuidJoinedToItsNameIsNotRandom", QStringLiteral("trace_ide3f724926-32e4-434c-8b34=-Scea9c31b930"), {}},
        DetectCase{"misreadUuidJoinedToItsNameIsNotRandom",
                   QStringLiteral("trace_ide3f724926-32e4-434c-8b34-Scea9c31b930"),
                   {}},
        // Being typed and a digit of it misread ("S" for 4).
        DetectCase{"misreadUuidBeingTypedIsNotRandom", QStringLiteral("request_id: 123e4567-e89b-12d3-a456-S266"), {}},
        // The same grouping does not make mixed-case letters and digits any less random.
        DetectCase{
            "randomValueInUuidGroups",
            QStringLiteral("request_id: Zq8xLm2W-v9Rt-4Kp7-Hq4m-Zr8Tw2x"),
            {{SecretKind::envValue, QStringLiteral("Zq8xLm2W-v9Rt-4Kp7-Hq4m-Zr8Tw2x"), QStringLiteral("request_id")}}},
        DetectCase{"commitIsNotRandom", QStringLiteral("commit 9fceb02d0ae598e95dc970b74767f19372d61af8"), {}},
        // Read off a terminal in a small face: a letter or two wrong ("r" for "f", "l" for 1, "s" for 8), the word
        // before it lost to the window's title bar, and the hash cut in two.
        DetectCase{
            "commitWithAStrayLetterIsNotRandom", QStringLiteral("a 9fceb02d0ae598e95dc970b74767f19372d61ar8"), {}},
        DetectCase{"commitCutInTwoIsNotRandom", QStringLiteral("Pe 9fceb02d0ae5 98e95dc970b74767f19372d61lafs"), {}},
        DetectCase{"randomString",
                   QStringLiteral("value Zq8vR2xLm4Tp9Ks7Wb3Nd6Hg1Jf5Cy0A"),
                   {{SecretKind::highEntropy, QStringLiteral("Zq8vR2xLm4Tp9Ks7Wb3Nd6Hg1Jf5Cy0A"), std::nullopt}}},
        DetectCase{"randomPathWithTwoSlashes", QStringLiteral("Zq8vR2xLm4/Tp9Ks7Wb3N/d6Hg1Jf5Cy0Azz"), {}}),
    [](const auto& row) { return std::string(row.param.name); });

// Recognition cuts a token into words at its punctuation, on either side of the sign; the finding spans every
// piece of it.
INSTANTIATE_TEST_SUITE_P(
    SplitTokens, DetectTest,
    testing::Values(
        DetectCase{"sendGridAfterDots",
                   QStringLiteral("key SG. ngeVfQFYQlKU0ufo8x5d1A. TwL2iGABf9DHoTf09kqeF8tAmbihYzrnopKc1s5cr"),
                   {{SecretKind::apiKey,
                     QStringLiteral("SG. ngeVfQFYQlKU0ufo8x5d1A. TwL2iGABf9DHoTf09kqeF8tAmbihYzrnopKc1s5cr"),
                     QStringLiteral("SendGrid")}}},
        DetectCase{"sendGridBeforeDots",
                   QStringLiteral("key SG .ngeVfQFYQlKU0ufo8x5d1A .TwL2iGABf9DHoTf09kqeF8tAmbihYzrnopKc1s5cr"),
                   {{SecretKind::apiKey,
                     QStringLiteral("SG .ngeVfQFYQlKU0ufo8x5d1A .TwL2iGABf9DHoTf09kqeF8tAmbihYzrnopKc1s5cr"),
                     QStringLiteral("SendGrid")}}},
        DetectCase{
            "bearerTail",
            QStringLiteral("Authorization: Bearer eyJhbGciOiJIUzI1NiJ9. eyJzdWIiOiIxMjM0NTY3ODkwIn0. "
                           "dozjgNryP4J3jVmNHl0w5N_XgL0n3I9P"),
            {{SecretKind::apiKey,
              QStringLiteral("eyJhbGciOiJIUzI1NiJ9. eyJzdWIiOiIxMjM0NTY3ODkwIn0. dozjgNryP4J3jVmNHl0w5N_XgL0n3I9P"),
              QStringLiteral("Bearer token")}}},
        DetectCase{"awsSecretAtSlashes",
                   QStringLiteral("aws_secret_access_key = wJalrXUtnFEMI/ K7MDENG/ bPxRfiCYEXAMPLEKEY"),
                   {{SecretKind::envValue, QStringLiteral("wJalrXUtnFEMI/ K7MDENG/ bPxRfiCYEXAMPLEKEY"),
                     QStringLiteral("aws_secret_access_key")}}},
        DetectCase{"openAiProjectPrefix",
                   QStringLiteral("OPENAI_API_KEY=sk-proj- Tq7Xw2Rz9Lk4Mv8Np3Bs6Yd1Hf5Jc0Ga"),
                   {{SecretKind::apiKey, QStringLiteral("sk-proj- Tq7Xw2Rz9Lk4Mv8Np3Bs6Yd1Hf5Jc0Ga"),
                     QStringLiteral("OpenAI")}}},
        DetectCase{
            "stripeAtUnderscore",
            QStringLiteral("charge sk_live_ 4eC39HqLyjWDarjtT1zdp7dc"),
            {{SecretKind::apiKey, QStringLiteral("sk_live_ 4eC39HqLyjWDarjtT1zdp7dc"), QStringLiteral("Stripe")}}},
        DetectCase{"passwordAtExclamationMark",
                   QStringLiteral("password: river! 4668zq"),
                   {{SecretKind::envValue, QStringLiteral("river! 4668zq"), QStringLiteral("password")}}},
        // A random string read with a space in it, its prefix misread ("npmi" for "npm_"), is one finding; a
        // digest read so stays content.
        DetectCase{
            "randomStringReadWithASpace",
            QStringLiteral("npm config set //registry.npmjs.org/:authToken npmiw7wZyVGOeUvFJIssD JSPTTKtb2TxxDBfzSLJ"),
            {{SecretKind::highEntropy, QStringLiteral("npmiw7wZyVGOeUvFJIssD JSPTTKtb2TxxDBfzSLJ"), std::nullopt}}},
        // Its second piece long enough to look random on its own: still one finding, from the first piece on.
        DetectCase{
            "randomStringReadWithASpaceBeforeALongPiece",
            QStringLiteral("npm config set //registry.npmjs.org/:authToken npmiw7wZyVGOelvFJIssD JSPTTKtb2TxxDBFfzSLJ"),
            {{SecretKind::highEntropy, QStringLiteral("npmiw7wZyVGOelvFJIssD JSPTTKtb2TxxDBFfzSLJ"), std::nullopt}}},
        DetectCase{
            "randomStringReadInThreePieces",
            QStringLiteral("npm config set //registry.npmjs.org/:authToken npmiw7wZyVGOelvFII ssD J4PTTKtb2TxxDBF25LJ"),
            {{SecretKind::highEntropy, QStringLiteral("npmiw7wZyVGOelvFII ssD J4PTTKtb2TxxDBF25LJ"), std::nullopt}}},
        DetectCase{"digestReadWithASpace",
                   QStringLiteral("e3b0c44298fc1c149afbf4c8996fb924 27ae41e4649b934ca495991b7852b855  notes.txt"),
                   {}},
        // Words around a dash in prose stay apart as they are: nothing there is a secret.
        DetectCase{"proseAroundADash", QStringLiteral("build - test - ship. Done / next"), {}}),
    [](const auto& row) { return std::string(row.param.name); });

// Assignments in the forms of shell, env files, YAML, JSON, TOML and ini files, and credentials in URLs of any
// scheme.
INSTANTIATE_TEST_SUITE_P(
    Assignments, DetectTest,
    testing::Values(
        DetectCase{"shellSingleQuoted",
                   QStringLiteral("$ export DB_PASSWORD='hunter2x'"),
                   {{SecretKind::envValue, QStringLiteral("hunter2x"), QStringLiteral("DB_PASSWORD")}}},
        // Recognition puts a space after the opening quote now and then.
        DetectCase{"shellQuoteReadApart",
                   QStringLiteral("$ export DB_PASSWORD=' river! 4668Kq'"),
                   {{SecretKind::envValue, QStringLiteral("river! 4668Kq"), QStringLiteral("DB_PASSWORD")}}},
        DetectCase{"quoteReadTwice",
                   QStringLiteral("$ export DB_PASSWORD=\"'river!4668Kq'"),
                   {{SecretKind::envValue, QStringLiteral("river!4668Kq"), QStringLiteral("DB_PASSWORD")}}},
        DetectCase{"valueCutAtASpace",
                   QStringLiteral("//registry.npmjs.org/:_authToken=Zq8xLm2Wv9Rt 4Kp7"),
                   {{SecretKind::envValue, QStringLiteral("Zq8xLm2Wv9Rt 4Kp7"), QStringLiteral("_authToken")}}},
        DetectCase{"shellQuotedWithSpaces",
                   QStringLiteral("export DB_PASSWORD='correct horse battery'"),
                   {{SecretKind::envValue, QStringLiteral("correct horse battery"), QStringLiteral("DB_PASSWORD")}}},
        DetectCase{"powerShell",
                   QStringLiteral("$env:API_KEY=\"Zq8xLm2Wv9\""),
                   {{SecretKind::envValue, QStringLiteral("Zq8xLm2Wv9"), QStringLiteral("API_KEY")}}},
        DetectCase{"yaml",
                   QStringLiteral("  password: river!4668"),
                   {{SecretKind::envValue, QStringLiteral("river!4668"), QStringLiteral("password")}}},
        DetectCase{"json",
                   QStringLiteral("  \"password\": \"river!4668\","),
                   {{SecretKind::envValue, QStringLiteral("river!4668"), QStringLiteral("password")}}},
        DetectCase{"jsonMinified",
                   QStringLiteral("{\"user\":\"jane\",\"password\":\"river!4668\"}"),
                   {{SecretKind::envValue, QStringLiteral("river!4668"), QStringLiteral("password")}}},
        DetectCase{"toml",
                   QStringLiteral("password = \"river!4668\""),
                   {{SecretKind::envValue, QStringLiteral("river!4668"), QStringLiteral("password")}}},
        DetectCase{"ini",
                   QStringLiteral("password=river!4668"),
                   {{SecretKind::envValue, QStringLiteral("river!4668"), QStringLiteral("password")}}},
        DetectCase{"npmrc",
                   QStringLiteral("//registry.npmjs.org/:_authToken=Zq8xLm2Wv9Rt4Kp7"),
                   {{SecretKind::envValue, QStringLiteral("Zq8xLm2Wv9Rt4Kp7"), QStringLiteral("_authToken")}}},
        DetectCase{"mysqlUrl",
                   QStringLiteral("mysql -h db --url mysql://app:Xk29fPq@db.internal:3306/prod"),
                   {{SecretKind::apiKey, QStringLiteral("app:Xk29fPq"), QStringLiteral("Credentials in URL")}}},
        // The host after the credentials is no e-mail address.
        DetectCase{"urlHostIsNoEmail",
                   QStringLiteral("DATABASE_URL=mysql://app:Xk29fPq7@db.internal:3306/prod"),
                   {{SecretKind::apiKey, QStringLiteral("app:Xk29fPq7"), QStringLiteral("Credentials in URL")}}},
        DetectCase{"urlWithoutUserName",
                   QStringLiteral("REDIS_URL=redis://:s3cretPass@cache:6379"),
                   {{SecretKind::apiKey, QStringLiteral(":s3cretPass"), QStringLiteral("Credentials in URL")}}},
        DetectCase{"jsonBenignValue", QStringLiteral("\"password\": \"required\","), {}}),
    [](const auto& row) { return std::string(row.param.name); });

// A URL's user information read while it is typed at a prompt, before its "@": the user name on its own (of a
// service that signs in with one and a password), its colon just typed, a first letter of the password, and
// recognition's spaces in it. What a typed address without credentials goes through stays clear: a host (dotted, this
// machine, short), a port, a path, a web address.
INSTANTIATE_TEST_SUITE_P(
    TypedUrls, DetectTest,
    testing::Values(
        DetectCase{"userName",
                   QStringLiteral("$ psql postgres://report_"),
                   {{SecretKind::apiKey, QStringLiteral("report_"), QStringLiteral("Credentials in URL")}}},
        DetectCase{"userNameAndColon",
                   QStringLiteral("$ psql postgres://report_ro:"),
                   {{SecretKind::apiKey, QStringLiteral("report_ro"), QStringLiteral("Credentials in URL")}}},
        DetectCase{"userNameOfABrokerInCapitals",
                   QStringLiteral("BROKER=AMQPS://rabbitadm"),
                   {{SecretKind::apiKey, QStringLiteral("rabbitadm"), QStringLiteral("Credentials in URL")}}},
        DetectCase{"userNameOfASrvRecord",
                   QStringLiteral("mongosh mongodb+srv://atlasops"),
                   {{SecretKind::apiKey, QStringLiteral("atlasops"), QStringLiteral("Credentials in URL")}}},
        DetectCase{"firstLetterOfThePassword",
                   QStringLiteral("$ psql postgres://report_ro:K"),
                   {{SecretKind::apiKey, QStringLiteral("report_ro:K"), QStringLiteral("Credentials in URL")}}},
        DetectCase{"spaceForTheUnderscore",
                   QStringLiteral("$ psql postgres://report ro:K8#v"),
                   {{SecretKind::apiKey, QStringLiteral("report ro:K8#v"), QStringLiteral("Credentials in URL")}}},
        DetectCase{"spaceAfterTheColon",
                   QStringLiteral("$ redis-cli -u redis://cacheadmin: Wq7h"),
                   {{SecretKind::apiKey, QStringLiteral("cacheadmin: Wq7h"), QStringLiteral("Credentials in URL")}}},
        DetectCase{"shortUserNameStillToCome", QStringLiteral("$ psql postgres://repo"), {}},
        DetectCase{"dottedHost", QStringLiteral("$ psql postgres://db.prod"), {}},
        DetectCase{"thisMachine", QStringLiteral("$ psql postgres://localhos"), {}},
        DetectCase{"hostAndPort", QStringLiteral("$ redis-cli -u redis://cachehost:6379"), {}},
        DetectCase{"hostAndPortSpaced", QStringLiteral("$ redis-cli -u redis://cache host:6379"), {}},
        DetectCase{"hostAndPath", QStringLiteral("$ psql postgres://dbserver/app"), {}},
        DetectCase{"webAddress", QStringLiteral("$ curl https://example"), {}}),
    [](const auto& row) { return std::string(row.param.name); });

// Look-alikes of secrets that must stay readable: checksums (also misread), digests after their algorithm tag,
// integrity hashes and timestamps.
INSTANTIATE_TEST_SUITE_P(
    Decoys, DetectTest,
    testing::Values(
        DetectCase{"sha256Sum",
                   QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855  notes.txt"),
                   {}},
        DetectCase{"sha256SumMisread",
                   QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae4le4649b934ca495991b7852b855  notes.txt"),
                   {}},
        // Read off a dark terminal: one digit lost, seven read as letters, five of them shaped like digits.
        DetectCase{"sha256SumMisreadInManyPlaces",
                   QStringLiteral("fe1cl4Qarbf4cS996tb02427a041e4640b9S4cO405901b7520055  notes.txt"),
                   {}},
        // A letter of the other case among the hexadecimal ones, read off a light terminal.
        DetectCase{"commitMisreadInBothCases", QStringLiteral("commit 9fcebO2d0ae598e95dc970b74767F19372d61afs"), {}},
        // The top row of a scrolling page: "commit" half gone and read as a name, the hash split by a gap.
        DetectCase{
            "commitSplitUnderAMisreadName", QStringLiteral("Pri: 9fceb02d0ae5 98e95dc970b74767f19372d6lafs"), {}},
        DetectCase{"upperCaseDigest", QStringLiteral("SHA1: 9FCEB02D0AE598E95DC970B74767F19372D61AF8"), {}},
        DetectCase{"imageDigest",
                   QStringLiteral("image@sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"),
                   {}},
        DetectCase{"integrity",
                   QStringLiteral(
                       "\"integrity\": \"sha512-z4PhNX7vuL3xVChQ1m2AB9Yg5AULVxXcg/SpIdNs6c5H0NE8XYXysP+DGNKHfuwvY7kx"
                       "vUdBeoGlODJ6+SfaPg==\","),
                   {}},
        DetectCase{"checksumAssignment", QStringLiteral("checksum = e3b0c44298fc1c149afbf4c8996fb924"), {}},
        DetectCase{"isoTimestamp", QStringLiteral("at 2026-12-16T04:24:08.123Z done"), {}},
        DetectCase{"logTimestamp", QStringLiteral("[2026-12-16 04:24:08 +0100] GET /"), {}},
        DetectCase{"epochMilliseconds", QStringLiteral("ts=1734322448123 ok"), {}},
        DetectCase{"epochSeconds", QStringLiteral("created 1734322448"), {}},
        // A checksum under a secret's name is that secret.
        DetectCase{"hexUnderSecretName",
                   QStringLiteral("API_SECRET=e3b0c44298fc1c149afbf4c8996fb924"),
                   {{SecretKind::envValue, QStringLiteral("e3b0c44298fc1c149afbf4c8996fb924"),
                     QStringLiteral("API_SECRET")}}}),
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
    // A commit read mid-scroll: a stroke before it, its last letter misread.
    EXPECT_FALSE(SecretDetector::isHighEntropy(QStringLiteral("-9fceb02d0ae598e95dc970b74767f19372d61aT8")));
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
