#pragma once

#include "Agent/Framework/AgentTool.h"

#include <vector>

namespace vorlen::AgentToolbox {

// The style list in two halves, joined by makeStyleTools() in this order.
// set_canvas, set_background, list_backgrounds, set_screen, set_cursor:
std::vector<AgentTool> makeLookStyleTools();
// set_camera, add_camera_scene, remove_camera_scene, set_keystrokes, set_audio, add_music, add_sound_effect,
// apply_style_preset, set_motion_blur:
std::vector<AgentTool> makeCameraAndSoundStyleTools();

} // namespace vorlen::AgentToolbox
