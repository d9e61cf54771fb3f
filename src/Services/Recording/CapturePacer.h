#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace vorlen {

// Calls `tick` every `periodSeconds` on a thread of its own ("vorlen.pacer"), the first call one period after
// construction, until stopped. Ticks that fall behind are not made up: the next one is the next period boundary.
// Thread: construct and stop from one owner thread; `tick` runs on the pacer's thread.
class CapturePacer {
public:
    CapturePacer(double periodSeconds, std::function<void()> tick);
    // Stops it.
    ~CapturePacer();
    CapturePacer(const CapturePacer&) = delete;
    CapturePacer& operator=(const CapturePacer&) = delete;

    // Returns once the thread has ended; a tick in progress finishes first. Must not be called from `tick`.
    void stop();

private:
    void run();

    double periodSeconds_;
    std::function<void()> tick_;
    std::mutex mutex_;
    // Guarded by mutex_:
    bool stopping_ = false;
    std::condition_variable wake_;
    std::thread thread_;
};

} // namespace vorlen
