#include "Platform/Process/TerminationSignals.h"

#include "Platform/Process/ThreadName.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <thread>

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

std::mutex& functionMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Guarded by functionMutex().
std::function<void()>& storedFunction()
{
    static std::function<void()> function;
    return function;
}

void watch(int readFd)
{
    nameCurrentThread("vorlen-signals");
    unsigned char byte = 0;
    for (;;) {
        const ssize_t count = ::read(readFd, &byte, 1);
        if (count == 1) {
            break;
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        return;
    }
    std::function<void()> function;
    {
        const std::scoped_lock lock(functionMutex());
        function = storedFunction();
    }
    if (function) {
        function();
    }
    std::signal(byte, SIG_DFL);
    ::raise(byte);
}

} // namespace

void TerminationSignals::install(std::function<void()> beforeExit)
{
    {
        const std::scoped_lock lock(functionMutex());
        storedFunction() = std::move(beforeExit);
    }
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

} // namespace vorlen
