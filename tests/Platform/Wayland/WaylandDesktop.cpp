#include "Platform/Wayland/WaylandDesktop.h"

#include "Platform/Process/HostClock.h"

#include <QProcessEnvironment>

namespace vorlen::test {

namespace {

bool waylandDesktopShowsWindow()
{
    QProcess sway;
    sway.start(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_tree")});
    if (!sway.waitForFinished(5000)) {
        sway.kill();
        sway.waitForFinished();
        return false;
    }
    return sway.readAllStandardOutput().contains("\"app_id\": \"vorlen-moving-window\"");
}

} // namespace

std::unique_ptr<WaylandDesktop> WaylandDesktop::start(QString* failure, int stepMilliseconds)
{
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qEnvironmentVariableIsEmpty("SWAYSOCK")) {
        *failure = QStringLiteral("not inside the headless Wayland desktop: run these tests through "
                                  "scripts/wayland-chain run (CTest does)");
        return nullptr;
    }
    std::unique_ptr<WaylandDesktop> desktop(new WaylandDesktop());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    desktop->window_.setProcessEnvironment(environment);
    desktop->window_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    desktop->window_.start(QStringLiteral(VORLEN_MOVING_WINDOW), {QString::number(stepMilliseconds)});
    if (!desktop->window_.waitForStarted(5000)) {
        *failure = QStringLiteral("the moving window did not start: %1").arg(desktop->window_.errorString());
        return nullptr;
    }
    const double deadline = hostTimeNow() + 10;
    while (!waylandDesktopShowsWindow()) {
        if (hostTimeNow() > deadline || desktop->window_.state() != QProcess::Running) {
            *failure = QStringLiteral("the moving window did not show on the Wayland desktop");
            return nullptr;
        }
        sleepUntilHostTime(hostTimeNow() + 0.05);
    }
    // The first full-screen frames are still being laid out.
    sleepUntilHostTime(hostTimeNow() + 0.3);
    return desktop;
}

WaylandDesktop::~WaylandDesktop()
{
    if (window_.state() != QProcess::NotRunning) {
        window_.terminate();
        if (!window_.waitForFinished(3000)) {
            window_.kill();
            window_.waitForFinished();
        }
    }
}

} // namespace vorlen::test
