#pragma once

#include <QProcess>
#include <QSize>
#include <QString>

#include <memory>

namespace vorlen::test {

// The headless Wayland desktop these tests run in (scripts/wayland-chain: sway, PipeWire, the screen cast portal)
// with a full-screen window on it whose picture keeps changing (tests/helpers/MovingWindow.cpp): green #108020, a
// red top-left quarter, a white square moving across the bottom half, and the clock of its steps along the bottom
// edge (tests/helpers/MovingWindowClock.h).
class WaylandDesktop {
public:
    // The output scripts/wayland-chain makes unless WAYLAND_CHAIN_SIZE says otherwise.
    static constexpr QSize kScreenSize{1280, 720};

    // Fails, saying why in `failure`, when the tests do not run inside the chain or the window does not show
    // within ten seconds. The square and the clock step every `stepMilliseconds`.
    static std::unique_ptr<WaylandDesktop> start(QString* failure, int stepMilliseconds = 16);
    ~WaylandDesktop();

private:
    WaylandDesktop() = default;
    QProcess window_;
};

} // namespace vorlen::test
