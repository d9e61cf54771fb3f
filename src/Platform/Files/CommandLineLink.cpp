#include "Platform/Files/CommandLineLink.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace vorlen {

namespace {

const QString kTryLines = QStringLiteral("  vorlen ask ~/VorlenProjects/<project>.vorlen \"zoom in on every click\"\n"
                                         "  vorlen agent list\n"
                                         "  vorlen mcp   (for Claude Code, Codex, Cursor\u2026)");

enum class Existing { nothing, symlink, other, unknown };

Existing existingAt(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return errno == ENOENT ? Existing::nothing : Existing::unknown;
    }
    return S_ISLNK(info.st_mode) ? Existing::symlink : Existing::other;
}

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool runWithPkexec(const QStringList& argv)
{
    const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
    if (pkexec.isEmpty() || argv.isEmpty()) {
        return false;
    }
    QProcess process;
    process.start(pkexec, argv);
    if (!process.waitForStarted() || !process.waitForFinished(-1)) {
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool isOnPath(const QString& folder)
{
    const QStringList path = qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& entry : path) {
        if (QDir::cleanPath(entry) == QDir::cleanPath(folder)) {
            return true;
        }
    }
    return false;
}

} // namespace

CommandLineLink::CommandLineLink(QString executable, Places places, RunElevated runElevated)
    : executable_(std::move(executable)), places_(std::move(places)), runElevated_(std::move(runElevated))
{
}

CommandLineLink CommandLineLink::standard()
{
    QString executable;
    if (const QString engine = QCoreApplication::applicationFilePath(); !engine.isEmpty()) {
        const QString launcher = QFileInfo(engine).absoluteDir().filePath(kName);
        executable = QFileInfo(launcher).isExecutable() ? launcher : engine;
    }
    return CommandLineLink(
        executable, Places{QDir::home().filePath(QStringLiteral(".local/bin")), QStringLiteral("/usr/local/bin")},
        runWithPkexec);
}

QString CommandLineLink::shellQuoted(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString CommandLineLink::manualCommand() const
{
    return QStringLiteral("sudo ln -sfn %1 %2")
        .arg(shellQuoted(executable_), shellQuoted(QDir(places_.systemBin).filePath(kName)));
}

Result<QString> CommandLineLink::linkInto(const QString& folder) const
{
    if (!QDir().mkpath(folder)) {
        return Error::make(Error::Code::io,
                           QStringLiteral("Couldn't make the folder %1").arg(quotedForMessage(folder)));
    }
    const QString link = QDir(folder).filePath(kName);
    switch (existingAt(link)) {
    case Existing::other:
        return Error::make(Error::Code::alreadyExists,
                           QStringLiteral("%1 is not a link, so it was left alone").arg(quotedForMessage(link)));
    case Existing::unknown:
        return Error::make(Error::Code::io, QStringLiteral("Couldn't look at %1").arg(quotedForMessage(link)),
                           errnoText());
    case Existing::nothing:
    case Existing::symlink:
        break;
    }
    // A new link renamed over the old one: the place never holds anything but a link, and never nothing.
    const QString staged =
        QDir(folder).filePath(QStringLiteral(".%1.%2").arg(kName, QUuid::createUuid().toString(QUuid::Id128)));
    if (::symlink(QFile::encodeName(executable_).constData(), QFile::encodeName(staged).constData()) != 0) {
        return Error::make(Error::Code::io, QStringLiteral("Couldn't make a link in %1").arg(quotedForMessage(folder)),
                           errnoText());
    }
    // The place may have turned into a file meanwhile; rename() would replace it, so look once more.
    if (existingAt(link) == Existing::other ||
        ::rename(QFile::encodeName(staged).constData(), QFile::encodeName(link).constData()) != 0) {
        const QString detail = errnoText();
        ::unlink(QFile::encodeName(staged).constData());
        return Error::make(Error::Code::io, QStringLiteral("Couldn't make the link %1").arg(quotedForMessage(link)),
                           detail);
    }
    return link;
}

std::optional<CommandLineLink::Report> CommandLineLink::install() const
{
    if (executable_.isEmpty()) {
        return std::nullopt;
    }
    const Result<QString> user = linkInto(places_.userBin);
    if (user) {
        return installedReport(user.value());
    }
    if (user.error().code == Error::Code::alreadyExists) {
        return refusedReport(QDir(places_.userBin).filePath(kName));
    }
    const QString system = QDir(places_.systemBin).filePath(kName);
    switch (existingAt(system)) {
    case Existing::other:
        return refusedReport(system);
    case Existing::nothing:
    case Existing::symlink:
        // -n: an old link to a folder is replaced, not followed into.
        if (runElevated_ && runElevated_({QStringLiteral("/bin/ln"), QStringLiteral("-sfn"), executable_, system})) {
            return installedReport(system);
        }
        break;
    case Existing::unknown:
        break;
    }
    return failedReport(user.error().message);
}

std::optional<QString> CommandLineLink::installedLink() const
{
    for (const QString& folder : {places_.userBin, places_.systemBin}) {
        const QString link = QDir(folder).filePath(kName);
        if (QFileInfo::exists(link)) {
            return link;
        }
    }
    return std::nullopt;
}

CommandLineLink::Report CommandLineLink::installedReport(const QString& link) const
{
    QString informative = QStringLiteral("Try in a terminal:\n") + kTryLines;
    const QString folder = QFileInfo(link).absolutePath();
    const bool onPath = isOnPath(folder);
    if (!onPath) {
        informative += QStringLiteral("\n\n%1 is not on your PATH yet: it is added at your next login, or run %2.")
                           .arg(folder, QDir(folder).filePath(kName));
    }
    return Report{Outcome::installed, link, QStringLiteral("Command line tool installed"), informative, onPath};
}

CommandLineLink::Report CommandLineLink::refusedReport(const QString& path) const
{
    return Report{Outcome::refused, path, QStringLiteral("The command line tool wasn't installed"),
                  QStringLiteral("There is already a file at %1 that is not a link to Vorlen, so it was left "
                                 "alone. Move it away in a terminal, then install again:\n  mv %2 %3")
                      .arg(path, shellQuoted(path), shellQuoted(path + QStringLiteral(".old")))};
}

CommandLineLink::Report CommandLineLink::failedReport(const QString& reason) const
{
    return Report{Outcome::failed,
                  QDir(places_.systemBin).filePath(kName),
                  QStringLiteral("The command line tool wasn't installed"),
                  QStringLiteral("%1.\n\nYou can link it yourself in a terminal:\n  %2").arg(reason, manualCommand()),
                  true,
                  reason};
}

} // namespace vorlen
