#pragma once

namespace vorlen {

// Makes Qt's accessibility describe QScrollArea and QAbstractScrollArea (the class itself, and subclasses Qt has no
// interface of its own for) with the same children as Qt's interface: the viewport, then the container of each
// shown scroll bar and the shown corner widget. Unlike Qt's, a child asked for past the end is no child: the count
// changes as a scroll bar shows or hides, and a screen reader may ask for a child by the count it read just before.
// Idempotent; main thread.
void installScrollAreaAccessibility();

} // namespace vorlen
