#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

namespace vorlen::test {

// A desktop keyring of the test's own: a gnome-keyring daemon on a private session bus, under a home folder of its
// own, holding a fresh keyring unlocked with a password. The bus starts none of the machine's installed services,
// so an unlock prompt has nobody to ask and a locked keyring simply refuses.
//
// GLib keeps its bus connection for the life of a process, so what talks to this keyring runs as a child process:
// run() executes a shell script on the bus, in which
//   helper NAME    runs this test program again with only its test NAME (a DISABLED_ helper),
//   lock_keyring   locks the keyring (what the desktop does after a while, or the person by hand),
// and $1, $2 ... are the extra arguments.
// Thread: the test's thread.
class PrivateKeyring {
public:
    struct Run {
        int status = -1;
        QString output;
    };

    // Why the tools this needs are missing (the test then skips), or nothing.
    static std::optional<QString> missingTools()
    {
        for (const char* tool : {"gnome-keyring-daemon", "dbus-run-session", "dbus-monitor", "gdbus"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                return QStringLiteral("needs %1 (scripts/setup installs it)").arg(QString::fromLatin1(tool));
            }
        }
        return std::nullopt;
    }

    // A folder beside the keyring's home that the script and the test share.
    QString folder() const { return home_.filePath(QStringLiteral("shared")); }
    // The home folder of the script's programs: their preferences, caches and the keyring's own files.
    QString home() const { return home_.path(); }

    // The files under home() whose bytes hold `text` as it was typed: where a secret would lie in the clear.
    QStringList filesHolding(const QString& text) const
    {
        QStringList found;
        QDirIterator files(home_.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text.toUtf8())) {
                found.append(file.fileName());
            }
        }
        return found;
    }

    Run run(const QString& script, const QStringList& arguments = {}, int timeoutMs = 300000)
    {
        const QString runtime = home_.filePath(QStringLiteral("run"));
        QDir().mkpath(runtime);
        QDir().mkpath(folder());
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The bus of `dbus-run-session` as configured here: no service folders, anyone may talk and watch.
        const QString config = home_.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) {
            return {-1, QStringLiteral("no bus configuration")};
        }
        file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                                  "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                  "<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                                  "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                  "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                       .arg(runtime)
                       .toUtf8());
        file.close();

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home_.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home_.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home_.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("VORLEN_KEYRING_SELF"), QCoreApplication::applicationFilePath());
        for (const char* name :
             {"DBUS_SESSION_BUS_ADDRESS", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "DISPLAY", "WAYLAND_DISPLAY"}) {
            environment.remove(QString::fromLatin1(name));
        }
        // GLib keeps type and bus caches for the life of the process.
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        QProcess session;
        session.setProcessEnvironment(environment);
        session.setProcessChannelMode(QProcess::MergedChannels);
        const QString prelude = QStringLiteral(
            "helper() { \"$VORLEN_KEYRING_SELF\" --gtest_filter=\"$1\" --gtest_also_run_disabled_tests "
            "--gtest_brief=1; }\n"
            "lock_keyring() { gdbus call --session --dest org.freedesktop.secrets --object-path "
            "/org/freedesktop/secrets --method org.freedesktop.Secret.Service.Lock "
            "\"['/org/freedesktop/secrets/collection/login']\" >/dev/null; }\n"
            "printf vorlen | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 90\n"
            // The daemon may return before it has taken its name on the bus.
            "i=0; until gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus "
            "--method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets | grep -q true; do i=$((i+1)); "
            "[ $i -gt 600 ] && exit 91; sleep 0.05; done\n");
        QStringList processArguments{QStringLiteral("--config-file=") + config,
                                     QStringLiteral("--"),
                                     QStringLiteral("sh"),
                                     QStringLiteral("-c"),
                                     prelude + script,
                                     QStringLiteral("sh")};
        processArguments.append(arguments);
        session.start(QStringLiteral("dbus-run-session"), processArguments);
        if (!session.waitForFinished(timeoutMs)) {
            session.kill();
            session.waitForFinished();
            return {-1, QStringLiteral("the keyring session did not end in time:\n") +
                            QString::fromUtf8(session.readAll())};
        }
        return {session.exitStatus() == QProcess::NormalExit ? session.exitCode() : -1,
                QString::fromUtf8(session.readAll())};
    }

private:
    QTemporaryDir home_;
};

} // namespace vorlen::test
