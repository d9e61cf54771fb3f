#include "Platform/Process/StopSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <future>
#include <thread>

#include <unistd.h>

namespace vorlen {
namespace {

using namespace std::chrono_literals;

void (*currentHandler(int signal))(int)
{
    struct sigaction current {};
    ::sigaction(signal, nullptr, &current);
    return current.sa_handler;
}

void testHandler(int) {}

// Puts a signal's disposition back when the test ends.
class SavedDisposition {
public:
    explicit SavedDisposition(int signal) : signal_(signal) { ::sigaction(signal_, nullptr, &saved_); }
    ~SavedDisposition() { ::sigaction(signal_, &saved_, nullptr); }
    SavedDisposition(const SavedDisposition&) = delete;
    SavedDisposition& operator=(const SavedDisposition&) = delete;

private:
    int signal_;
    struct sigaction saved_ {};
};

TEST(StopSignalsTest, ReturnsTheResultOfTheWorkWithoutCallingOnStop)
{
    bool stopped = false;
    EXPECT_EQ(StopSignals::run([] { return 7; }, [&] { stopped = true; }), 7);
    EXPECT_FALSE(stopped);
}

// The work runs elsewhere while the waiting thread turns the signal into the call: the work would wait forever
// if the call came from inside the handler on the work's own thread and did not reach the waiter.
TEST(StopSignalsTest, ASignalCallsOnStopOnTheWaitingThreadAndTheHandlerIsRestoredAfterwards)
{
    const SavedDisposition saved(SIGTERM);
    std::signal(SIGTERM, testHandler);
    std::promise<void> stop;
    std::future<void> stopped = stop.get_future();
    std::thread::id onStopThread;
    int stopCount = 0;
    const int status = StopSignals::run(
        [&] {
            ::kill(::getpid(), SIGTERM);
            return stopped.wait_for(30s) == std::future_status::ready ? 0 : 1;
        },
        [&] {
            onStopThread = std::this_thread::get_id();
            if (++stopCount == 1) {
                stop.set_value();
            }
        });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(stopCount, 1);
    EXPECT_EQ(onStopThread, std::this_thread::get_id());
    EXPECT_EQ(currentHandler(SIGTERM), &testHandler);
}

TEST(StopSignalsTest, AnIgnoredSignalStaysIgnored)
{
    const SavedDisposition saved(SIGINT);
    std::signal(SIGINT, SIG_IGN);
    bool ignoredDuringWork = false;
    StopSignals::run(
        [&] {
            ignoredDuringWork = currentHandler(SIGINT) == SIG_IGN;
            return 0;
        },
        [] {});
    EXPECT_TRUE(ignoredDuringWork);
}

TEST(StopSignalsTest, ARunInsideARunIsNotWatched)
{
    const SavedDisposition saved(SIGTERM);
    std::signal(SIGTERM, testHandler);
    int innerStatus = -1;
    StopSignals::run(
        [&] {
            innerStatus = StopSignals::run([] { return 3; }, [] {});
            return 0;
        },
        [] {});
    EXPECT_EQ(innerStatus, 3);
    EXPECT_EQ(currentHandler(SIGTERM), &testHandler);
}

// A second Ctrl+C must still end a process whose work does not stop.
TEST(StopSignalsDeathTest, ASecondSignalEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::signal(SIGTERM, SIG_DFL);
            std::promise<void> stop;
            std::future<void> stopped = stop.get_future();
            StopSignals::run(
                [&] {
                    ::kill(::getpid(), SIGTERM);
                    stopped.wait_for(30s);
                    ::kill(::getpid(), SIGTERM);
                    std::this_thread::sleep_for(30s);
                    return 0;
                },
                [&] { stop.set_value(); });
            std::_Exit(0);
        },
        testing::KilledBySignal(SIGTERM), "");
}

} // namespace
} // namespace vorlen
