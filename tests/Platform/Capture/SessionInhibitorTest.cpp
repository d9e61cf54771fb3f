/*
 * Checks that SessionInhibitor holds sleep and the screen saver while it lives, gives both back
 * when destroyed, and holds nothing where no service or bus answers. Each test gets a fresh
 * private bus, so services registered by one are not found by another. The fakes' recorded calls
 * and the pipe behind the sleep descriptor show what was asked and when it was let go.
 */
#include "Platform/Capture/SessionInhibitor.h"

#include "Platform/Capture/SessionBusFixture.h"

#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <poll.h>

namespace vorlen {
namespace {

class SessionInhibitorTest : public testing::Test {
protected:
    void SetUp() override
    {
        QString failure;
        bus_ = test::SessionBus::start(&failure);
        ASSERT_NE(bus_, nullptr) << failure.toStdString();
    }

    // One bus stands in for both the system and the session bus, since FakeSessionServices
    // registers both names on a single address.
    SessionBusAddresses privateBuses() const { return {bus_->address(), bus_->address()}; }

    std::unique_ptr<test::SessionBus> bus_;
};

TEST_F(SessionInhibitorTest, NoServicesOnTheBusHoldNothing)
{
    const auto inhibitor = SessionInhibitor::acquire(QStringLiteral("Screen recording"), privateBuses());
    // With nobody to ask, acquire is still expected to give an inhibitor, one that holds nothing,
    // and not a null pointer.
    EXPECT_FALSE(inhibitor->holdsSleep());
    EXPECT_FALSE(inhibitor->holdsScreenSaver());
}

TEST_F(SessionInhibitorTest, NoBusAtAllHoldsNothing)
{
    const auto inhibitor = SessionInhibitor::acquire(
        QStringLiteral("Screen recording"),
        {QStringLiteral("unix:path=/nonexistent/system_bus"), QStringLiteral("unix:path=/nonexistent/session_bus")});
    EXPECT_FALSE(inhibitor->holdsSleep());
    EXPECT_FALSE(inhibitor->holdsScreenSaver());
}

// Both services are asked for the right thing, and both are given back: logind's descriptor is closed (its pipe
// hangs up) and the screen saver's cookie comes back.
TEST_F(SessionInhibitorTest, HoldsSleepAndScreenSaverUntilDestroyed)
{
    QString failure;
    const auto services = test::FakeSessionServices::start(bus_->address(), &failure);
    ASSERT_NE(services, nullptr) << failure.toStdString();
    auto inhibitor = SessionInhibitor::acquire(QStringLiteral("Screen recording"), privateBuses());
    EXPECT_TRUE(inhibitor->holdsSleep());
    EXPECT_TRUE(inhibitor->holdsScreenSaver());
    int readEnd = -1;
    {
        const std::scoped_lock lock(services->calls.mutex);
        EXPECT_EQ(services->calls.sleepArguments, (QStringList{"idle:sleep", "Vorlen", "Screen recording", "block"}));
        EXPECT_EQ(services->calls.screenSaverArguments, (QStringList{"Vorlen", "Screen recording"}));
        readEnd = services->calls.readEnd;
    }
    ASSERT_GE(readEnd, 0);
    // A timeout of 0 only looks. poll reports a hang-up even when it is not asked for, so a result
    // of 0 shows that the write end is still open.
    pollfd held{readEnd, POLLIN, 0};
    EXPECT_EQ(poll(&held, 1, 0), 0) << "the inhibitor let go while still alive";

    inhibitor.reset();
    pollfd released{readEnd, POLLIN, 0};
    EXPECT_EQ(poll(&released, 1, 30000), 1);
    EXPECT_TRUE(released.revents & POLLHUP);
    const QDeadlineTimer deadline(30000);
    std::vector<uint> cookies;
    // The release is handled on the services' thread and may be recorded after reset() has
    // returned. The lock is held only for the copy, so UnInhibit can get in between two looks.
    while (!deadline.hasExpired()) {
        {
            const std::scoped_lock lock(services->calls.mutex);
            cookies = services->calls.released;
        }
        if (!cookies.empty()) {
            break;
        }
        QThread::msleep(10);
    }
    // Exactly one entry: the list is still empty if the time ran out.
    EXPECT_EQ(cookies, (std::vector<uint>{4242}));
}

} // namespace
} // namespace vorlen
