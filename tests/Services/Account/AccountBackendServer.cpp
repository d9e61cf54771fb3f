/*
 * Runs a small HTTPS server on the loopback address that records requests and sends back prepared
 * answers. start makes a certificate with the openssl tool, gives it to the server and listens;
 * each connection then goes to serve, which collects the bytes until one whole request is there.
 * That request is recorded and answered from a route, else by the handler, else with 404, unless
 * the answer is held until releaseHeld. Everything hangs on Qt signals, so the thread that owns
 * the server has to run an event loop for requests to get through.
 */
#include "AccountBackendServer.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTimer>

#include <optional>

namespace vorlen {
namespace {

// `failure` is empty when the certificate and key are usable; otherwise it says what went wrong
// and the other two are not to be used.
struct BackendCertificate {
    QSslCertificate certificate;
    QSslKey key;
    QString failure;
};

// Has openssl write a self-signed certificate and an unencrypted key into a temporary folder, then
// loads both into memory before the folder is deleted on return.
BackendCertificate makeBackendCertificate()
{
    BackendCertificate made;
    const QTemporaryDir folder;
    const QString keyPath = folder.filePath(QStringLiteral("key.pem"));
    const QString certificatePath = folder.filePath(QStringLiteral("certificate.pem"));
    QProcess openssl;
    // The address has to be in subjectAltName, because clients check the host in the URL against
    // it. `-nodes` leaves the key without a passphrase, so QSslKey can read it as it is.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost"), QStringLiteral("-keyout"), keyPath,
                   QStringLiteral("-out"), certificatePath});
    // waitForFinished also returns false when openssl could not be started. Standard error is
    // empty then, and errorString in the message gives the reason.
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        made.failure = QStringLiteral("openssl req failed: ") + QString::fromLocal8Bit(openssl.readAllStandardError()) +
                       openssl.errorString();
        return made;
    }
    QFile keyFile(keyPath);
    QFile certificateFile(certificatePath);
    if (!keyFile.open(QIODevice::ReadOnly) || !certificateFile.open(QIODevice::ReadOnly)) {
        made.failure = QStringLiteral("openssl wrote no key or certificate");
        return made;
    }
    // The algorithm given here must match the `ec` key requested above, or the key reads as null.
    made.key = QSslKey(keyFile.readAll(), QSsl::Ec);
    made.certificate = QSslCertificate(certificateFile.readAll());
    if (made.key.isNull() || made.certificate.isNull()) {
        made.failure = QStringLiteral("the key or certificate openssl wrote does not read");
    }
    return made;
}

// One certificate for every trusted server of the process, trusted once.
const BackendCertificate& trustedBackendCertificate()
{
    // A function-local static runs its initializer once, so later servers share this certificate.
    // A failure is kept as well and is not tried again.
    static const BackendCertificate certificate = [] {
        BackendCertificate made = makeBackendCertificate();
        if (made.failure.isEmpty()) {
            // Changes the default for the whole process, which applies to connections made
            // afterwards. A client has to connect after start to accept this certificate.
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            configuration.addCaCertificate(made.certificate);
            QSslConfiguration::setDefaultConfiguration(configuration);
        }
        return made;
    }();
    return certificate;
}

QByteArray backendReason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 429:
        return "Too Many Requests";
    default:
        // Any other status, such as 500, is sent as "500 Status"; clients go by the number.
        return "Status";
    }
}

} // namespace

AccountBackendServer::AccountBackendServer(Trust trust) : trust_(trust) {}

bool AccountBackendServer::start()
{
    // An untrusted server gets a new certificate that is not added to the default configuration,
    // so a client that verifies against those defaults refuses it.
    const BackendCertificate certificate =
        trust_ == Trust::trusted ? trustedBackendCertificate() : makeBackendCertificate();
    if (!certificate.failure.isEmpty()) {
        failure_ = certificate.failure;
        return false;
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate.certificate);
    configuration.setPrivateKey(certificate.key);
    // Clients are not asked for a certificate of their own.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    server_.setSslConfiguration(configuration);
    connect(&server_, &QTcpServer::pendingConnectionAvailable, this, [this] {
        // One signal can stand for several waiting connections, so the queue is emptied each time.
        while (server_.hasPendingConnections()) {
            serve(qobject_cast<QSslSocket*>(server_.nextPendingConnection()));
        }
    });
    // With no port given the system picks a free one, which lets several servers run side by side.
    // url is therefore meaningful only after start has succeeded.
    if (!server_.listen(QHostAddress::LocalHost)) {
        failure_ = server_.errorString();
        return false;
    }
    return true;
}

QUrl AccountBackendServer::url() const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(server_.serverPort()));
}

AccountConfig AccountBackendServer::config() const
{
    return AccountConfig{url(), QStringLiteral("test-publishable-key")};
}

int AccountBackendServer::count(const QByteArray& methodAndPath) const
{
    int found = 0;
    for (const BackendRequest& request : requests_) {
        // The query is not part of the comparison: a request for "/a?x=1" with method GET counts
        // towards "GET /a".
        found += request.method + ' ' + request.path == methodAndPath ? 1 : 0;
    }
    return found;
}

// Waits up to ten seconds until the server has recorded at least `count` requests in total,
// including those whose answers are held. Requests that arrived before the call count too.
bool AccountBackendServer::waitForRequests(int count)
{
    const QDeadlineTimer deadline(10000);
    while (requests_.size() < count && !deadline.hasExpired()) {
        // Runs the event loop in 10 ms turns instead of sleeping, because the server's own sockets
        // need it to receive anything.
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return requests_.size() >= count;
}

void AccountBackendServer::releaseHeld()
{
    // Empties held_ before answering, so the loop walks a list that nothing else can change.
    const auto held = std::exchange(held_, {});
    for (const auto& [socket, answer] : held) {
        // The QPointer is null if the client hung up and its socket was deleted in the meantime.
        if (socket) {
            BackendAnswer released = answer;
            released.isHeld = false;
            this->answer(socket, released);
        }
    }
}

void AccountBackendServer::serve(QSslSocket* socket)
{
    if (socket == nullptr) {
        return;
    }
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QSslSocket::readyRead, this, [this, socket] {
        // A request can arrive in several pieces, so the bytes so far are kept on the socket and
        // parsed again from the start with each new piece.
        const QByteArray pending = socket->property("pending").toByteArray() + socket->readAll();
        socket->setProperty("pending", pending);
        const qsizetype headerEnd = pending.indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            return;
        }
        BackendRequest request;
        const QList<QByteArray> lines = pending.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        const QByteArray target = requestLine.value(1);
        const qsizetype question = target.indexOf('?');
        // Tells "/a?" from "/a", which both have an empty query.
        request.hasQuestionMark = question >= 0;
        request.path = question >= 0 ? target.left(question) : target;
        request.query = question >= 0 ? target.mid(question + 1) : QByteArray();
        for (qsizetype index = 1; index < lines.size(); ++index) {
            const QByteArray line = lines[index].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0) {
                // Header names are case-insensitive in HTTP, so they are stored in lower case and
                // have to be looked up that way.
                request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
            }
        }
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        // The 4 is the blank line that ends the headers. With headerEnd at 100 and a body of 20
        // bytes, the request is complete at 124 bytes; until then the next readyRead is awaited.
        if (pending.size() < headerEnd + 4 + length) {
            return;
        }
        request.body = pending.mid(headerEnd + 4, length);
        socket->setProperty("pending", QByteArray());
        // Recorded before an answer is chosen, so waitForRequests also sees a request whose answer
        // is held.
        requests_.append(request);
        const QByteArray key = request.method + ' ' + request.path;
        BackendAnswer chosen{404, R"({"msg":"no such route"})"};
        // A fixed route wins over the handler, which is asked only when no route has this method
        // and path.
        if (routes_.contains(key)) {
            chosen = routes_.value(key);
        } else if (handler_) {
            chosen = handler_(request);
        }
        if (chosen.isHeld) {
            held_.append({QPointer<QSslSocket>(socket), chosen});
            return;
        }
        answer(socket, chosen);
    });
}

void AccountBackendServer::answer(QSslSocket* socket, const BackendAnswer& answer)
{
    QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + backendReason(answer.status) +
                          "\r\nContent-Type: application/json\r\n";
    for (const auto& [name, value] : answer.headers) {
        response += name + ": " + value + "\r\n";
    }
    // The length is counted in bytes from the body. Each connection carries one request, which the
    // close header tells the client.
    response +=
        "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n" + answer.body;
    socket->write(response);
    // Closes only after the bytes queued by write have been sent; the disconnected signal then
    // deletes the socket.
    socket->disconnectFromHost();
}

} // namespace vorlen
