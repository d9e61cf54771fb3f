#pragma once

#include <cstddef>

namespace vorlen {

// Memory for frame-sized pictures, mapped from the system block by block instead of carved from the heap. A
// render allocates and frees several frame-sized pictures per frame among many small allocations; in the heap
// the small ones settle in the gaps the large ones leave, so the next large one needs fresh memory and the
// holes stay resident (an export held over 150 MB of free heap at its peak). Blocks given back are kept for the
// next request of about their size, up to kKeptBytes, so reuse costs no page faults; beyond that the oldest go
// back to the system. While a peak scope lives (a long render or export), more is kept as long as mapped blocks,
// used and unused, stay within the most that were in use at once since the scope began: a burst of blocks given
// back then serves the next burst instead of being mapped and faulted in again, and the memory mapped for blocks
// never rises above what the render itself needed at its peak. Blocks ask the system for transparent huge pages.
// Thread: any thread, locked inside.
class FrameBlocks {
public:
    // Requests below this size are left to the heap.
    static constexpr std::size_t kSmallestBlock = std::size_t(1) << 20;
    // Unused blocks kept for reuse.
    static constexpr std::size_t kKeptBytes = std::size_t(32) << 20;

    struct Block {
        void* data = nullptr; // page-aligned; null when the system refused the memory
        std::size_t capacity = 0;
    };

    FrameBlocks() = delete;

    // A block of at least `bytes` (kSmallestBlock or more). Its contents are undefined: a reused block holds what
    // its last user left.
    static Block take(std::size_t bytes);
    // Gives a block from take() back; a null block is ignored.
    static void give(Block block);
    // Returns every unused block to the system.
    static void releaseUnused();

    // Scopes that keep unused blocks up to the peak of blocks in use (see above); they nest. The peak starts
    // at what is in use when the outermost begins; when it ends, what is kept shrinks to kKeptBytes again.
    static void beginPeakScope();
    static void endPeakScope();

    // Unused bytes kept now, and blocks mapped in all (for tests).
    static std::size_t keptBytes();
    static std::size_t mappedBlocks();
};

} // namespace vorlen
