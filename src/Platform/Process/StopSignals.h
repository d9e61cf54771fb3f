#pragma once

#include <functional>

namespace vorlen {

// Turns the stop signals (SIGINT, as Ctrl+C sends, and SIGTERM) into a call on a waiting thread while a long piece
// of work runs, so that the work can be cancelled and clean up instead of the process ending half-way.
// Thread: signal dispositions belong to the whole process, so one run at a time per process; a second run
// started while one is active runs its work without watching.
class StopSignals {
public:
    StopSignals() = delete;

    // Runs `work` on a thread of its own and blocks the calling thread until it returns; returns its result.
    // While it runs, the first stop signal calls `onStop` on the calling thread (never inside the signal handler);
    // `onStop` must not wait for `work`. A further stop signal puts back the dispositions found at the start and
    // raises the signal again, so a second Ctrl+C ends the process as it normally would. A signal the process
    // ignored at the start (a job started in the background) stays ignored. The dispositions found at the start
    // are restored before returning. When the signals cannot be watched (no file descriptor left) `work` runs
    // unwatched.
    static int run(const std::function<int()>& work, const std::function<void()>& onStop);
};

} // namespace vorlen
