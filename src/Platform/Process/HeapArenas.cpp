#include "Platform/Process/HeapArenas.h"

#include "Platform/Process/FrameBlocks.h"
#include "Platform/Process/LargeBlockReuse.h"

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vorlen {

void HeapArenas::limit(int most)
{
    mallopt(M_ARENA_MAX, std::max(1, most));
}

int HeapArenas::count()
{
    char* text = nullptr;
    std::size_t size = 0;
    FILE* stream = open_memstream(&text, &size);
    if (stream == nullptr) {
        return 0;
    }
    malloc_info(0, stream);
    std::fclose(stream);
    int heaps = 0;
    // glibc 2.36 writes one <heap nr="…"> element per arena.
    for (const char* at = text; (at = std::strstr(at, "<heap nr=")) != nullptr; ++at) {
        ++heaps;
    }
    std::free(text);
    return heaps;
}

void HeapArenas::returnFreeMemory()
{
    if (LargeBlockReuse::activeCount() > 0) {
        return;
    }
    // The frame blocks kept for the next picture would otherwise stay mapped through the rest: 32 MB at most,
    // beside whatever the next run or scrub maps again.
    FrameBlocks::releaseUnused();
    malloc_trim(0);
}

} // namespace vorlen
