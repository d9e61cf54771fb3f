#pragma once

// The tools of the camera, keystroke, audio, music, look and motion-blur half of the style list, one maker each.
// Internal to Agent/Tools.

#include "Agent/Framework/AgentTool.h"

namespace vorlen::AgentToolbox {

// CameraTools.cpp
AgentTool setCameraTool();
AgentTool addCameraSceneTool();
AgentTool removeCameraSceneTool();
// CameraAndSoundStyleTools.cpp
AgentTool setKeystrokesTool();
AgentTool setAudioTool();
// SoundTools.cpp
AgentTool addMusicTool();
AgentTool addSoundEffectTool();
// PresetTools.cpp
AgentTool applyStylePresetTool();
AgentTool setMotionBlurTool();

} // namespace vorlen::AgentToolbox
