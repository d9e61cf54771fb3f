#pragma once

namespace vorlen {

// Names the calling thread as debuggers, `top -H` and crash reports show it; the system keeps the first 15
// bytes. Thread: the calling thread.
void setCurrentThreadName(const char* name);

} // namespace vorlen
