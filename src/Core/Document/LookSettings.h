#pragma once

// Every look setting a project carries, for code that needs them all.
#include "Core/Document/AudioSettings.h"
#include "Core/Document/AutoZoomSettings.h"
#include "Core/Document/BackgroundSettings.h"
#include "Core/Document/CameraSettings.h"
#include "Core/Document/CanvasSettings.h"
#include "Core/Document/CursorSettings.h"
#include "Core/Document/GridPosition.h"
#include "Core/Document/KeystrokeSettings.h"
#include "Core/Document/MotionSettings.h"
#include "Core/Document/ScreenStyle.h"
