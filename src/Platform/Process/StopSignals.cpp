/*
 * Runs the work on a second thread while the calling thread waits for stop signals. The handler
 * writes the signal's number into a process-wide pipe, and run() polls that pipe together with a
 * second one, which the worker writes to when done. The first signal calls onStop on the calling
 * thread, outside the handler, so it is not bound to what a handler may call; a later one puts the
 * earlier dispositions back and is raised again. This path ends once the worker has been joined.
 */
#include "Platform/Process/StopSignals.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace vorlen {

namespace {

constexpr std::array kStopSignals{SIGINT, SIGTERM};

// Where the handler reports a signal; -1 while no run watches.
std::atomic<int> signalWriteFd{-1};

// Keeps to calls allowed in a signal handler. The pipe is non-blocking, so when it is full the
// byte is dropped rather than the interrupted thread held up; errno is put back because that
// thread may be about to read it.
void onStopSignal(int signal)
{
    const int savedErrno = errno;
    const int fd = signalWriteFd.load();
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signal);
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

struct SignalPipe {
    int readFd = -1;
    int writeFd = -1;
};

// Made once and never closed: a handler that loaded the descriptor just before a run ended still writes into
// this pipe, never into a file that reused the number.
const SignalPipe& signalPipe()
{
    static const SignalPipe pipe = [] {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
            return SignalPipe{};
        }
        return SignalPipe{fds[0], fds[1]};
    }();
    return pipe;
}

// Reads what is waiting without blocking; returns the number of bytes read into `bytes`.
std::size_t readWaiting(int fd, unsigned char* bytes, std::size_t capacity)
{
    for (;;) {
        const ssize_t count = ::read(fd, bytes, capacity);
        if (count >= 0) {
            return std::size_t(count);
        }
        if (errno != EINTR) {
            return 0;
        }
    }
}

// Holds the handlers for one run and puts back only those it installed; clearing the installed_
// flags lets the destructor call restore() again without effect.
class Dispositions {
public:
    // Installs the handler for each stop signal the process does not ignore.
    Dispositions()
    {
        for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
            struct sigaction current {};
            if (::sigaction(kStopSignals[i], nullptr, &current) != 0 || current.sa_handler == SIG_IGN) {
                continue;
            }
            struct sigaction handler {};
            handler.sa_handler = onStopSignal;
            sigemptyset(&handler.sa_mask);
            handler.sa_flags = SA_RESTART;
            if (::sigaction(kStopSignals[i], &handler, &previous_[i]) == 0) {
                installed_[i] = true;
            }
        }
    }
    Dispositions(const Dispositions&) = delete;
    Dispositions& operator=(const Dispositions&) = delete;
    ~Dispositions() { restore(); }

    void restore()
    {
        for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
            if (installed_[i]) {
                ::sigaction(kStopSignals[i], &previous_[i], nullptr);
                installed_[i] = false;
            }
        }
    }

private:
    std::array<struct sigaction, kStopSignals.size()> previous_{};
    std::array<bool, kStopSignals.size()> installed_{};
};

class Pipe {
public:
    Pipe()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) == 0) {
            readFd = fds[0];
            writeFd = fds[1];
        }
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe()
    {
        for (const int fd : {readFd, writeFd}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    bool isOpen() const { return readFd >= 0; }

    int readFd = -1;
    int writeFd = -1;
};

std::atomic<bool> runActive{false};

} // namespace

int StopSignals::run(const std::function<int()>& work, const std::function<void()>& onStop)
{
    const SignalPipe& stopPipe = signalPipe();
    bool wasActive = false;
    // A run inside another, or one without a pipe, does the work on the calling thread and leaves
    // the dispositions as they are.
    if (stopPipe.readFd < 0 || !runActive.compare_exchange_strong(wasActive, true)) {
        return work();
    }
    Pipe done;
    if (!done.isOpen()) {
        runActive = false;
        return work();
    }
    unsigned char stale[64];
    // Signals left from an earlier run must not stop this one. A full buffer means more may wait:
    // 70 bytes take two reads, 64 and then 6.
    while (readWaiting(stopPipe.readFd, stale, sizeof stale) == sizeof stale) {
    }

    int result = 0;
    {
        Dispositions dispositions;
        signalWriteFd = stopPipe.writeFd;
        std::thread worker([&] {
            result = work();
            const unsigned char byte = 1;
            while (::write(done.writeFd, &byte, 1) < 0 && errno == EINTR) {
            }
        });
        int stopCount = 0;
        for (;;) {
            pollfd watched[2] = {{done.readFd, POLLIN, 0}, {stopPipe.readFd, POLLIN, 0}};
            const int ready = ::poll(watched, 2, -1);
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            // Completion is looked at first, so a signal that arrives together with it no longer
            // calls onStop.
            if (ready < 0 || watched[0].revents != 0) {
                break;
            }
            unsigned char received[16];
            const std::size_t count = readWaiting(stopPipe.readFd, received, sizeof received);
            for (std::size_t i = 0; i < count; ++i) {
                if (++stopCount == 1) {
                    onStop();
                } else {
                    // Raised under the earlier disposition, which by default ends the process: a
                    // second Ctrl+C then gets out of work that does not stop.
                    signalWriteFd = -1;
                    dispositions.restore();
                    ::raise(received[i]);
                }
            }
        }
        // The join makes the worker's write to `result` visible here.
        worker.join();
        signalWriteFd = -1;
    }
    runActive = false;
    return result;
}

} // namespace vorlen
