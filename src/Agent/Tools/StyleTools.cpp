/*
 * Joins the two halves of the style tool list into one, look tools first, then camera and sound
 * tools.
 */
#include "Agent/Tools/StyleTools.h"

#include "Agent/Framework/AgentToolbox.h"

namespace vorlen::AgentToolbox {

std::vector<AgentTool> makeStyleTools()
{
    std::vector<AgentTool> tools = makeLookStyleTools();
    std::vector<AgentTool> more = makeCameraAndSoundStyleTools();
    tools.insert(tools.end(), more.begin(), more.end());
    return tools;
}

} // namespace vorlen::AgentToolbox
