#pragma once

// Every look setting a project carries, for code that needs them all.
#include "Core/AudioSettings.h"
#include "Core/AutoZoomSettings.h"
#include "Core/BackgroundSettings.h"
#include "Core/CameraSettings.h"
#include "Core/CanvasSettings.h"
#include "Core/CursorSettings.h"
#include "Core/GridPosition.h"
#include "Core/KeystrokeSettings.h"
#include "Core/MotionSettings.h"
#include "Core/ScreenStyle.h"
