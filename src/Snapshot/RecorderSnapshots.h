#pragma once

namespace vorlen {

// The recorder chrome's scenes ("recorder.*"): the real toolbar, pill, countdown, teleprompter and post-recording
// card with fixed sample state over plain backdrops, so the pictures are the same on every machine: no camera,
// microphone, screen or recording is consulted.
// Thread: main thread only.
namespace RecorderSnapshots {

void add();

} // namespace RecorderSnapshots

} // namespace vorlen
