#pragma once

// Notes when the machine itself stopped running, for tests that judge real-time work: the virtual machines the
// tests run on stop every processor now and then, and nothing on them paints, plays or takes a picture meanwhile.

#include "Platform/Process/HostClock.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vorlen::test {

// When the processors this program may run on were stopped: one thread pinned to each, waking every 10 ms, notes a
// wake later than a loaded machine's scheduler ever makes a sleeping thread wait. Seen on the test machines: all
// processors stopped within 5 ms of each other for 0.4-2.6 s, about every 12 s, with nothing of these tests running.
class MachinePauseWatch {
public:
    MachinePauseWatch()
    {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0) {
            return;
        }
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &allowed)) {
                threads_.emplace_back([this, cpu] { watch(cpu); });
            }
        }
    }

    ~MachinePauseWatch()
    {
        stopping_ = true;
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }

    MachinePauseWatch(const MachinePauseWatch&) = delete;
    MachinePauseWatch& operator=(const MachinePauseWatch&) = delete;

    double pausedSeconds(double from, double to) const
    {
        std::vector<std::pair<double, double>> spans;
        {
            const std::scoped_lock lock(mutex_);
            spans = pauses_;
        }
        // A pause of any one processor counts: each stage of the desktop's pipeline may be the one stopped on it.
        std::sort(spans.begin(), spans.end());
        double paused = 0;
        double coveredUntil = from;
        for (const auto& [start, end] : spans) {
            const double clippedStart = std::max(start, coveredUntil);
            const double clippedEnd = std::min(end, to);
            if (clippedEnd > clippedStart) {
                paused += clippedEnd - clippedStart;
            }
            coveredUntil = std::max(coveredUntil, clippedEnd);
        }
        return paused;
    }

private:
    static constexpr double kPeriodSeconds = 0.01;
    static constexpr double kPauseSeconds = 0.15;

    void watch(int cpu)
    {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        if (pthread_setaffinity_np(pthread_self(), sizeof(one), &one) != 0) {
            return;
        }
        double before = hostTimeNow();
        while (!stopping_.load(std::memory_order_relaxed)) {
            sleepUntilHostTime(before + kPeriodSeconds);
            const double now = hostTimeNow();
            if (now - before > kPauseSeconds) {
                const std::scoped_lock lock(mutex_);
                pauses_.emplace_back(before, now);
            }
            before = now;
        }
    }

    std::atomic<bool> stopping_{false};
    std::vector<std::thread> threads_;
    mutable std::mutex mutex_;
    std::vector<std::pair<double, double>> pauses_;
};

} // namespace vorlen::test
