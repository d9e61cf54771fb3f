#include "Platform/Process/HeapArenas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace vorlen {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kOwnAllocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kOwnAllocator = true;
#else
constexpr bool kOwnAllocator = false;
#endif
#else
constexpr bool kOwnAllocator = false;
#endif

// glibc fixes its arena limit the first time a thread needs a new heap, so the limit only holds when set before
// any thread allocates, as the program's main does. Other tests in this process may have run threads already, so
// the check runs in a fresh copy of the test program.
void allocateFromManyThreadsAndExit(int most)
{
    HeapArenas::limit(most);
    const int before = HeapArenas::count();

    constexpr int kThreads = 32;
    std::mutex mutex;
    std::condition_variable allIn;
    int holding = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&] {
            // Several blocks of a picture row's size, held until every thread holds its own.
            std::vector<void*> blocks;
            for (int j = 0; j < 16; ++j) {
                blocks.push_back(std::malloc(64 * 1024));
                std::memset(blocks.back(), j, 64 * 1024);
            }
            std::unique_lock lock(mutex);
            ++holding;
            allIn.notify_all();
            allIn.wait(lock, [&] { return holding == kThreads; });
            lock.unlock();
            for (void* block : blocks) {
                std::free(block);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const int after = HeapArenas::count();
    std::fprintf(stderr, "heaps before %d, after %d, limit %d\n", before, after, most);
    std::_Exit(before >= 1 && after <= std::max(before, most) ? 0 : 1);
}

// Threads that come and go in numbers, all allocating at once (as a decoder's frame threads and a run's drawers
// do), share the limited heaps instead of each making one that keeps what is freed in it.
TEST(HeapArenasTest, ThreadsAllocatingAtOnceShareTheLimitedHeaps)
{
    if (kOwnAllocator) {
        GTEST_SKIP() << "the sanitizer's allocator stands in for the system's heaps";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(allocateFromManyThreadsAndExit(2), ::testing::ExitedWithCode(0), "heaps before");
}

} // namespace
} // namespace vorlen
