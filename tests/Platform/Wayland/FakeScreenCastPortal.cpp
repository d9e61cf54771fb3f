/*
 * Plays the desktop's screen-cast portal on a D-Bus connection and records what it was asked. The
 * start functions connect, move the message handler to the portal's thread and register it there,
 * so D-Bus calls are answered while the test's own thread blocks or sleeps. The handler appends to
 * the shared record under the portal's mutex and calls() copies it out under the same mutex, while
 * the grant is fixed before the thread starts and is read without it. The destructor takes these
 * steps back in order: unregister, disconnect, end the thread.
 */
#include "Platform/Wayland/FakeScreenCastPortal.h"

#include "Platform/Process/FileDescriptor.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QUuid>

#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>

namespace vorlen::test {

// One entry of Start's "streams": a(ua{sv}).
struct FakeCastStream {
    uint nodeID = 0;
    QVariantMap properties;
};

// The order of writing fixes the D-Bus signature, (ua{sv}) for one entry; swapping the two fields
// would change the type the caller receives.
QDBusArgument& operator<<(QDBusArgument& argument, const FakeCastStream& stream)
{
    argument.beginStructure();
    argument << stream.nodeID << stream.properties;
    argument.endStructure();
    return argument;
}

// Must read the fields in the order the writer above puts them. qDBusRegisterMetaType needs both
// operators, even where only one direction is used.
const QDBusArgument& operator>>(const QDBusArgument& argument, FakeCastStream& stream)
{
    argument.beginStructure();
    argument >> stream.nodeID >> stream.properties;
    argument.endStructure();
    return argument;
}

} // namespace vorlen::test

// The macro specialises a Qt template, so it has to stand outside the namespace, and before the
// first QVariant::fromValue that uses the type.
Q_DECLARE_METATYPE(vorlen::test::FakeCastStream)

namespace vorlen::test {

namespace {

// A new connection to the PipeWire daemon's socket, as the portal opens one for each caller; invalid on failure.
FileDescriptor connectPipeWire(const QString& socketPath)
{
    const QByteArray path = socketPath.toLocal8Bit();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path of exactly sizeof(sun_path) bytes is refused too, since it would leave no room for
    // the final zero. With the 108 bytes Linux has, the longest accepted is 107; the zeroed struct
    // supplies the terminator.
    if (std::size_t(path.size()) >= sizeof(address.sun_path)) {
        return {};
    }
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.isValid() ||
        ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        return {};
    }
    return socket;
}

const QString kFakeCastPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kFakeCastInterface = QStringLiteral("org.freedesktop.portal.ScreenCast");

// ":1.42" -> "1_42", as the portal names the caller in its object paths.
QString fakeCastSender(const QString& sender)
{
    QString part = sender;
    part.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
    return part;
}

// Maps nested in a message arrive still marshalled as a QDBusArgument and have to be demarshalled.
// A missing argument is an invalid variant and ends as an empty map, so absent options read as
// none given.
QVariantMap fakeCastOptions(const QVariant& value)
{
    if (value.canConvert<QDBusArgument>()) {
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    }
    return value.toMap();
}

// The caller works out this path itself to listen for Response, so both sides must agree: sender
// ":1.42" with handle_token "t7" gives ".../request/1_42/t7".
QString fakeCastRequest(const QDBusMessage& message, const QVariantMap& options)
{
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
        .arg(fakeCastSender(message.service()), options.value(QStringLiteral("handle_token")).toString());
}

} // namespace

// Registered for the whole subtree, so one object also receives calls to the session and request
// paths, which need no objects of their own.
class FakeScreenCastObject : public QDBusVirtualObject {
public:
    explicit FakeScreenCastObject(FakeScreenCastPortal& portal) : portal_(portal) {}

    QString introspect(const QString& path) const override
    {
        if (path != kFakeCastPath) {
            return {};
        }
        return QStringLiteral("<interface name=\"org.freedesktop.portal.ScreenCast\">"
                              "<property name=\"AvailableSourceTypes\" type=\"u\" access=\"read\"/>"
                              "<property name=\"AvailableCursorModes\" type=\"u\" access=\"read\"/></interface>");
    }

    // Returns true on every path, errors included, which tells Qt that the message is dealt with
    // and no reply of its own is needed.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QString interface = message.interface();
        const QString member = message.member();
        const QVariantList arguments = message.arguments();
        if (interface == QLatin1String("org.freedesktop.DBus.Properties") && member == QLatin1String("Get")) {
            const QString property = arguments.value(1).toString();
            if (arguments.value(0).toString() == kFakeCastInterface &&
                (property == QLatin1String("AvailableSourceTypes") ||
                 property == QLatin1String("AvailableCursorModes"))) {
                // Monitors only; cursor hidden or embedded, as the wlr back end, unless the grant says otherwise.
                const uint cursorModes = portal_.grant_ ? portal_.grant_->cursorModes : 3;
                // Get returns a variant by D-Bus rule, hence the QDBusVariant wrapped round the
                // number.
                const uint value = property == QLatin1String("AvailableSourceTypes") ? 1 : cursorModes;
                connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
            } else {
                connection.send(
                    message.createErrorReply(QDBusError::UnknownProperty, QStringLiteral("No such property")));
            }
            return true;
        }
        // The path called says what was closed. It is not compared with the sessions made, so
        // closing one twice is recorded twice.
        if (member == QLatin1String("Close") && (interface == QLatin1String("org.freedesktop.portal.Session") ||
                                                 interface == QLatin1String("org.freedesktop.portal.Request"))) {
            const std::scoped_lock lock(portal_.mutex_);
            (interface.endsWith(QLatin1String("Session")) ? portal_.calls_.closedSessions
                                                          : portal_.calls_.closedRequests)
                .push_back(message.path());
            connection.send(message.createReply());
            return true;
        }
        if (interface != kFakeCastInterface) {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method")));
            return true;
        }
        if (member == QLatin1String("CreateSession")) {
            const QVariantMap options = fakeCastOptions(arguments.value(0));
            // Built from session_handle_token, while the request path uses handle_token: the two
            // objects of one call have separate names.
            const QString session = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                                        .arg(fakeCastSender(message.service()),
                                             options.value(QStringLiteral("session_handle_token")).toString());
            {
                // Recorded before the answer is sent, so a test that has seen the Response finds
                // the session in calls().
                const std::scoped_lock lock(portal_.mutex_);
                portal_.calls_.sessions.push_back(session);
            }
            answer(message, connection, fakeCastRequest(message, options),
                   {{QStringLiteral("session_handle"), session}});
        } else if (member == QLatin1String("SelectSources")) {
            const QVariantMap options = fakeCastOptions(arguments.value(1));
            {
                const std::scoped_lock lock(portal_.mutex_);
                // Each call adds one entry to both lists, so equal indexes in restoreTokens and
                // cursorModes belong to the same SelectSources.
                portal_.calls_.restoreTokens.push_back(options.value(QStringLiteral("restore_token")).toString());
                portal_.calls_.cursorModes.push_back(options.contains(QStringLiteral("cursor_mode"))
                                                         ? int(options.value(QStringLiteral("cursor_mode")).toUInt())
                                                         : -1);
            }
            answer(message, connection, fakeCastRequest(message, options), {});
        } else if (member == QLatin1String("Start")) {
            // The options come third here, after the session and the parent window; SelectSources
            // has them second and CreateSession first.
            const QVariantMap options = fakeCastOptions(arguments.value(2));
            FakeScreenCastPortal::Hang hang = FakeScreenCastPortal::Hang::response;
            {
                const std::scoped_lock lock(portal_.mutex_);
                ++portal_.calls_.starts;
                hang = portal_.hang_;
            }
            // A grant wins over the hang mode, which matters only without one.
            if (portal_.grant_) {
                const QList<FakeCastStream> streams{FakeCastStream{portal_.grant_->nodeID, {}}};
                answer(message, connection, fakeCastRequest(message, options),
                       {{QStringLiteral("streams"), QVariant::fromValue(streams)}});
            } else if (hang == FakeScreenCastPortal::Hang::response) {
                connection.send(
                    message.createReply(QVariant::fromValue(QDBusObjectPath(fakeCastRequest(message, options)))));
            } else {
                // Kept unanswered: the caller's own time-out is all that ends its wait.
                message.setDelayedReply(true);
            }
        } else if (member == QLatin1String("OpenPipeWireRemote") && portal_.grant_) {
            // Reached only with a grant; otherwise the call falls through to the unknown-method
            // error below.
            const FileDescriptor remote = connectPipeWire(portal_.grant_->pipeWireSocket);
            if (!remote.isValid()) {
                connection.send(message.createErrorReply(QDBusError::Failed, QStringLiteral("No PipeWire")));
            } else {
                // The message carries a duplicate.
                connection.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(remote.get()))));
            }
        } else {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method")));
        }
        return true;
    }

private:
    // Sends the method reply, then the Response signal with code 0, success. The signal follows at
    // once, so a caller has to be listening on the request path before it makes the call.
    static void answer(const QDBusMessage& message, const QDBusConnection& connection, const QString& request,
                       const QVariantMap& results)
    {
        QDBusConnection sender = connection;
        sender.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        QDBusMessage response = QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"),
                                                           QStringLiteral("Response"));
        response << uint(0) << results;
        sender.send(response);
    }

    FakeScreenCastPortal& portal_;
};

std::unique_ptr<FakeScreenCastPortal> FakeScreenCastPortal::start(const QString& address, Grant grant, QString* failure)
{
    // The entry type comes first because the list's signature is built from it. Without both, the
    // streams could not be marshalled into the Response.
    qDBusRegisterMetaType<FakeCastStream>();
    qDBusRegisterMetaType<QList<FakeCastStream>>();
    return start(address, Hang::response, std::move(grant), failure);
}

std::unique_ptr<FakeScreenCastPortal> FakeScreenCastPortal::start(const QString& address, Hang hang, QString* failure)
{
    return start(address, hang, std::nullopt, failure);
}

std::unique_ptr<FakeScreenCastPortal> FakeScreenCastPortal::start(const QString& address, Hang hang,
                                                                  std::optional<Grant> grant, QString* failure)
{
    std::unique_ptr<FakeScreenCastPortal> portal(new FakeScreenCastPortal());
    portal->hang_ = hang;
    portal->grant_ = std::move(grant);
    // connectToBus hands back the existing connection when a name is reused; a fresh UUID keeps
    // two portals in one process apart.
    portal->connectionName_ = QStringLiteral("fake-cast-portal-%1").arg(QUuid::createUuid().toString());
    QDBusConnection connection = QDBusConnection::connectToBus(address, portal->connectionName_);
    portal->object_ = std::make_unique<FakeScreenCastObject>(*portal);
    portal->thread_.start();
    portal->object_->moveToThread(&portal->thread_);
    // Registered on its own thread, where the connection makes its helpers for it.
    bool registered = false;
    // Blocking lets the lambda use this function's locals by reference, and means `registered` is
    // set before it is read.
    QMetaObject::invokeMethod(
        portal->object_.get(),
        [&] {
            // The checks stop at the first failure. The service name is taken last, so whoever
            // sees it on the bus finds the object already there.
            registered =
                connection.isConnected() &&
                connection.registerVirtualObject(kFakeCastPath, portal->object_.get(), QDBusConnection::SubPath) &&
                connection.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
        },
        Qt::BlockingQueuedConnection);
    if (!registered) {
        *failure = QStringLiteral("the fake portal could not register: %1").arg(connection.lastError().message());
        // Dropping the portal here runs its destructor, which stops the thread already started.
        return nullptr;
    }
    return portal;
}

FakeScreenCastPortal::~FakeScreenCastPortal()
{
    // A blocking call into a thread that is not running would never return. Unregistering on the
    // object's own thread also waits for a message being handled there to finish.
    if (thread_.isRunning()) {
        QMetaObject::invokeMethod(
            object_.get(), [this] { QDBusConnection(connectionName_).unregisterObject(kFakeCastPath); },
            Qt::BlockingQueuedConnection);
    }
    QDBusConnection::disconnectFromBus(connectionName_);
    thread_.quit();
    // Destroying a QThread that still runs aborts the process. Once it has ended, the members can
    // go, the handler object before the thread and the mutex it uses.
    thread_.wait();
}

FakeScreenCastPortal::Calls FakeScreenCastPortal::calls() const
{
    const std::scoped_lock lock(mutex_);
    return calls_;
}

} // namespace vorlen::test
