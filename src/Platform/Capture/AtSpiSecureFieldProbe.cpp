#include "Platform/Capture/AtSpiSecureFieldProbe.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QObject>
#include <QThread>
#include <QUuid>

#include <map>

namespace vorlen {

namespace {

const QString kRegistryService = QStringLiteral("org.a11y.atspi.Registry");
const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kComponent = QStringLiteral("org.a11y.atspi.Component");
// AT-SPI's role of a text field whose text is hidden.
constexpr int kPasswordTextRole = 40;
// Answers slower than this count as none: a hung application costs one poll, no more.
constexpr int kTimeoutMilliseconds = 100;

QString accessibilityBusAddress(const QString& given)
{
    if (!given.isEmpty()) {
        return given;
    }
    if (const QString fromEnvironment = qEnvironmentVariable("AT_SPI_BUS_ADDRESS"); !fromEnvironment.isEmpty()) {
        return fromEnvironment;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    const QDBusReply<QString> reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 1000);
    return reply.isValid() ? reply.value() : QString();
}

struct FocusedObject {
    QString service;
    QString path;
    bool operator==(const FocusedObject&) const = default;
};

} // namespace

// Receives the focus reports on its own thread's event loop.
class AtSpiFocusReceiver : public QObject {
    Q_OBJECT
public:
    std::mutex mutex;
    std::optional<FocusedObject> focused; // guarded by mutex

public slots:
    void onStateChanged(const QDBusMessage& message)
    {
        const QList<QVariant> arguments = message.arguments();
        if (arguments.size() < 2 || arguments[0].toString() != QStringLiteral("focused")) {
            return;
        }
        const FocusedObject object{message.service(), message.path()};
        const std::scoped_lock lock(mutex);
        if (arguments[1].toInt() != 0) {
            focused = object;
        } else if (focused == object) {
            focused.reset();
        }
    }
};

struct AtSpiSecureFieldProbe::Listener {
    QString connectionName = QStringLiteral("vorlen-atspi-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::optional<QDBusConnection> bus;
    QThread thread;
    std::unique_ptr<AtSpiFocusReceiver> receiver = std::make_unique<AtSpiFocusReceiver>();
    std::map<std::pair<QString, QString>, bool> isPasswordField; // by service and path
};

AtSpiSecureFieldProbe::AtSpiSecureFieldProbe(const QString& accessibilityBusAddress)
    : listener_(std::make_unique<Listener>())
{
    const QString address = vorlen::accessibilityBusAddress(accessibilityBusAddress);
    if (address.isEmpty()) {
        return;
    }
    QDBusConnection bus = QDBusConnection::connectToBus(address, listener_->connectionName);
    if (!bus.isConnected()) {
        QDBusConnection::disconnectFromBus(listener_->connectionName);
        return;
    }
    listener_->thread.setObjectName(QStringLiteral("vorlen-atspi"));
    listener_->thread.start();
    listener_->receiver->moveToThread(&listener_->thread);
    // Applications send focus reports only while someone has asked the registry for them.
    QDBusMessage registration =
        QDBusMessage::createMethodCall(kRegistryService, QStringLiteral("/org/a11y/atspi/registry"),
                                       QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"));
    registration << QStringLiteral("object:state-changed:focused");
    bus.call(registration, QDBus::Block, 1000);
    bus.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("StateChanged"),
                listener_->receiver.get(), SLOT(onStateChanged(QDBusMessage)));
    listener_->bus = bus;
}

AtSpiSecureFieldProbe::~AtSpiSecureFieldProbe()
{
    if (listener_->bus) {
        listener_->bus->disconnect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                                   QStringLiteral("StateChanged"), listener_->receiver.get(),
                                   SLOT(onStateChanged(QDBusMessage)));
        listener_->bus.reset();
        QDBusConnection::disconnectFromBus(listener_->connectionName);
    }
    listener_->thread.quit();
    listener_->thread.wait();
}

bool AtSpiSecureFieldProbe::isAvailable()
{
    return listener_->bus.has_value();
}

std::optional<QRect> AtSpiSecureFieldProbe::focusedSecureField()
{
    if (!listener_->bus) {
        return std::nullopt;
    }
    std::optional<FocusedObject> focused;
    {
        const std::scoped_lock lock(listener_->receiver->mutex);
        focused = listener_->receiver->focused;
    }
    if (!focused) {
        return std::nullopt;
    }
    const auto key = std::make_pair(focused->service, focused->path);
    auto known = listener_->isPasswordField.find(key);
    if (known == listener_->isPasswordField.end()) {
        const QDBusMessage call =
            QDBusMessage::createMethodCall(focused->service, focused->path, kAccessible, QStringLiteral("GetRole"));
        const QDBusReply<uint> role = listener_->bus->call(call, QDBus::Block, kTimeoutMilliseconds);
        if (!role.isValid()) {
            return std::nullopt;
        }
        known = listener_->isPasswordField.emplace(key, role.value() == kPasswordTextRole).first;
    }
    if (!known->second) {
        return std::nullopt;
    }
    QDBusMessage extents =
        QDBusMessage::createMethodCall(focused->service, focused->path, kComponent, QStringLiteral("GetExtents"));
    extents << uint(0); // screen coordinates
    const QDBusMessage reply = listener_->bus->call(extents, QDBus::Block, kTimeoutMilliseconds);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    // (iiii): x, y, width, height.
    const QDBusArgument argument = reply.arguments().front().value<QDBusArgument>();
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    argument.beginStructure();
    argument >> x >> y >> width >> height;
    argument.endStructure();
    if (width <= 0 || height <= 0) {
        return std::nullopt;
    }
    return QRect(x, y, width, height);
}

} // namespace vorlen

#include "AtSpiSecureFieldProbe.moc"
