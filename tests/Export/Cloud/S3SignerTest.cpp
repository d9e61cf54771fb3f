#include "Export/Cloud/S3Signer.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <string>

namespace vorlen {
namespace {

QDateTime s3SignerTestUtc(int year, int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

// Published test vectors of AWS Signature Version 4. Sources:
//  - "Deriving the signing key" example of the AWS General Reference (secret wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY,
//    20120215, us-east-1, iam);
//  - the aws-sig-v4 test suite's "get-vanilla" case (AKIDEXAMPLE, 20150830T123600Z, us-east-1, service "service");
//  - the Amazon S3 API Reference, "Signature Calculations for the Authorization Header" (GET Object, GET Bucket
//    Lifecycle, GET Bucket (List Objects)) and "Authenticating Requests: Using Query Parameters" (presigned GET of
//    test.txt for 86400 s), all with AKIAIOSFODNN7EXAMPLE, 20130524T000000Z, us-east-1, s3.
constexpr const char* kS3DocsKeyID = "AKIAIOSFODNN7EXAMPLE";
constexpr const char* kS3DocsSecret = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";

TEST(S3SignerVectorTest, DerivesThePublishedSigningKey)
{
    const S3Signer signer(QStringLiteral("AKIDEXAMPLE"), QStringLiteral("wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY"),
                          QStringLiteral("us-east-1"), QStringLiteral("iam"));
    EXPECT_EQ(signer.signingKey(QStringLiteral("20120215")).toHex(),
              "f4780e2d9f65fa895f9c67b32ce1baf0b0d8a43505a000a1a9e090d414db404d");
}

TEST(S3SignerVectorTest, SignsTheTestSuitesVanillaStringToSign)
{
    // get-vanilla: the canonical request's hash and the signature of its string to sign.
    const QString canonicalRequest =
        QStringLiteral("GET\n/\n\nhost:example.amazonaws.com\nx-amz-date:20150830T123600Z\n\nhost;x-amz-date\n"
                       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(S3Signer::sha256Hex(canonicalRequest.toUtf8()),
              "bb579772317eb040ac9ed261061d46c1f17a8133879d6129b6e1c25292927e63");
    const S3Signer signer(QStringLiteral("AKIDEXAMPLE"), QStringLiteral("wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY"),
                          QStringLiteral("us-east-1"), QStringLiteral("service"));
    EXPECT_EQ(signer.signature(QStringLiteral("AWS4-HMAC-SHA256\n20150830T123600Z\n20150830/us-east-1/service/"
                                              "aws4_request\nbb579772317eb040ac9ed261061d46c1f17a8133879d6129b6e1c252"
                                              "92927e63"),
                               QStringLiteral("20150830")),
              QStringLiteral("5fa00fa31553b73ebf1942676e86291e8372ff2a2260956d9b8aae1d763fbf31"));
}

struct HeaderVector {
    const char* name;
    const char* url;
    const char* range; // empty: none
    const char* signedHeaders;
    const char* signature;
};

class S3SignerHeaderVectorTest : public testing::TestWithParam<HeaderVector> {};

TEST_P(S3SignerHeaderVectorTest, GivesThePublishedAuthorization)
{
    const S3Signer signer(QString::fromLatin1(kS3DocsKeyID), QString::fromLatin1(kS3DocsSecret),
                          QStringLiteral("us-east-1"));
    S3Request request{QUrl(QString::fromLatin1(GetParam().url)), "GET", {}};
    if (*GetParam().range) {
        request.setHeader("Range", GetParam().range);
    }
    signer.sign(request, QString::fromLatin1(S3Signer::emptyPayloadHash), s3SignerTestUtc(2013, 5, 24, 0, 0, 0));
    EXPECT_EQ(request.header("authorization").toStdString(),
              std::string("AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request, "
                          "SignedHeaders=") +
                  GetParam().signedHeaders + ", Signature=" + GetParam().signature);
    EXPECT_EQ(request.header("x-amz-date"), "20130524T000000Z");
    EXPECT_EQ(request.header("x-amz-content-sha256"), S3Signer::emptyPayloadHash);
}

INSTANTIATE_TEST_SUITE_P(
    S3Docs, S3SignerHeaderVectorTest,
    testing::Values(HeaderVector{"getObject", "https://examplebucket.s3.amazonaws.com/test.txt", "bytes=0-9",
                                 "host;range;x-amz-content-sha256;x-amz-date",
                                 "f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41"},
                    HeaderVector{"getBucketLifecycle", "https://examplebucket.s3.amazonaws.com/?lifecycle", "",
                                 "host;x-amz-content-sha256;x-amz-date",
                                 "fea454ca298b7da1c68078a5d1bdbfbbe0d65c699e0f91ac7a200a0136783543"},
                    HeaderVector{"listObjects", "https://examplebucket.s3.amazonaws.com/?max-keys=2&prefix=J", "",
                                 "host;x-amz-content-sha256;x-amz-date",
                                 "34b48302e7b5fa45bde8084f4b7868a86f0a534bc59db6670ed5711ef69dc6f7"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(S3SignerVectorTest, PresignsThePublishedLink)
{
    const S3Signer signer(QString::fromLatin1(kS3DocsKeyID), QString::fromLatin1(kS3DocsSecret),
                          QStringLiteral("us-east-1"));
    const QUrl link = signer.presign(QUrl(QStringLiteral("https://examplebucket.s3.amazonaws.com/test.txt")),
                                     QStringLiteral("GET"), 86400, s3SignerTestUtc(2013, 5, 24, 0, 0, 0));
    EXPECT_EQ(link.toString(QUrl::FullyEncoded),
              QStringLiteral("https://examplebucket.s3.amazonaws.com/test.txt?X-Amz-Algorithm=AWS4-HMAC-SHA256"
                             "&X-Amz-Credential=AKIAIOSFODNN7EXAMPLE%2F20130524%2Fus-east-1%2Fs3%2Faws4_request"
                             "&X-Amz-Date=20130524T000000Z&X-Amz-Expires=86400&X-Amz-SignedHeaders=host"
                             "&X-Amz-Signature=aeeed9bbccd4d02ee5c0109b86d86835f995330da4c265957d157751f604d404"));
}

TEST(S3SignerTest, StampsTheUtcMomentInAnyZone)
{
    // 01:30 on 3 January two hours ahead of UTC is still 2 January in UTC.
    const QDateTime ahead(QDate(2024, 1, 3), QTime(1, 30, 0), QTimeZone(7200));
    EXPECT_EQ(S3Signer::timestamps(ahead).second, QStringLiteral("20240102"));
    const auto [amz, day] = S3Signer::timestamps(s3SignerTestUtc(2024, 1, 2, 3, 4, 5).toTimeZone(QTimeZone(-36000)));
    EXPECT_EQ(amz, QStringLiteral("20240102T030405Z"));
    EXPECT_EQ(day, QStringLiteral("20240102"));
}

struct QueryCase {
    const char* name;
    const char* url;
    const char* canonical;
};

class S3SignerQueryTest : public testing::TestWithParam<QueryCase> {};

TEST_P(S3SignerQueryTest, CanonicalQuery)
{
    EXPECT_EQ(S3Signer::canonicalQuery(QUrl(QString::fromUtf8(GetParam().url))).toStdString(), GetParam().canonical);
}

INSTANTIATE_TEST_SUITE_P(Rows, S3SignerQueryTest,
                         testing::Values(QueryCase{"none", "https://h/p", ""},
                                         QueryCase{"sortedWithEmpties", "https://h/?b=2&a=1&&a", "a=&a=1&b=2"},
                                         QueryCase{"equalsInValue", "https://h/?k=v=w", "k=v%3Dw"},
                                         QueryCase{"plusIsNoSpace", "https://h/?x=a+b%2fc", "x=a%2Bb%2Fc"},
                                         QueryCase{"malformedEscapeKeptRaw", "https://h/?x=%zz", "x=%25zz"},
                                         QueryCase{"capitalsFirst", "https://h/?a=1&Z=1", "Z=1&a=1"}),
                         [](const auto& row) { return std::string(row.param.name); });

struct HostCase {
    const char* name;
    const char* url;
    const char* host;
};

class S3SignerHostTest : public testing::TestWithParam<HostCase> {};

TEST_P(S3SignerHostTest, HostHeader)
{
    EXPECT_EQ(S3Signer::hostHeader(QUrl(QString::fromLatin1(GetParam().url))).toStdString(), GetParam().host);
}

INSTANTIATE_TEST_SUITE_P(Rows, S3SignerHostTest,
                         testing::Values(HostCase{"httpCustomPort", "http://127.0.0.1:9000/b", "127.0.0.1:9000"},
                                         HostCase{"httpsDefaultPort", "https://s3.example.com:443/b", "s3.example.com"},
                                         HostCase{"httpPortOverHttps", "https://s3.example.com:80/b",
                                                  "s3.example.com:80"},
                                         HostCase{"noPort", "https://s3.example.com/b", "s3.example.com"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(S3SignerTest, CanonicalURIKeepsTheEncodedPath)
{
    EXPECT_EQ(S3Signer::canonicalURI(QUrl(QStringLiteral("https://h"))), QStringLiteral("/"));
    EXPECT_EQ(S3Signer::canonicalURI(QUrl::fromEncoded("https://h/a%20b/c%2Bd.mp4")),
              QStringLiteral("/a%20b/c%2Bd.mp4"));
    EXPECT_EQ(S3Signer::uriEncode(QStringLiteral("a/b c+é?#%.mp4"), true),
              QStringLiteral("a/b%20c%2B%C3%A9%3F%23%25.mp4"));
    EXPECT_EQ(S3Signer::uriEncode(QStringLiteral("a/b"), false), QStringLiteral("a%2Fb"));
}

TEST(S3SignerTest, SignsOnlyTheChosenHeadersNormalised)
{
    const S3Signer signer(QStringLiteral("AK"), QStringLiteral("SK"), QStringLiteral("eu-west-1"));
    S3Request request{QUrl(QStringLiteral("http://127.0.0.1:9000/bucket/key")), "PUT", {}};
    request.setHeader("Content-Type", "  video/mp4 ");
    request.setHeader("X-Amz-Meta-Title", "\ta  b\t c ");
    request.setHeader("Content-Length", "12");
    request.setHeader("User-Agent", "x");
    request.setHeader("Host", "elsewhere.example");
    signer.sign(request, QString::fromLatin1(S3Signer::unsignedPayload), s3SignerTestUtc(2024, 1, 2, 3, 4, 5));
    const QByteArray authorization = request.header("Authorization");
    EXPECT_TRUE(authorization.contains(
        "SignedHeaders=content-type;host;x-amz-content-sha256;x-amz-date;x-amz-meta-title, Signature="))
        << authorization.toStdString();
    EXPECT_TRUE(authorization.contains("Credential=AK/20240102/eu-west-1/s3/aws4_request"));
    EXPECT_EQ(request.header("x-amz-content-sha256"), "UNSIGNED-PAYLOAD");

    // The same request signed by hand with the normalised values: host from the URL, not the Host field.
    const QString canonical = QStringLiteral(
        "PUT\n/bucket/key\n\ncontent-type:video/mp4\nhost:127.0.0.1:9000\nx-amz-content-sha256:UNSIGNED-PAYLOAD\n"
        "x-amz-date:20240102T030405Z\nx-amz-meta-title:a b c\n\n"
        "content-type;host;x-amz-content-sha256;x-amz-date;x-amz-meta-title\nUNSIGNED-PAYLOAD");
    const QString stringToSign =
        QStringLiteral("AWS4-HMAC-SHA256\n20240102T030405Z\n20240102/eu-west-1/s3/aws4_request\n") +
        S3Signer::sha256Hex(canonical.toUtf8());
    EXPECT_TRUE(authorization.endsWith(signer.signature(stringToSign, QStringLiteral("20240102")).toLatin1()));
}

TEST(S3SignerTest, ResigningReplacesDateAndAuthorization)
{
    const S3Signer signer(QStringLiteral("AK"), QStringLiteral("SK"), QStringLiteral("us-east-1"));
    S3Request once{QUrl(QStringLiteral("https://h/b")), "HEAD", {}};
    signer.sign(once, QString::fromLatin1(S3Signer::emptyPayloadHash), s3SignerTestUtc(2024, 1, 2, 3, 4, 5));
    signer.sign(once, QString::fromLatin1(S3Signer::emptyPayloadHash), s3SignerTestUtc(2024, 1, 3, 3, 4, 5));
    S3Request fresh{QUrl(QStringLiteral("https://h/b")), "HEAD", {}};
    signer.sign(fresh, QString::fromLatin1(S3Signer::emptyPayloadHash), s3SignerTestUtc(2024, 1, 3, 3, 4, 5));
    EXPECT_EQ(once.headers.size(), 3);
    EXPECT_EQ(once.header("authorization"), fresh.header("authorization"));
    EXPECT_TRUE(fresh.header("authorization").contains("SignedHeaders=host;x-amz-content-sha256;x-amz-date,"));

    S3Request noUrl{QUrl(), "GET", {}};
    signer.sign(noUrl, QString::fromLatin1(S3Signer::emptyPayloadHash), s3SignerTestUtc(2024, 1, 3, 3, 4, 5));
    EXPECT_TRUE(noUrl.headers.isEmpty());
}

TEST(S3SignerTest, PresignClampsTheLifetimeAndKeepsOwnParameters)
{
    const S3Signer signer(QStringLiteral("AK"), QStringLiteral("SK"), QStringLiteral("us-east-1"));
    const QUrl url(QStringLiteral("https://h/b/k.mp4"));
    const QDateTime at = s3SignerTestUtc(2024, 1, 2, 3, 4, 5);
    for (const auto& [asked, written] : {std::pair{0, "1"}, {-5, "1"}, {3600, "3600"}, {1000000, "604800"}}) {
        EXPECT_TRUE(signer.presign(url, QStringLiteral("GET"), asked, at)
                        .query()
                        .contains(QStringLiteral("X-Amz-Expires=") + QLatin1String(written) + QLatin1Char('&')))
            << asked;
    }
    const QString query =
        signer.presign(QUrl(QStringLiteral("https://h/b/k?versionId=a/b&Zeta=1")), QStringLiteral("GET"), 60, at)
            .query(QUrl::FullyEncoded);
    EXPECT_TRUE(query.startsWith(QStringLiteral("X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Credential=")));
    EXPECT_TRUE(query.contains(QStringLiteral("X-Amz-SignedHeaders=host&Zeta=1&versionId=a%2Fb&X-Amz-Signature=")))
        << query.toStdString();
}

} // namespace
} // namespace vorlen
