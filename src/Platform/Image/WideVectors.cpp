/*
 * Answers whether AVX2 loops may run, from a processor check made once and a switch read on each
 * call.
 */
#include "Platform/Image/WideVectors.h"

#include <atomic>

namespace vorlen {

namespace {

std::atomic<bool> wideVectorsAllowed{true};

} // namespace

bool useWideVectors()
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool hasAvx2 = __builtin_cpu_supports("avx2");
    // Relaxed order suffices: the flag publishes no other data.
    return hasAvx2 && wideVectorsAllowed.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

void allowWideVectorsForTesting(bool allowed)
{
    wideVectorsAllowed.store(allowed, std::memory_order_relaxed);
}

} // namespace vorlen
