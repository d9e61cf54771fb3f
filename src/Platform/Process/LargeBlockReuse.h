#pragma once

namespace vorlen {

// While at least one LargeBlockReuse lives, memory blocks of frame size that are freed stay with the allocator
// and serve the next request of that size, instead of going back to the system and being faulted in (and
// zeroed by the kernel) again: a long render or export allocates and frees several frame-sized pictures per frame,
// and without this a sixth of its CPU time went to page faults. Pictures made through Frame.h and the video
// reader have blocks of their own (FrameBlocks.h), which the heap's free gaps would otherwise hold resident; while a
// scope lives those are kept up to the most the render had in use at once (FrameBlocks' peak scope). When
// the last one ends, the unused memory of both is given back and blocks of up to 32 MB keep coming from the heap.
// A scope may also turn transparent huge pages off for the process while it lives (x264 asks for them for
// padded planes, whose padding they would make resident); the earlier setting comes back when the last such scope
// ends. With huge pages kept, frame blocks get them where the system gives them on request.
// Thread: any thread; scopes on several threads nest.
class LargeBlockReuse {
public:
    enum class HugePages { off, kept };

    explicit LargeBlockReuse(HugePages hugePages = HugePages::off);
    ~LargeBlockReuse();
    LargeBlockReuse(const LargeBlockReuse&) = delete;
    LargeBlockReuse& operator=(const LargeBlockReuse&) = delete;

    // Scopes alive now (for tests).
    static int activeCount();

private:
    const HugePages hugePages_;
};

} // namespace vorlen
