#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace vorlen::test {

// A desktop without a keyring service: runs this test program again with only its test `name` (a DISABLED_ helper)
// on a session bus address where nothing listens, so the keyring helper finds no Secret Service and keeps secrets
// in memory. GLib keeps its bus connection for the life of a process, hence the child.
// Thread: the test's thread.
struct NoKeyringRun {
    int status = -1;
    QString output;
};

inline NoKeyringRun runWithoutKeyring(const QString& name, int timeoutMs = 300000)
{
    const QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + QDir(home.path()).filePath(QStringLiteral("no-bus")));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(home.path()).filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QDir(home.path()).filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=") + name, QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_brief=1")});
    if (!child.waitForFinished(timeoutMs)) {
        child.kill();
        child.waitForFinished();
        return {-1, QStringLiteral("the run without a keyring did not end in time:\n") +
                        QString::fromUtf8(child.readAll())};
    }
    return {child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1, QString::fromUtf8(child.readAll())};
}

} // namespace vorlen::test
