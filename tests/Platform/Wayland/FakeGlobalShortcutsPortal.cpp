/*
 * Plays the desktop portal's GlobalShortcuts service on a message bus given by its address.
 * start() connects, moves a virtual D-Bus object to a thread of its own and registers it there;
 * that object answers calls according to the options and records what it was asked. The test's
 * thread changes options, reads the records and sends key presses, and the mutex guards the
 * options and records both sides use. As with the portal, a session must be created before
 * shortcuts can be bound, and results arrive as a signal after the reply.
 */
#include "Platform/Wayland/FakeGlobalShortcutsPortal.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QUuid>

namespace vorlen::test {

// One (sa{sv}) of the portal's shortcut lists, as the fake reads and writes them.
struct FakeShortcutEntry {
    QString id;
    QVariantMap properties;
};

// Writes the fields in the order operator>> reads them. Both must agree with the D-Bus signature
// (sa{sv}), so a change to one needs the same change in the other.
QDBusArgument& operator<<(QDBusArgument& argument, const FakeShortcutEntry& entry)
{
    argument.beginStructure();
    argument << entry.id << entry.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, FakeShortcutEntry& entry)
{
    argument.beginStructure();
    argument >> entry.id >> entry.properties;
    argument.endStructure();
    return argument;
}

} // namespace vorlen::test

// Must stand outside any namespace and before the types are put into a QVariant, hence the break
// in the namespace here.
Q_DECLARE_METATYPE(vorlen::test::FakeShortcutEntry)
Q_DECLARE_METATYPE(QList<vorlen::test::FakeShortcutEntry>)

namespace vorlen::test {

namespace {

const QString kFakePortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kFakeShortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// ":1.42" -> "1_42", as the portal names the caller in its object paths.
QString fakeSenderPart(const QString& sender)
{
    QString part = sender;
    part.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
    return part;
}

} // namespace

// Answers calls on the portal's thread. It keeps no state of its own and reaches options and
// records through portal_, taking the portal's mutex.
class FakeGlobalShortcutsObject : public QDBusVirtualObject {
public:
    explicit FakeGlobalShortcutsObject(FakeGlobalShortcutsPortal& portal) : portal_(portal) {}

    QString introspect(const QString& path) const override
    {
        // An empty description makes the interface look absent to a client that inspects the
        // object.
        if (path != kFakePortalPath || !options().offersShortcuts) {
            return {};
        }
        return QStringLiteral("<interface name=\"org.freedesktop.portal.GlobalShortcuts\">"
                              "<property name=\"version\" type=\"u\" access=\"read\"/></interface>");
    }

    // Returning true tells Qt that the message has been dealt with. Unknown calls get an error
    // reply here and also return true, so the caller is not answered twice.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // One copy serves the whole message, so a setOptions() call from the test cannot change
        // the rules halfway through.
        const FakeGlobalShortcutsPortal::Options options = this->options();
        const QString interface = message.interface();
        const QString member = message.member();
        if (interface == QLatin1String("org.freedesktop.DBus.Properties") && member == QLatin1String("Get")) {
            // value() gives an invalid QVariant for an absent argument, so a call with too few
            // arguments ends in the error reply.
            if (options.offersShortcuts && message.arguments().value(0).toString() == kFakeShortcutsInterface &&
                message.arguments().value(1).toString() == QLatin1String("version")) {
                // Get returns a variant, so the number is wrapped in QDBusVariant; a bare uint
                // would have the wrong signature.
                connection.send(message.createReply(QVariant::fromValue(QDBusVariant(uint(1)))));
            } else {
                connection.send(
                    message.createErrorReply(QDBusError::UnknownInterface, QStringLiteral("No such interface")));
            }
            return true;
        }
        // The session is named by the object path the call was sent to, not by an argument.
        // bindShortcuts later refuses paths recorded here.
        if (interface == QLatin1String("org.freedesktop.portal.Session") && member == QLatin1String("Close")) {
            const std::scoped_lock lock(portal_.mutex_);
            portal_.calls_.closedSessions.push_back(message.path());
            connection.send(message.createReply());
            return true;
        }
        // Checked after properties and sessions, which use other interfaces. With offersShortcuts
        // off, the shortcut calls fail just like methods that do not exist.
        if (interface != kFakeShortcutsInterface || !options.offersShortcuts) {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method")));
            return true;
        }
        if (member == QLatin1String("CreateSession")) {
            createSession(message, connection);
        } else if (member == QLatin1String("BindShortcuts")) {
            bindShortcuts(message, connection, options);
        } else {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method")));
        }
        return true;
    }

private:
    // Returns a copy, so the lock is held for the copying alone.
    FakeGlobalShortcutsPortal::Options options() const
    {
        const std::scoped_lock lock(portal_.mutex_);
        return portal_.options_;
    }

    static QVariantMap optionsOf(const QVariant& value)
    {
        // A map received over the bus is still a packed QDBusArgument and has to be unpacked;
        // toMap() handles one that is already a plain map.
        if (value.canConvert<QDBusArgument>()) {
            return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
        }
        return value.toMap();
    }

    // Replies with the Request path, then answers on it.
    static void answer(const QDBusMessage& message, const QDBusConnection& connection, const QString& token, uint code,
                       const QVariantMap& results)
    {
        // Built from the caller's name and its own token, so the caller can know the path
        // beforehand and listen on it. Sender :1.42 with token abc gives a path ending in
        // request/1_42/abc.
        const QString request = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                    .arg(fakeSenderPart(message.service()), token);
        QDBusConnection sender = connection;
        // The reply goes out before the signal on the same connection, so the caller learns the
        // request's path before the result arrives.
        sender.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        QDBusMessage response = QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"),
                                                           QStringLiteral("Response"));
        response << code << results;
        sender.send(response);
    }

    void createSession(const QDBusMessage& message, const QDBusConnection& connection)
    {
        const QVariantMap options = optionsOf(message.arguments().value(0));
        const QString session = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                                    .arg(fakeSenderPart(message.service()),
                                         options.value(QStringLiteral("session_handle_token")).toString());
        {
            // Recorded before answering, so a test that has seen the session confirmed also finds
            // it in calls(). The block releases the lock before anything is sent.
            const std::scoped_lock lock(portal_.mutex_);
            portal_.calls_.sessions.push_back(session);
        }
        answer(message, connection, options.value(QStringLiteral("handle_token")).toString(), 0,
               {{QStringLiteral("session_handle"), session}});
    }

    void bindShortcuts(const QDBusMessage& message, const QDBusConnection& connection,
                       const FakeGlobalShortcutsPortal::Options& options)
    {
        const QString session = message.arguments().value(0).value<QDBusObjectPath>().path();
        const QList<FakeShortcutEntry> asked =
            qdbus_cast<QList<FakeShortcutEntry>>(message.arguments().value(1).value<QDBusArgument>());
        // Argument 2 is not read; the options, which hold the request's token, are argument 3.
        const QVariantMap requestOptions = optionsOf(message.arguments().value(3));
        QList<FakeShortcutEntry> taken;
        {
            const std::scoped_lock lock(portal_.mutex_);
            // A session has to have been created here and not closed since. A refused call returns
            // before the count and the bound list change.
            if (!portal_.calls_.sessions.contains(session) || portal_.calls_.closedSessions.contains(session)) {
                connection.send(message.createErrorReply(QDBusError::AccessDenied, QStringLiteral("Invalid session")));
                return;
            }
            ++portal_.calls_.binds;
            portal_.calls_.boundSession = session;
            // The list describes the latest accepted call alone, while binds counts all accepted
            // calls.
            portal_.calls_.bound.clear();
            for (const FakeShortcutEntry& entry : asked) {
                const QString trigger = entry.properties.value(QStringLiteral("preferred_trigger")).toString();
                // Flattened to text such as mute|Mute the sound|CTRL+m, which a test can compare
                // directly. Refused shortcuts are listed too, because this shows what was asked
                // for; `taken` holds what was granted.
                portal_.calls_.bound.push_back(
                    QStringLiteral("%1|%2|%3")
                        .arg(entry.id, entry.properties.value(QStringLiteral("description")).toString(), trigger));
                if (!options.refusedIDs.contains(entry.id)) {
                    taken.push_back(
                        {entry.id,
                         {{QStringLiteral("description"), entry.properties.value(QStringLiteral("description"))},
                          {QStringLiteral("trigger_description"), trigger}}});
                }
            }
        }
        QVariantMap results;
        // Zero means success. With any other code the result map stays empty, though the request
        // is still recorded as bound.
        if (options.bindResponse == 0) {
            results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(taken));
        }
        answer(message, connection, requestOptions.value(QStringLiteral("handle_token")).toString(),
               options.bindResponse, results);
    }

    FakeGlobalShortcutsPortal& portal_;
};

std::unique_ptr<FakeGlobalShortcutsPortal> FakeGlobalShortcutsPortal::start(const QString& address, Options options,
                                                                            QString* failure)
{
    // Both types must be registered before the first bindShortcuts call, which converts the
    // incoming list and sends one back.
    qDBusRegisterMetaType<FakeShortcutEntry>();
    qDBusRegisterMetaType<QList<FakeShortcutEntry>>();
    std::unique_ptr<FakeGlobalShortcutsPortal> portal(new FakeGlobalShortcutsPortal());
    portal->options_ = std::move(options);
    // Qt keeps connections by name and returns the existing one for a name in use, so each fake
    // needs its own to run beside others.
    portal->connectionName_ = QStringLiteral("fake-portal-%1").arg(QUuid::createUuid().toString());
    QDBusConnection connection = QDBusConnection::connectToBus(address, portal->connectionName_);
    portal->object_ = std::make_unique<FakeGlobalShortcutsObject>(*portal);
    portal->thread_.start();
    // An object can be moved only from the thread it belongs to, so this is done here, before any
    // call is queued to it.
    portal->object_->moveToThread(&portal->thread_);
    // Registered on its own thread, where the connection makes its helpers for it.
    bool registered = false;
    // The blocking call waits for the lambda, which is why it may capture locals by reference and
    // why `registered` can be read right after it. The new thread's event loop has to be running,
    // or this would wait forever.
    QMetaObject::invokeMethod(
        portal->object_.get(),
        [&] {
            // Stops at the first step that fails. The service name comes last, so clients cannot
            // find the portal before its object is in place. SubPath also brings in calls to paths
            // below this one, which the Close calls on sessions need.
            registered =
                connection.isConnected() &&
                connection.registerVirtualObject(kFakePortalPath, portal->object_.get(), QDBusConnection::SubPath) &&
                connection.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
        },
        Qt::BlockingQueuedConnection);
    // The caller must pass a valid failure pointer, as it is written without a check. Returning
    // null destroys the half-started portal, and its destructor stops the thread.
    if (!registered) {
        *failure = QStringLiteral("the fake portal could not register: %1").arg(connection.lastError().message());
        return nullptr;
    }
    return portal;
}

// Takes things down in order: the object leaves the bus, the connection closes, then the thread
// ends. The members are destroyed after that, when no call can reach them.
FakeGlobalShortcutsPortal::~FakeGlobalShortcutsPortal()
{
    if (thread_.isRunning()) {
        // Runs on the object's own thread and waits, so a message being handled there is finished
        // before the object is unregistered. Calling this from that same thread would deadlock.
        QMetaObject::invokeMethod(
            object_.get(), [this] { QDBusConnection(connectionName_).unregisterObject(kFakePortalPath); },
            Qt::BlockingQueuedConnection);
    }
    QDBusConnection::disconnectFromBus(connectionName_);
    thread_.quit();
    // A QThread must not be destroyed while it runs, so the destructor waits for the event loop to
    // end.
    thread_.wait();
}

// Takes effect from the next message on; one already being handled keeps the copy it made.
void FakeGlobalShortcutsPortal::setOptions(Options options)
{
    const std::scoped_lock lock(mutex_);
    options_ = std::move(options);
}

// Returns a snapshot, which does not change while the test looks at it. Later calls need a new
// one.
FakeGlobalShortcutsPortal::Calls FakeGlobalShortcutsPortal::calls() const
{
    const std::scoped_lock lock(mutex_);
    return calls_;
}

// Imitates the user pressing a shortcut. Without a session it uses the latest one created; passing
// one lets a test send a press for an older or closed session. The id is not compared with the
// bound shortcuts.
void FakeGlobalShortcutsPortal::press(const QString& id, const QString& session)
{
    QString from = session;
    if (from.isEmpty()) {
        // Held just for reading the records, and released before the signal is sent.
        const std::scoped_lock lock(mutex_);
        from = calls_.sessions.isEmpty() ? QString() : calls_.sessions.back();
    }
    QDBusMessage activated =
        QDBusMessage::createSignal(kFakePortalPath, kFakeShortcutsInterface, QStringLiteral("Activated"));
    // The order and types form the signal's signature: session path, shortcut id, timestamp,
    // options. The timestamp has to be a 64-bit unsigned number, hence the cast, and its value is
    // the same for each press.
    activated << QVariant::fromValue(QDBusObjectPath(from)) << id << qulonglong(1000) << QVariantMap();
    QDBusConnection(connectionName_).send(activated);
}

} // namespace vorlen::test
