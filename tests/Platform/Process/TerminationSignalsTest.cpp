#include "Platform/Process/TerminationSignals.h"

#include <gtest/gtest.h>

#include <csignal>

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

} // namespace
} // namespace vorlen
