/*
 * Checks on a running Qt event loop that posted work waits its turn and that a repeating timer can
 * be destroyed from inside its own callback. Both depend on the loop being pumped, so waits go
 * through systemClockWaitFor.
 */
#include "Services/Recorder/RecorderClock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <memory>

namespace vorlen {
namespace {

// Runs Qt's queued work until `done` holds or a generous time has passed.
template <class Done> bool systemClockWaitFor(Done done)
{
    const QDeadlineTimer deadline(30000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

TEST(SystemRecorderClockTest, PostedWorkRunsAfterTheCallAndATimerMayDropItselfInItsTick)
{
    SystemRecorderClock clock;
    bool posted = false;
    clock.post([&] { posted = true; });
    EXPECT_FALSE(posted);
    EXPECT_TRUE(systemClockWaitFor([&] { return posted; }));

    int ticks = 0;
    std::unique_ptr<RecorderTimer> timer;
    timer = clock.startRepeating(0.001, [&] {
        ++ticks;
        timer.reset();
    });
    EXPECT_TRUE(systemClockWaitFor([&] { return timer == nullptr; }));
    // One more pass gives a leftover tick the chance to run, so a count of 1 means none followed
    // the reset.
    QCoreApplication::processEvents();
    EXPECT_EQ(ticks, 1);
}

} // namespace
} // namespace vorlen
