#pragma once

#include <functional>

namespace vorlen {

// Lets a process put something back (a switched display mode) when SIGTERM, SIGINT or SIGHUP would end it, and
// still end it the way that signal ends it; or lets it end by itself, cleanly, on the first of them. The handler
// only notes the signal; the work runs on an ordinary thread, where it may take locks and talk to servers.
// Thread: any; process-wide.
class TerminationSignals {
public:
    TerminationSignals() = delete;

    // From now on, a signal that ends the process runs `beforeExit` on a watcher thread first; then the signal's
    // default action is put back and the signal raised again. Installs the handlers on the first call (of this or
    // of catchFirst()); a later call replaces the function. A signal the process ignored when the handlers were
    // installed stays ignored. `beforeExit` must not wait for the thread that the signal interrupted.
    static void install(std::function<void()> beforeExit);

    // While `onSignal` is set, the first of those signals does not end the process: it calls `onSignal` with the
    // signal's number on the watcher thread, and the process ends itself when it is ready. The same signal again
    // ends it as install() says, so a second Ctrl+C still gets out of a process that hangs; the other two are
    // ignored from then on, as a logout sends SIGHUP right behind SIGTERM. Empty puts the plain ending back.
    // `onSignal` must be quick: post the work to the thread that does it.
    static void catchFirst(std::function<void(int signal)> onSignal);
};

} // namespace vorlen
