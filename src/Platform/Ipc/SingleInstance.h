#pragma once

#include "Base/Result.h"
#include "Platform/Ipc/SocketServer.h"
#include "Platform/Process/FileDescriptor.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace vorlen {

// One running application per user. The first application process claims the instance: it holds a lock file for
// its whole life and listens on a socket beside it (both in a folder only the user can enter, the socket 0600,
// only peers of the same user served). A later launch hands its request over that socket and ends; the running
// application opens what it was given.
//
// The lock decides who runs, so a socket file left by an application that died is taken over without a race: the
// process that holds the lock removes whatever is at the socket path before it listens. The lock goes with the
// process (the system releases it at exit), which is also how a relaunch waits for the old process to end.
//
// Wire format: one line of compact JSON, {"open": [texts], "background": bool}, answered with the line "ok" once
// the owner's thread has taken the request (before it is acted on). An application that stopped taking launches
// (it is quitting) closes the connection unanswered, and the launch then waits to become the instance itself.
// Thread: the static calls from any thread; an object on one thread, the one `context` lives on.
class SingleInstance {
public:
    // What a launch asks of the application: files (absolute paths) and links to open, in order, and whether it
    // is a background launch (started with the session rather than by the user). Empty `open`: show yourself.
    struct Request {
        QStringList open;
        bool isBackground = false;
        bool operator==(const Request&) const = default;
    };

    static QByteArray encode(const Request& request);
    // None for anything but one object with an "open" array of texts and an optional Boolean "background".
    static std::optional<Request> decode(const QByteArray& line);

    // "<XDG_RUNTIME_DIR>/vorlen/app.sock"; without that variable, "app.sock" in the user's data folder for Vorlen.
    static QString defaultSocketPath();
    // The lock file beside the socket: "<socket path>.lock".
    static QString lockPathFor(const QString& socketPath);

    // How a hand-over went.
    enum class Handover {
        handedOver, // the running application took the request
        noneRunning // nothing takes requests at the path: no socket, one left by a process that ended, or an
                    // application that stopped taking them (it is ending) and closed the connection unanswered
    };
    // Connects to the application listening at `socketPath`, checks that it runs as this user, sends `request`
    // and waits at most `timeoutMs` for its answer. Fails when the listener belongs to another user ("… belongs to
    // another user"), or it does not answer in time or refuses (the message names the socket). Blocks.
    [[nodiscard]] static Result<Handover> handOver(const QString& socketPath, const Request& request,
                                                   int timeoutMs = 5000);

    // `received` is called on the thread of `context` for each request taken, in the order they arrived; not
    // after stopTaking(), the object's end or the end of `context`.
    SingleInstance(QObject* context, std::function<void(const Request& request)> received);
    ~SingleInstance(); // stops taking requests and releases the lock
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // What claim() found.
    enum class Claim {
        claimed,      // this process is the instance now and listens
        heldByAnother // another process holds the lock: hand the request to it
    };
    // Makes the socket's folder (0700) when missing, takes the lock without waiting and listens at `socketPath`,
    // removing a socket file left there. Fails when the folder, the lock file or the socket cannot be made (the
    // message names the path) or something other than a socket is at the path.
    [[nodiscard]] Result<Claim> claim(const QString& socketPath);
    // Stops listening and removes the socket file; requests not yet taken on the owner's thread are closed
    // unanswered. The lock stays until the object ends, so a launch meanwhile waits for this process to end.
    void stopTaking();
    bool isClaimed() const { return lock_.isValid(); }
    // The lock file this instance holds; empty unless claimed.
    QString lockPath() const;

private:
    struct Inbox;

    FileDescriptor lock_;
    QString socketPath_;
    SocketServer server_;
    std::shared_ptr<Inbox> inbox_;
};

} // namespace vorlen
