#pragma once

namespace vorlen {

// Names the calling thread as tools such as top and gdb show it. The kernel keeps at most 15 bytes; a longer
// name is cut. Does nothing where the system refuses.
void nameCurrentThread(const char* name);

} // namespace vorlen
