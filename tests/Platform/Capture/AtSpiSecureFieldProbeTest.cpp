#include "Platform/Capture/AtSpiSecureFieldProbe.h"

#include "Platform/Capture/SessionBusFixture.h"
#include "Platform/Capture/XServer.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QProcess>
#include <QStandardPaths>

namespace vorlen {
namespace {

using test::SessionBus;
using test::waitUntil;
using test::XServer;

#ifdef VORLEN_PASSWORD_FIELD_WINDOW

// The accessibility bus launched on a private session bus, for one test.
class AccessibilityBus {
public:
    bool start(const QString& display, QString* why)
    {
        session_ = SessionBus::start(why);
        if (!session_) {
            return false;
        }
        sessionAddress_ = session_->address();
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionAddress_);
        environment_.insert(QStringLiteral("DISPLAY"), display);
        environment_.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
        launcher_.setProcessEnvironment(environment_);
        launcher_.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"), {QStringLiteral("--launch-immediately")});
        if (!launcher_.waitForStarted(20000)) {
            *why = QStringLiteral("at-spi-bus-launcher is not installed (scripts/setup installs at-spi2-core)");
            return false;
        }
        QDBusConnection session = QDBusConnection::connectToBus(sessionAddress_, QStringLiteral("vorlen-test-session"));
        const bool answered = waitUntil([&] {
            const QDBusMessage call =
                QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                               QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
            const QDBusReply<QString> reply = session.call(call, QDBus::Block, 1000);
            accessibilityAddress_ = reply.isValid() ? reply.value() : QString();
            return !accessibilityAddress_.isEmpty();
        });
        QDBusConnection::disconnectFromBus(QStringLiteral("vorlen-test-session"));
        if (!answered) {
            *why = QStringLiteral("the accessibility bus did not come up");
        }
        return answered;
    }
    ~AccessibilityBus()
    {
        launcher_.terminate();
        if (!launcher_.waitForFinished(5000)) {
            launcher_.kill();
            launcher_.waitForFinished();
        }
    }
    const QString& accessibilityAddress() const { return accessibilityAddress_; }
    const QProcessEnvironment& environment() const { return environment_; }

private:
    std::unique_ptr<SessionBus> session_;
    QProcess launcher_;
    QString sessionAddress_;
    QString accessibilityAddress_;
    QProcessEnvironment environment_;
};

TEST(AtSpiSecureFieldProbeTest, SeesTheFocusedPasswordFieldOfAnAccessibleApplication)
{
    QString why;
    const auto server = XServer::start({}, &why);
    if (!server) {
        GTEST_SKIP() << why.toStdString();
    }
    AccessibilityBus bus;
    if (!bus.start(server->display(), &why)) {
        GTEST_SKIP() << why.toStdString();
    }
    AtSpiSecureFieldProbe probe(bus.accessibilityAddress());
    ASSERT_TRUE(probe.isAvailable());
    EXPECT_FALSE(probe.focusedSecureField());

    QProcess window;
    QProcessEnvironment environment = bus.environment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    window.setProcessEnvironment(environment);
    window.start(QStringLiteral(VORLEN_PASSWORD_FIELD_WINDOW), {});
    ASSERT_TRUE(waitUntil([&] {
        window.waitForReadyRead(100);
        return window.canReadLine() && window.readLine().startsWith("ready");
    }));

    window.write("password\n");
    window.waitForBytesWritten(10000);
    std::optional<QRect> field;
    EXPECT_TRUE(waitUntil([&] { return (field = probe.focusedSecureField()).has_value(); }));
    if (field) {
        EXPECT_GT(field->width(), 0);
        EXPECT_GT(field->height(), 0);
    }
    window.write("plain\n");
    window.waitForBytesWritten(10000);
    EXPECT_TRUE(waitUntil([&] { return !probe.focusedSecureField().has_value(); }));

    window.write("quit\n");
    window.waitForBytesWritten(10000);
    window.waitForFinished(10000);
}

#endif

TEST(AtSpiSecureFieldProbeTest, WithoutABusItIsUnavailable)
{
    AtSpiSecureFieldProbe probe(QStringLiteral("unix:path=/nonexistent/vorlen-test-bus"));
    EXPECT_FALSE(probe.isAvailable());
    EXPECT_FALSE(probe.focusedSecureField());
}

} // namespace
} // namespace vorlen
