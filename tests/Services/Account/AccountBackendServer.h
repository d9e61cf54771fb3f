#pragma once

#include "Services/Account/AccountConfig.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QString>

#include <functional>

namespace vorlen {

// One request as the backend saw it.
struct BackendRequest {
    QByteArray method;
    // Without the query, as sent (percent-encoded).
    QByteArray path;
    // After "?", as sent; empty when there was none.
    QByteArray query;
    bool hasQuestionMark = false;
    // Names in lower case.
    QMap<QByteArray, QByteArray> headers;
    QByteArray body;
};

struct BackendAnswer {
    int status = 200;
    QByteArray body = "{}";
    // Kept unanswered until releaseHeld().
    bool isHeld = false;
    QList<std::pair<QByteArray, QByteArray>> headers;
};

// An HTTPS server on 127.0.0.1 playing the account backend: answers come from routes ("POST /auth/v1/token") or a
// handler, every request is recorded. Its certificate is made with the openssl program at test time and, unless
// made untrusted, added to the certificates this test process trusts, so the clients verify it as they would a
// real backend's.
// Thread: main thread; it answers on the event loop.
class AccountBackendServer : public QObject {
public:
    enum class Trust { trusted, untrusted };
    explicit AccountBackendServer(Trust trust = Trust::trusted);

    // False, with the reason in failure(), when no certificate could be made or it cannot listen.
    bool start();
    const QString& failure() const { return failure_; }

    // https://127.0.0.1:<port>
    QUrl url() const;
    // This server with the publishable key "test-publishable-key".
    AccountConfig config() const;

    void route(const QByteArray& methodAndPath, BackendAnswer answer) { routes_.insert(methodAndPath, answer); }
    // Answers every request a route does not; without it such requests get 404.
    void setHandler(std::function<BackendAnswer(const BackendRequest&)> handler) { handler_ = std::move(handler); }

    const QList<BackendRequest>& requests() const { return requests_; }
    int count(const QByteArray& methodAndPath) const;
    // Runs the event loop until `count` requests have arrived in all (at most ten seconds).
    bool waitForRequests(int count);
    // Answers the held requests.
    void releaseHeld();

private:
    void serve(QSslSocket* socket);
    void answer(QSslSocket* socket, const BackendAnswer& answer);

    Trust trust_;
    QSslServer server_;
    QString failure_;
    QMap<QByteArray, BackendAnswer> routes_;
    std::function<BackendAnswer(const BackendRequest&)> handler_;
    QList<BackendRequest> requests_;
    QList<std::pair<QPointer<QSslSocket>, BackendAnswer>> held_;
};

} // namespace vorlen
