#pragma once

#include "Platform/Capture/AccessibilityBus.h"
#include "Platform/Capture/XServer.h"

#include <QProcessEnvironment>
#include <QString>

#include <gtest/gtest.h>

#include <memory>

namespace vorlen::test {

// A screen reader beside the person: `bus` started on `server`'s display, the program's `environment` pointed at it
// with accessibility on, and the reader's `tree` of it, listening for the program's events as a reader does when
// `listens`. Skips the test when the bus cannot start; the caller checks IsSkipped() and HasFatalFailure().
inline void startScreenReader(const XServer& server, AccessibilityBus& bus, QProcessEnvironment& environment,
                              std::unique_ptr<AccessibleTree>& tree, bool listens = true)
{
    QString why;
    if (!bus.start(server.display(), &why)) {
        GTEST_SKIP() << why.toStdString();
    }
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       bus.environment().value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")));
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    tree = std::make_unique<AccessibleTree>(bus.accessibilityAddress());
    if (listens) {
        ASSERT_TRUE(tree->listenForEvents()) << "the accessibility registry took no event listener";
    }
}

} // namespace vorlen::test
