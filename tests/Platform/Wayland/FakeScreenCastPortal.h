#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace vorlen::test {

class FakeScreenCastObject;

// A desktop portal on a private bus that speaks org.freedesktop.portal.ScreenCast up to Start as the real frontend
// does (sessions, Request objects named after the caller and its handle_token, Response signals), and then either
// hangs as a portal whose PipeWire went away does (Start is accepted and never answered) or grants one stream of a
// PipeWire node the test made. Answers on a thread of its own.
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
        // The cursor mode of each SelectSources, -1 for none asked.
        QList<int> cursorModes;
        int starts = 0;
    };

    // What Start grants instead of hanging: the PipeWire node `nodeID`, read through a new connection to the
    // PipeWire socket at `pipeWireSocket` that OpenPipeWireRemote hands out.
    struct Grant {
        std::uint32_t nodeID = 0;
        QString pipeWireSocket;
        // The cursor modes it offers (1 hidden, 2 embedded, 4 metadata): those of the wlr back end unless set.
        std::uint32_t cursorModes = 3;
    };

    // Owns org.freedesktop.portal.Desktop on the bus at `address`. Empty with the reason in `failure` otherwise.
    static std::unique_ptr<FakeScreenCastPortal> start(const QString& address, Hang hang, QString* failure);
    static std::unique_ptr<FakeScreenCastPortal> start(const QString& address, Grant grant, QString* failure);
    ~FakeScreenCastPortal();

    Calls calls() const;

private:
    FakeScreenCastPortal() = default;
    friend class FakeScreenCastObject;
    static std::unique_ptr<FakeScreenCastPortal> start(const QString& address, Hang hang, std::optional<Grant> grant,
                                                       QString* failure);

    // Fixed before the portal's thread starts.
    Hang hang_ = Hang::response;
    std::optional<Grant> grant_;
    mutable std::mutex mutex_;
    Calls calls_;
    QString connectionName_;
    QThread thread_;
    std::unique_ptr<FakeScreenCastObject> object_;
};

} // namespace vorlen::test
