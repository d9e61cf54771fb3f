#pragma once

// A take whose program dies: the work runs in a forked child, which is killed with SIGKILL (nothing of its own runs
// then) once it says it got where the test wants it. What it left on disk is what such a program leaves.

#include <cerrno>
#include <csignal>
#include <functional>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vorlen {

// What became of the child runUntilKilled() started.
struct KilledChild {
    // The child answered before it was killed (false when it could not start, or died first).
    bool hasAnswered = false;
    // Its answer: it got where the test wants it.
    bool isReady = false;
    // SIGKILL ended it.
    bool wasKilled = false;
};

// Forks; the child runs `untilReady`, answers with its result and waits; the parent kills it once it has answered,
// reaps it and returns. `untilReady` runs only in the child, a copy of this process with only the calling thread.
inline KilledChild runUntilKilled(const std::function<bool()>& untilReady)
{
    KilledChild outcome;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return outcome;
    }
    const pid_t child = fork();
    if (child < 0) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return outcome;
    }
    if (child == 0) {
        close(pipeEnds[0]);
        const char word = untilReady() ? 'R' : 'F';
        (void)write(pipeEnds[1], &word, 1);
        for (;;) {
            pause();
        }
    }
    close(pipeEnds[1]);
    char word = 0;
    ssize_t got = 0;
    do {
        got = read(pipeEnds[0], &word, 1);
    } while (got < 0 && errno == EINTR);
    close(pipeEnds[0]);
    kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    outcome.hasAnswered = got == 1;
    outcome.isReady = outcome.hasAnswered && word == 'R';
    outcome.wasKilled = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    return outcome;
}

} // namespace vorlen
