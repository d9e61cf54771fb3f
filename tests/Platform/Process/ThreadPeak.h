#pragma once

#include <QDir>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <thread>

namespace vorlen::test {

// The most threads the process ran at once while it lives, beyond those running when it was made (its own
// sampling thread not counted). Samples /proc/self/task every half millisecond and counts only what was held over
// kHeldSamples samples in a row: a decoder's worker threads live as long as its file is open, far longer than
// that, while a pool's threads coming and going on a busy machine can add a few for an instant.
class ThreadPeak {
public:
    static constexpr std::size_t kHeldSamples = 10;

    ThreadPeak() : before_(threadsNow())
    {
        sampler_ = std::thread([this] {
            std::array<int, kHeldSamples> recent{};
            std::size_t taken = 0;
            while (!stop_.load()) {
                recent[taken % kHeldSamples] = threadsNow() - 1;
                ++taken;
                if (taken >= kHeldSamples) {
                    most_.store(std::max(most_.load(), *std::min_element(recent.begin(), recent.end())));
                }
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
    }
    ~ThreadPeak() { stop(); }
    ThreadPeak(const ThreadPeak&) = delete;
    ThreadPeak& operator=(const ThreadPeak&) = delete;

    // Stops sampling; the most threads seen beyond the count at the start.
    int stop()
    {
        stop_.store(true);
        if (sampler_.joinable()) {
            sampler_.join();
        }
        return std::max(0, most_.load() - before_);
    }

    static int threadsNow()
    {
        return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
    }

private:
    const int before_;
    std::atomic<int> most_{0};
    std::atomic<bool> stop_{false};
    std::thread sampler_;
};

} // namespace vorlen::test
