#include "Platform/Capture/SessionInhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDebug>
#include <QUuid>

#include <optional>

namespace vorlen {

namespace {

constexpr int kCallTimeoutMs = 3000;
const auto kApplicationName = QStringLiteral("Vorlen");

// A bus connection of our own for a private address, or the standard one; disconnects what it made.
class BusConnection {
public:
    BusConnection(const QString& address, QDBusConnection::BusType type)
        : name_(address.isEmpty() ? QString()
                                  : QStringLiteral("vorlen-inhibit-%1").arg(QUuid::createUuid().toString())),
          connection_(address.isEmpty() ? (type == QDBusConnection::SystemBus ? QDBusConnection::systemBus()
                                                                              : QDBusConnection::sessionBus())
                                        : QDBusConnection::connectToBus(address, name_))
    {
    }
    ~BusConnection()
    {
        if (!name_.isEmpty()) {
            QDBusConnection::disconnectFromBus(name_);
        }
    }
    BusConnection(const BusConnection&) = delete;
    BusConnection& operator=(const BusConnection&) = delete;

    QDBusConnection& connection() { return connection_; }

    std::optional<QDBusMessage> call(const QString& service, const QString& path, const QString& interface,
                                     const QString& method, const QVariantList& arguments)
    {
        if (!connection_.isConnected()) {
            return std::nullopt;
        }
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        QDBusMessage reply = connection_.call(message, QDBus::Block, kCallTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            qDebug().noquote() << "Vorlen: no" << interface << method << "-" << reply.errorMessage();
            return std::nullopt;
        }
        return reply;
    }

private:
    QString name_;
    QDBusConnection connection_;
};

const auto kLoginService = QStringLiteral("org.freedesktop.login1");
const auto kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const auto kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");

} // namespace

struct SessionInhibitor::Impl {
    std::unique_ptr<BusConnection> system;
    std::unique_ptr<BusConnection> session;
    // Closing the descriptor ends logind's inhibitor.
    QDBusUnixFileDescriptor sleepLock;
    std::optional<uint> screenSaverCookie;
};

SessionInhibitor::SessionInhibitor() : impl_(std::make_unique<Impl>()) {}

std::unique_ptr<SessionInhibitor> SessionInhibitor::acquire(const QString& reason, const SessionBusAddresses& buses)
{
    std::unique_ptr<SessionInhibitor> inhibitor(new SessionInhibitor());
    Impl& impl = *inhibitor->impl_;
    impl.system = std::make_unique<BusConnection>(buses.system, QDBusConnection::SystemBus);
    if (const auto reply =
            impl.system->call(kLoginService, QStringLiteral("/org/freedesktop/login1"),
                              QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"),
                              {QStringLiteral("idle:sleep"), kApplicationName, reason, QStringLiteral("block")});
        reply && !reply->arguments().isEmpty()) {
        impl.sleepLock = reply->arguments().constFirst().value<QDBusUnixFileDescriptor>();
    }
    impl.session = std::make_unique<BusConnection>(buses.session, QDBusConnection::SessionBus);
    if (const auto reply = impl.session->call(kScreenSaverService, kScreenSaverPath, kScreenSaverService,
                                              QStringLiteral("Inhibit"), {kApplicationName, reason});
        reply && !reply->arguments().isEmpty()) {
        bool isNumber = false;
        const uint cookie = reply->arguments().constFirst().toUInt(&isNumber);
        if (isNumber) {
            impl.screenSaverCookie = cookie;
        }
    }
    return inhibitor;
}

SessionInhibitor::~SessionInhibitor()
{
    impl_->sleepLock = QDBusUnixFileDescriptor();
    if (impl_->screenSaverCookie) {
        impl_->session->call(kScreenSaverService, kScreenSaverPath, kScreenSaverService, QStringLiteral("UnInhibit"),
                             {*impl_->screenSaverCookie});
    }
}

bool SessionInhibitor::holdsSleep() const
{
    return impl_->sleepLock.isValid();
}

bool SessionInhibitor::holdsScreenSaver() const
{
    return impl_->screenSaverCookie.has_value();
}

} // namespace vorlen
