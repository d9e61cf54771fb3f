#pragma once

namespace vorlen {

// The heavy image operations split each call across this many threads (OpenCV's pool, shared by the process).
// Results do not depend on the count: every operation gives the same bytes with 1 thread and with N.
// Thread: any thread; a change applies to calls that start afterwards.

// The number of threads an image operation may use (the number of cores unless set).
int imageThreadCount();

// Sets that number; 0 or less goes back to one per core.
void setImageThreadCount(int threads);

} // namespace vorlen
