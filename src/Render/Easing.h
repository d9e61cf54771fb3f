#pragma once

#include "Core/Document/AutoZoomSettings.h"

// The curves that shape zooming in and out, and the cursor and ending animations. Each takes a progress, clamps it
// to [0, 1] (a NaN progress counts as 0) and returns the eased value: 0 at 0 and 1 at 1 for every curve and
// motion. Only the bouncy zoom-in leaves [0, 1] in between (peak about 1.053 near 0.636).
// Thread: pure functions; call from any thread.
namespace vorlen::Easing {

// 6x⁵ − 15x⁴ + 10x³.
double smooth(double progress);
// stable: 1 − (1 − x)³; fluid: smooth; bouncy: 1 + 2.2 (x − 1)³ + 1.2 (x − 1)², overshooting 1.
double zoomIn(double progress, ZoomMotion motion);
// stable: 1 − (1 − x)^2.2; fluid and bouncy: smooth.
double zoomOut(double progress, ZoomMotion motion);

} // namespace vorlen::Easing
