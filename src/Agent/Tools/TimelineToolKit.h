#pragma once

// Pieces the timeline tool files share (TimelineTools.cpp, SilenceTools.cpp); not for other catalogues.

#include "Agent/Framework/AgentTool.h"

#include <vector>

namespace vorlen::TimelineToolKit {

// The silence tools, find_silences and remove_silences, in that order.
std::vector<AgentTool> silenceTools();

} // namespace vorlen::TimelineToolKit
