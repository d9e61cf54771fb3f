#pragma once

#include "BuiltFile.h"
#include "Platform/Capture/AccessibilityBus.h"
#include "Platform/Capture/XServer.h"
#include "Shell/Launch/PersonDesktop.h"
#include "Shell/Launch/TreeWalker.h"

#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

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

// How a ScreenReaderSuite's reader and program run: whether the reader listens for the program's events (see
// startScreenReader()), and where the program's output goes.
struct ScreenReaderOptions {
    bool listens = true;
    QProcess::ProcessChannelMode programChannels = QProcess::ForwardedChannels;
};

// A PersonDesktopSuite with a screen reader beside the person from SetUp() on (startScreenReader(): `bus_`,
// `tree_`, the suite's walker), and the program found on the reader's bus (`application_`) by launch(). A suite
// with checks of its own before the reader starts makes them before it calls this SetUp().
template <class Suite, class Base = testing::Test> class ScreenReaderSuite : public PersonDesktopSuite<Suite, Base> {
protected:
    using Desktop = PersonDesktopSuite<Suite, Base>;

    ScreenReaderSuite() = default;
    explicit ScreenReaderSuite(ScreenReaderOptions options) : options_(options) {}

    void SetUp() override
    {
        Desktop::SetUp();
        if (this->IsSkipped() || this->HasFatalFailure()) {
            return;
        }
        startScreenReader(*this->server_, bus_, this->environment_, tree_, this->walker_, options_.listens);
    }

    // Starts the program (with `arguments`) and waits for it on the accessibility bus once `window` shows.
    void launch(const QStringList& arguments, const QString& window)
    {
        this->app_.setProcessEnvironment(this->environment_);
        this->app_.setProcessChannelMode(options_.programChannels);
        this->app_.start(builtFile(VORLEN_BINARY), arguments);
        ASSERT_TRUE(this->app_.waitForStarted());
        ASSERT_TRUE(this->waitForWindow(window)) << "no window " << window.toStdString();
        waitForProgramOnTheBus(*tree_, this->app_, application_);
    }

    // The showing control of that role and name in the program's window whose name starts with `window`, once it
    // is there (none after `seconds`).
    std::optional<Accessible> control(const QString& window, const QString& role, const QString& name,
                                      int seconds = 60) const
    {
        return controlIn(*tree_, *application_, window, role, name, seconds);
    }

    // A person's click in the middle of a control found in the tree; false when it has no place on screen.
    bool clickControl(const std::optional<Accessible>& node) const
    {
        const std::optional<QRect> box = node ? tree_->extents(*node) : std::nullopt;
        if (!box || box->isEmpty()) {
            return false;
        }
        this->click(box->center());
        return true;
    }

    // The program's windows on screen; an open menu is one of them.
    qsizetype shownWindows() const
    {
        return this->xdotool({"search", "--onlyvisible", "--classname", "vorlen"})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
            .size();
    }

    AccessibilityBus bus_;
    std::unique_ptr<AccessibleTree> tree_;
    std::optional<Accessible> application_;

private:
    ScreenReaderOptions options_;
};

} // namespace vorlen::test
