/*
 * Checks the paths and the switch that AgentEnvironment derives from environment variables.
 * Variables are set through ScopedEnvironment locals before the call under test, and tests that
 * involve the home folder point HOME at a temporary one, so that ~ expands to a known place. An
 * empty variable does not count as a setting here: the projects folder and socket path take their
 * defaults, and the bridge stays enabled.
 */
#include "Agent/Context/AgentEnvironment.h"

#include "Core/Settings/Prefs.h"

#include "Core/ScopedEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vorlen {
namespace {

// The name becomes the suffix of the test's name, so it must be unique and made of letters, digits
// or underscores. A std::nullopt value means the variable is absent, which is a separate case from
// an empty string.
struct BridgeCase {
    const char* name;
    std::optional<QByteArray> value;
    bool isDisabled;
};

class BridgeDisabledTest : public testing::TestWithParam<BridgeCase> {};

TEST_P(BridgeDisabledTest, OnlyTheExactValueOneDisables)
{
    const ScopedEnvironment variable("VORLEN_AGENT_NO_BRIDGE", GetParam().value);
    EXPECT_EQ(AgentEnvironment::bridgeDisabled(), GetParam().isDisabled);
}

// The match is exact and nothing is trimmed: "1" disables the bridge, while "1 " with a trailing
// space does not.
INSTANTIATE_TEST_SUITE_P(
    Rows, BridgeDisabledTest,
    testing::Values(BridgeCase{"absent", std::nullopt, false}, BridgeCase{"one", QByteArray("1"), true},
                    BridgeCase{"trueWord", QByteArray("true"), false}, BridgeCase{"yes", QByteArray("yes"), false},
                    BridgeCase{"empty", QByteArray(""), false}, BridgeCase{"oneWithSpace", QByteArray("1 "), false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(AgentEnvironmentTest, EmptyProjectsFolderVariableFallsBackToThePreference)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const ScopedEnvironment homeVariable("HOME", home.path().toUtf8());
    const ScopedEnvironment variable("VORLEN_PROJECTS_FOLDER", QByteArray(""));
    EXPECT_EQ(AgentEnvironment::projectsFolder(), Prefs::projectsFolder());
}

TEST(AgentEnvironmentTest, ProjectsFolderUnderHomeIsCreatedAtEveryRead)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const ScopedEnvironment homeVariable("HOME", home.path().toUtf8());
    const ScopedEnvironment variable("VORLEN_PROJECTS_FOLDER", QByteArray("~/Movies/Vorlen"));
    const QString expected = home.path() + QStringLiteral("/Movies/Vorlen");
    EXPECT_EQ(AgentEnvironment::projectsFolder(), expected);
    EXPECT_TRUE(QFileInfo(expected).isDir());
    // Removing the folder between the two reads shows that the second read creates it again.
    ASSERT_TRUE(QDir(expected).removeRecursively());
    EXPECT_EQ(AgentEnvironment::projectsFolder(), expected);
    EXPECT_TRUE(QFileInfo(expected).isDir());
}

TEST(AgentEnvironmentTest, SocketPathExpandsTheHomeFolder)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const ScopedEnvironment homeVariable("HOME", home.path().toUtf8());
    const ScopedEnvironment variable("VORLEN_AGENT_SOCKET", QByteArray("~/run/agent.sock"));
    EXPECT_EQ(AgentEnvironment::socketPath(), home.path() + QStringLiteral("/run/agent.sock"));
}

TEST(AgentEnvironmentTest, SocketPathDefaultsToTheRuntimeFolder)
{
    const ScopedEnvironment variable("VORLEN_AGENT_SOCKET", QByteArray(""));
    {
        // The inner block ends this value's scope before the same variable is made absent for the
        // second case.
        const ScopedEnvironment runtime("XDG_RUNTIME_DIR", QByteArray("/run/user/1234"));
        EXPECT_EQ(AgentEnvironment::socketPath(), QStringLiteral("/run/user/1234/vorlen/agent.sock"));
    }
    const ScopedEnvironment runtime("XDG_RUNTIME_DIR", std::nullopt);
    // Only the tail is compared, so the folder in front of it is left open. The capital V differs
    // from the runtime path above.
    EXPECT_TRUE(AgentEnvironment::socketPath().endsWith(QStringLiteral("/Vorlen/agent.sock")));
}

TEST(AgentEnvironmentTest, ExecutablePathNamesTheRunningProgram)
{
    const QFileInfo executable(AgentEnvironment::executablePath());
    EXPECT_TRUE(executable.isAbsolute());
    EXPECT_TRUE(executable.isExecutable());
}

} // namespace
} // namespace vorlen
