#pragma once

#include <functional>
#include <memory>

namespace vorlen {

// A repeating timer; dropping it stops it.
class RecorderTimer {
public:
    virtual ~RecorderTimer() = default;
};

// The recorder's sense of time and of the main loop: the host clock the take's timeline is stamped with, repeating
// timers (the elapsed tick, the countdown) and work posted to run after the current call returns. Tests drive a
// virtual one, so countdowns and ticks need no sleeps.
// Thread: main thread only.
class RecorderClock {
public:
    virtual ~RecorderClock() = default;
    // Host seconds (CLOCK_MONOTONIC for the real clock).
    virtual double now() const = 0;
    // Calls `tick` every `intervalSeconds` on the main thread until the returned timer is dropped; the first call
    // comes one interval from now. Keeps firing while menus are open or the mouse drags.
    [[nodiscard]] virtual std::unique_ptr<RecorderTimer> startRepeating(double intervalSeconds,
                                                                        std::function<void()> tick) = 0;
    // Runs `work` on the main thread once the current call has returned.
    virtual void post(std::function<void()> work) = 0;
};

// The host clock and the Qt main loop; needs a Qt application for the timers and posted work.
class SystemRecorderClock final : public RecorderClock {
public:
    double now() const override;
    std::unique_ptr<RecorderTimer> startRepeating(double intervalSeconds, std::function<void()> tick) override;
    void post(std::function<void()> work) override;
};

} // namespace vorlen
