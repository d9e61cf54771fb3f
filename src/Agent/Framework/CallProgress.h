#pragma once

#include "Agent/Framework/ToolCall.h"

#include <QString>

#include <functional>
#include <memory>

namespace vorlen {

// Carries the progress of work on other threads to a running tool call: each report reaches the call's progress
// on the main thread with a fixed message, at most one per whole percent and never below one already delivered.
// Destroying the object (when the call ends) closes it: reports still queued or sent later are dropped, so
// nothing reaches a finished call.
// Thread: made and destroyed on the main thread; the function from reporter() may be called from any thread and
// may outlive this object.
class CallProgress {
public:
    CallProgress(ToolCall::Progress progress, QString message);
    ~CallProgress();
    CallProgress(const CallProgress&) = delete;
    CallProgress& operator=(const CallProgress&) = delete;
    CallProgress(CallProgress&&) = delete;
    CallProgress& operator=(CallProgress&&) = delete;

    // Takes a fraction 0…1 from any thread; does nothing without a QCoreApplication or once closed.
    std::function<void(double fraction)> reporter() const;

private:
    struct Gate;
    std::shared_ptr<Gate> gate_;
};

} // namespace vorlen
