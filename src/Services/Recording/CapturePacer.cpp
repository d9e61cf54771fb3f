#include "Services/Recording/CapturePacer.h"

#include <chrono>
#include <pthread.h>

namespace vorlen {

CapturePacer::CapturePacer(double periodSeconds, std::function<void()> tick)
    : periodSeconds_(periodSeconds), tick_(std::move(tick))
{
    thread_ = std::thread([this] { run(); });
}

CapturePacer::~CapturePacer()
{
    stop();
}

void CapturePacer::stop()
{
    {
        const std::scoped_lock lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void CapturePacer::run()
{
    pthread_setname_np(pthread_self(), "vorlen.pacer");
    // steady_clock is CLOCK_MONOTONIC on Linux, the host clock.
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(periodSeconds_));
    auto next = Clock::now() + period;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            if (wake_.wait_until(lock, next, [this] { return stopping_; })) {
                return;
            }
        }
        tick_();
        const auto now = Clock::now();
        next += period;
        if (next <= now) {
            next = now + period - (now - next) % period;
        }
    }
}

} // namespace vorlen
