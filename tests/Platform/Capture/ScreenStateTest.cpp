/*
 * Puts ScreenState's queries for capture support, display power and session lock to private X
 * servers and to addresses where nothing is expected to answer. Each test that needs a server
 * starts its own, so it can choose the extensions, and skips with the reason when the server does
 * not start. A state that cannot be read has to come back as an error or an empty optional, which
 * the tests keep apart from a plain false.
 */
#include "Platform/Capture/ScreenState.h"

#include "Platform/Capture/XServer.h"

#include <gtest/gtest.h>

namespace vorlen {
namespace {

TEST(ScreenStateTest, AServerWithTheCaptureExtensionsCanBeRecorded)
{
    QString why;
    const auto server = test::XServer::start({}, &why);
    if (!server) {
        GTEST_SKIP() << why.toStdString();
    }
    const Result<int> displays = ScreenState::probeCapture(server->display());
    ASSERT_TRUE(displays.has_value()) << displays.error().message.toStdString();
    EXPECT_EQ(*displays, 1);
}

TEST(ScreenStateTest, AServerWithoutDamageCannotAndSaysWhy)
{
    QString why;
    test::XServer::Options options;
    options.disabledExtensions = {QStringLiteral("DAMAGE")};
    const auto server = test::XServer::start(options, &why);
    if (!server) {
        GTEST_SKIP() << why.toStdString();
    }
    const Result<int> displays = ScreenState::probeCapture(server->display());
    ASSERT_FALSE(displays.has_value());
    EXPECT_TRUE(displays.error().message.contains(QStringLiteral("DAMAGE"))) << displays.error().message.toStdString();
    EXPECT_FALSE(ScreenState::probeCapture(QStringLiteral(":987")).has_value());
}

TEST(ScreenStateTest, ThePowerStateFollowsDPMS)
{
    QString why;
    const auto server = test::XServer::start({}, &why);
    if (!server) {
        GTEST_SKIP() << why.toStdString();
    }
    // Empty means the power state is unknown, which skips the test; it is not taken as awake.
    const std::optional<bool> awake = ScreenState::displayAsleep(server->display());
    if (!awake) {
        GTEST_SKIP() << "the test server has no DPMS";
    }
    // Awake first, so that the true expected below is a change made by xset.
    EXPECT_FALSE(*awake);
    if (!server->run(QStringLiteral("xset"),
                     {QStringLiteral("dpms"), QStringLiteral("force"), QStringLiteral("off")})) {
        GTEST_SKIP() << "xset cannot switch the test server's monitor off";
    }
    // Comparing the optional itself with true fails for an empty answer as well as for false.
    EXPECT_EQ(ScreenState::displayAsleep(server->display()), true);
    EXPECT_FALSE(ScreenState::displayAsleep(QStringLiteral(":987")).has_value());
}

TEST(ScreenStateTest, NoLoginManagerMeansNoLockState)
{
    EXPECT_FALSE(ScreenState::sessionLocked(QStringLiteral("unix:path=/nonexistent/vorlen-bus")).has_value());
}

} // namespace
} // namespace vorlen
