#pragma once

namespace vorlen {

// The allocator's heaps (glibc's arenas). Each thread that allocates is given a heap, a new one while fewer than
// eight per core exist, and every heap keeps the memory freed in it for later rather than giving it back. A
// long-lived program whose threads come and go in numbers (a decoder's frame threads, a run's drawing threads,
// the thread pool) ends up with dozens of heaps, each holding the freed pictures of the threads that last used
// it: an editing session of play, scrub and edit grew by a gigabyte of free heap that way.
// Thread: any thread.
class HeapArenas {
public:
    HeapArenas() = delete;

    // The editor's heaps: with two, a session of play, scrub and edit held its memory flat; with four it still
    // grew, and with glibc's limit (64 on eight cores) it grew by 700 MB in three minutes.
    static constexpr int kEditorMost = 2;

    // The heaps threads share from now on: at most `most` (at least 1) in all, the first heap included; heaps
    // made before stay. For a long-lived program at its start, before it starts threads.
    static void limit(int most);
    // Heaps the allocator has now, the first one included.
    static int count();
    // Gives the whole free pages inside every heap back to the system (a heap keeps its free memory otherwise,
    // and what decoders and pictures freed lies scattered between blocks in use), and the frame blocks kept for
    // reuse (FrameBlocks.h). Takes milliseconds, and the pages given back cost a fault each when used again: for
    // moments of rest, such as playback stopping. Does nothing while a LargeBlockReuse scope lives (an export
    // reuses its freed blocks).
    static void returnFreeMemory();
};

} // namespace vorlen
