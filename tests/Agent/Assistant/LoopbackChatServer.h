/*
 * Gives tests a scriptable HTTP endpoint and a record of what reached it. The constructor starts
 * the server thread and waits for its port; from then on each socket collects bytes until they
 * form a full request, which is recorded, matched to a reply and answered. The test thread queues
 * replies and reads the records while the server thread works, so both go through one mutex. A
 * chat reply has to be queued before its request arrives, otherwise the request gets a 500.
 */
#pragma once

// A chat-completions server of the tests' own on 127.0.0.1, on a thread of its own (so a test may block its main
// thread on a child process that talks to it). POST <base>/chat/completions answers with the scripted replies in
// order; GET <base>/models lists one model, or answers with the status set by setModelsStatus(). Every request is
// recorded.

#include "Base/JSONValue.h"

#include <QByteArray>
#include <QEventLoop>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <ostream>
#include <vector>

// Readable failures: Qt's text types as text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
// GoogleTest finds PrintTo by argument-dependent lookup, so the overloads sit in the global
// namespace beside Qt's types; inside vorlen::fixtures they would not be found.
inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << '{';
    for (const QString& text : list) {
        *out << "\n  \"" << text.toStdString() << '"';
    }
    *out << " }";
}

namespace vorlen::fixtures {

class LoopbackChatServer {
public:
    // How a reply is held back: never at all, or for good (before anything is sent, or after the headers).
    enum class Stall { none, beforeHeaders, afterHeaders };
    // The factories below fill this by position, as in {200, body, delayMs, stall}, so the order
    // of the fields matters.
    struct Reply {
        int status = 200;
        QByteArray body;
        int delayMs = 0; // how long the server waits before answering
        // Takes precedence over delayMs: a stalled reply returns before the delay is looked at.
        Stall stall = Stall::none;
    };
    struct Request {
        QByteArray method;
        QByteArray path;
        std::map<QByteArray, QByteArray> headers; // names lower-cased
        QByteArray body;

        JSONValue json() const { return JSONValue::parse(body).value_or(JSONValue()); }
        // The name must be in lower case like the stored keys; "Content-Type" would not match.
        bool hasHeader(const char* name) const { return headers.contains(QByteArray(name)); }
    };
    struct Call {
        QString id;
        QString name;
        // Sent as a JSON string, not as a nested object, so it holds already encoded text such as
        // {"path":"a"}. It is not checked, which lets a test send malformed arguments.
        QString arguments;
    };

    // ---- Scripted replies

    static Reply words(const QString& text)
    {
        return message(JSONValue::object({{"role", "assistant"}, {"content", text}}));
    }
    static Reply toolCalls(const std::vector<Call>& calls, const std::optional<QString>& text = std::nullopt)
    {
        JSONValue::Array encoded;
        for (const Call& call : calls) {
            encoded.push_back(JSONValue::object(
                {{"id", call.id},
                 {"type", "function"},
                 {"function", JSONValue::object({{"name", call.name}, {"arguments", call.arguments}})}}));
        }
        return message(JSONValue::object(
            {{"role", "assistant"}, {"content", text ? JSONValue(*text) : JSONValue()}, {"tool_calls", encoded}}));
    }
    static Reply message(const JSONValue& message)
    {
        return {200, JSONValue::object(
                         {{"id", "chatcmpl-1"},
                          {"choices", JSONValue::array({JSONValue::object({{"index", 0}, {"message", message}})})}})
                         .compact()};
    }
    static Reply overflow()
    {
        return {400, R"({"error":{"code":400,"message":"the request exceeds the available context size, try )"
                     R"(increasing it","type":"exceed_context_size_error"}})"};
    }
    static Reply unauthorized()
    {
        return {401, R"({"error":{"message":"invalid x-api-key","type":"authentication_error"}})"};
    }
    // The text is the whole body. "overloaded" goes out as text/plain, because answer() labels a
    // body as JSON only if it starts with a brace.
    static Reply serverError(const QByteArray& text) { return {500, text}; }
    static Reply slow(int delayMs) { return {200, words(QStringLiteral("late")).body, delayMs}; }
    // Takes the request and keeps the connection open without a word, or after sending only the headers.
    static Reply silent(Stall stall = Stall::beforeHeaders)
    {
        return {200, words(QStringLiteral("late")).body, 0, stall};
    }

    LoopbackChatServer()
    {
        std::promise<quint16> listening;
        std::future<quint16> port = listening.get_future();
        // The local promise can be captured by reference because get() below blocks until serve()
        // has set the port, and serve() does not use it afterwards.
        thread_.reset(QThread::create([this, &listening] { serve(listening); }));
        thread_->start();
        port_ = port.get();
    }
    ~LoopbackChatServer()
    {
        // quit() ends the event loop inside serve(); wait() then keeps the members alive until the
        // thread has stopped using them.
        thread_->quit();
        thread_->wait();
    }
    LoopbackChatServer(const LoopbackChatServer&) = delete;
    LoopbackChatServer& operator=(const LoopbackChatServer&) = delete;

    quint16 port() const { return port_; }
    QString baseURL() const { return QStringLiteral("http://127.0.0.1:%1/v1").arg(port_); }

    void enqueue(const Reply& reply)
    {
        const std::scoped_lock lock(mutex_);
        replies_.push_back(reply);
    }
    void setModels(const QStringList& ids)
    {
        const std::scoped_lock lock(mutex_);
        models_ = ids;
    }
    // 0 lists the models; any other status answers GET <base>/models with that status and an error body.
    void setModelsStatus(int status)
    {
        const std::scoped_lock lock(mutex_);
        modelsStatus_ = status;
    }
    // The model-list requests received so far, oldest first.
    std::vector<Request> modelRequests() const
    {
        const std::scoped_lock lock(mutex_);
        return modelRequests_;
    }
    // The chat requests received so far, oldest first.
    std::vector<Request> requests() const
    {
        // The copy is made under the lock, so the caller can read it while the server thread
        // records more.
        const std::scoped_lock lock(mutex_);
        return requests_;
    }
    // Waits (without serving the calling thread's event loop) until `count` chat requests arrived.
    bool waitForRequests(std::size_t count, int timeoutMs = 20000) const
    {
        std::unique_lock lock(mutex_);
        // Counts all chat requests since construction, so it returns at once if enough have
        // arrived, and gives false on timeout. Requests are counted before they are answered: true
        // does not mean that the client has its reply.
        return arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return requests_.size() >= count; });
    }

private:
    void serve(std::promise<quint16>& listening)
    {
        // Created here and not in the constructor, because Qt sockets must be used on the thread
        // they belong to.
        QTcpServer server;
        // Port 0 lets the system pick a free port, so several servers can run side by side.
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this, &server] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                // One buffer per connection, kept by the lambda, since a request may arrive in
                // several pieces.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    if (std::optional<Request> request = parse(*buffer)) {
                        buffer->clear();
                        answer(socket, std::move(*request));
                    }
                });
            }
        });
        // Published after listen(), when the port is known. A client that connects before the loop
        // runs waits in the system's backlog.
        listening.set_value(server.serverPort());
        QEventLoop loop;
        loop.exec();
    }

    static std::optional<Request> parse(const QByteArray& buffer)
    {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            return std::nullopt;
        }
        Request request;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> first = lines.first().trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0) {
                request.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
            }
        }
        // Without a content-length header the value is empty and converts to 0, so a GET is
        // complete at the end of its headers.
        const qsizetype length = request.headers[QByteArray("content-length")].toLongLong();
        // The 4 is the blank-line separator. With headerEnd 100 and length 20 the request needs
        // 124 bytes: at 123, 123 - 100 - 4 = 19 is too short and the caller keeps collecting.
        if (buffer.size() - headerEnd - 4 < length) {
            return std::nullopt;
        }
        request.body = buffer.mid(headerEnd + 4, length);
        return request;
    }

    void answer(QTcpSocket* socket, Request request)
    {
        Reply reply{404, "not found"};
        if (request.method == "GET" && request.path.endsWith("/models")) {
            JSONValue::Array data;
            int status = 0;
            {
                const std::scoped_lock lock(mutex_);
                modelRequests_.push_back(request);
                status = modelsStatus_;
                for (const QString& id : models_) {
                    data.push_back(JSONValue::object({{"id", id}, {"object", "model"}}));
                }
            }
            reply =
                status != 0
                    ? Reply{status, R"({"error":{"message":"scripted","type":"scripted_error"}})"}
                    : Reply{200,
                            JSONValue::object({{"object", "list"}, {"data", JSONValue(std::move(data))}}).compact()};
        } else if (request.method == "POST" && request.path.endsWith("/chat/completions")) {
            // Recording the request and taking its reply under one lock keeps the two in step: the
            // nth chat request gets the nth queued reply.
            const std::scoped_lock lock(mutex_);
            requests_.push_back(request);
            if (replies_.empty()) {
                reply = serverError("no scripted reply left");
            } else {
                reply = replies_.front();
                replies_.pop_front();
            }
            arrived_.notify_all();
        }
        const QByteArray headers =
            QByteArray("HTTP/1.1 ") + QByteArray::number(reply.status) + " Scripted\r\n" +
            "Content-Type: " + (reply.body.startsWith('{') ? "application/json" : "text/plain; charset=utf-8") +
            "\r\nContent-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
        // The socket is left open, so the client waits until it gives up or the server is
        // destroyed. After headers alone it waits for the body that Content-Length announced.
        if (reply.stall != Stall::none) {
            if (reply.stall == Stall::afterHeaders) {
                socket->write(headers);
            }
            return;
        }
        const QByteArray bytes = headers + reply.body;
        // A client may hang up during the delay, which deletes the socket; the pointer is then
        // null and nothing is written.
        const QPointer<QTcpSocket> target(socket);
        const auto send = [target, bytes] {
            if (target) {
                target->write(bytes);
                target->disconnectFromHost();
            }
        };
        if (reply.delayMs > 0) {
            // The timer leaves the event loop free, so other connections are served during the
            // delay.
            QTimer::singleShot(reply.delayMs, socket, send);
        } else {
            send();
        }
    }

    std::unique_ptr<QThread> thread_;
    quint16 port_ = 0;
    // Mutable, like the condition variable, so that the const readers can lock and wait.
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::deque<Reply> replies_;
    std::vector<Request> requests_;
    std::vector<Request> modelRequests_;
    int modelsStatus_ = 0;
    QStringList models_{QStringLiteral("test-model")};
};

} // namespace vorlen::fixtures
