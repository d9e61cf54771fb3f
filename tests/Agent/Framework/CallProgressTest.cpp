/*
 * Reports progress from several threads and checks what reaches the call's callback on the main
 * thread. Reports are posted and delivered when the event loop runs, rising, at most one per
 * percent, and not at all once the CallProgress is gone.
 */
#include "Agent/Framework/CallProgress.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vorlen {
namespace {

struct Heard {
    double fraction = 0;
    QString message;
    bool onMainThread = false;
};

// Holds `heard` by reference, so the vector must outlive the callback. It is not locked, which
// relies on delivery in a single thread.
ToolCall::Progress recorder(std::vector<Heard>& heard)
{
    return [&heard](double fraction, const std::optional<QString>& message) {
        heard.push_back({fraction, message.value_or(QString()),
                         QThread::currentThread() == QCoreApplication::instance()->thread()});
    };
}

TEST(CallProgressTest, WorkersReachTheCallOnTheMainThreadRisingOnePerPercent)
{
    std::vector<Heard> heard;
    const CallProgress progress(recorder(heard), QStringLiteral("Exporting"));
    const std::function<void(double)> report = progress.reporter();
    {
        // std::jthread joins on destruction, so all the workers have finished when this scope
        // ends. They split the steps by remainder: worker 1 takes 1, 5, 9 and so on.
        std::vector<std::jthread> workers;
        for (int worker = 0; worker < 4; ++worker) {
            workers.emplace_back([report, worker] {
                for (int step = worker; step <= 1000; step += 4) {
                    report(step / 1000.0);
                }
            });
        }
    }
    // Reports below one already sent are dropped, however they interleave.
    report(0.6);
    report(0.3);
    EXPECT_TRUE(heard.empty()) << "reports wait for the main thread's event loop";
    QCoreApplication::sendPostedEvents();

    ASSERT_FALSE(heard.empty());
    // 0 to 100 percent gives 101 values.
    EXPECT_LE(heard.size(), 101u);
    for (std::size_t index = 0; index < heard.size(); ++index) {
        EXPECT_EQ(heard[index].message, QStringLiteral("Exporting"));
        EXPECT_TRUE(heard[index].onMainThread);
        if (index > 0) {
            EXPECT_GT(heard[index].fraction, heard[index - 1].fraction);
        }
    }
    EXPECT_EQ(heard.back().fraction, 1.0);
}

TEST(CallProgressTest, NothingReachesAFinishedCall)
{
    std::vector<Heard> heard;
    std::function<void(double)> report;
    {
        const CallProgress progress(recorder(heard), QStringLiteral("Transcribing"));
        report = progress.reporter();
        report(0.25);
    }
    // The 0.25 was posted before the CallProgress died and 0.5 comes after; both must be lost.
    report(0.5);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(heard.empty());

    const CallProgress open(recorder(heard), QStringLiteral("Transcribing"));
    open.reporter()(0.25);
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].message, QStringLiteral("Transcribing"));
}

} // namespace
} // namespace vorlen
