/*
 * Checks the secure field probe against a real window on a private X server and accessibility bus,
 * and against an address with no bus behind it. The window is steered by lines written to its
 * input, while the probe learns of focus only over the bus, so the test polls for each change
 * instead of expecting it at once.
 */
#include "Platform/Capture/AtSpiSecureFieldProbe.h"

#include "BuiltFile.h"
#include "Platform/Capture/AccessibilityBus.h"
#include "Platform/Capture/XServer.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include <chrono>
#include <functional>

namespace vorlen {
namespace {

using test::AccessibilityBus;
using test::waitUntil;
using test::XServer;

#ifdef VORLEN_PASSWORD_FIELD_WINDOW

TEST(AtSpiSecureFieldProbeTest, SeesTheFocusedPasswordFieldOfAnAccessibleApplication)
{
    QString why;
    // A machine that cannot run the server or the bus skips the test rather than failing it. The
    // locals depend on those above them and are destroyed in reverse order, the window first.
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
    // Qt must open the window on the X server and expose its accessibility tree without waiting
    // for a screen reader to be noticed.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    window.setProcessEnvironment(environment);
    window.start(builtFile(VORLEN_PASSWORD_FIELD_WINDOW), {});
    ASSERT_TRUE(waitUntil([&] {
        // Reading needs this wait to take in new output; canReadLine then keeps a half-arrived
        // line from being consumed.
        window.waitForReadyRead(100);
        return window.canReadLine() && window.readLine().startsWith("ready");
    }));

    // The window's accessibility bridge joins the bus on its own time after "ready", and a focus move made before
    // that is never reported: the move is made again until the probe hears of one.
    const auto moveFocusUntil = [&](const char* line, const std::function<bool()>& seen) {
        return waitUntil([&] {
            window.write(line);
            window.waitForBytesWritten(10000);
            return waitUntil(seen, std::chrono::seconds(2));
        });
    };
    std::optional<QRect> field;
    // "plain" goes first so that every retry is a real change of focus, even if the password field
    // already had it.
    EXPECT_TRUE(moveFocusUntil("plain\npassword\n", [&] { return (field = probe.focusedSecureField()).has_value(); }));
    if (field) {
        EXPECT_GT(field->width(), 0);
        EXPECT_GT(field->height(), 0);
    }
    EXPECT_TRUE(moveFocusUntil("plain\n", [&] { return !probe.focusedSecureField().has_value(); }));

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
