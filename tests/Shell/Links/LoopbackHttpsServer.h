#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QString>
#include <QTemporaryDir>

#include <optional>
#include <utility>

namespace vorlen {

// A certificate and key for 127.0.0.1 and localhost, made with the openssl program into a folder of its own.
struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;
    // Empty when it was made; else what went wrong.
    QString failure;

    static TestCertificate make();
};

// An HTTPS server on 127.0.0.1 answering GET requests from a table of paths, one request per connection.
// Thread: main thread; it answers on the event loop.
class LoopbackHttpsServer : public QObject {
public:
    struct Answer {
        int status = 200;
        QByteArray reason = "OK";
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // Reads the request and never answers.
        bool isSilent = false;
    };

    // False (with the reason in `failure`) when it cannot listen.
    bool start(const TestCertificate& certificate, QString* failure);
    void route(const QByteArray& path, Answer answer) { routes_.insert(path, std::move(answer)); }
    // https://127.0.0.1:<port><path>
    QString url(const QString& path) const;
    // The paths asked for, in order.
    const QList<QByteArray>& requests() const { return requests_; }

private:
    void serve(QSslSocket* socket);

    QSslServer server_;
    QMap<QByteArray, Answer> routes_;
    QList<QByteArray> requests_;
};

} // namespace vorlen
