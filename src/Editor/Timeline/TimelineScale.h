#pragma once

#include <QString>

#include <optional>

namespace vorlen {

// The timeline's horizontal scale and scrolling rules, shared by the panel and every lane: time t lies at content
// x = t × pixelsPerSecond, and a visible-area x is a content x less the scroll offset. Pure functions of their
// arguments.
namespace TimelineScale {

inline constexpr double kMinPixelsPerSecond = 1;
inline constexpr double kMaxPixelsPerSecond = 800;
// Room the content keeps past the end of the timeline, and the margin a fit leaves.
inline constexpr double kTrailingRoom = 160;
inline constexpr double kFitMargin = 60;
inline constexpr double kFollowMargin = 60;
inline constexpr double kFollowLead = 80;
inline constexpr double kScaleTolerance = 0.0001;

// `pixels` held to 1 … 800; not a number gives 1.
double clamped(double pixels);
// Width of the scrolled content.
double contentWidth(double visibleWidth, double duration, double pixelsPerSecond);
// The scale that fits `duration` into the visible width less 60; none for a duration of 0 or less.
std::optional<double> fitScale(double visibleWidth, double duration);
// The scroll offset after the scale went from `oldScale` to `newScale`, keeping the visible-area x `anchor` still;
// without an anchor, the playhead where it is while visible, else the middle of the view. Never negative.
double anchoredOffset(double oldScale, double newScale, std::optional<double> anchor, double offset,
                      double visibleWidth, double playhead);
// Where to scroll so the playing playhead at `seconds` stays in view (80 from the left edge once it comes within
// 60 of the right edge or leaves on the left); none when it needs no scroll.
std::optional<double> followOffset(double seconds, double pixelsPerSecond, double offset, double visibleWidth);
// Seconds between the ruler's labelled ticks: the first of 0.1 … 600 s at least 70 pixels wide, else 900.
double rulerStep(double pixelsPerSecond);
// The ruler's label of a labelled tick at `seconds` for `step`: "m:ss", or below a second "m:ss.s", or "m:ss.ss"
// for a step of quarter seconds, so that every label names its tick's own time.
QString rulerLabel(double seconds, double step);
// A wheel step over the timeline: the zoom factor of a scroll of `delta` (vertical, else horizontal), e^(delta ×
// k) with delta held to ±40 and k 0.012 for pixel deltas (touchpads), 0.12 for wheel notches; none for 0.
std::optional<double> wheelFactor(double delta, bool precise);

} // namespace TimelineScale

} // namespace vorlen
