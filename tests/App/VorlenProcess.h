#pragma once

// Runs the real `vorlen` program in a sealed environment: its own home, configuration, data and temporary
// folders inside a temporary folder, no display, the offscreen Qt platform.

#include "BuiltFile.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <map>

namespace vorlen {

struct ProcessRun {
    int status = -1;
    bool finished = false;
    QString out;
    QString err;
};

class VorlenProcess {
public:
    VorlenProcess()
    {
        for (const char* folder : {"home", "config/vorlen", "data", "runtime", "tmp", "work"}) {
            QDir(root_.path()).mkpath(QString::fromLatin1(folder));
        }
        QFile::setPermissions(path(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString path(const QString& relative) const { return QDir(root_.path()).filePath(relative); }
    QString home() const { return path(QStringLiteral("home")); }
    QString temporaryFolder() const { return path(QStringLiteral("tmp")); }
    QString workFolder() const { return path(QStringLiteral("work")); }

    // Replaces the program's preferences file with `json`.
    void writePreferences(const QByteArray& json) const
    {
        QFile file(path(QStringLiteral("config/vorlen/preferences.json")));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(json);
    }

    // Sets `name` to `value` in the environment of the runs that follow, over the sealed one's own.
    void setEnvironment(const QString& name, const QString& value) { extra_[name] = value; }

    // Runs the program with `arguments` in the work folder and waits up to `timeoutMs` (generous: a sanitized
    // export on a loaded two-core machine takes minutes).
    ProcessRun run(const QStringList& arguments, int timeoutMs = 300000) const
    {
        QProcess process;
        configure(process);
        process.start(builtFile(VORLEN_BINARY), arguments);
        ProcessRun result;
        if (!process.waitForStarted(timeoutMs)) {
            return result;
        }
        result.finished = process.waitForFinished(timeoutMs);
        if (!result.finished) {
            process.kill();
            process.waitForFinished();
        }
        result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    // Sets up `process` to run the program in the sealed environment and the work folder; start it with
    // process.start(builtFile(VORLEN_BINARY), arguments).
    void configure(QProcess& process) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("HOME"), home());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("TMPDIR"), temporaryFolder());
        for (const auto& [name, value] : extra_) {
            environment.insert(name, value);
        }
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(workFolder());
    }

private:
    QTemporaryDir root_;
    std::map<QString, QString> extra_;
};

} // namespace vorlen
