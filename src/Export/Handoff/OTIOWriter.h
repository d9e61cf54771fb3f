#pragma once

#include "Base/JSONValue.h"
#include "Export/Handoff/NLEItem.h"

#include <vector>

namespace vorlen {

// Builds the OpenTimelineIO tree of a hand-off: one video track per layer role, audio tracks by lane, gaps for
// holes, speed changes as LinearTimeWarp and what the format cannot hold (positions, levels, fades) in each
// clip's metadata under "vorlen". Items without an asset and titles appear only in the timeline's metadata.
// Stateless.
class OTIOWriter {
public:
    OTIOWriter() = delete;

    static JSONValue timeline(const NLEPlan& plan, const std::vector<NLEItem>& items);
};

} // namespace vorlen
