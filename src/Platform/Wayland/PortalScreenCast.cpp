#include "Platform/Wayland/PortalScreenCast.h"

#include "Platform/Wayland/PortalBus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <fcntl.h>

#include <cmath>

namespace vorlen {

namespace {

const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");
constexpr std::uint32_t kPortalSourceMonitor = 1;
constexpr std::uint32_t kPortalSourceWindow = 2;
constexpr std::uint32_t kPortalCursorHidden = 1;
constexpr std::uint32_t kPortalCursorEmbedded = 2;
constexpr std::uint32_t kPortalCursorMetadata = 4;
// Kept until the user revokes it, across restarts of the program.
constexpr std::uint32_t kPortalPersistUntilRevoked = 2;

// Waits for the Response signal of one portal request.
class PortalResponseWaiter : public QObject {
    Q_OBJECT
public:
    std::optional<std::uint32_t> code;
    QVariantMap results;
    QEventLoop loop;

public Q_SLOTS:
    void onResponse(uint response, const QVariantMap& values)
    {
        code = response;
        results = values;
        loop.quit();
    }
};

std::optional<QSize> portalPair(const QVariant& value)
{
    if (!value.canConvert<QDBusArgument>()) {
        return std::nullopt;
    }
    const QDBusArgument argument = value.value<QDBusArgument>();
    int first = 0;
    int second = 0;
    argument.beginStructure();
    argument >> first >> second;
    argument.endStructure();
    return QSize(first, second);
}

std::vector<PortalStream> portalStreams(const QVariant& value)
{
    std::vector<PortalStream> streams;
    if (!value.canConvert<QDBusArgument>()) {
        return streams;
    }
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        PortalStream stream;
        QVariantMap properties;
        argument.beginStructure();
        argument >> stream.nodeID >> properties;
        argument.endStructure();
        if (const std::optional<QSize> position = portalPair(properties.value(QStringLiteral("position")))) {
            stream.position = QPoint(position->width(), position->height());
        }
        stream.size = portalPair(properties.value(QStringLiteral("size")));
        streams.push_back(stream);
    }
    argument.endArray();
    return streams;
}

// One step of the portal, as messages name it, and how long it may take.
struct PortalStep {
    QString action;
    double timeoutSeconds = 10;
};

// A wait shorter than this shows no note: a portal that restores a choice answers within tens of milliseconds.
constexpr int kWaitingNoteAfterMilliseconds = 700;
constexpr int kWaitPollMilliseconds = 50;
const QString kWaitingNote = QStringLiteral("Asking the desktop to share the screen\u2026");

} // namespace

struct PortalScreenCast::Connection : PortalBus {
    using PortalBus::PortalBus;

    std::optional<QVariant> property(const QString& name) { return PortalBus::property(kScreenCast, name); }

    // Calls a portal method that answers through a Request object and waits for its Response, the call's own reply
    // and the Response together within the step's time.
    Result<QVariantMap> request(const PortalStep& step, const QString& method, QVariantList arguments,
                                QVariantMap options, const PortalCastRequest& asked)
    {
        const QString token = PortalBus::newToken();
        options.insert(QStringLiteral("handle_token"), token);
        arguments.push_back(options);
        PortalResponseWaiter waiter;
        QString path = requestPath(token);
        // Subscribed before the call: the answer may come before the call returns.
        bus.connect(kService, path, kRequest, QStringLiteral("Response"), &waiter, SLOT(onResponse(uint, QVariantMap)));
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kScreenCast, method);
        call.setArguments(arguments);
        const int timeoutMilliseconds = int(step.timeoutSeconds * 1000);
        // The bus's own time-out comes later than ours, so a silent portal ends in our sentence.
        QDBusPendingCallWatcher watcher(bus.asyncCall(call, timeoutMilliseconds + 5000));
        std::optional<QDBusMessage> failedCall;
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &waiter, [&] {
            const QDBusMessage reply = watcher.reply();
            if (reply.type() != QDBusMessage::ReplyMessage) {
                failedCall = reply;
                waiter.loop.quit();
                return;
            }
            const QString returned =
                reply.arguments().isEmpty() ? QString() : reply.arguments().front().value<QDBusObjectPath>().path();
            if (!returned.isEmpty() && returned != path && !waiter.code) {
                bus.disconnect(kService, path, kRequest, QStringLiteral("Response"), &waiter,
                               SLOT(onResponse(uint, QVariantMap)));
                path = returned;
                bus.connect(kService, path, kRequest, QStringLiteral("Response"), &waiter,
                            SLOT(onResponse(uint, QVariantMap)));
            }
        });
        QElapsedTimer waited;
        waited.start();
        bool isCancelled = false;
        bool isNoted = false;
        QTimer poll;
        poll.setInterval(kWaitPollMilliseconds);
        QObject::connect(&poll, &QTimer::timeout, &waiter, [&] {
            if (asked.isCancelled && asked.isCancelled()) {
                isCancelled = true;
                waiter.loop.quit();
                return;
            }
            // Noted before the time-out is checked: a wait that long was seen, however late this tick came.
            const qint64 elapsed = waited.elapsed();
            if (!isNoted && elapsed >= kWaitingNoteAfterMilliseconds && asked.onWaiting) {
                isNoted = true;
                asked.onWaiting(kWaitingNote);
            }
            if (elapsed >= timeoutMilliseconds) {
                waiter.loop.quit();
            }
        });
        poll.start();
        if (!waiter.code && !failedCall) {
            waiter.loop.exec();
        }
        poll.stop();
        if (isNoted) {
            asked.onWaiting(QString());
        }
        bus.disconnect(kService, path, kRequest, QStringLiteral("Response"), &waiter,
                       SLOT(onResponse(uint, QVariantMap)));
        if (waiter.code) {
            if (*waiter.code == 0) {
                return waiter.results;
            }
            if (*waiter.code == 1) {
                return Error::make(Error::Code::cancelled,
                                   QStringLiteral("Screen sharing was cancelled in the desktop's dialog."));
            }
            return Error::make(Error::Code::cancelled, QStringLiteral("The desktop refused to %1.").arg(step.action));
        }
        if (failedCall) {
            return Error::make(Error::Code::unsupported, QStringLiteral("The desktop could not %1.").arg(step.action),
                               QStringLiteral("%1: %2").arg(failedCall->errorName(), failedCall->errorMessage()));
        }
        // Whatever the portal still shows for this request goes.
        bus.send(QDBusMessage::createMethodCall(kService, path, kRequest, QStringLiteral("Close")));
        if (isCancelled) {
            return Error::make(Error::Code::cancelled,
                               QStringLiteral("Screen sharing was cancelled before the desktop answered."));
        }
        return Error::make(Error::Code::io,
                           QStringLiteral("The desktop did not %1 within %2 seconds.")
                               .arg(step.action)
                               .arg(std::lround(step.timeoutSeconds)),
                           QStringLiteral("%1 got no answer").arg(method));
    }
};

PortalScreenCast::~PortalScreenCast()
{
    if (connection_ && !sessionHandle_.isEmpty()) {
        const QDBusMessage close = QDBusMessage::createMethodCall(PortalBus::kService, sessionHandle_,
                                                                  PortalBus::kSession, QStringLiteral("Close"));
        // A portal that left the opening unanswered is likely not to answer this either.
        connection_->bus.call(close, QDBus::Block, isOpen_ ? 2000 : 250);
    }
}

PortalCursorMode PortalScreenCast::chooseCursorMode(std::uint32_t offeredModes, const PortalCastRequest& request)
{
    if (request.cursorAsMetadata && (offeredModes & kPortalCursorMetadata) != 0) {
        return PortalCursorMode::metadata;
    }
    if (request.embedCursor && (offeredModes & kPortalCursorEmbedded) != 0) {
        return PortalCursorMode::embedded;
    }
    if ((offeredModes & kPortalCursorHidden) != 0) {
        return PortalCursorMode::hidden;
    }
    return PortalCursorMode::unspecified;
}

Result<PortalScreenCast::Offer> PortalScreenCast::offer(const QString& busAddress)
{
    Connection connection(busAddress);
    if (!connection.bus.isConnected()) {
        return Error::make(Error::Code::unsupported, QStringLiteral("No session bus to reach the desktop portal on."));
    }
    const std::optional<QVariant> types = connection.property(QStringLiteral("AvailableSourceTypes"));
    const std::optional<QVariant> cursors = connection.property(QStringLiteral("AvailableCursorModes"));
    if (!types) {
        return Error::make(Error::Code::unsupported,
                           QStringLiteral("The desktop portal offers no screen casting on this desktop."));
    }
    return Offer{types->toUInt(), cursors ? cursors->toUInt() : 0u};
}

Result<std::unique_ptr<PortalScreenCast>> PortalScreenCast::open(const PortalCastRequest& request,
                                                                 const QString& busAddress)
{
    std::unique_ptr<PortalScreenCast> cast(new PortalScreenCast());
    cast->connection_ = std::make_unique<Connection>(busAddress);
    Connection& connection = *cast->connection_;
    if (!connection.bus.isConnected()) {
        return Error::make(Error::Code::unsupported, QStringLiteral("No session bus to reach the desktop portal on."));
    }
    const std::optional<QVariant> types = connection.property(QStringLiteral("AvailableSourceTypes"));
    if (!types) {
        return Error::make(Error::Code::unsupported,
                           QStringLiteral("The desktop portal offers no screen casting on this desktop."));
    }
    const PortalStep creating{QStringLiteral("open a screen sharing session")};
    const PortalStep selecting{QStringLiteral("take the screen sharing choices")};
    const PortalStep starting{QStringLiteral("start sharing the screen"), request.startTimeoutSeconds};
    const std::uint32_t wantedType = request.window ? kPortalSourceWindow : kPortalSourceMonitor;
    if ((types->toUInt() & wantedType) == 0) {
        return Error::make(Error::Code::unsupported,
                           request.window
                               ? QStringLiteral("This desktop's screen cast portal cannot record a window.")
                               : QStringLiteral("This desktop's screen cast portal cannot record a screen."));
    }
    const std::uint32_t cursorModes = connection.property(QStringLiteral("AvailableCursorModes")).value_or(0).toUInt();

    QVariantMap sessionOptions;
    sessionOptions.insert(QStringLiteral("session_handle_token"), PortalBus::newToken());
    Result<QVariantMap> created =
        connection.request(creating, QStringLiteral("CreateSession"), {}, sessionOptions, request);
    if (!created) {
        return created.error();
    }
    cast->sessionHandle_ = created->value(QStringLiteral("session_handle")).toString();
    if (cast->sessionHandle_.isEmpty()) {
        return Error::make(Error::Code::unsupported, QStringLiteral("The desktop could not %1.").arg(creating.action),
                           QStringLiteral("no session handle"));
    }
    const QVariant session = QVariant::fromValue(QDBusObjectPath(cast->sessionHandle_));

    QVariantMap sources;
    sources.insert(QStringLiteral("types"), wantedType);
    sources.insert(QStringLiteral("multiple"), false);
    cast->cursorMode_ = chooseCursorMode(cursorModes, request);
    switch (cast->cursorMode_) {
    case PortalCursorMode::unspecified:
        break;
    case PortalCursorMode::hidden:
        sources.insert(QStringLiteral("cursor_mode"), kPortalCursorHidden);
        break;
    case PortalCursorMode::embedded:
        sources.insert(QStringLiteral("cursor_mode"), kPortalCursorEmbedded);
        break;
    case PortalCursorMode::metadata:
        sources.insert(QStringLiteral("cursor_mode"), kPortalCursorMetadata);
        break;
    }
    // A window is picked anew for each take; the screen's choice is kept.
    if (!request.window) {
        sources.insert(QStringLiteral("persist_mode"), kPortalPersistUntilRevoked);
    }
    if (!request.restoreToken.isEmpty()) {
        sources.insert(QStringLiteral("restore_token"), request.restoreToken);
    }
    if (Result<QVariantMap> selected =
            connection.request(selecting, QStringLiteral("SelectSources"), {session}, sources, request);
        !selected) {
        return selected.error();
    }

    Result<QVariantMap> started =
        connection.request(starting, QStringLiteral("Start"), {session, QString()}, {}, request);
    if (!started) {
        return started.error();
    }
    cast->streams_ = portalStreams(started->value(QStringLiteral("streams")));
    cast->restoreToken_ = started->value(QStringLiteral("restore_token")).toString();
    if (cast->streams_.empty()) {
        return Error::make(Error::Code::unsupported, QStringLiteral("The desktop could not %1.").arg(starting.action),
                           QStringLiteral("no stream was granted"));
    }

    QDBusMessage remote = QDBusMessage::createMethodCall(PortalBus::kService, PortalBus::kPath, kScreenCast,
                                                         QStringLiteral("OpenPipeWireRemote"));
    remote << session << QVariantMap();
    const QDBusMessage reply = connection.bus.call(remote, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return Error::make(Error::Code::unsupported,
                           QStringLiteral("The desktop shared the screen but gave no way to read it."),
                           reply.errorMessage());
    }
    const auto descriptor = reply.arguments().front().value<QDBusUnixFileDescriptor>();
    const int fd = descriptor.isValid() ? fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 3) : -1;
    if (fd < 0) {
        return Error::make(Error::Code::unsupported,
                           QStringLiteral("The desktop shared the screen but gave no way to read it."),
                           QStringLiteral("no file descriptor"));
    }
    cast->remote_.reset(fd);
    cast->isOpen_ = true;
    return cast;
}

} // namespace vorlen

#include "PortalScreenCast.moc"
