#include "Platform/Process/LargeBlockReuse.h"

#include "Platform/Process/FrameBlocks.h"

#include <malloc.h>
#include <sys/prctl.h>

#include <mutex>

namespace vorlen {

namespace {

// Above every picture a render allocates (a 4K BGRA frame is 33 MB), so none is mapped on its own.
constexpr int kMapThresholdBytes = 64 * 1024 * 1024;
// Free memory at the top of a heap kept rather than trimmed.
constexpr int kTrimThresholdBytes = 1024 * 1024 * 1024;
// Setting a threshold turns glibc's sliding ones off for good; afterwards they stay where the sliding ones end
// up once large blocks have come and gone (its ceiling for mapping, and twice that for trimming).
constexpr int kLaterMapThresholdBytes = 32 * 1024 * 1024;
constexpr int kLaterTrimThresholdBytes = 64 * 1024 * 1024;

std::mutex& scopeLock()
{
    static std::mutex lock;
    return lock;
}

int scopes = 0;             // guarded by scopeLock()
int hugePagesOffScopes = 0; // guarded by scopeLock()
int hugePagesWereOff = 0;   // guarded by scopeLock()

} // namespace

LargeBlockReuse::LargeBlockReuse(HugePages hugePages) : hugePages_(hugePages)
{
    const std::scoped_lock locked(scopeLock());
    if (hugePages_ == HugePages::off && hugePagesOffScopes++ == 0) {
        hugePagesWereOff = prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0) == 1 ? 1 : 0;
        prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
    }
    if (scopes++ == 0) {
        FrameBlocks::beginPeakScope();
        mallopt(M_MMAP_THRESHOLD, kMapThresholdBytes);
        mallopt(M_TRIM_THRESHOLD, kTrimThresholdBytes);
    }
}

LargeBlockReuse::~LargeBlockReuse()
{
    const std::scoped_lock locked(scopeLock());
    if (hugePages_ == HugePages::off && --hugePagesOffScopes == 0) {
        prctl(PR_SET_THP_DISABLE, hugePagesWereOff, 0, 0, 0);
    }
    if (--scopes == 0) {
        mallopt(M_MMAP_THRESHOLD, kLaterMapThresholdBytes);
        mallopt(M_TRIM_THRESHOLD, kLaterTrimThresholdBytes);
        FrameBlocks::endPeakScope();
        FrameBlocks::releaseUnused();
        malloc_trim(0);
    }
}

int LargeBlockReuse::activeCount()
{
    const std::scoped_lock locked(scopeLock());
    return scopes;
}

} // namespace vorlen
