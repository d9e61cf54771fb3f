#include "Platform/Capture/ScreenState.h"

#include "Platform/Capture/X11Connection.h"
#include "Platform/Capture/X11DesktopInfo.h"
#include "Platform/Capture/X11Reply.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QUuid>

#include <xcb/dpms.h>
#include <xcb/xcb.h>

#include <unistd.h>

namespace vorlen::ScreenState {

namespace {

const QString kLoginService = QStringLiteral("org.freedesktop.login1");

std::optional<QString> loginSessionPath(QDBusConnection& bus)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kLoginService, QStringLiteral("/org/freedesktop/login1"),
                                                       QStringLiteral("org.freedesktop.login1.Manager"),
                                                       QStringLiteral("GetSessionByPID"));
    call << static_cast<uint>(::getpid());
    const QDBusReply<QDBusObjectPath> reply = bus.call(call, QDBus::Block, 3000);
    if (reply.isValid()) {
        return reply.value().path();
    }
    // A process started outside any session (ssh without pam_systemd, a container) has none of its own; the
    // caller's session is then the best guess.
    if (reply.error().type() == QDBusError::ServiceUnknown || reply.error().type() == QDBusError::NoReply ||
        reply.error().type() == QDBusError::Disconnected) {
        return std::nullopt;
    }
    return QStringLiteral("/org/freedesktop/login1/session/auto");
}

} // namespace

Result<int> probeCapture(const QString& displayName)
{
    Result<std::unique_ptr<X11Connection>> connection = X11Connection::open(displayName);
    if (!connection) {
        return connection.error();
    }
    if (auto ready = (*connection)
                         ->require({X11Extension::sharedMemory, X11Extension::damage, X11Extension::fixes},
                                   QStringLiteral("screen recording"));
        !ready) {
        return ready.error();
    }
    connection->reset();
    Result<std::unique_ptr<X11DesktopInfo>> desktop = X11DesktopInfo::open(displayName);
    if (!desktop) {
        return desktop.error();
    }
    const auto screens = (*desktop)->screens();
    return std::max(1, static_cast<int>(screens.size()));
}

std::optional<bool> displayAsleep(const QString& displayName)
{
    Result<std::unique_ptr<X11Connection>> connection = X11Connection::open(displayName);
    if (!connection) {
        return std::nullopt;
    }
    xcb_connection_t* c = (*connection)->get();
    const X11Reply<xcb_dpms_capable_reply_t> capable(xcb_dpms_capable_reply(c, xcb_dpms_capable(c), nullptr));
    if (!capable || capable->capable == 0) {
        return std::nullopt;
    }
    const X11Reply<xcb_dpms_info_reply_t> info(xcb_dpms_info_reply(c, xcb_dpms_info(c), nullptr));
    if (!info) {
        return std::nullopt;
    }
    return info->state != 0 && info->power_level != XCB_DPMS_DPMS_MODE_ON;
}

std::optional<bool> sessionLocked(const QString& systemBusAddress)
{
    const QString name = QStringLiteral("vorlen-screen-state-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::optional<bool> locked;
    {
        QDBusConnection bus = systemBusAddress.isEmpty()
                                  ? QDBusConnection::connectToBus(QDBusConnection::SystemBus, name)
                                  : QDBusConnection::connectToBus(systemBusAddress, name);
        if (bus.isConnected()) {
            if (const std::optional<QString> path = loginSessionPath(bus)) {
                QDBusMessage get = QDBusMessage::createMethodCall(
                    kLoginService, *path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
                get << QStringLiteral("org.freedesktop.login1.Session") << QStringLiteral("LockedHint");
                const QDBusReply<QDBusVariant> reply = bus.call(get, QDBus::Block, 3000);
                if (reply.isValid() && reply.value().variant().typeId() == QMetaType::Bool) {
                    locked = reply.value().variant().toBool();
                }
            }
        }
    }
    QDBusConnection::disconnectFromBus(name);
    return locked;
}

} // namespace vorlen::ScreenState
