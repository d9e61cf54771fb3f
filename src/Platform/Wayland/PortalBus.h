#pragma once

#include <QDBusConnection>
#include <QString>
#include <QVariant>

#include <optional>

namespace vorlen {

// A connection to the desktop portal (org.freedesktop.portal.Desktop): the session bus, or a connection of its own
// to the bus at an address (a private bus in tests), closed with this object. Holds QtDBus types: for the portal
// clients' sources only.
// Thread: the thread that made it.
struct PortalBus {
    static const QString kService;
    static const QString kPath;
    static const QString kRequest;
    static const QString kSession;

    QDBusConnection bus;
    QString privateName;

    // Empty `address`: the session bus.
    explicit PortalBus(const QString& address);
    ~PortalBus();
    PortalBus(const PortalBus&) = delete;
    PortalBus& operator=(const PortalBus&) = delete;

    // A fresh token for a request or session handle.
    static QString newToken();
    // Where the portal puts the Request object of `token` for this connection.
    QString requestPath(const QString& token) const;
    // Properties.Get of `interface` on the portal object; nothing when the portal lacks the interface or does not
    // answer within `timeoutMilliseconds`.
    std::optional<QVariant> property(const QString& interface, const QString& name, int timeoutMilliseconds = 5000);
};

} // namespace vorlen
