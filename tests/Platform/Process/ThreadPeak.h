#pragma once

#include <QDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace vorlen::test {

// The most threads the process ran at once while it lives, beyond those running when it was made (its own
// sampling thread not counted). Samples /proc/self/task every half millisecond: a decoder's worker threads live as
// long as its file is open, far longer than that.
class ThreadPeak {
public:
    ThreadPeak() : before_(threadsNow())
    {
        sampler_ = std::thread([this] {
            while (!stop_.load()) {
                most_.store(std::max(most_.load(), threadsNow() - 1));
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
