#pragma once

#include <QString>
#include <QStringList>
#include <QThread>

#include <memory>
#include <mutex>

namespace vorlen::test {

class FakeScreenCastObject;

// A desktop portal on a private bus that speaks org.freedesktop.portal.ScreenCast up to Start as the real frontend
// does (sessions, Request objects named after the caller and its handle_token, Response signals), and then hangs
// as a portal whose PipeWire went away does: Start is accepted and never answered. Answers on a thread of its own.
class FakeScreenCastPortal {
public:
    enum class Hang {
        // Start returns its Request object, whose Response never comes.
        response,
        // Start gets no reply at all.
        call,
    };

    // What the portal was asked. Thread: any, locked inside.
    struct Calls {
        QStringList sessions;       // every session made, oldest first
        QStringList closedSessions; // in the order closed
        QStringList closedRequests;
        // The restore token of each SelectSources, empty for none.
        QStringList restoreTokens;
        int starts = 0;
    };

    // Owns org.freedesktop.portal.Desktop on the bus at `address`. Empty with the reason in `failure` otherwise.
    static std::unique_ptr<FakeScreenCastPortal> start(const QString& address, Hang hang, QString* failure);
    ~FakeScreenCastPortal();

    Calls calls() const;

private:
    FakeScreenCastPortal() = default;
    friend class FakeScreenCastObject;

    Hang hang_ = Hang::response;
    mutable std::mutex mutex_;
    Calls calls_;
    QString connectionName_;
    QThread thread_;
    std::unique_ptr<FakeScreenCastObject> object_;
};

} // namespace vorlen::test
