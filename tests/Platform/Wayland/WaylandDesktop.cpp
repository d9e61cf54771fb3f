#include "Platform/Wayland/WaylandDesktop.h"

#include "BuiltFile.h"
#include "Platform/Process/HostClock.h"
#include "helpers/MachinePauseWatch.h"

#include <QProcessEnvironment>
#include <QRegularExpression>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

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

WaylandDesktop::WaylandDesktop() : pauses_(std::make_unique<MachinePauseWatch>()) {}

std::unique_ptr<WaylandDesktop> WaylandDesktop::start(QString* failure, int stepMilliseconds)
{
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qEnvironmentVariableIsEmpty("SWAYSOCK")) {
        *failure = QStringLiteral("not inside the headless Wayland desktop: run these tests through "
                                  "scripts/wayland-chain run (CTest does)");
        return nullptr;
    }
    std::unique_ptr<WaylandDesktop> desktop(new WaylandDesktop());
    desktop->stepSeconds_ = stepMilliseconds / 1000.0;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    desktop->window_.setProcessEnvironment(environment);
    desktop->window_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    desktop->window_.start(builtFile(VORLEN_MOVING_WINDOW), {QString::number(stepMilliseconds)});
    if (!desktop->window_.waitForStarted(5000)) {
        *failure = QStringLiteral("the moving window did not start: %1").arg(desktop->window_.errorString());
        return nullptr;
    }
    const double deadline = hostTimeNow() + 10;
    while (!desktop->window_.canReadLine() && desktop->window_.state() == QProcess::Running &&
           hostTimeNow() < deadline) {
        desktop->window_.waitForReadyRead(100);
    }
    const QRegularExpressionMatch started = QRegularExpression(QStringLiteral("^clock started at (\\d+)$"))
                                                .match(QString::fromUtf8(desktop->window_.readLine()).trimmed());
    if (!started.hasMatch()) {
        *failure = QStringLiteral("the moving window did not say when its clock started");
        return nullptr;
    }
    desktop->clockStart_ = started.captured(1).toDouble() / 1000;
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

double WaylandDesktop::pausedSeconds(double from, double to) const
{
    return pauses_->pausedSeconds(from, to);
}

void WaylandDesktop::sleepRunning(double seconds) const
{
    const double from = hostTimeNow();
    // A pause is known once it is over: the end moves on by each one seen meanwhile.
    for (double end = from + seconds; hostTimeNow() < end; end = from + seconds + pausedSeconds(from, hostTimeNow())) {
        sleepUntilHostTime(end);
    }
}

double WaylandDesktop::runningMilliseconds(int fromStep, int toStep) const
{
    const double from = clockStart_ + fromStep * stepSeconds_;
    const double to = clockStart_ + toStep * stepSeconds_;
    return (to - from - pausedSeconds(from, to)) * 1000;
}

} // namespace vorlen::test
