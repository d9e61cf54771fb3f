#pragma once

namespace vorlen {

// Keeps FFmpeg's own log to errors, so encoder banners and statistics never mix with our output on stderr.
// Call once at start-up, before any media work.
void quietMediaLogging();

} // namespace vorlen
