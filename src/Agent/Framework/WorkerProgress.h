#pragma once

#include "Agent/Framework/ProgressThrottle.h"
#include "Agent/Framework/ToolCall.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace vorlen {

// The progress and cancellation of a tool's worker thread: the worker reports fractions from its own thread,
// and they reach the call's progress callback on the main thread, one per whole percent, with `message`.
// Dropping the object (the call ended or was dropped) stops the worker at its next check and silences any
// report still on its way.
// Thread: made and dropped on the main thread; reporter() and cancelFlag() are used from the worker.
class WorkerProgress {
public:
    WorkerProgress(ToolCall::Progress progress, QString message);
    ~WorkerProgress();
    WorkerProgress(const WorkerProgress&) = delete;
    WorkerProgress& operator=(const WorkerProgress&) = delete;

    // A callback for the worker; it may outlive this object.
    std::function<void(double fraction)> reporter() const;
    // Becomes true when this object is dropped; shared with the worker.
    std::shared_ptr<std::atomic<bool>> cancelFlag() const { return cancel_; }

private:
    struct Gate {
        ToolCall::Progress progress;
        QString message;
        ProgressThrottle throttle;
        std::atomic<bool> open{true};
    };
    std::shared_ptr<Gate> gate_;
    std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
};

} // namespace vorlen
