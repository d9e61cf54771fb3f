#include "Platform/Process/TerminationSignals.h"

#include "Platform/Process/ThreadName.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace vorlen {

namespace {

constexpr std::array kSignals{SIGTERM, SIGINT, SIGHUP};

int writeFd = -1;

void onSignal(int signal)
{
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(writeFd, &byte, 1);
    errno = savedErrno;
}

struct Handlers {
    std::function<void()> beforeExit;
    std::function<void(int signal)> catcher;
    // The signal the catcher was given; 0 before.
    int caught = 0;
};

// Neither is ever destroyed: the watcher thread may take them while exit() destroys the process's statics, as when
// a library ends the process from inside the event loop (Qt does when the display goes) and a signal follows.
std::mutex& handlersMutex()
{
    static auto* const mutex = new std::mutex;
    return *mutex;
}

// Guarded by handlersMutex().
Handlers& handlers()
{
    static auto* const stored = new Handlers;
    return *stored;
}

// Waits for the next signal's number; 0 when the pipe failed.
int nextSignal(int readFd)
{
    unsigned char byte = 0;
    for (;;) {
        const ssize_t count = ::read(readFd, &byte, 1);
        if (count == 1) {
            return byte;
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        return 0;
    }
}

void watch(int readFd)
{
    nameCurrentThread("vorlen-signals");
    for (;;) {
        const int signal = nextSignal(readFd);
        if (signal == 0) {
            return;
        }
        std::function<void(int)> catcher;
        std::function<void()> beforeExit;
        bool isIgnored = false;
        {
            const std::scoped_lock lock(handlersMutex());
            Handlers& stored = handlers();
            if (stored.catcher && stored.caught == 0) {
                stored.caught = signal;
                catcher = stored.catcher;
            } else if (stored.catcher && stored.caught != signal) {
                isIgnored = true;
            } else {
                beforeExit = stored.beforeExit;
            }
        }
        if (isIgnored) {
            continue;
        }
        if (catcher) {
            catcher(signal);
            continue;
        }
        if (beforeExit) {
            beforeExit();
        }
        std::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
}

void installHandlers()
{
    static const bool installed = [] {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            return false;
        }
        writeFd = fds[1];
        std::thread(watch, fds[0]).detach();
        for (const int signal : kSignals) {
            struct sigaction current {};
            sigaction(signal, nullptr, &current);
            if (current.sa_handler == SIG_IGN) {
                continue;
            }
            struct sigaction action {};
            action.sa_handler = onSignal;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_RESTART;
            sigaction(signal, &action, nullptr);
        }
        return true;
    }();
    (void)installed;
}

} // namespace

void TerminationSignals::install(std::function<void()> beforeExit)
{
    {
        const std::scoped_lock lock(handlersMutex());
        handlers().beforeExit = std::move(beforeExit);
    }
    installHandlers();
}

void TerminationSignals::catchFirst(std::function<void(int signal)> onSignal)
{
    {
        const std::scoped_lock lock(handlersMutex());
        handlers().catcher = std::move(onSignal);
        handlers().caught = 0;
    }
    installHandlers();
}

} // namespace vorlen
