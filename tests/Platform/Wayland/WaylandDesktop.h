#pragma once

#include <QProcess>
#include <QSize>
#include <QString>

#include <memory>

namespace vorlen::test {

class MachinePauseWatch;

// The headless Wayland desktop these tests run in (scripts/wayland-chain: sway, PipeWire, the screen cast portal)
// with a full-screen window on it whose picture keeps changing (tests/helpers/MovingWindow.cpp): green #108020, a
// red top-left quarter, a white square moving across the bottom half, and the clock of its steps along the bottom
// edge (tests/helpers/MovingWindowClock.h).
// The machine these tests run on may be stopped from outside for a second or more (a virtual machine whose host
// pauses all its processors at once): nothing on the desktop paints, composites or captures then, so a capture's
// gaps are judged by the time the machine ran (pausedSeconds, runningMilliseconds).
class WaylandDesktop {
public:
    // The output scripts/wayland-chain makes unless WAYLAND_CHAIN_SIZE says otherwise.
    static constexpr QSize kScreenSize{1280, 720};

    // Fails, saying why in `failure`, when the tests do not run inside the chain or the window does not show
    // within ten seconds. The square and the clock step every `stepMilliseconds`.
    static std::unique_ptr<WaylandDesktop> start(QString* failure, int stepMilliseconds = 16);
    ~WaylandDesktop();

    // Seconds of the host time span [from, to] (hostTimeNow) during which a processor this program may run on was
    // stopped for longer than any scheduling delay: no picture could be painted or taken then.
    double pausedSeconds(double from, double to) const;
    // Sleeps until the machine has run for `seconds` from now, the time it was stopped not counted.
    void sleepRunning(double seconds) const;
    // Milliseconds from the window's clock step `fromStep` to `toStep` during which the machine ran: how long a
    // capture that showed `fromStep` and then `toStep` itself went without a newer picture.
    double runningMilliseconds(int fromStep, int toStep) const;

private:
    WaylandDesktop();
    QProcess window_;
    // Host time of the window's clock step 0, and its step in seconds.
    double clockStart_ = 0;
    double stepSeconds_ = 0;
    std::unique_ptr<MachinePauseWatch> pauses_;
};

} // namespace vorlen::test
