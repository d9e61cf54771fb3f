#pragma once

#include <functional>

namespace vorlen {

// Lets a process put something back (a switched display mode) when SIGTERM, SIGINT or SIGHUP would end it, and
// still end it the way that signal ends it. The handler only notes the signal; the work runs on an ordinary
// thread, where it may take locks and talk to servers.
// Thread: any; process-wide.
class TerminationSignals {
public:
    TerminationSignals() = delete;

    // From now on, the first of those signals runs `beforeExit` on a watcher thread; then the signal's default
    // action is put back and the signal raised again. Installs the handlers on the first call only; a later call
    // replaces the function. A signal the process ignored when this was first called stays ignored.
    // `beforeExit` must not wait for the thread that the signal interrupted.
    static void install(std::function<void()> beforeExit);
};

} // namespace vorlen
