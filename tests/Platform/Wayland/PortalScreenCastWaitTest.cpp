#include "Platform/Wayland/PortalScreenCast.h"

#include "Platform/Capture/SessionBusFixture.h"
#include "Platform/Wayland/FakeScreenCastPortal.h"
#include "Platform/Wayland/PipeWireScreenSource.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <string>

namespace vorlen {
namespace {

using test::FakeScreenCastPortal;

const QString kAskingNote = QStringLiteral("Asking the desktop to share the screen\u2026");

// A portal that accepts Start and then hangs, on a private bus: the wait for it must end in a sentence, in time,
// or at once when the person cancels.
class PortalScreenCastWaitTest : public testing::TestWithParam<FakeScreenCastPortal::Hang> {
protected:
    void SetUp() override
    {
        QString failure;
        bus_ = test::SessionBus::start(&failure);
        ASSERT_TRUE(bus_) << failure.toStdString();
        portal_ = FakeScreenCastPortal::start(bus_->address(), GetParam(), &failure);
        ASSERT_TRUE(portal_) << failure.toStdString();
    }

    std::unique_ptr<test::SessionBus> bus_;
    std::unique_ptr<FakeScreenCastPortal> portal_;
};

TEST_P(PortalScreenCastWaitTest, AnUnansweredStartFailsInItsTimeWithASentenceAndTheSessionCloses)
{
    PortalCastRequest request;
    request.startTimeoutSeconds = 2;
    QStringList notes;
    request.onWaiting = [&](const QString& note) { notes.push_back(note); };
    QElapsedTimer clock;
    clock.start();
    const Result<std::unique_ptr<PortalScreenCast>> cast = PortalScreenCast::open(request, bus_->address());
    const double seconds = double(clock.elapsed()) / 1000;

    ASSERT_FALSE(cast);
    EXPECT_EQ(cast.error().code, Error::Code::io);
    EXPECT_EQ(cast.error().message, QStringLiteral("The desktop did not start sharing the screen within 2 seconds."));
    EXPECT_GE(seconds, 2.0);
    EXPECT_LT(seconds, 5.0) << "the bus's own time-out, or a long close, held the failure up";
    // The person saw what was asked while it lasted, and the note went with the wait.
    EXPECT_EQ(notes, (QStringList{kAskingNote, QString()}));
    const FakeScreenCastPortal::Calls calls = portal_->calls();
    EXPECT_EQ(calls.starts, 1);
    EXPECT_EQ(calls.closedSessions, calls.sessions);
}

TEST_P(PortalScreenCastWaitTest, CancellingEndsTheWaitAtOnce)
{
    PortalCastRequest request;
    request.startTimeoutSeconds = 60;
    QElapsedTimer clock;
    clock.start();
    request.isCancelled = [&] { return clock.elapsed() > 300; };
    const Result<std::unique_ptr<PortalScreenCast>> cast = PortalScreenCast::open(request, bus_->address());

    ASSERT_FALSE(cast);
    EXPECT_EQ(cast.error().code, Error::Code::cancelled);
    EXPECT_EQ(cast.error().message, QStringLiteral("Screen sharing was cancelled before the desktop answered."));
    EXPECT_LT(clock.elapsed(), 5000);
    // What the portal may still show for the request is closed.
    const FakeScreenCastPortal::Calls calls = portal_->calls();
    EXPECT_EQ(calls.closedRequests.size(), 1);
    EXPECT_EQ(calls.closedSessions, calls.sessions);
}

// A kept choice that no longer starts (the portal lost its PipeWire) is forgotten: the next take opens a fresh
// session and asks anew. A cancelled wait proves nothing about the token and keeps it.
TEST_P(PortalScreenCastWaitTest, AScreenSourceForgetsAKeptChoiceThatDidNotStart)
{
    std::optional<QString> saved;
    PipeWireScreenSource::Options options;
    options.busAddress = bus_->address();
    options.loadRestoreToken = [] { return QStringLiteral("kept-choice"); };
    options.saveRestoreToken = [&](const QString& token) { saved = token; };

    {
        PipeWireScreenSource source(options);
        ScreenSourceRequest request;
        QElapsedTimer clock;
        clock.start();
        request.isCancelled = [&] { return clock.elapsed() > 300; };
        const Result<void> started = source.start(
            request, [](const ScreenFrame&) {}, [](const Error&) {});
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error().code, Error::Code::cancelled);
        EXPECT_FALSE(saved) << "a cancelled wait dropped the kept choice";
    }

    PipeWireScreenSource source(options);
    QElapsedTimer clock;
    clock.start();
    const Result<void> started = source.start(
        {}, [](const ScreenFrame&) {}, [](const Error&) {});
    const double seconds = double(clock.elapsed()) / 1000;
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().code, Error::Code::io);
    // A restored choice needs no dialog: the wait is short.
    EXPECT_EQ(started.error().message,
              QStringLiteral("The desktop did not start sharing the screen within 15 seconds. Try again: the next "
                             "recording asks the desktop afresh."));
    EXPECT_GE(seconds, 15.0);
    EXPECT_LT(seconds, 20.0);
    EXPECT_EQ(saved, QString());
    EXPECT_EQ(portal_->calls().restoreTokens,
              (QStringList{QStringLiteral("kept-choice"), QStringLiteral("kept-choice")}));
}

INSTANTIATE_TEST_SUITE_P(Hangs, PortalScreenCastWaitTest,
                         testing::Values(FakeScreenCastPortal::Hang::response, FakeScreenCastPortal::Hang::call),
                         [](const auto& row) {
                             return std::string(row.param == FakeScreenCastPortal::Hang::response ? "silentResponse"
                                                                                                  : "silentCall");
                         });

} // namespace
} // namespace vorlen
