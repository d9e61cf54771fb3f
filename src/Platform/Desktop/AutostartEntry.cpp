#include "Platform/Desktop/AutostartEntry.h"

#include "Platform/Process/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace vorlen {

AutostartEntry::AutostartEntry(QString executable, QString configFolder)
    : executable_(std::move(executable)), configFolder_(std::move(configFolder))
{
}

QString AutostartEntry::filePath() const
{
    const QString config = configFolder_.isEmpty()
                               ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                               : configFolder_;
    return config + QStringLiteral("/autostart/app.vorlen.Vorlen.desktop");
}

bool AutostartEntry::isEnabled() const
{
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.trimmed() == "Hidden=true") {
            return false;
        }
    }
    return true;
}

Result<void> AutostartEntry::setEnabled(bool isEnabled) const
{
    const QString path = filePath();
    if (!isEnabled) {
        if (QFileInfo::exists(path) && !QFile::remove(path)) {
            return Error::make(Error::Code::io, QStringLiteral("Couldn't remove %1.").arg(path));
        }
        return {};
    }
    if (Result<void> folder = AtomicFile::makeFolder(QFileInfo(path).absolutePath()); !folder) {
        return folder;
    }
    return AtomicFile::write(path, contents(executable_));
}

QByteArray AutostartEntry::contents(const QString& executable)
{
    // Desktop entries quote arguments with double quotes and escape ", `, $ and \ inside them.
    QString quoted = executable;
    for (const QChar special : {QChar('\\'), QChar('"'), QChar('`'), QChar('$')}) {
        quoted.replace(special, QStringLiteral("\\") + special);
    }
    quoted.replace(QStringLiteral("%"), QStringLiteral("%%"));
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=Vorlen\nExec=\"%1\" --background\n"
                          "Icon=app.vorlen.Vorlen\nX-GNOME-Autostart-enabled=true\n")
        .arg(quoted)
        .toUtf8();
}

} // namespace vorlen
