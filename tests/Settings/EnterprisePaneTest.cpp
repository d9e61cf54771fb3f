#include "Settings/EnterprisePane.h"

#include "Core/Settings/Prefs.h"
#include "Core/Settings/PrefsStore.h"
#include "Design/Settings/SettingsButtons.h"
#include "Settings/SettingsFixture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTcpServer>
#include <QTcpSocket>

#include <utility>

namespace vorlen::test {
namespace {

// A plain HTTP server on loopback answering every request with one scripted status and body; it keeps the
// request heads it was sent.
class EnterpriseDiscoveryServer {
public:
    EnterpriseDiscoveryServer()
    {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    buffer_ += socket->readAll();
                    if (!buffer_.contains("\r\n\r\n")) {
                        return;
                    }
                    requests.append(QString::fromUtf8(buffer_.left(buffer_.indexOf("\r\n\r\n"))));
                    buffer_.clear();
                    socket->write("HTTP/1.1 " + QByteArray::number(status) +
                                  " X\r\nContent-Type: application/json\r\n"
                                  "Content-Length: " +
                                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }

    int status = 200;
    QByteArray body = "{}";
    QStringList requests;

private:
    QTcpServer server_;
    QByteArray buffer_;
};

class EnterprisePaneTest : public SettingsFixture {
protected:
    EnterprisePane& pane()
    {
        SettingsWindow& window = open(QStringLiteral("general"));
        // The sidebar does not list the pane; code opens it.
        controller().navigation().setPane(SettingsPane::enterprise);
        settle();
        auto* pane = window.findChild<EnterprisePane*>();
        EXPECT_NE(pane, nullptr);
        return *pane;
    }
    static QLineEdit& field(EnterprisePane& pane)
    {
        for (QLineEdit* edit : pane.findChildren<QLineEdit*>()) {
            if (edit->accessibleName() == QStringLiteral("Server address")) {
                return *edit;
            }
        }
        ADD_FAILURE() << "no address field";
        return *pane.findChild<QLineEdit*>();
    }
    static QAbstractButton* button(EnterprisePane& pane, const QString& text)
    {
        for (QAbstractButton* candidate : pane.findChildren<QAbstractButton*>()) {
            if (candidate->text() == text && candidate->isVisible()) {
                return candidate;
            }
        }
        return nullptr;
    }
    static QString label(EnterprisePane& pane, const QString& name)
    {
        for (QLabel* candidate : pane.findChildren<QLabel*>()) {
            if (candidate->accessibleDescription() == name) {
                return candidate->isVisibleTo(&pane) && candidate->parentWidget()->isVisibleTo(&pane)
                           ? candidate->text()
                           : QString();
            }
        }
        return QString();
    }
    // Pixels of the status text as drawn, counted by how much greener or redder than grey they are: a failure is
    // written in orange, a connection in green.
    static std::pair<int, int> statusGreenAndOrange(EnterprisePane& pane)
    {
        std::pair<int, int> counts{0, 0};
        for (QLabel* candidate : pane.findChildren<QLabel*>()) {
            if (candidate->accessibleDescription() != QStringLiteral("Connection status")) {
                continue;
            }
            const QImage drawn = candidate->grab().toImage();
            for (int y = 0; y < drawn.height(); ++y) {
                for (int x = 0; x < drawn.width(); ++x) {
                    const QColor pixel = drawn.pixelColor(x, y);
                    counts.first += pixel.green() - pixel.red() > 60 ? 1 : 0;
                    counts.second += pixel.red() - pixel.green() > 40 && pixel.red() - pixel.blue() > 60 ? 1 : 0;
                }
            }
        }
        return counts;
    }
    // Types the address and presses Return, then waits for the check to end.
    static void connectTo(EnterprisePane& pane, const QString& address)
    {
        QLineEdit& edit = field(pane);
        edit.selectAll();
        QTest::keyClicks(&edit, address);
        QTest::keyClick(&edit, Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([&pane] { return !pane.isValidating(); }, 15000));
    }
};

TEST_F(EnterprisePaneTest, AcceptsOnlyFullSecureAddressesOrThisComputer)
{
    struct Case {
        const char* typed;
        bool accepted;
        const char* base;
    };
    const Case cases[] = {
        {"  https://pub.example.org  ", true, "https://pub.example.org"},
        {"HTTPS://pub.example.org///", true, "HTTPS://pub.example.org"},
        {"https://pub.example.org/team/", true, "https://pub.example.org/team"},
        {"http://localhost:8080", true, "http://localhost:8080"},
        {"http://127.0.0.1", true, "http://127.0.0.1"},
        {"http://[::1]:8080", true, "http://[::1]:8080"},
        {"http://192.168.1.20", false, ""},
        {"http://pub.example.org", false, ""},
        {"pub.example.org", false, ""},
        {"ftp://pub.example.org", false, ""},
        {"https://", false, ""},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.typed);
        const std::optional<EnterpriseCheck> check = EnterprisePane::check(QString::fromUtf8(item.typed));
        ASSERT_EQ(check.has_value(), item.accepted);
        if (check) {
            EXPECT_EQ(check->base, QString::fromUtf8(item.base));
            EXPECT_EQ(check->discovery, QString::fromUtf8(item.base) + QStringLiteral("/.well-known/vorlen.json"));
        }
    }
}

TEST_F(EnterprisePaneTest, ConnectsStoresThePolicyAndDisconnects)
{
    EnterpriseDiscoveryServer server;
    server.body = R"({"name": "Acme Publishing", "storagePolicy": "managed-only"})";
    EnterprisePane& pane = this->pane();
    EXPECT_EQ(label(pane, QStringLiteral("Storage policy")), QStringLiteral("Storage policy: any"));
    EXPECT_EQ(button(pane, QStringLiteral("Disconnect")), nullptr);

    connectTo(pane, server.base() + QStringLiteral("//"));
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_TRUE(server.requests[0].startsWith(QStringLiteral("GET /.well-known/vorlen.json HTTP/1.1")));
    EXPECT_TRUE(server.requests[0].contains(QStringLiteral("Accept: application/json"), Qt::CaseInsensitive));
    EXPECT_EQ(label(pane, QStringLiteral("Connection status")), QStringLiteral("Connected to Acme Publishing."));
    EXPECT_EQ(label(pane, QStringLiteral("Storage policy")), QStringLiteral("Storage policy: managed-only"));
    // With VORLEN_ACCOUNT_SCREENS naming a folder, the connected pane goes there for a person to look at.
    if (const QString folder = qEnvironmentVariable("VORLEN_ACCOUNT_SCREENS"); !folder.isEmpty()) {
        QTest::qWait(150);
        pane.window()->grab().save(folder + QStringLiteral("/enterprise-pane-connected.png"));
    }
    EXPECT_EQ(storedInFile(QStringLiteral("enterprise.server"))->stringValue(), server.base());
    EXPECT_EQ(storedInFile(QStringLiteral("settings.enterprise.storagePolicy"))->stringValue(),
              QStringLiteral("managed-only"));

    // A failed check afterwards keeps the stored connection.
    server.status = 404;
    connectTo(pane, server.base());
    EXPECT_EQ(label(pane, QStringLiteral("Connection status")),
              QStringLiteral("The server answered HTTP 404 for /.well-known/vorlen.json."));
    EXPECT_EQ(Prefs::value(Prefs::enterpriseServer), server.base());
    QAbstractButton* disconnect = button(pane, QStringLiteral("Disconnect"));
    ASSERT_NE(disconnect, nullptr);

    QTest::mouseClick(disconnect, Qt::LeftButton);
    EXPECT_EQ(Prefs::value(Prefs::enterpriseServer), QString());
    EXPECT_EQ(label(pane, QStringLiteral("Storage policy")), QStringLiteral("Storage policy: any"));
    EXPECT_EQ(label(pane, QStringLiteral("Connection status")), QString());
    EXPECT_EQ(field(pane).text(), server.base());
    EXPECT_EQ(button(pane, QStringLiteral("Disconnect")), nullptr);
}

TEST_F(EnterprisePaneTest, ShowsWhyACheckFailedAndStoresNothing)
{
    EnterpriseDiscoveryServer server;
    struct Case {
        int status;
        QByteArray body;
        QString shown;
    };
    const Case cases[] = {
        {200, "[1, 2]", QStringLiteral("/.well-known/vorlen.json isn't a JSON object.")},
        {500, "{}", QStringLiteral("The server answered HTTP 500 for /.well-known/vorlen.json.")},
        {200, "{not json", QStringLiteral("Couldn't reach the server: ")},
        // Valid JSON, but far more than any description: not read.
        {200, QByteArray(200 * 1024, ' ') + "{}",
         QStringLiteral("The server's answer for /.well-known/vorlen.json is larger than 64 KB")},
    };
    EnterprisePane& pane = this->pane();
    for (const Case& item : cases) {
        SCOPED_TRACE(item.body.toStdString());
        server.status = item.status;
        server.body = item.body;
        connectTo(pane, server.base());
        EXPECT_TRUE(label(pane, QStringLiteral("Connection status")).startsWith(item.shown));
        EXPECT_EQ(Prefs::value(Prefs::enterpriseServer), QString());
        const auto [green, orange] = statusGreenAndOrange(pane);
        EXPECT_EQ(green, 0) << "a failure is not written in the colour of success";
        EXPECT_GT(orange, 0);
    }
    // Numbers where texts belong fall back to the host and the open policy.
    server.status = 200;
    server.body = R"({"name": 7, "storagePolicy": 3})";
    connectTo(pane, server.base());
    EXPECT_EQ(label(pane, QStringLiteral("Connection status")), QStringLiteral("Connected to 127.0.0.1."));
    EXPECT_EQ(label(pane, QStringLiteral("Storage policy")), QStringLiteral("Storage policy: any"));
    EXPECT_GT(statusGreenAndOrange(pane).first, 0);
    EXPECT_EQ(statusGreenAndOrange(pane).second, 0);

    // A refused address makes no request; a field of spaces cannot be sent.
    const qsizetype asked = server.requests.size();
    connectTo(pane, QStringLiteral("http://intranet.example.org"));
    EXPECT_EQ(label(pane, QStringLiteral("Connection status")),
              QStringLiteral("Enter a full https:// URL, for example https://publish.example.com."));
    EXPECT_EQ(server.requests.size(), asked);
    field(pane).setText(QStringLiteral("   "));
    EXPECT_FALSE(button(pane, QStringLiteral("Validate & Connect"))->isEnabled());
}

// The address and the policy are one setting: after the write that stores them the preferences file breaks (a
// folder takes its place), and the pane still reports the connection it stored, with both values in the file.
TEST_F(EnterprisePaneTest, TheServerAndItsPolicyAreStoredInOneWrite)
{
    EnterpriseDiscoveryServer server;
    server.body = R"({"name": "Acme Publishing", "storagePolicy": "managed-only"})";
    EnterprisePane& pane = this->pane();
    const QString path = PrefsStore::standard().filePath();
    QByteArray firstWrite;
    const QMetaObject::Connection watch = QObject::connect(&PrefsStore::standard(), &PrefsStore::changed, [&] {
        if (!firstWrite.isEmpty()) {
            return;
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        firstWrite = file.readAll();
        file.close();
        ASSERT_TRUE(QFile::remove(path));
        ASSERT_TRUE(QDir().mkdir(path));
    });
    connectTo(pane, server.base());
    QObject::disconnect(watch);
    ASSERT_TRUE(QDir(path).removeRecursively());

    const QJsonObject stored = QJsonDocument::fromJson(firstWrite).object();
    EXPECT_EQ(stored.value(Prefs::enterpriseServer.key).toString(), server.base());
    EXPECT_EQ(stored.value(Prefs::enterpriseStoragePolicy.key).toString(), QStringLiteral("managed-only"));
    EXPECT_EQ(label(pane, QStringLiteral("Connection status")), QStringLiteral("Connected to Acme Publishing."));
}

} // namespace
} // namespace vorlen::test
