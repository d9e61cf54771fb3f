#include "Services/Recorder/CountdownController.h"

#include <utility>

namespace vorlen {

bool CountdownController::start(int seconds, std::function<void(bool ranOut)> done)
{
    if (seconds <= 0) {
        done(true);
        return false;
    }
    number_ = seconds;
    done_ = std::move(done);
    timer_ = clock_.startRepeating(1.0, [this] { tick(); });
    if (onChange) {
        onChange();
    }
    return true;
}

void CountdownController::cancel()
{
    finish(false);
}

void CountdownController::tick()
{
    if (number_ < 2) {
        finish(true);
        return;
    }
    --number_;
    if (onChange) {
        onChange();
    }
}

void CountdownController::finish(bool ranOut)
{
    timer_.reset();
    // The answer may end this controller's life: nothing after it touches members.
    if (auto done = std::exchange(done_, nullptr)) {
        done(ranOut);
    }
}

} // namespace vorlen
