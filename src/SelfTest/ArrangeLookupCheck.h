#pragma once

#include "SelfTest/SelfTestReport.h"
#include "Services/Recording/CaptureContent.h"

#include <QRectF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vorlen::CaptureSelfTest {

// The "arrange" report: whether the window mover finds each of up to 12 ordinary windows of other programs (at
// least 100 x 80 points) and reads the frame the window list has for it. `windows`: the list, front to back, in
// global points (origin at the bottom left of the primary screen); `frameOf`: the mover's frame of a window in
// top-left-based screen points, absent when it finds none; `primaryHeight`: the primary screen's height, for the
// flip between the two. `trusted` false gives the failing check "accessibility" only (X11 needs no permission).
// Thread: main thread; asks the display server.
SimpleReport runArrangeLookup(const std::vector<WindowInfo>& windows,
                              const std::function<std::optional<QRectF>(std::uint32_t window)>& frameOf,
                              double primaryHeight, bool trusted = true);

// The same on the X server `display` (empty: the environment's), through the X11 window mover.
SimpleReport arrangeReport(const QString& display);

} // namespace vorlen::CaptureSelfTest
