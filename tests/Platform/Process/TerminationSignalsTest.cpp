#include "Platform/Process/TerminationSignals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>

#include <poll.h>

#include <sys/wait.h>
#include <unistd.h>

namespace vorlen {
namespace {

// In a child process, as the handlers belong to the whole process: the first signal is handed to the process, which
// says so through the pipe and goes on; another kind of signal is ignored then (a logout sends SIGHUP right behind
// SIGTERM); the same one again ends it by that signal, after the clean-up of install().
TEST(TerminationSignalsTest, TheFirstSignalIsCaughtAndTheSameOneAgainEndsTheProcess)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeEnds[0]);
            const int out = pipeEnds[1];
            // A runner started in the background may ignore some; ignored signals are left alone by design.
            for (const int watched : {SIGTERM, SIGINT, SIGHUP}) {
                std::signal(watched, SIG_DFL);
            }
            TerminationSignals::install([out] { (void)write(out, "x", 1); });
            TerminationSignals::catchFirst([out](int caught) {
                const char word = caught == SIGTERM ? 't' : caught == SIGINT ? 'i' : 'h';
                (void)write(out, &word, 1);
            });
            (void)write(out, "r", 1);
            for (;;) {
                pause();
            }
        }
        close(pipeEnds[1]);
        char word = 0;
        ASSERT_EQ(read(pipeEnds[0], &word, 1), 1);
        EXPECT_EQ(word, 'r');
        ASSERT_EQ(kill(child, signal), 0);
        ASSERT_EQ(read(pipeEnds[0], &word, 1), 1);
        EXPECT_EQ(word, signal == SIGTERM ? 't' : signal == SIGINT ? 'i' : 'h');
        // Still running: the process ends itself when it is ready.
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, WNOHANG), 0);
        const int other = signal == SIGHUP ? SIGTERM : SIGHUP;
        ASSERT_EQ(kill(child, other), 0);

        ASSERT_EQ(kill(child, signal), 0);
        ASSERT_EQ(read(pipeEnds[0], &word, 1), 1);
        EXPECT_EQ(word, 'x') << "the clean-up before the end did not run";
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal);
        close(pipeEnds[0]);
    }
}

// Qt ends the process with exit() from inside the event loop when the display goes, and a logout's signal can come
// while exit() destroys the process's statics: the function given to catchFirst() is still whole then, and the
// signal still reaches it. In a child process: an exit handler made before the functions were given runs after
// the statics made with them are gone; it sends the signal and waits for the function's answer.
int terminationExitPipe[2];
int terminationAnswerPipe[2];

void terminationSignalDuringExit()
{
    ::kill(::getpid(), SIGTERM);
    pollfd answer{terminationAnswerPipe[0], POLLIN, 0};
    (void)::poll(&answer, 1, 10000);
}

TEST(TerminationSignalsTest, TheCaughtFunctionOutlivesTheStaticsThatExitDestroys)
{
    ASSERT_EQ(pipe(terminationExitPipe), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(terminationExitPipe[0]);
        (void)pipe(terminationAnswerPipe);
        for (const int watched : {SIGTERM, SIGINT, SIGHUP}) {
            std::signal(watched, SIG_DFL);
        }
        // Last of the exit handlers: the test program's own, made before the fork, are not for this process.
        std::atexit([] { ::_exit(0); });
        std::atexit(terminationSignalDuringExit);
        // Says when the function given is destroyed.
        struct Sentinel {
            ~Sentinel() { (void)write(terminationExitPipe[1], "d", 1); }
        };
        TerminationSignals::catchFirst([sentinel = std::make_shared<Sentinel>()](int) {
            (void)write(terminationExitPipe[1], "t", 1);
            (void)write(terminationAnswerPipe[1], "t", 1);
        });
        (void)write(terminationExitPipe[1], "r", 1);
        std::exit(1);
    }
    close(terminationExitPipe[1]);
    std::string heard;
    char byte = 0;
    while (read(terminationExitPipe[0], &byte, 1) == 1) {
        heard += byte;
    }
    close(terminationExitPipe[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(heard, "rt") << "r: ready, t: the signal caught, d: the function destroyed";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the process did not end by its own exit";
}

} // namespace
} // namespace vorlen
