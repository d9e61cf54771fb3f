#pragma once

#include <mutex>
#include <optional>

namespace vorlen {

// Lets progress through only when its whole percent changes, so a busy worker does not flood the client.
// Thread: shouldReport() may be called from any thread.
class ProgressThrottle {
public:
    // True, remembering it, when ⌊fraction × 100⌋ differs from the last percent reported; false for a non-finite
    // fraction.
    bool shouldReport(double fraction);

    // ⌊fraction × 100⌋, held within ±1,000,000; nothing for a non-finite fraction.
    static std::optional<int> percentOf(double fraction);

private:
    std::mutex lock_;
    int last_ = -1;
};

} // namespace vorlen
