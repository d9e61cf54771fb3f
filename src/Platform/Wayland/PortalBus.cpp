/*
 * Opens a D-Bus connection for talking to the desktop portal and makes the tokens and object paths
 * its requests need. A portal answers through a Request object whose path follows from the
 * caller's bus name and token, so callers can listen on that path before they call.
 */
#include "Platform/Wayland/PortalBus.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QRandomGenerator>

namespace vorlen {

const QString PortalBus::kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalBus::kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString PortalBus::kRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString PortalBus::kSession = QStringLiteral("org.freedesktop.portal.Session");

// The random suffix keeps connection names apart: connectToBus() hands back the existing
// connection when a name is reused.
PortalBus::PortalBus(const QString& address)
    : bus(address.isEmpty()
              ? QDBusConnection::sessionBus()
              : QDBusConnection::connectToBus(
                    address, QStringLiteral("vorlen-portal-%1").arg(QRandomGenerator::global()->generate()))),
      privateName(address.isEmpty() ? QString() : bus.name())
{
}

PortalBus::~PortalBus()
{
    // Empty for the session bus, which is shared with the rest of the process and stays open.
    if (!privateName.isEmpty()) {
        QDBusConnection::disconnectFromBus(privateName);
    }
}

QString PortalBus::newToken()
{
    return QStringLiteral("vorlen%1").arg(QRandomGenerator::global()->generate());
}

QString PortalBus::requestPath(const QString& token) const
{
    // A unique name such as ":1.42" becomes "1_42": the colon goes and dots turn into underscores.
    QString sender = bus.baseService();
    sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

std::optional<QVariant> PortalBus::property(const QString& interface, const QString& name, int timeoutMilliseconds)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << interface << name;
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMilliseconds);
    // An error reply and a timeout both end here.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    // Get wraps its value in a D-Bus variant, which is unwrapped here.
    return reply.arguments().front().value<QDBusVariant>().variant();
}

} // namespace vorlen
