#include "Platform/Process/FrameBlocks.h"

#include <sys/mman.h>

#include <algorithm>
#include <deque>
#include <mutex>

namespace vorlen {

namespace {

constexpr std::size_t kGranule = std::size_t(64) << 10;

struct Pool {
    std::mutex lock;
    std::deque<FrameBlocks::Block> unused; // oldest first
    std::size_t unusedBytes = 0;
    std::size_t mapped = 0;
    std::size_t mappedBytes = 0;
    int peakScopes = 0;
    std::size_t peakInUseBytes = 0; // while peakScopes > 0
};

Pool& pool()
{
    static Pool* shared = new Pool; // never destroyed: pictures may outlive static destruction
    return *shared;
}

void unmap(const FrameBlocks::Block& block)
{
    munmap(block.data, block.capacity);
}

// Takes the oldest unused blocks out of `shared` while more is kept than it may keep; the caller unmaps them.
// Locked by the caller.
std::deque<FrameBlocks::Block> takeSurplus(Pool& shared)
{
    std::deque<FrameBlocks::Block> surplus;
    const auto overKept = [&] {
        return shared.unusedBytes > FrameBlocks::kKeptBytes &&
               (shared.peakScopes == 0 || shared.mappedBytes > shared.peakInUseBytes);
    };
    while (overKept()) {
        const FrameBlocks::Block oldest = shared.unused.front();
        shared.unused.pop_front();
        shared.unusedBytes -= oldest.capacity;
        shared.mappedBytes -= oldest.capacity;
        --shared.mapped;
        surplus.push_back(oldest);
    }
    return surplus;
}

void unmapAll(const std::deque<FrameBlocks::Block>& blocks)
{
    for (const FrameBlocks::Block& block : blocks) {
        unmap(block);
    }
}

} // namespace

FrameBlocks::Block FrameBlocks::take(std::size_t bytes)
{
    const std::size_t wanted = (std::max(bytes, std::size_t(1)) + kGranule - 1) / kGranule * kGranule;
    // A kept block up to an eighth larger serves; a larger one would waste more than it saves.
    const std::size_t largest = wanted + wanted / 8;
    Pool& shared = pool();
    {
        const std::scoped_lock locked(shared.lock);
        auto best = shared.unused.end();
        for (auto it = shared.unused.begin(); it != shared.unused.end(); ++it) {
            if (it->capacity >= wanted && it->capacity <= largest &&
                (best == shared.unused.end() || it->capacity < best->capacity)) {
                best = it;
            }
        }
        if (best != shared.unused.end()) {
            const Block found = *best;
            shared.unused.erase(best);
            shared.unusedBytes -= found.capacity;
            shared.peakInUseBytes = std::max(shared.peakInUseBytes, shared.mappedBytes - shared.unusedBytes);
            return found;
        }
    }
    void* data = mmap(nullptr, wanted, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) {
        return {};
    }
    // In 2 MB pages a frame faults in with a few hundred times fewer faults and misses the TLB far less. Only a
    // request: the system may give no huge pages, or the process may have turned them off.
    madvise(data, wanted, MADV_HUGEPAGE);
    const std::scoped_lock locked(shared.lock);
    ++shared.mapped;
    shared.mappedBytes += wanted;
    shared.peakInUseBytes = std::max(shared.peakInUseBytes, shared.mappedBytes - shared.unusedBytes);
    return Block{data, wanted};
}

void FrameBlocks::give(Block block)
{
    if (block.data == nullptr) {
        return;
    }
    std::deque<Block> surplus;
    {
        Pool& shared = pool();
        const std::scoped_lock locked(shared.lock);
        shared.unused.push_back(block);
        shared.unusedBytes += block.capacity;
        surplus = takeSurplus(shared);
    }
    unmapAll(surplus);
}

void FrameBlocks::releaseUnused()
{
    std::deque<Block> unused;
    {
        Pool& shared = pool();
        const std::scoped_lock locked(shared.lock);
        unused.swap(shared.unused);
        shared.mapped -= unused.size();
        shared.mappedBytes -= shared.unusedBytes;
        shared.unusedBytes = 0;
    }
    unmapAll(unused);
}

void FrameBlocks::beginPeakScope()
{
    Pool& shared = pool();
    const std::scoped_lock locked(shared.lock);
    if (shared.peakScopes++ == 0) {
        shared.peakInUseBytes = shared.mappedBytes - shared.unusedBytes;
    }
}

void FrameBlocks::endPeakScope()
{
    std::deque<Block> surplus;
    {
        Pool& shared = pool();
        const std::scoped_lock locked(shared.lock);
        if (shared.peakScopes > 0 && --shared.peakScopes == 0) {
            surplus = takeSurplus(shared);
        }
    }
    unmapAll(surplus);
}

std::size_t FrameBlocks::keptBytes()
{
    Pool& shared = pool();
    const std::scoped_lock locked(shared.lock);
    return shared.unusedBytes;
}

std::size_t FrameBlocks::mappedBlocks()
{
    Pool& shared = pool();
    const std::scoped_lock locked(shared.lock);
    return shared.mapped;
}

} // namespace vorlen
