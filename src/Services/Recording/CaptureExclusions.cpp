/*
 * Keeps one process-wide set of window numbers behind a mutex; add() and remove() ignore numbers
 * that fail the same range check.
 */
#include "Services/Recording/CaptureExclusions.h"

#include <limits>
#include <mutex>

namespace vorlen::CaptureExclusions {

namespace {

struct Registry {
    std::mutex mutex;
    // Guarded by mutex:
    std::set<std::uint32_t> windowNumbers;
};

Registry& registry()
{
    static Registry shared;
    return shared;
}

// Keeps the casts to 32 bits exact: 4294967297 would otherwise wrap to 1 and name another window.
bool isWindowNumber(std::int64_t number)
{
    return number >= 1 && number <= std::numeric_limits<std::uint32_t>::max();
}

} // namespace

void add(std::int64_t windowNumber)
{
    if (!isWindowNumber(windowNumber)) {
        return;
    }
    Registry& shared = registry();
    const std::scoped_lock lock(shared.mutex);
    shared.windowNumbers.insert(std::uint32_t(windowNumber));
}

// The set holds a number once, so one remove() undoes repeated add() calls for it.
void remove(std::int64_t windowNumber)
{
    if (!isWindowNumber(windowNumber)) {
        return;
    }
    Registry& shared = registry();
    const std::scoped_lock lock(shared.mutex);
    shared.windowNumbers.erase(std::uint32_t(windowNumber));
}

// Returns a copy made under the lock, so later changes don't reach the caller.
std::set<std::uint32_t> windowNumbers()
{
    Registry& shared = registry();
    const std::scoped_lock lock(shared.mutex);
    return shared.windowNumbers;
}

void resetForTesting()
{
    Registry& shared = registry();
    const std::scoped_lock lock(shared.mutex);
    shared.windowNumbers.clear();
}

} // namespace vorlen::CaptureExclusions
