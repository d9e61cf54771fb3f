#include "Export/Cloud/S3Client.h"

#include "Export/Cloud/S3ServerFixture.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vorlen {
namespace {

// Runs the task to its end on this thread's event loop.
template <class T> T s3ClientTestWait(QCoro::Task<T> task)
{
    std::optional<T> result;
    QCoro::waitFor([&]() -> QCoro::Task<void> { result.emplace(co_await std::move(task)); }());
    return std::move(*result);
}

S3Config s3ClientTestConfig(S3Provider provider, const QString& endpoint, const QString& bucket)
{
    S3Config config;
    config.provider = provider;
    config.endpoint = endpoint;
    config.bucket = bucket;
    config.accessKeyID = QStringLiteral("S3RVER");
    config.secretAccessKey = QStringLiteral("S3RVER");
    return config;
}

// Fetches `url` with curl into `outputPath`; the HTTP status, or -1 when curl failed to run.
int s3ClientTestCurl(const QUrl& url, const QString& outputPath)
{
    QProcess curl;
    curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), outputPath, QStringLiteral("-w"),
                                        QStringLiteral("%{http_code}"), url.toString(QUrl::FullyEncoded)});
    if (!curl.waitForFinished(60000) || curl.exitCode() != 0) {
        return -1;
    }
    return curl.readAllStandardOutput().toInt();
}

// The file upload's outcome with the status left out, so it sits in one table with the bucket check.
QCoro::Task<Result<int, S3Error>> s3ClientTestPutFile(S3Client& client, QString path)
{
    const Result<void, S3Error> put = co_await client.putObject(QStringLiteral("k.mp4"), path, std::nullopt);
    if (!put) {
        co_return put.error();
    }
    co_return 200;
}

struct UrlCase {
    const char* name;
    S3Provider provider;
    const char* endpoint;
    const char* bucket;
    bool pathStyle;
    const char* key;
    const char* url;
};

class S3ClientUrlTest : public testing::TestWithParam<UrlCase> {};

TEST_P(S3ClientUrlTest, AddressesTheObject)
{
    QNetworkAccessManager network;
    S3Config config = s3ClientTestConfig(GetParam().provider, QString::fromUtf8(GetParam().endpoint),
                                         QString::fromUtf8(GetParam().bucket));
    config.pathStyle = GetParam().pathStyle;
    const auto client = S3Client::make(config, network);
    ASSERT_TRUE(client.has_value());
    EXPECT_EQ(client.value()->url(QString::fromUtf8(GetParam().key)).toString(QUrl::FullyEncoded).toStdString(),
              GetParam().url);
}

INSTANTIATE_TEST_SUITE_P(Rows, S3ClientUrlTest,
                         testing::Values(UrlCase{"hostStyle", S3Provider::aws, "", "clips", false, "a/b c.mp4",
                                                 "https://clips.s3.us-east-1.amazonaws.com/a/b%20c.mp4"},
                                         UrlCase{"hostStyleBucketRoot", S3Provider::aws, "", "clips", false, "",
                                                 "https://clips.s3.us-east-1.amazonaws.com/"},
                                         UrlCase{"dottedBucketPathStyle", S3Provider::aws, "", "my.clips", false, "k",
                                                 "https://s3.us-east-1.amazonaws.com/my.clips/k"},
                                         UrlCase{"capitalBucketPathStyle", S3Provider::aws, "", "My_Clips", false, "k",
                                                 "https://s3.us-east-1.amazonaws.com/My_Clips/k"},
                                         UrlCase{"switchForcesPathStyle", S3Provider::wasabi, "", "clips", true, "k",
                                                 "https://s3.us-east-1.wasabisys.com/clips/k"},
                                         UrlCase{"providerPrefersPathStyle", S3Provider::minio,
                                                 "http://127.0.0.1:9000/storage/", "b", false, "/x?#+%.mp4",
                                                 "http://127.0.0.1:9000/storage/b/x%3F%23%2B%25.mp4"},
                                         UrlCase{"pathStyleBucketRoot", S3Provider::custom, "s3.example.com", "b",
                                                 false, "", "https://s3.example.com/b"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(S3ClientTest, RefusesIncompleteConfigurationsWithTheirSentences)
{
    QNetworkAccessManager network;
    S3Config config = s3ClientTestConfig(S3Provider::r2, QString(), QStringLiteral("b"));
    EXPECT_EQ(S3Client::make(config, network).error().errorDescription(),
              QStringLiteral("Enter a valid endpoint URL."));
    config.provider = S3Provider::aws;
    config.bucket.clear();
    EXPECT_EQ(S3Client::make(config, network).error().errorDescription(), QStringLiteral("Enter a bucket name."));
    config.bucket = QStringLiteral("b");
    config.secretAccessKey.clear();
    EXPECT_EQ(S3Client::make(config, network).error().errorDescription(),
              QStringLiteral("Enter the access key ID and secret access key."));

    // Plain http only to this computer.
    config.secretAccessKey = QStringLiteral("S3RVER");
    config.provider = S3Provider::custom;
    for (const char* endpoint : {"http://192.168.1.20:9000", "http://s3.example.com", "http://127.0.0.1.example.com"}) {
        config.endpoint = QString::fromLatin1(endpoint);
        const auto made = S3Client::make(config, network);
        ASSERT_FALSE(made.has_value()) << endpoint;
        EXPECT_EQ(made.error().errorDescription(), S3Client::plainHttpRefusal()) << endpoint;
    }
    for (const char* endpoint : {"http://localhost:9000", "http://127.0.0.1:9000", "http://[::1]:9000",
                                 "https://s3.example.com", "s3.example.com"}) {
        config.endpoint = QString::fromLatin1(endpoint);
        EXPECT_TRUE(S3Client::make(config, network).has_value()) << endpoint;
    }
}

TEST(S3ClientTest, ErrorSentences)
{
    EXPECT_EQ(S3Error::http(301, std::nullopt, std::nullopt).errorDescription(),
              QStringLiteral("The bucket lives in a different region or endpoint (HTTP 301). "));
    EXPECT_EQ(S3Error::http(403, QStringLiteral("AccessDenied"), QStringLiteral("No &amp; never")).errorDescription(),
              QStringLiteral("Access denied — check the access key, secret and bucket permissions (HTTP 403). "
                             "AccessDenied: No &amp; never"));
    EXPECT_EQ(S3Error::http(404, std::nullopt, QStringLiteral("gone")).errorDescription(),
              QStringLiteral("Bucket not found (HTTP 404). gone"));
    EXPECT_EQ(S3Error::http(500, QStringLiteral("InternalError"), std::nullopt).errorDescription(),
              QStringLiteral("The storage server answered HTTP 500. InternalError"));
    EXPECT_EQ(S3Client::tag(QStringLiteral("Code"), QStringLiteral("<Error><Code>X</Code><Code>Y</Code></Error>")),
              QStringLiteral("X"));
    EXPECT_EQ(S3Client::tag(QStringLiteral("Code"), QStringLiteral("<Code a=\"1\">X</Code>")), std::nullopt);
    EXPECT_EQ(S3Client::tag(QStringLiteral("Code"), QStringLiteral("<Code>X")), std::nullopt);
}

TEST(S3ClientTest, KeysTypesAndPublicLinks)
{
    EXPECT_EQ(S3Client::uploadKey(QStringLiteral("Demo Take.mp4"), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5))),
              QStringLiteral("vorlen/2024-01-02_03.04.05-Demo Take.mp4"));
    EXPECT_EQ(S3Client::contentType(QStringLiteral("/x/movie.MP4")), QStringLiteral("video/mp4"));
    EXPECT_EQ(S3Client::contentType(QStringLiteral("/x/notes.txt")), QStringLiteral("text/plain; charset=utf-8"));
    EXPECT_EQ(S3Client::contentType(QStringLiteral("/x/noextension")), QStringLiteral("application/octet-stream"));

    QNetworkAccessManager network;
    S3Config config = s3ClientTestConfig(S3Provider::aws, QString(), QStringLiteral("clips"));
    for (const char* base :
         {"https://cdn.example.com/v", "https://cdn.example.com/v/", "  https://cdn.example.com/v\n"}) {
        config.publicBaseURL = QString::fromLatin1(base);
        EXPECT_EQ(S3Client::make(config, network).value()->shareURL(QStringLiteral("vorlen/Demo Take+1.mp4")),
                  QUrl::fromEncoded("https://cdn.example.com/v/vorlen/Demo%20Take%2B1.mp4"))
            << base;
    }
    config.publicBaseURL.clear();
    config.linkExpiry = 3600;
    const QUrl presigned = S3Client::make(config, network).value()->shareURL(QStringLiteral("k"));
    EXPECT_TRUE(presigned.query().contains(QStringLiteral("X-Amz-Expires=3600&")));
    EXPECT_FALSE(presigned.toString().contains(QStringLiteral("S3RVER/")) &&
                 presigned.toString().contains(config.secretAccessKey + QLatin1Char('@')));
}

// A server of the test's own that answers every request with one fixed reply, as a bucket in another region does.
class S3ClientFixedReplyServer {
public:
    explicit S3ClientFixedReplyServer(QByteArray reply) : reply_(std::move(reply))
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            QTcpSocket* socket = server_.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                ++requests_;
                socket->readAll();
                socket->write(reply_);
                socket->disconnectFromHost();
            });
        });
    }
    QString endpoint() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    int requests() const { return requests_; }

private:
    QByteArray reply_;
    QTcpServer server_;
    int requests_ = 0;
};

// A file holding `content` in `folder`, for uploads.
QString s3ClientTestFile(const QTemporaryDir& folder, const QString& name, const QByteArray& content)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
}

TEST(S3ClientTest, ARegionRedirectIsNotFollowedAndNamed)
{
    QTemporaryDir folder;
    // The file upload sends its body on a path of its own; neither follows the answer's Location.
    const QString small = s3ClientTestFile(folder, QStringLiteral("small.mp4"), QByteArray(1000, 'x'));
    const QString large = s3ClientTestFile(folder, QStringLiteral("large.mp4"), QByteArray(3 << 20, 'y'));
    const std::vector<std::pair<const char*, std::function<QCoro::Task<Result<int, S3Error>>(S3Client&)>>> requests{
        {"head", [](S3Client& client) { return client.headBucket(); }},
        {"small file", [small](S3Client& client) { return s3ClientTestPutFile(client, small); }},
        {"large file", [large](S3Client& client) { return s3ClientTestPutFile(client, large); }},
    };
    for (const auto& [name, request] : requests) {
        S3ClientFixedReplyServer server("HTTP/1.1 301 Moved Permanently\r\nLocation: https://clips.s3.eu-west-1."
                                        "amazonaws.com/\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        QNetworkAccessManager network;
        const auto client =
            S3Client::make(s3ClientTestConfig(S3Provider::minio, server.endpoint(), QStringLiteral("clips")), network);
        const Result<int, S3Error> status = s3ClientTestWait(request(*client.value()));
        ASSERT_FALSE(status.has_value()) << name;
        EXPECT_EQ(status.error().errorDescription(),
                  QStringLiteral("The bucket lives in a different region or endpoint (HTTP 301). "))
            << name;
        EXPECT_EQ(server.requests(), 1) << name;
    }
}

TEST(S3ClientTest, NoServerOrNoFileIsATransportError)
{
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 port = closed.serverPort();
    closed.close();
    QNetworkAccessManager network;
    const auto client = S3Client::make(
        s3ClientTestConfig(S3Provider::minio, QStringLiteral("http://127.0.0.1:%1").arg(port), QStringLiteral("b")),
        network);
    // Both network paths word it the same way, never in the network library's words.
    const QString refused = QStringLiteral("Couldn't connect to the storage server at 127.0.0.1:%1. Check the "
                                           "endpoint URL and that the server is running.")
                                .arg(port);
    const Result<int, S3Error> status = s3ClientTestWait(client.value()->headBucket());
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error().kind, S3Error::Kind::transport);
    EXPECT_EQ(status.error().errorDescription(), refused);

    QTemporaryDir folder;
    const QString path = s3ClientTestFile(folder, QStringLiteral("take.mp4"), QByteArray(5000, 'z'));
    const Result<int, S3Error> put = s3ClientTestWait(s3ClientTestPutFile(*client.value(), path));
    ASSERT_FALSE(put.has_value());
    EXPECT_EQ(put.error().kind, S3Error::Kind::transport);
    EXPECT_EQ(put.error().errorDescription(), refused);
    EXPECT_FALSE(put.error().partial);

    const Result<int, S3Error> missing =
        s3ClientTestWait(s3ClientTestPutFile(*client.value(), folder.filePath(QStringLiteral("gone.mp4"))));
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(missing.error().errorDescription().startsWith(QStringLiteral("Couldn't read gone.mp4: ")))
        << missing.error().errorDescription().toStdString();
}

// A server of the test's own that takes the request's head at once and its body only once released: until then it
// reads nothing more, as a server that stopped reading. Released, it reads the whole body and answers 200.
class S3ClientHeldServer {
public:
    S3ClientHeldServer()
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            socket_ = server_.nextPendingConnection();
            socket_->setReadBufferSize(64 * 1024);
            QObject::connect(socket_, &QTcpSocket::readyRead, socket_, [this] { take(); });
        });
    }
    QString endpoint() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    // The request's head as it arrived, empty until it did.
    const QByteArray& head() const { return head_; }
    const QByteArray& body() const { return body_; }
    void release()
    {
        released_ = true;
        if (socket_ != nullptr) {
            socket_->setReadBufferSize(0);
            take();
        }
    }

private:
    void take()
    {
        if (head_.isEmpty()) {
            pending_ += socket_->read(64 * 1024);
            const qsizetype end = pending_.indexOf("\r\n\r\n");
            if (end < 0) {
                return;
            }
            head_ = pending_.left(end + 4);
            body_ = pending_.mid(end + 4);
        }
        if (!released_) {
            return;
        }
        body_ += socket_->readAll();
        const QByteArray lower = head_.toLower();
        const qsizetype at = lower.indexOf("content-length: ");
        const qint64 length = at < 0 ? 0 : lower.mid(at + 16, lower.indexOf("\r\n", at) - at - 16).toLongLong();
        if (body_.size() >= length && !answered_) {
            answered_ = true;
            socket_->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket_->disconnectFromHost();
        }
    }

    QTcpServer server_;
    QTcpSocket* socket_ = nullptr;
    QByteArray pending_;
    QByteArray head_;
    QByteArray body_;
    bool released_ = false;
    bool answered_ = false;
};

// The value of the header `name` (lower case) in a request head.
QByteArray s3ClientTestHeader(const QByteArray& head, const QByteArray& name)
{
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name) {
            return line.mid(colon + 1).trimmed();
        }
    }
    return {};
}

TEST(S3ClientTest, SignsTheBodyWithTheHashOfTheFile)
{
    QTemporaryDir folder;
    const QByteArray content = QByteArray("frame ").repeated(50000);
    const QString path = s3ClientTestFile(folder, QStringLiteral("take.mp4"), content);
    S3ClientHeldServer server;
    server.release();
    QNetworkAccessManager network;
    const auto client =
        S3Client::make(s3ClientTestConfig(S3Provider::minio, server.endpoint(), QStringLiteral("clips")), network);
    const Result<void, S3Error> put =
        s3ClientTestWait(client.value()->putObject(QStringLiteral("k.mp4"), path, std::nullopt));
    ASSERT_TRUE(put.has_value()) << put.error().errorDescription().toStdString();
    EXPECT_EQ(server.body(), content);
    const QByteArray hash = QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex();
    EXPECT_EQ(s3ClientTestHeader(server.head(), "x-amz-content-sha256"), hash);
    EXPECT_TRUE(s3ClientTestHeader(server.head(), "authorization").contains("x-amz-content-sha256"));
}

// The file changes after it was hashed, while its start is on the way: the last piece is held back, the server
// never gets a whole body signed with another hash, and the failure says why.
TEST(S3ClientTest, AFileChangedDuringTheUploadIsNotSentWhole)
{
    QTemporaryDir folder;
    constexpr qint64 kSize = 24 << 20;
    const QString path = s3ClientTestFile(folder, QStringLiteral("take.mp4"), QByteArray(kSize, 'a'));
    S3ClientHeldServer server;
    QNetworkAccessManager network;
    const auto client =
        S3Client::make(s3ClientTestConfig(S3Provider::minio, server.endpoint(), QStringLiteral("clips")), network);
    S3Client::UploadControl control;
    bool changed = false;
    control.progress = [&](qint64 sent, qint64) {
        if (sent > 0 && !changed) {
            changed = true;
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            file.seek(kSize - 1);
            file.write("b");
            file.close();
            server.release();
        }
    };
    const Result<void, S3Error> put =
        s3ClientTestWait(client.value()->putObject(QStringLiteral("k.mp4"), path, std::nullopt, control));
    ASSERT_FALSE(put.has_value());
    EXPECT_EQ(put.error().errorDescription(),
              QStringLiteral("take.mp4 changed while it was being uploaded, so the upload was stopped. Export it "
                             "again."));
    EXPECT_TRUE(put.error().partial);
    EXPECT_LT(server.body().size(), kSize);
}

// A server that stops reading: the upload fails once nothing has moved for the stall limit, with the bytes that
// went out reported, and the failure marks the object as possibly left in part. Cancel stops one at once.
TEST(S3ClientTest, AStalledUploadFailsAfterTheStallLimitAndCancelStopsOne)
{
    QTemporaryDir folder;
    constexpr qint64 kSize = 48 << 20;
    const QString path = s3ClientTestFile(folder, QStringLiteral("take.mp4"), QByteArray(kSize, 'a'));
    for (const bool cancel : {false, true}) {
        S3ClientHeldServer server;
        QNetworkAccessManager network;
        const auto client =
            S3Client::make(s3ClientTestConfig(S3Provider::minio, server.endpoint(), QStringLiteral("clips")), network);
        S3Client::UploadControl control;
        // Longer than libcurl's one second of waiting for "100 Continue" before it sends the body anyway.
        control.stallLimit = std::chrono::seconds(cancel ? 30 : 3);
        control.abort = std::make_shared<CurlTransfer::Abort>();
        qint64 reported = 0;
        // Timed from the last bytes that moved: hashing the file and filling the socket's buffers before the server
        // stops reading take a busy machine seconds of their own.
        QElapsedTimer sinceMoved;
        sinceMoved.start();
        control.progress = [&](qint64 sent, qint64 total) {
            EXPECT_EQ(total, kSize);
            if (sent != reported) {
                sinceMoved.restart();
            }
            reported = sent;
            if (cancel) {
                control.abort->abort();
            }
        };
        const Result<void, S3Error> put =
            s3ClientTestWait(client.value()->putObject(QStringLiteral("k.mp4"), path, std::nullopt, control));
        ASSERT_FALSE(put.has_value()) << cancel;
        EXPECT_LT(sinceMoved.elapsed(), 12000) << cancel;
        EXPECT_EQ(put.error().errorDescription(),
                  cancel ? QStringLiteral("Upload cancelled.")
                         : QStringLiteral("The storage server at 127.0.0.1:%1 stopped responding: nothing moved for 3 "
                                          "seconds.")
                               .arg(QUrl(server.endpoint()).port()))
            << cancel;
        EXPECT_TRUE(put.error().partial) << cancel;
        EXPECT_GT(reported, 0) << cancel;
        EXPECT_LT(reported, kSize) << cancel;
    }
}

class S3ClientServerTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(server_.endpoint().isEmpty()) << server_.error().toStdString(); }

    std::unique_ptr<S3Client> client(const S3Config& config)
    {
        auto made = S3Client::make(config, network_);
        EXPECT_TRUE(made.has_value());
        return made.has_value() ? std::move(made).value() : nullptr;
    }
    S3Config config() const
    {
        return s3ClientTestConfig(S3Provider::minio, server_.endpoint(), QStringLiteral("clips"));
    }

    S3ServerFixture server_;
    QNetworkAccessManager network_;
    QTemporaryDir folder_;
};

TEST_F(S3ClientServerTest, UploadsAKeyWithSpacesAndPlusAndHandsOutLinksCurlCanFetch)
{
    const QString path = folder_.filePath(QStringLiteral("Demo Take+1.mp4"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray content = QByteArray("movie bytes ").repeated(1000);
    file.write(content);
    file.close();

    S3Config presigning = config();
    presigning.linkExpiry = 600;
    const auto uploader = client(presigning);
    ASSERT_EQ(s3ClientTestWait(uploader->headBucket()).value(), 200);
    std::vector<std::pair<qint64, qint64>> progress;
    S3Client::UploadControl control;
    control.progress = [&](qint64 sent, qint64 total) { progress.emplace_back(sent, total); };
    const Result<QUrl, S3Error> link =
        s3ClientTestWait(uploader->upload(path, QStringLiteral("take one/Demo Take+1.mp4"), control));
    ASSERT_TRUE(link.has_value()) << link.error().errorDescription().toStdString();
    // The bytes sent end at the whole file.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), std::make_pair(qint64(content.size()), qint64(content.size())));
    EXPECT_TRUE(link.value().query().contains(QStringLiteral("X-Amz-Signature=")));
    const QString fetched = folder_.filePath(QStringLiteral("fetched"));
    ASSERT_EQ(s3ClientTestCurl(link.value(), fetched), 200);
    QFile fetchedFile(fetched);
    ASSERT_TRUE(fetchedFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(fetchedFile.readAll(), content);

    // A tampered link is refused by the server, so the signature above was checked.
    QUrl tampered = link.value();
    tampered.setQuery(tampered.query(QUrl::FullyEncoded)
                          .replace(QStringLiteral("X-Amz-Expires=600"), QStringLiteral("X-Amz-Expires=601")),
                      QUrl::StrictMode);
    EXPECT_EQ(s3ClientTestCurl(tampered, folder_.filePath(QStringLiteral("refused"))), 403);

    S3Config publicLinks = config();
    publicLinks.publicBaseURL = server_.endpoint() + QStringLiteral("/clips");
    const QUrl publicLink = client(publicLinks)->shareURL(QStringLiteral("take one/Demo Take+1.mp4"));
    EXPECT_EQ(publicLink.toString(QUrl::FullyEncoded),
              server_.endpoint() + QStringLiteral("/clips/take%20one/Demo%20Take%2B1.mp4"));
    const QString fetchedPublic = folder_.filePath(QStringLiteral("fetchedPublic"));
    ASSERT_EQ(s3ClientTestCurl(publicLink, fetchedPublic), 200);
    EXPECT_EQ(QFile(fetchedPublic).size(), content.size());

    ASSERT_TRUE(s3ClientTestWait(uploader->deleteObject(QStringLiteral("take one/Demo Take+1.mp4"))).has_value());
    EXPECT_EQ(s3ClientTestCurl(publicLink, fetchedPublic), 404);
}

TEST_F(S3ClientServerTest, AWrongSecretGivesTheAccessDeniedSentenceWithoutTheSecret)
{
    S3Config wrong = config();
    wrong.secretAccessKey = QStringLiteral("not-the-secret");
    const auto refused = client(wrong);
    // From memory, a small file, and a file large enough that the server refuses before the body is sent.
    const QString small = s3ClientTestFile(folder_, QStringLiteral("small.txt"), QByteArray("x"));
    const QString large = s3ClientTestFile(folder_, QStringLiteral("large.mp4"), QByteArray(8 << 20, 'y'));
    const std::vector<std::pair<const char*, Result<void, S3Error>>> puts{
        {"data",
         s3ClientTestWait(refused->putObject(QStringLiteral("k.txt"), QByteArray("x"), QStringLiteral("text/plain")))},
        {"small file", s3ClientTestWait(refused->putObject(QStringLiteral("k.txt"), small, std::nullopt))},
        {"large file", s3ClientTestWait(refused->putObject(QStringLiteral("k.mp4"), large, std::nullopt))},
    };
    for (const auto& [name, put] : puts) {
        ASSERT_FALSE(put.has_value()) << name;
        const QString text = put.error().errorDescription();
        EXPECT_TRUE(text.startsWith(
            QStringLiteral("Access denied — check the access key, secret and bucket permissions (HTTP 403). "
                           "SignatureDoesNotMatch: ")))
            << name << ": " << text.toStdString();
        EXPECT_FALSE(text.contains(wrong.secretAccessKey)) << name;
    }
    // Nothing half-made stays behind.
    const QString leftover = folder_.filePath(QStringLiteral("leftover"));
    EXPECT_EQ(s3ClientTestCurl(client(config())->presignedGetURL(QStringLiteral("k.mp4")), leftover), 404);

    S3Config missing = config();
    missing.bucket = QStringLiteral("nothere");
    const Result<int, S3Error> head = s3ClientTestWait(client(missing)->headBucket());
    ASSERT_FALSE(head.has_value());
    EXPECT_EQ(head.error().errorDescription(), QStringLiteral("Bucket not found (HTTP 404). "));
}

TEST_F(S3ClientServerTest, StreamsAOneGigabyteSparseFile)
{
    const QString path = folder_.filePath(QStringLiteral("big.mov"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    constexpr qint64 kSize = qint64(1) << 30;
    ASSERT_TRUE(file.resize(kSize));
    file.close();
    const auto uploader = client(config());
    const Result<void, S3Error> put =
        s3ClientTestWait(uploader->putObject(QStringLiteral("big.mov"), path, std::nullopt));
    ASSERT_TRUE(put.has_value()) << put.error().errorDescription().toStdString();

    QProcess curl;
    // A presigned GET link signs its method, so the size is read from the first byte's range.
    curl.start(QStringLiteral("curl"),
               {QStringLiteral("-s"), QStringLiteral("-r"), QStringLiteral("0-0"), QStringLiteral("-D"),
                QStringLiteral("-"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                uploader->presignedGetURL(QStringLiteral("big.mov")).toString(QUrl::FullyEncoded)});
    ASSERT_TRUE(curl.waitForFinished(30000));
    const QString headers = QString::fromUtf8(curl.readAllStandardOutput()).toLower();
    EXPECT_TRUE(headers.contains(QStringLiteral("/1073741824\r\n"))) << headers.toStdString();
    EXPECT_TRUE(headers.contains(QStringLiteral("content-type: video/quicktime"))) << headers.toStdString();
    // The server's ETag is the MD5 of what it stored: that of 1 GiB of zero bytes (md5sum of /dev/zero's first GiB).
    EXPECT_TRUE(headers.contains(QStringLiteral("etag: \"cd573cfaace07e7949bc0c46028904ff\"")))
        << headers.toStdString();
}

} // namespace
} // namespace vorlen
