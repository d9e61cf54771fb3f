#pragma once

#include "Platform/Capture/AccessibilityBus.h"
#include "Platform/Capture/XServer.h"
#include "Shell/Launch/TreeWalker.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

namespace vorlen::test {

// A screen reader beside the person: `bus` started on `server`'s display, the program's `environment` pointed at it
// with accessibility on, the reader's `tree` of it, listening for the program's events as a reader does when
// `listens`, and `walker` reading the whole tree all along (the suite's TearDown() finishes it). Skips the test
// when the bus or the walker cannot start; the caller checks IsSkipped() and HasFatalFailure().
inline void startScreenReader(const XServer& server, AccessibilityBus& bus, QProcessEnvironment& environment,
                              std::unique_ptr<AccessibleTree>& tree, TreeWalker& walker, bool listens = true)
{
    QString why;
    if (!bus.start(server.display(), &why)) {
        GTEST_SKIP() << why.toStdString();
    }
    const QString session = bus.environment().value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), session);
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    if (!walker.start(bus.accessibilityAddress(), session, server.display(), environment, &why)) {
        GTEST_SKIP() << why.toStdString();
    }
    tree = std::make_unique<AccessibleTree>(bus.accessibilityAddress());
    if (listens) {
        ASSERT_TRUE(tree->listenForEvents()) << "the accessibility registry took no event listener";
    }
}

// Waits for the started program `app` on the reader's bus and returns its application there; fails the test when it
// never shows.
inline void waitForProgramOnTheBus(const AccessibleTree& tree, const QProcess& app,
                                   std::optional<Accessible>& application)
{
    ASSERT_TRUE(waitUntil([&] { return (application = tree.application(app.processId())).has_value(); },
                          std::chrono::seconds(60)))
        << "the program never showed on the accessibility bus";
}

// The showing control of that role and name in the program's window whose name starts with `window`, once it is
// there (none after `seconds`).
inline std::optional<Accessible> controlIn(const AccessibleTree& tree, const Accessible& application,
                                           const QString& window, const QString& role, const QString& name,
                                           int seconds = 60)
{
    std::optional<Accessible> found;
    waitUntil(
        [&] {
            const std::optional<Accessible> top = tree.window(application, window);
            return top && (found = tree.find(*top, role, name)).has_value();
        },
        std::chrono::seconds(seconds));
    return found;
}

} // namespace vorlen::test
