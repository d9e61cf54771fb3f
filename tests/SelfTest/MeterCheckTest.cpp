/*
 * Tests the microphone meter check against a private sound server and against an address where
 * none listens. The suite shares one server and skips its tests when that cannot start. The meter
 * gets the server's address directly, while the player of the test tone finds it through
 * PULSE_SERVER, so both must name the same server.
 */
#include "SelfTest/MeterCheck.h"

#include "Platform/Capture/PulseAudioDevices.h"
#include "Platform/Capture/PulseServerFixture.h"

#include <gtest/gtest.h>

namespace vorlen::CaptureSelfTest {
namespace {

class MeterCheckTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QString failure;
        server_ = test::PulseServer::start(&failure);
        failure_ = failure;
    }
    static void TearDownTestSuite() { server_.reset(); }
    void SetUp() override
    {
        if (!server_) {
            GTEST_SKIP() << failure_.toStdString();
        }
        // The player is a child process: it finds the server through the environment.
        qputenv("PULSE_SERVER", server_->address().toUtf8());
    }
    // Clears the variable so that later tests in this process, and the players they start, are not
    // sent to this suite's server.
    void TearDown() override { qunsetenv("PULSE_SERVER"); }

    static std::unique_ptr<test::PulseServer> server_;
    static QString failure_;
};
std::unique_ptr<test::PulseServer> MeterCheckTest::server_;
QString MeterCheckTest::failure_;

TEST_F(MeterCheckTest, HearsTheToneThroughTheSoundServer)
{
    PulseAudioDevices devices(server_->address());
    const SimpleReport report = runMeter(devices, defaultTestSound());
    ASSERT_EQ(report.checks.size(), 4u);
    EXPECT_EQ(report.checks[0].name, QStringLiteral("start"));
    EXPECT_EQ(report.checks[1].name, QStringLiteral("audio buffers"));
    EXPECT_EQ(report.checks[2].name, QStringLiteral("tone level"));
    EXPECT_EQ(report.checks[3].name, QStringLiteral("stopped"));
    EXPECT_TRUE(report.passed) << report.toJSON().pretty().constData();
    EXPECT_EQ(report.values.size(), 3u);
}

TEST_F(MeterCheckTest, APlayerThatCannotStartIsNoCheckOfItsOwn)
{
    PulseAudioDevices devices(server_->address());
    const SimpleReport report = runMeter(devices, TestSound{QStringLiteral("/nonexistent/player"), {}, {}});
    // The number of checks stays at four: a player that fails to start adds none. The meter itself
    // still starts and stops; how the two checks between turn out is left open.
    ASSERT_EQ(report.checks.size(), 4u);
    EXPECT_TRUE(report.checks[0].passed);
    EXPECT_TRUE(report.checks[3].passed);
}

// Uses no fixture, so it runs even where no sound server can be started.
TEST(MeterCheckStartTest, AMeterThatCannotStartReportsOnlyThat)
{
    PulseAudioDevices devices(QStringLiteral("unix:/nonexistent/vorlen/native"));
    const SimpleReport report = runMeter(devices, defaultTestSound());
    // A failed start ends the check at once: no measured values, and the reason in the detail.
    ASSERT_EQ(report.checks.size(), 1u);
    EXPECT_EQ(report.checks[0].name, QStringLiteral("start"));
    EXPECT_FALSE(report.checks[0].passed);
    EXPECT_FALSE(report.checks[0].detail.isEmpty());
    EXPECT_TRUE(report.values.empty());
    EXPECT_FALSE(report.passed);
}

} // namespace
} // namespace vorlen::CaptureSelfTest
