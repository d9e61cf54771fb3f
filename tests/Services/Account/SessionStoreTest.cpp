/*
 * Checks that a session stored by one process is read back by a later one through the desktop
 * keyring. The test that normally runs starts a private session bus with an unlocked keyring
 * daemon and runs this same test binary twice inside it, with the phase "save" and then "load";
 * the disabled helper test does the storing and reading in those child runs. The save run has to
 * come first, because the load run expects its session and then removes it. The parent learns the
 * outcome from the shell's exit code and from the lines the phases print.
 */
#include "Services/Account/SessionStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace vorlen {
namespace {

// The save and the load process each build this value for themselves, so it must come out the same
// on every call: fixed strings and a fixed instant, nothing taken from the clock.
AuthSession sessionStoreSample()
{
    AuthSession session;
    session.accessToken = QStringLiteral("acc-keyring");
    session.refreshToken = QStringLiteral("ref-keyring");
    // The instant ends in 250 ms, so a store that kept only whole seconds would not give back the
    // same time.
    session.expiresAt = QDateTime::fromMSecsSinceEpoch(1800000000250, Qt::UTC);
    session.user =
        AuthUser{QStringLiteral("u-9"), QStringLiteral("k@x.org"), std::nullopt, std::nullopt, QStringLiteral("email")};
    return session;
}

// The second and third process of the test below: this program again, on a private session bus whose keyring
// daemon holds a fresh unlocked keyring. "save" stores the session; "load" is the next run of the program.
TEST(SessionStoreKeyringHelper, DISABLED_Run)
{
    const QByteArray phase = qgetenv("VORLEN_KEYRING_PHASE");
    KeychainSessionStore store;
    ASSERT_TRUE(store.isPersistent()) << "no Secret Service answered";
    if (phase == "save") {
        // The fresh keyring holds nothing yet; a session found here would mean that the run
        // reached some other keyring.
        ASSERT_EQ(store.load(), std::nullopt);
        ASSERT_TRUE(store.save(sessionStoreSample()));
        // The parent looks for this line, since a child whose filter matched no test can exit with
        // 0 as well.
        std::printf("phase saved\n");
    } else {
        // A new store object does each read in this phase, so the value has to come from the
        // keyring and not from anything that `store` keeps in memory.
        ASSERT_EQ(KeychainSessionStore().load(), sessionStoreSample());
        // Saving std::nullopt is how the session is removed; the next load must then find none.
        ASSERT_TRUE(store.save(std::nullopt));
        ASSERT_EQ(KeychainSessionStore().load(), std::nullopt);
        std::printf("phase loaded\n");
    }
}

TEST(SessionStoreTest, TheSessionSurvivesARestartInTheDesktopKeyring)
{
    if (QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty()) {
        GTEST_SKIP() << "needs gnome-keyring-daemon and dbus-run-session (scripts/setup installs them)";
    }
    // The keyring daemon writes its files under this folder, never the user's own.
    const QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString runtime = home.filePath(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    // The XDG base directory specification wants the runtime folder to be accessible to its owner
    // alone, mode 0700.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // The children must use the bus that dbus-run-session starts, not the one of the desktop this
    // test runs in.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // With sharding inherited from the parent, GoogleTest could assign the one filtered test to
    // another shard; the child would then run nothing.
    environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    // GLib keeps type and D-Bus caches for the process's life.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    QProcess session;
    session.setProcessEnvironment(environment);
    session.setProcessChannelMode(QProcess::MergedChannels);
    // Each step has its own exit code, so a failure tells which one broke: 3 the daemon, 4 the
    // save run, 5 the load run. The path of this binary arrives as $1, because the "sh" before it
    // in the argument list becomes $0; quoted, it may contain spaces.
    const QString script =
        QStringLiteral("printf vorlen | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 3\n"
                       "VORLEN_KEYRING_PHASE=save \"$1\" --gtest_filter=SessionStoreKeyringHelper.DISABLED_Run "
                       "--gtest_also_run_disabled_tests --gtest_brief=1 || exit 4\n"
                       "VORLEN_KEYRING_PHASE=load \"$1\" --gtest_filter=SessionStoreKeyringHelper.DISABLED_Run "
                       "--gtest_also_run_disabled_tests --gtest_brief=1 || exit 5\n");
    session.start(QStringLiteral("dbus-run-session"),
                  {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"),
                   QCoreApplication::applicationFilePath()});
    // Three minutes for all steps together. The wait also returns false when dbus-run-session
    // cannot be started.
    ASSERT_TRUE(session.waitForFinished(180000));
    const QString output = QString::fromUtf8(session.readAll());
    EXPECT_EQ(session.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QLatin1String("phase saved"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QLatin1String("phase loaded"))) << output.toStdString();
}

} // namespace
} // namespace vorlen
