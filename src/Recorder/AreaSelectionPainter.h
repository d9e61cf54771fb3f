#pragma once

#include "Services/Recorder/AreaSelectionModel.h"
#include "Services/Recorder/RecorderPickers.h"

class QPainter;

namespace vorlen {

class PickerOverlay;

// Draws one overlay of the area picker outside arrange mode: the display dimmed around the selection, and on the
// selection's display its border, thirds while it is dragged, its handles once finished and its size; without a
// selection, the window a click would pick and the hint.
// Thread: main thread only.
namespace AreaSelectionPainter {

// `canArrange` puts the arrange key in the hint, `canPickWindows` the click on a window (where the configuration
// allows window picks).
void paint(QPainter& painter, const PickerOverlay& overlay, const AreaSelectionModel& selection,
           const AreaPickerConfig& config, bool canArrange, bool canPickWindows);

} // namespace AreaSelectionPainter

} // namespace vorlen
