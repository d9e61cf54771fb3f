/*
 * Checks the account value types on their own, without a server: the name shown for a user, the
 * sentence shown for an error, PKCE pairs, the stored form of a session and the provider names.
 * Tables cover the two choices with an order of preference, display names and rejected errors;
 * single tests cover the rest. The session tests start from recordsSession() and either send it
 * through JSON and back or spoil one field and expect decoding to fail.
 */
#include "Services/Account/AuthError.h"
#include "Services/Account/AuthSession.h"
#include "Services/Account/PKCE.h"

#include <gtest/gtest.h>

#include <optional>

namespace vorlen {
namespace {

struct DisplayNameCase {
    const char* name;
    std::optional<QString> userName;
    std::optional<QString> email;
    QString expected;
};

class AuthUserDisplayNameTest : public testing::TestWithParam<DisplayNameCase> {};

// Only the id is set at construction, so a row's name and address are the sole input to the
// choice.
TEST_P(AuthUserDisplayNameTest, PicksNameThenAddressThenFallback)
{
    AuthUser user{QStringLiteral("u1")};
    user.name = GetParam().userName;
    user.email = GetParam().email;
    EXPECT_EQ(user.displayName(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AuthUserDisplayNameTest,
    testing::Values(DisplayNameCase{"nameWinsOverEmail", QStringLiteral("Ada Lovelace"), QStringLiteral("ada@x.org"),
                                    QStringLiteral("Ada Lovelace")},
                    DisplayNameCase{"emptyNameUsesLocalPart", QString(), QStringLiteral("ada@x.org@y"),
                                    QStringLiteral("ada")},
                    DisplayNameCase{"noNameNoEmail", std::nullopt, std::nullopt, QStringLiteral("Vorlen user")},
                    DisplayNameCase{"emailWithoutAtShownWhole", std::nullopt, QStringLiteral("ada.example"),
                                    QStringLiteral("ada.example")},
                    DisplayNameCase{"emptyEmailGivesEmptyText", std::nullopt, QString(), QString()}),
    [](const testing::TestParamInfo<DisplayNameCase>& info) { return info.param.name; });

struct RejectedCase {
    const char* name;
    int status;
    std::optional<QString> code;
    QString message;
    QString expected;
};

class AuthErrorRejectedTest : public testing::TestWithParam<RejectedCase> {};

// Checks the text a person sees, through errorDescription(), rather than the stored fields. The
// row's message is what the server sent and may or may not be used.
TEST_P(AuthErrorRejectedTest, ChoosesTheSentenceByCodeThenMessageThenStatus)
{
    const RejectedCase& row = GetParam();
    EXPECT_EQ(AuthError::rejected(row.status, row.code, row.message).errorDescription(), row.expected);
}

// Shared by two rows that reach the sentence by different ways: a known rate-limit code without a
// message, and a bare 429 without a code.
const QString kTooMany = QStringLiteral("Too many attempts. Wait a minute and try again.");

// Known codes come first and mostly override the message: otp_expired hides "Token expired". The
// rate-limit codes differ, since a message such as "Wait 40 seconds." is kept there. An unknown
// code falls back to the message, then to the status, so "weird" with 422 and no message gives
// "Sign-in failed (422)."
INSTANTIATE_TEST_SUITE_P(
    Cases, AuthErrorRejectedTest,
    testing::Values(
        RejectedCase{"expiredCodeIgnoresMessage", 403, QStringLiteral("otp_expired"), QStringLiteral("Token expired"),
                     QStringLiteral("That code is wrong or has expired. Use the newest email, or send a new code.")},
        RejectedCase{"invalidAddress", 400, QStringLiteral("email_address_invalid"), QStringLiteral("bad"),
                     QStringLiteral("Enter a valid email address.")},
        RejectedCase{"validationFailed", 422, QStringLiteral("validation_failed"), QString(),
                     QStringLiteral("Enter a valid email address.")},
        RejectedCase{"rateLimitWithoutMessage", 429, QStringLiteral("over_email_send_rate_limit"), QString(), kTooMany},
        RejectedCase{"rateLimitKeepsMessage", 429, QStringLiteral("over_request_rate_limit"),
                     QStringLiteral("Wait 40 seconds."), QStringLiteral("Wait 40 seconds.")},
        RejectedCase{"providerDisabled", 400, QStringLiteral("provider_disabled"), QStringLiteral("x"),
                     QStringLiteral("This sign-in method isn't available yet. Try another one.")},
        RejectedCase{"emailProviderDisabled", 400, QStringLiteral("email_provider_disabled"), QString(),
                     QStringLiteral("This sign-in method isn't available yet. Try another one.")},
        RejectedCase{"unknownCodeUsesMessage", 400, QStringLiteral("weird"), QStringLiteral("Server says no."),
                     QStringLiteral("Server says no.")},
        RejectedCase{"status429WithoutCodeOrMessage", 429, std::nullopt, QString(), kTooMany},
        RejectedCase{"unknownCodeNoMessage", 422, QStringLiteral("weird"), QString(),
                     QStringLiteral("Sign-in failed (422).")},
        // Codes compare exactly: a differently cased code is an unknown one.
        RejectedCase{"codeIsCaseSensitive", 403, QStringLiteral("OTP_EXPIRED"), QString(),
                     QStringLiteral("Sign-in failed (403).")}),
    [](const testing::TestParamInfo<RejectedCase>& info) { return info.param.name; });

TEST(AuthErrorTest, FixedSentencesAndEquality)
{
    EXPECT_EQ(AuthError::notConfigured().errorDescription(), QStringLiteral("Accounts aren't set up in this build."));
    EXPECT_EQ(AuthError::offline().errorDescription(),
              QStringLiteral("Vorlen can't reach its server. Check your connection and try again."));
    EXPECT_EQ(AuthError::cancelled().errorDescription(), QStringLiteral("Sign-in was cancelled."));
    EXPECT_EQ(AuthError::sessionEnded().errorDescription(),
              QStringLiteral("You were signed out. Sign in again to keep using Vorlen."));
    EXPECT_EQ(AuthError::badResponse().errorDescription(),
              QStringLiteral("The server sent something unexpected. Try again in a moment."));
    EXPECT_EQ(AuthError::rejected(400, QStringLiteral("a"), QStringLiteral("m")),
              AuthError::rejected(400, QStringLiteral("a"), QStringLiteral("m")));
    // An absent code is different from a present one even if status and message agree. The tables
    // in the client tests rely on this when they compare whole errors.
    EXPECT_NE(AuthError::rejected(400, QStringLiteral("a"), QStringLiteral("m")),
              AuthError::rejected(400, std::nullopt, QStringLiteral("m")));
}

// Pins the derivation against a published pair: SHA-256 over the verifier's ASCII text, not over
// its decoded bytes, then base64url without padding.
TEST(PKCETest, ChallengeOfTheRFC7636Example)
{
    const PKCE pkce(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"));
    EXPECT_EQ(pkce.challenge(), QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
}

TEST(PKCETest, GeneratedVerifiersAreFreshUnpaddedBase64URL)
{
    const PKCE first;
    const PKCE second;
    EXPECT_NE(first.verifier(), second.verifier());
    for (const PKCE& pkce : {first, second}) {
        // 43 is the length of 32 bytes in unpadded base64url: 256 bits at 6 bits a character,
        // rounded up. It is also the shortest verifier that RFC 7636 allows.
        EXPECT_EQ(pkce.verifier().size(), 43);
        EXPECT_EQ(pkce.challenge().size(), 43);
        for (const QChar character : pkce.verifier() + pkce.challenge()) {
            // Standard base64 would fail here through "+", "/" or the padding "=", which would
            // need escaping in a URL.
            EXPECT_TRUE(character.isLetterOrNumber() || character == QLatin1Char('-') || character == QLatin1Char('_'))
                << int(character.unicode());
        }
    }
}

// A session with two deliberate features: the email is absent, so the stored form can be checked
// for a left-out key, and the expiry has 123 milliseconds, so a loss of fractions shows up.
AuthSession recordsSession()
{
    AuthSession session;
    session.accessToken = QStringLiteral("access");
    session.refreshToken = QStringLiteral("refresh");
    session.expiresAt = QDateTime::fromMSecsSinceEpoch(1765800000123, Qt::UTC);
    session.user = AuthUser{QStringLiteral("u-1"), std::nullopt, QStringLiteral("Ada"),
                            QStringLiteral("https://x/a.png"), QStringLiteral("github")};
    return session;
}

TEST(AuthSessionTest, StoredFormRoundTripsAndLeavesAbsentFieldsOut)
{
    const AuthSession session = recordsSession();
    const JSONValue json = session.toJSON();
    // Looking up a key gives a pointer, and null means the key isn't there at all. A stored JSON
    // null would not pass.
    EXPECT_EQ((*json["user"])["email"], nullptr);
    // The expiry is stored as seconds since 1970 with a fraction: 1765800000123 ms becomes
    // 1765800000.123.
    EXPECT_DOUBLE_EQ(*json["expiresAt"]->doubleValue(), 1765800000.123);
    // Goes through text instead of decoding the value directly, so the written number must keep
    // its milliseconds for the final comparison to hold.
    const Result<JSONValue> reparsed = JSONValue::parse(json.compact());
    ASSERT_TRUE(reparsed);
    const Result<AuthSession> decoded = AuthSession::fromJSON(*reparsed);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, session);
}

TEST(AuthSessionTest, RequiredKeysMustBePresentWithTheirTypes)
{
    const JSONValue good = recordsSession().toJSON();
    for (const char* key : {"accessToken", "refreshToken", "expiresAt", "user"}) {
        // Starts from a fresh copy each time, so exactly one key is missing and a failure points
        // at that key.
        JSONValue missing = good;
        missing.objectValue()->erase(QString::fromLatin1(key));
        EXPECT_FALSE(AuthSession::fromJSON(missing)) << key;
    }
    // The type check must reach into the nested user: an id of 7 is refused, not turned into text.
    JSONValue numericID = good;
    (*numericID.objectValue())[QStringLiteral("user")].objectValue()->insert_or_assign(QStringLiteral("id"),
                                                                                       JSONValue(7));
    EXPECT_FALSE(AuthSession::fromJSON(numericID));
    // Only a number is accepted as the stored expiry, so a readable date in text form fails to
    // decode.
    JSONValue textDate = good;
    textDate.objectValue()->insert_or_assign(QStringLiteral("expiresAt"), JSONValue("2026-01-01"));
    EXPECT_FALSE(AuthSession::fromJSON(textDate));
}

// Lookup is by exact raw value, so "Google" finds nothing. "email" isn't a provider here either,
// although the settings answer may list it as enabled.
TEST(AuthProviderTest, RawValuesMatchExactly)
{
    EXPECT_EQ(authProvider(QStringLiteral("google")), AuthProvider::google);
    EXPECT_EQ(authProvider(QStringLiteral("Google")), std::nullopt);
    EXPECT_EQ(authProvider(QStringLiteral("email")), std::nullopt);
    QStringList titles;
    for (const AuthProvider provider : allAuthProviders()) {
        titles.append(title(provider) + QLatin1Char('/') + rawValue(provider));
    }
    // Fixes the order of allAuthProviders() along with both spellings, so adding, moving or
    // renaming a provider means updating this list.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Apple/apple"), QStringLiteral("Google/google"),
                                   QStringLiteral("GitHub/github")}));
}

} // namespace
} // namespace vorlen
