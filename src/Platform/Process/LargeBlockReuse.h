#pragma once

namespace vorlen {

// While at least one LargeBlockReuse lives, memory blocks of frame size that are freed stay with the allocator
// and serve the next request of that size, instead of going back to the system and being faulted in (and
// zeroed by the kernel) again: a long render or export allocates and frees several frame-sized pictures per frame,
// and without this a sixth of its CPU time went to page faults. Pictures made through Frame.h and the video
// reader have blocks of their own (FrameBlocks.h), which the heap's free gaps would otherwise hold resident. When
// the last one ends, the unused memory of both is given back and blocks of up to 32 MB keep coming from the heap.
// While one lives, the process also gets no transparent huge pages (x264 asks for them for padded planes, whose
// padding they would make resident); the earlier setting comes back with the last one.
// Thread: any thread; scopes on several threads nest.
class LargeBlockReuse {
public:
    LargeBlockReuse();
    ~LargeBlockReuse();
    LargeBlockReuse(const LargeBlockReuse&) = delete;
    LargeBlockReuse& operator=(const LargeBlockReuse&) = delete;

    // Scopes alive now (for tests).
    static int activeCount();
};

} // namespace vorlen
