/*
 * Registers global hot keys with the desktop's portal and reports their presses. Each bind() runs
 * two asynchronous requests in turn, CreateSession and then BindShortcuts inside the new session,
 * and ends in bound or bindFailed unless a newer bind() replaces it. Every request listens for its
 * Response before the call is sent, and a generation number lets late answers to a replaced bind()
 * be recognised and dropped. Presses arrive separately through one listener set up in open(),
 * which forwards those of the current session.
 */
#include "Platform/Wayland/PortalGlobalShortcuts.h"

#include "Platform/Wayland/PortalBus.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

#include <functional>
#include <map>
#include <mutex>

namespace vorlen {

// One entry of the portal's a(sa{sv}) shortcut lists.
struct PortalShortcutWireEntry {
    QString id;
    QVariantMap properties;
};
using PortalShortcutWireEntries = QList<PortalShortcutWireEntry>;

// The field order here, and in the matching reader, is the wire order (sa{sv}); change both
// together.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcutWireEntry& entry)
{
    argument.beginStructure();
    argument << entry.id << entry.properties;
    argument.endStructure();
    return argument;
}

// beginStructure() and endStructure() must enclose the fields, or the read position is wrong for
// the next entry of the list.
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcutWireEntry& entry)
{
    argument.beginStructure();
    argument >> entry.id >> entry.properties;
    argument.endStructure();
    return argument;
}

} // namespace vorlen

// Lets both types travel in a QVariant. The macro must stand outside any namespace, so vorlen is
// closed and reopened around it.
Q_DECLARE_METATYPE(vorlen::PortalShortcutWireEntry)
Q_DECLARE_METATYPE(vorlen::PortalShortcutWireEntries)

namespace vorlen {

namespace {

const QString kGlobalShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

void registerShortcutWireTypes()
{
    // Once per process, however many objects open() makes.
    static std::once_flag once;
    std::call_once(once, [] {
        // QtDBus learns its own types on first use; the Activated signal's object path must be known before the
        // signal is connected, or the connection is refused.
        (void)QDBusMetaType::typeToSignature(QMetaType::fromType<QDBusObjectPath>());
        // Both types are registered because the list's signature, a(sa{sv}), is built from its
        // entry's.
        qDBusRegisterMetaType<PortalShortcutWireEntry>();
        qDBusRegisterMetaType<PortalShortcutWireEntries>();
    });
}

// The xkb names of the keys a hot key can have that are not their own character.
const std::map<std::uint32_t, QString>& shortcutKeyNames()
{
    // Keyed by X11 keysym. For printable ASCII the keysym is the character code, so 0x2c, the
    // comma character, gives "comma". The map is one static object, which lets triggerFor()
    // compare an iterator from one call with end() from another.
    static const std::map<std::uint32_t, QString> names{
        {0x20, QStringLiteral("space")},        {0x27, QStringLiteral("apostrophe")},
        {0x2c, QStringLiteral("comma")},        {0x2d, QStringLiteral("minus")},
        {0x2e, QStringLiteral("period")},       {0x2f, QStringLiteral("slash")},
        {0x3b, QStringLiteral("semicolon")},    {0x3d, QStringLiteral("equal")},
        {0x5b, QStringLiteral("bracketleft")},  {0x5c, QStringLiteral("backslash")},
        {0x5d, QStringLiteral("bracketright")}, {0x60, QStringLiteral("grave")},
        {0xff08, QStringLiteral("BackSpace")},  {0xff09, QStringLiteral("Tab")},
        {0xff0d, QStringLiteral("Return")},     {0xff1b, QStringLiteral("Escape")},
        {0xff50, QStringLiteral("Home")},       {0xff51, QStringLiteral("Left")},
        {0xff52, QStringLiteral("Up")},         {0xff53, QStringLiteral("Right")},
        {0xff54, QStringLiteral("Down")},       {0xff55, QStringLiteral("Page_Up")},
        {0xff56, QStringLiteral("Page_Down")},  {0xff57, QStringLiteral("End")},
        {0xff63, QStringLiteral("Insert")},     {0xffff, QStringLiteral("Delete")},
        {0xff8d, QStringLiteral("KP_Enter")},
    };
    return names;
}

} // namespace

// A portal request in flight: hears the Response of its Request object once, then goes.
class PortalShortcutsRequest : public QObject {
    Q_OBJECT
public:
    using Answer = std::function<void(std::uint32_t code, const QVariantMap& results)>;

    // Listening starts in the constructor, so a caller only has to create this object before
    // sending its call. `path` is the foreseen path, which moveTo() may replace.
    PortalShortcutsRequest(PortalBus& portal, QString path, Answer answer, QObject* parent)
        : QObject(parent), portal_(portal), path_(std::move(path)), answer_(std::move(answer))
    {
        listen();
    }
    // Covers a request destroyed unanswered; after an answer, disconnecting again does nothing.
    ~PortalShortcutsRequest() override { stopListening(); }
    PortalShortcutsRequest(const PortalShortcutsRequest&) = delete;
    PortalShortcutsRequest& operator=(const PortalShortcutsRequest&) = delete;

    // The portal named another Request object than the one foreseen (portals before the handle_token rule).
    void moveTo(const QString& path)
    {
        // The usual case is the same path coming back, which needs no reconnection. A request
        // already answered must not start listening again.
        if (path.isEmpty() || path == path_ || answered_) {
            return;
        }
        // Disconnecting uses path_, so it has to come before the new path is stored.
        stopListening();
        path_ = path;
        listen();
    }
    // The method call itself failed: answered as a refusal.
    void fail()
    {
        if (!answered_) {
            // Goes through the same route as a real Response, so the answer still runs exactly
            // once; code 2 with empty results takes the callers' refusal branch.
            onResponse(2, {});
        }
    }

public Q_SLOTS:
    void onResponse(uint code, const QVariantMap& results)
    {
        if (answered_) {
            return;
        }
        // Set before the answer runs, so neither a second Response nor a late fail() can call it
        // twice.
        answered_ = true;
        stopListening();
        // The answer is moved to a local because it may emit a signal whose receiver destroys the
        // PortalGlobalShortcuts, and this request with it. The running closure then lives on the
        // stack and not in a deleted member.
        const Answer answer = std::move(answer_);
        // Deferred, since this code is still running inside the object's own slot.
        deleteLater();
        answer(code, results);
    }

private:
    void listen()
    {
        // The match includes path_, so Responses meant for other requests on the same connection
        // do not reach this one.
        portal_.bus.connect(PortalBus::kService, path_, PortalBus::kRequest, QStringLiteral("Response"), this,
                            SLOT(onResponse(uint, QVariantMap)));
    }
    void stopListening()
    {
        portal_.bus.disconnect(PortalBus::kService, path_, PortalBus::kRequest, QStringLiteral("Response"), this,
                               SLOT(onResponse(uint, QVariantMap)));
    }

    // Must outlive this object, whose destructor disconnects through it.
    PortalBus& portal_;
    QString path_;
    Answer answer_;
    bool answered_ = false;
};

// Hears the portal's Activated signal for every session of this connection.
class PortalShortcutsListener : public QObject {
    Q_OBJECT
public:
    using Press = std::function<void(const QString& session, const QString& id)>;

    PortalShortcutsListener(Press press, QObject* parent) : QObject(parent), press_(std::move(press)) {}

public Q_SLOTS:
    // The parameter types have to match the SLOT string in open(). The timestamp and options are
    // not used.
    void onActivated(const QDBusObjectPath& session, const QString& id, qulonglong, const QVariantMap&)
    {
        press_(session.path(), id);
    }

private:
    Press press_;
};

struct PortalGlobalShortcuts::Connection : PortalBus {
    using PortalBus::PortalBus;

    // Calls `method` of the portal with `arguments` and `options` (a handle_token added) and hands its Response to
    // `answer` on a later turn of the event loop; a call the portal rejects is answered as refused (2).
    void request(QObject* parent, const QString& method, QVariantList arguments, QVariantMap options,
                 PortalShortcutsRequest::Answer answer)
    {
        const QString token = newToken();
        // The token sent here is the one requestPath() builds the foreseen path from; the two must
        // agree, or the Response would come on a path nobody hears until moveTo().
        options.insert(QStringLiteral("handle_token"), token);
        // Options go last, as both CreateSession and BindShortcuts take them, so callers pass only
        // the arguments before them.
        arguments.push_back(options);
        // Listening before the call: the answer may come before the call returns.
        QPointer<PortalShortcutsRequest> pending =
            new PortalShortcutsRequest(*this, requestPath(token), std::move(answer), parent);
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kGlobalShortcuts, method);
        call.setArguments(arguments);
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), parent);
        // With `parent` as context, the handler is not called once the parent is gone. The
        // method's reply carries only the Request's path; the outcome comes in the Response.
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, parent, [pending, watcher] {
            watcher->deleteLater();
            // The Response may have overtaken this reply, in which case the request has already
            // answered and deleted itself.
            if (!pending) {
                return;
            }
            const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
            if (reply.isError()) {
                pending->fail();
                return;
            }
            pending->moveTo(reply.value().path());
        });
    }
};

Result<std::unique_ptr<PortalGlobalShortcuts>> PortalGlobalShortcuts::open(const QString& busAddress)
{
    // Has to precede the connection to Activated and any marshalling of shortcut entries.
    registerShortcutWireTypes();
    std::unique_ptr<PortalGlobalShortcuts> shortcuts(new PortalGlobalShortcuts());
    shortcuts->connection_ = std::make_unique<Connection>(busAddress);
    Connection& connection = *shortcuts->connection_;
    if (!connection.bus.isConnected()) {
        return Error::make(Error::Code::unsupported, QStringLiteral("No session bus to reach the desktop portal on."));
    }
    // Doubles as the test for the interface: a portal without it gives no value. This call blocks,
    // up to property()'s default of five seconds.
    const std::optional<QVariant> version = connection.property(kGlobalShortcuts, QStringLiteral("version"));
    if (!version) {
        return Error::make(Error::Code::unsupported, QStringLiteral("This desktop offers no global shortcuts portal."));
    }
    shortcuts->version_ = version->toUInt();
    // The raw pointer stays valid when the unique_ptr is returned, as the object itself does not
    // move. The listener is its child, so the lambda is not called after the owner is gone.
    PortalGlobalShortcuts* owner = shortcuts.get();
    shortcuts->listener_ = new PortalShortcutsListener(
        [owner](const QString& session, const QString& id) {
            // The portal's signal names its session, and presses from an earlier, replaced session
            // are dropped here. While no session is open, nothing is forwarded.
            if (!owner->sessionHandle_.isEmpty() && session == owner->sessionHandle_) {
                Q_EMIT owner->activated(id);
            }
        },
        owner);
    // Activated is emitted by the portal's main object, not by the session's, so one connection
    // made here serves every later bind().
    const bool listening = connection.bus.connect(PortalBus::kService, PortalBus::kPath, kGlobalShortcuts,
                                                  QStringLiteral("Activated"), shortcuts->listener_,
                                                  SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    if (!listening) {
        return Error::make(Error::Code::unsupported,
                           QStringLiteral("The desktop's global shortcuts portal cannot be listened to."));
    }
    return shortcuts;
}

PortalGlobalShortcuts::~PortalGlobalShortcuts()
{
    // Needs connection_ still alive; it does nothing if open() failed before any session existed.
    closeSession();
    // A request still waiting for its Response stops listening on the connection as it goes; the connection goes
    // before this object's children would, so they go now.
    qDeleteAll(findChildren<PortalShortcutsRequest*>(Qt::FindDirectChildrenOnly));
}

void PortalGlobalShortcuts::closeSession()
{
    if (sessionHandle_.isEmpty()) {
        return;
    }
    const QDBusMessage close = QDBusMessage::createMethodCall(PortalBus::kService, sessionHandle_, PortalBus::kSession,
                                                              QStringLiteral("Close"));
    // No answer is awaited: a session the portal already dropped is as good as closed.
    connection_->bus.send(close);
    // From here on the listener forwards no presses, even if the portal still sends some for the
    // old session.
    sessionHandle_.clear();
}

void PortalGlobalShortcuts::bind(std::vector<PortalShortcut> shortcuts)
{
    // Outdates every request still in flight. For example, if generation 4 is waiting for its
    // session when this makes it 5, the answer to 4 sees the mismatch and closes the session it
    // was given.
    const std::uint64_t generation = ++generation_;
    closeSession();
    // An empty list simply unbinds everything; bound is then emitted before bind() returns, unlike
    // the other outcomes, which come from the event loop.
    if (shortcuts.empty()) {
        Q_EMIT bound({});
        return;
    }
    createSession(generation, std::move(shortcuts));
}

void PortalGlobalShortcuts::createSession(std::uint64_t generation, std::vector<PortalShortcut> shortcuts)
{
    QVariantMap options;
    options.insert(QStringLiteral("session_handle_token"), PortalBus::newToken());
    // The shortcuts move into the closure, which keeps them until the Response arrives, possibly
    // long after bind() has returned.
    connection_->request(
        this, QStringLiteral("CreateSession"), {}, options,
        [this, generation, shortcuts = std::move(shortcuts)](std::uint32_t code, const QVariantMap& results) {
            const QString handle = results.value(QStringLiteral("session_handle")).toString();
            // Checked before the result code, so a refusal of a replaced bind() emits no
            // bindFailed.
            if (generation != generation_) {
                // A newer bind() started meanwhile: this session is nobody's.
                if (code == 0 && !handle.isEmpty()) {
                    connection_->bus.send(QDBusMessage::createMethodCall(PortalBus::kService, handle,
                                                                         PortalBus::kSession, QStringLiteral("Close")));
                }
                return;
            }
            // Success without a handle counts as a refusal, since nothing could be bound in such a
            // session.
            if (code != 0 || handle.isEmpty()) {
                Q_EMIT bindFailed(QStringLiteral("The desktop's global shortcuts portal refused a session."));
                return;
            }
            // Stored first: bindInSession() reads the handle from this member, and a later
            // closeSession() needs it to close the session.
            sessionHandle_ = handle;
            bindInSession(generation, shortcuts);
        });
}

void PortalGlobalShortcuts::bindInSession(std::uint64_t generation, const std::vector<PortalShortcut>& shortcuts)
{
    PortalShortcutWireEntries entries;
    for (const PortalShortcut& shortcut : shortcuts) {
        QVariantMap properties;
        properties.insert(QStringLiteral("description"), shortcut.description);
        // The key is left out when there is no preference, so the portal does not receive an empty
        // trigger.
        if (!shortcut.preferredTrigger.isEmpty()) {
            properties.insert(QStringLiteral("preferred_trigger"), shortcut.preferredTrigger);
        }
        entries.push_back({shortcut.id, properties});
    }
    // The order is that of BindShortcuts' parameters; request() appends the options map as the
    // fourth.
    const QVariantList arguments{QVariant::fromValue(QDBusObjectPath(sessionHandle_)), QVariant::fromValue(entries),
                                 QString()};
    connection_->request(
        this, QStringLiteral("BindShortcuts"), arguments, {},
        [this, generation](std::uint32_t code, const QVariantMap& results) {
            // Nothing to close here: the bind() that raised the generation already closed this
            // session through sessionHandle_.
            if (generation != generation_) {
                return;
            }
            // Code 1 is the user cancelling, told apart from other failures so that the message
            // fits.
            if (code == 1) {
                Q_EMIT bindFailed(QStringLiteral("The global shortcuts were declined."));
                return;
            }
            if (code != 0) {
                Q_EMIT bindFailed(QStringLiteral("The desktop's global shortcuts portal refused the shortcuts."));
                return;
            }
            std::vector<PortalBoundShortcut> taken;
            const QVariant list = results.value(QStringLiteral("shortcuts"));
            // A nested D-Bus list reaches the results map still packed as a QDBusArgument and must
            // be cast explicitly. If it is missing, `taken` stays empty and bound is still
            // emitted.
            if (list.canConvert<QDBusArgument>()) {
                for (const PortalShortcutWireEntry& entry :
                     qdbus_cast<PortalShortcutWireEntries>(list.value<QDBusArgument>())) {
                    taken.push_back(
                        {entry.id, entry.properties.value(QStringLiteral("trigger_description")).toString()});
                }
            }
            // Reports the portal's list, not the one asked for: the desktop may assign other
            // triggers than those preferred. An entry without a trigger description carries an
            // empty string.
            Q_EMIT bound(taken);
        });
}

// Builds the portal's trigger text from an X11 keysym and modifier mask. Keysym 0x41 ('A') with
// mask 5 (Control 4 plus Shift 1) gives "CTRL+SHIFT+a". Mask bits not tested below, such as 2 for
// Caps Lock, are ignored.
std::optional<QString> PortalGlobalShortcuts::triggerFor(std::uint32_t keysym, std::uint16_t x11Modifiers)
{
    QString key;
    if ((keysym >= '0' && keysym <= '9') || (keysym >= 'a' && keysym <= 'z')) {
        key = QChar(char16_t(keysym));
    } else if (keysym >= 'A' && keysym <= 'Z') {
        // Letters are named in lower case; Shift is expressed by its modifier alone, so 'A'
        // without the Shift bit gives plain "a".
        key = QChar(char16_t(keysym - 'A' + 'a'));
    } else if (keysym >= 0xffbe && keysym <= 0xffe0) {
        // Function keysyms are consecutive: 0xffbe gives F1, 0xffc9 gives F12 and the last,
        // 0xffe0, gives F35.
        key = QStringLiteral("F%1").arg(keysym - 0xffbe + 1);
    } else if (const auto named = shortcutKeyNames().find(keysym); named != shortcutKeyNames().end()) {
        key = named->second;
    } else {
        // A key with no known name gives no trigger at all, whatever its modifiers; '!' (0x21) is
        // one such key.
        return std::nullopt;
    }
    QStringList parts;
    if ((x11Modifiers & 4) != 0) {
        parts << QStringLiteral("CTRL");
    }
    if ((x11Modifiers & 8) != 0) {
        parts << QStringLiteral("ALT");
    }
    if ((x11Modifiers & 1) != 0) {
        parts << QStringLiteral("SHIFT");
    }
    if ((x11Modifiers & 64) != 0) {
        parts << QStringLiteral("LOGO");
    }
    // The key comes last, after its modifiers; without modifiers the result is the key name alone,
    // with no plus sign.
    parts << key;
    return parts.join(QLatin1Char('+'));
}

} // namespace vorlen

#include "PortalGlobalShortcuts.moc"
