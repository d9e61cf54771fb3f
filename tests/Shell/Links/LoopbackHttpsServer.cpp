#include "Shell/Links/LoopbackHttpsServer.h"

#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>

namespace vorlen {

TestCertificate TestCertificate::make()
{
    TestCertificate made;
    const QTemporaryDir folder;
    const QString keyPath = folder.filePath(QStringLiteral("key.pem"));
    const QString certificatePath = folder.filePath(QStringLiteral("certificate.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost"), QStringLiteral("-keyout"), keyPath,
                   QStringLiteral("-out"), certificatePath});
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        made.failure = QStringLiteral("openssl req failed (scripts/setup installs openssl): ") +
                       QString::fromLocal8Bit(openssl.readAllStandardError()) + openssl.errorString();
        return made;
    }
    QFile keyFile(keyPath);
    QFile certificateFile(certificatePath);
    if (!keyFile.open(QIODevice::ReadOnly) || !certificateFile.open(QIODevice::ReadOnly)) {
        made.failure = QStringLiteral("openssl wrote no key or certificate");
        return made;
    }
    made.key = QSslKey(keyFile.readAll(), QSsl::Ec);
    made.certificate = QSslCertificate(certificateFile.readAll());
    if (made.key.isNull() || made.certificate.isNull()) {
        made.failure = QStringLiteral("the key or certificate openssl wrote does not read");
    }
    return made;
}

bool LoopbackHttpsServer::start(const TestCertificate& certificate, QString* failure)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate.certificate);
    configuration.setPrivateKey(certificate.key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    server_.setSslConfiguration(configuration);
    connect(&server_, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (server_.hasPendingConnections()) {
            serve(qobject_cast<QSslSocket*>(server_.nextPendingConnection()));
        }
    });
    if (!server_.listen(QHostAddress::LocalHost)) {
        *failure = server_.errorString();
        return false;
    }
    return true;
}

QString LoopbackHttpsServer::url(const QString& path) const
{
    return QStringLiteral("https://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
}

void LoopbackHttpsServer::serve(QSslSocket* socket)
{
    if (socket == nullptr) {
        return;
    }
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QSslSocket::readyRead, this, [this, socket] {
        const QByteArray pending = socket->property("pending").toByteArray() + socket->readAll();
        socket->setProperty("pending", pending);
        if (!pending.contains("\r\n\r\n")) {
            return;
        }
        const QList<QByteArray> requestLine = pending.left(pending.indexOf("\r\n")).split(' ');
        const QByteArray path = requestLine.value(1);
        requests_.append(path);
        const Answer answer = routes_.value(path, Answer{404, "Not Found", {}, "no such feed", false});
        if (answer.isSilent) {
            return;
        }
        QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + answer.reason + "\r\n";
        for (const auto& [name, value] : answer.headers) {
            response += name + ": " + value + "\r\n";
        }
        response += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n";
        response += answer.body;
        socket->write(response);
        socket->disconnectFromHost();
    });
}

} // namespace vorlen
