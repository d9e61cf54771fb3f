#pragma once

#include "Services/Recorder/PillModel.h"
#include "Services/Recorder/RecorderClock.h"
#include "Services/Recorder/RecordingStatusItem.h"
#include "Services/Recorder/TakeEngine.h"

#include <memory>
#include <optional>

namespace vorlen {

// One take, from its creation after the countdown until it is saved, thrown away or has failed: its engine, the
// pill's and the status item's models and the elapsed tick. isStopping is set once the take is being stopped,
// discarded or restarted and never cleared; a stop also sets stopHost, and isFinishing once its save has begun.
// Thread: main thread only.
struct RecordingSession {
    explicit RecordingSession(std::unique_ptr<TakeEngine> takeEngine) : engine(std::move(takeEngine)) {}

    const std::unique_ptr<TakeEngine> engine;
    PillModel pill;
    RecordingStatusItem status;
    std::unique_ptr<RecorderTimer> tick;
    bool isStopping = false;
    std::optional<double> stopHost;
    bool isFinishing = false;
    // Whether the chrome shows the pill and the status item now.
    bool isPillShown = false;
    bool isStatusShown = false;
};

} // namespace vorlen
