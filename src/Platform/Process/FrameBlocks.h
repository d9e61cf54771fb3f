#pragma once

#include <cstddef>

namespace vorlen {

// Memory for frame-sized pictures, mapped from the system block by block instead of carved from the heap. A
// render allocates and frees several frame-sized pictures per frame among many small allocations; in the heap
// the small ones settle in the gaps the large ones leave, so the next large one needs fresh memory and the
// holes stay resident (an export held over 150 MB of free heap at its peak). Blocks given back are kept for the
// next request of about their size, up to kKeptBytes, so reuse costs no page faults; beyond that the oldest go
// back to the system. Blocks ask the system for transparent huge pages.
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

    // Unused bytes kept now, and blocks mapped in all (for tests).
    static std::size_t keptBytes();
    static std::size_t mappedBlocks();
};

} // namespace vorlen
