#pragma once

namespace vorlen {

// Makes every timeline lane reachable by assistive technologies: the lane is a list named after it, and each item
// it draws is a child with the item's name, its place on screen and a press action that clicks it as a pointer
// would. Safe to call more than once.
// Thread: main thread only.
void installLaneAccessibility();

} // namespace vorlen
