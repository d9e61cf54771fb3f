#pragma once

#include "Platform/Capture/ScreenSource.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace vorlen {

// Hands a screen source's deliveries to its handlers on a thread of its own, in the order given, so a slow handler
// (the writer opening its movie on the first picture, a busy moment) never makes the source miss a slot: the frames
// wait here meanwhile, each stamped with its own slot's time.
// Thread: deliver(), picturesWaiting() and end() from the source's pacing thread; the handlers run on the hand-off's
// thread, named `threadName`, one call at a time; join() and the destructor from the source's owner.
class ScreenFrameHandOff {
public:
    ScreenFrameHandOff(ScreenSource::FrameHandler onFrame, ScreenSource::StopHandler onStop, const char* threadName);
    // Ends without an error unless end() was called, then joins.
    ~ScreenFrameHandOff();
    ScreenFrameHandOff(const ScreenFrameHandOff&) = delete;
    ScreenFrameHandOff& operator=(const ScreenFrameHandOff&) = delete;

    // Queues `frame` for the frame handler; never waits for it. Once the handler returned, the hand-off's copy of
    // the picture is gone before the next frame is handed over.
    void deliver(ScreenFrame frame);
    // Complete frames queued or in the handler: pictures not yet let go of here.
    std::size_t picturesWaiting() const;
    // No frame follows: the handler gets what is queued, then the stop handler, if set, gets `error`, if any.
    void end(std::optional<Error> error);
    // Returns once end() was called and the handlers returned for the last time.
    void join();

private:
    void run(const char* threadName);

    ScreenSource::FrameHandler onFrame_;
    ScreenSource::StopHandler onStop_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    // Guarded by mutex_:
    std::deque<ScreenFrame> frames_;
    std::size_t picturesWaiting_ = 0;
    bool isEnded_ = false;
    std::optional<Error> endError_;
    std::thread thread_;
};

} // namespace vorlen
