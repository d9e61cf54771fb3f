#pragma once

#include "Services/Recorder/RecorderClock.h"

#include <functional>
#include <memory>

namespace vorlen {

// One countdown before a take or a self-timer screenshot: shows N, N − 1, … 1, one step per second, and reports
// true N seconds after it began, or false at once when cancelled (Escape). The caller is answered exactly once,
// whichever of the last tick and a cancel comes first. The panel view observes `number` through onChange.
//
//   idle ──start(N ≥ 1)──▶ counting ──last tick──▶ finished(true)
//     │                       └──────cancel()─────▶ finished(false)
//     └──start(N ≤ 0)──▶ finished(true), nothing shown
//
// Thread: main thread only. Not reused: one controller per countdown.
class CountdownController {
public:
    explicit CountdownController(RecorderClock& clock) : clock_(clock) {}

    // Begins counting; `done` receives the result once. With `seconds` 0 or less `done(true)` is called before
    // start returns and nothing is shown. Returns whether a countdown is on show.
    bool start(int seconds, std::function<void(bool ranOut)> done);
    // Escape: ends the countdown with false. Does nothing once finished.
    void cancel();

    // The number on show.
    int number() const { return number_; }
    bool isCounting() const { return timer_ != nullptr; }
    std::function<void()> onChange;

private:
    void tick();
    void finish(bool ranOut);

    RecorderClock& clock_;
    int number_ = 0;
    std::unique_ptr<RecorderTimer> timer_;
    std::function<void(bool)> done_;
};

} // namespace vorlen
