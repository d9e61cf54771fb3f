/*
 * Brings up a private session bus with an accessibility bus on it, then reads and drives the
 * programs that join it through D-Bus calls. AccessibilityBus::start yields an address and an
 * environment: the address opens an AccessibleTree, the environment goes to the program under
 * test. The tree keeps no copy of what it reads, so each question about a node is a fresh round
 * trip, and two answers about one node can come from different moments. Queries go through the
 * helper `call`, whose empty list on failure becomes each method's own empty answer.
 */
#include "Platform/Capture/AccessibilityBus.h"

#include "Platform/Capture/XServer.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QUuid>

namespace vorlen::test {

namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
// A busy application answers late; a call that gives up sooner would read as an object that went away.
constexpr int kCallTimeout = 15000;
// Qt's trees are shallow; a cycle in a broken tree must not hang the walk.
constexpr int kMaxDepth = 40;
// Bit of "showing" in the first word of an object's state set.
constexpr uint kShowingBit = 25;

// An error, a timeout and a reply without arguments all come back as the same empty list, so
// callers test isEmpty() before first() and cannot tell these cases apart.
QList<QVariant> call(const QDBusConnection& bus, const Accessible& node, const QString& interface,
                     const QString& method, const QList<QVariant>& arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(node.service, node.path, interface, method);
    message.setArguments(arguments);
    const QDBusMessage reply = bus.call(message, QDBus::Block, kCallTimeout);
    return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments() : QList<QVariant>();
}

} // namespace

// The launcher is stopped here, while session_ is still alive, because members are destroyed only
// after this body. It gets five seconds to end by itself before the kill. Without a running
// process these calls return at once.
AccessibilityBus::~AccessibilityBus()
{
    launcher_.terminate();
    if (!launcher_.waitForFinished(5000)) {
        launcher_.kill();
        launcher_.waitForFinished();
    }
}

// `why` is written through without a check, so it must not be null. After false a session bus or
// launcher may still be running; the destructor ends them.
bool AccessibilityBus::start(const QString& display, QString* why)
{
    session_ = SessionBus::start(why);
    if (!session_) {
        return false;
    }
    sessionAddress_ = session_->address();
    environment_ = QProcessEnvironment::systemEnvironment();
    environment_.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionAddress_);
    environment_.insert(QStringLiteral("DISPLAY"), display);
    // An address inherited from the outer desktop would lead programs to that desktop's
    // accessibility bus instead of the one started here.
    environment_.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    launcher_.setProcessEnvironment(environment_);
    launcher_.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"), {QStringLiteral("--launch-immediately")});
    if (!launcher_.waitForStarted(20000)) {
        *why = QStringLiteral("at-spi-bus-launcher is not installed (scripts/setup installs at-spi2-core)");
        return false;
    }
    const QString name = QStringLiteral("vorlen-test-session-") + QUuid::createUuid().toString(QUuid::Id128);
    QDBusConnection session = QDBusConnection::connectToBus(sessionAddress_, name);
    // A started launcher still needs time to claim its name on the bus, so the question is
    // repeated. A failed try stores an empty address, which stands for "not yet"; each try waits
    // at most 1000 ms.
    const bool answered = waitUntil([&] {
        const QDBusMessage call =
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                           QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
        const QDBusReply<QString> reply = session.call(call, QDBus::Block, 1000);
        accessibilityAddress_ = reply.isValid() ? reply.value() : QString();
        return !accessibilityAddress_.isEmpty();
    });
    // Qt keeps a named connection open until it is told to drop it, so this runs on success and
    // failure alike.
    QDBusConnection::disconnectFromBus(name);
    if (!answered) {
        *why = QStringLiteral("the accessibility bus did not come up");
    }
    return answered;
}

// connectToBus hands back the existing connection when a name is taken, hence the random suffix:
// with a shared name, destroying one tree would cut off the other. connectionName_ must stay
// declared before bus_, which is initialised from it.
AccessibleTree::AccessibleTree(const QString& accessibilityAddress)
    : connectionName_(QStringLiteral("vorlen-test-a11y-") + QUuid::createUuid().toString(QUuid::Id128)),
      bus_(QDBusConnection::connectToBus(accessibilityAddress, connectionName_))
{
}

AccessibleTree::~AccessibleTree()
{
    QDBusConnection::disconnectFromBus(connectionName_);
}

// The registry root's children are the applications, and the bus daemon tells which process owns
// each child's service. An application that left in between gives an empty reply and is passed
// over. nullopt may only mean "not registered yet", so a caller can ask again.
std::optional<Accessible> AccessibleTree::application(qint64 pid) const
{
    const Accessible root{QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root")};
    for (const Accessible& app : children(root)) {
        const QList<QVariant> owner =
            call(bus_, {QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus")},
                 QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"), {app.service});
        if (!owner.isEmpty() && qint64(owner.first().toUInt()) == pid) {
            return app;
        }
    }
    return std::nullopt;
}

std::vector<Accessible> AccessibleTree::children(const Accessible& node) const
{
    const QList<QVariant> reply = call(bus_, node, kAccessible, QStringLiteral("GetChildren"));
    std::vector<Accessible> found;
    if (reply.isEmpty() || !reply.first().canConvert<QDBusArgument>()) {
        return found;
    }
    // Const matters here: it selects the reading overloads of beginArray and beginStructure, where
    // a non-const QDBusArgument would pick the writing ones.
    const QDBusArgument list = reply.first().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QString service;
        QDBusObjectPath path;
        list.beginStructure();
        list >> service >> path;
        list.endStructure();
        found.push_back({service, path.path()});
    }
    list.endArray();
    return found;
}

QString AccessibleTree::name(const Accessible& node) const
{
    const QList<QVariant> reply = call(bus_, node, QStringLiteral("org.freedesktop.DBus.Properties"),
                                       QStringLiteral("Get"), {kAccessible, QStringLiteral("Name")});
    // Properties.Get wraps its value in a D-Bus variant, so the text is unwrapped in two steps,
    // QVariant to QDBusVariant to the value inside.
    return reply.isEmpty() ? QString() : reply.first().value<QDBusVariant>().variant().toString();
}

QString AccessibleTree::description(const Accessible& node) const
{
    const QList<QVariant> reply = call(bus_, node, QStringLiteral("org.freedesktop.DBus.Properties"),
                                       QStringLiteral("Get"), {kAccessible, QStringLiteral("Description")});
    return reply.isEmpty() ? QString() : reply.first().value<QDBusVariant>().variant().toString();
}

QString AccessibleTree::role(const Accessible& node) const
{
    const QList<QVariant> reply = call(bus_, node, kAccessible, QStringLiteral("GetRoleName"));
    return reply.isEmpty() ? QString() : reply.first().toString();
}

bool AccessibleTree::isShowing(const Accessible& node) const
{
    const QList<QVariant> reply = call(bus_, node, kAccessible, QStringLiteral("GetState"));
    if (reply.isEmpty()) {
        return false;
    }
    // The words may arrive still marshalled or as a ready list; both forms end up in `words`.
    QList<uint> words;
    if (reply.first().canConvert<QDBusArgument>()) {
        reply.first().value<QDBusArgument>() >> words;
    } else {
        words = reply.first().value<QList<uint>>();
    }
    // Bit 25 is the mask 0x02000000: a first word of 0x02000100 is showing, 0x00000100 is not.
    return !words.isEmpty() && (words.first() & (1u << kShowingBit)) != 0;
}

// The argument is a uint because D-Bus checks the signature of a call, and a plain 0 would travel
// as a signed integer. An error reply gives nullopt, not an empty rectangle.
std::optional<QRect> AccessibleTree::extents(const Accessible& node) const
{
    // Coordinates relative to the screen.
    const QList<QVariant> reply =
        call(bus_, node, QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GetExtents"), {uint(0)});
    if (reply.isEmpty() || !reply.first().canConvert<QDBusArgument>()) {
        return std::nullopt;
    }
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    const QDBusArgument box = reply.first().value<QDBusArgument>();
    box.beginStructure();
    box >> x >> y >> width >> height;
    box.endStructure();
    return QRect(x, y, width, height);
}

bool AccessibleTree::press(const Accessible& node) const
{
    const QList<QVariant> reply =
        call(bus_, node, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"), {0});
    return !reply.isEmpty() && reply.first().toBool();
}

// Only queues the message, so a refusal goes unnoticed; the caller has to look for the effect
// itself.
void AccessibleTree::pressWithoutWaiting(const Accessible& node) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        node.service, node.path, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"));
    message.setArguments({0});
    bus_.send(message);
}

// Stops at the first refusal, so kinds registered before it stay registered even though the result
// is false.
bool AccessibleTree::listenForEvents() const
{
    const Accessible registry{QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry")};
    for (const QString& kind : {QStringLiteral("object:"), QStringLiteral("window:"), QStringLiteral("focus:")}) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(registry.service, registry.path, QStringLiteral("org.a11y.atspi.Registry"),
                                           QStringLiteral("RegisterEvent"));
        message.setArguments({kind});
        if (bus_.call(message, QDBus::Block, kCallTimeout).type() != QDBusMessage::ReplyMessage) {
            return false;
        }
    }
    return true;
}

// Visits a node before its children. A false from `visit` skips that node's subtree only; its
// siblings are still walked. Starting from depth 0, the limit of 40 allows 41 levels.
void AccessibleTree::walk(const Accessible& node, int depth, const std::function<bool(const Accessible&)>& visit) const
{
    if (depth > kMaxDepth || !visit(node)) {
        return;
    }
    for (const Accessible& child : children(node)) {
        walk(child, depth + 1, visit);
    }
}

std::optional<Accessible> AccessibleTree::find(const Accessible& root, const QString& role, const QString& name) const
{
    // Breadth first: the controls a person looks for sit near the top of a window, over trees of lists and lanes
    // whose every object costs calls on the bus.
    std::vector<Accessible> level{root};
    for (int depth = 0; depth <= kMaxDepth && !level.empty(); ++depth) {
        std::vector<Accessible> next;
        for (const Accessible& node : level) {
            // The name is compared first so that role and state cost a round trip only for nodes
            // that match it. An object that went away reads as not showing, so it cannot match an
            // empty `name`.
            if (this->name(node) == name && (role.isEmpty() || this->role(node) == role) && isShowing(node)) {
                return node;
            }
            // Children are queued even when their parent is hidden or does not match.
            for (const Accessible& child : children(node)) {
                next.push_back(child);
            }
        }
        level = std::move(next);
    }
    return std::nullopt;
}

// `root` itself is included when its role matches, and so are objects that are not showing;
// parents come before their children.
std::vector<Accessible> AccessibleTree::all(const Accessible& root, const QString& role) const
{
    std::vector<Accessible> found;
    walk(root, 0, [&](const Accessible& node) {
        if (this->role(node) == role) {
            found.push_back(node);
        }
        return true;
    });
    return found;
}

// Looks at direct children only, and the first match wins. A prefix "Mix" also accepts "Mixer",
// and an empty name accepts the first showing window.
std::optional<Accessible> AccessibleTree::window(const Accessible& application, const QString& name) const
{
    for (const Accessible& window : children(application)) {
        if (this->name(window).startsWith(name) && isShowing(window)) {
            return window;
        }
    }
    return std::nullopt;
}

} // namespace vorlen::test
