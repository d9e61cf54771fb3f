#include "Core/Bundle/MediaImport.h"

#include "Core/Bundle/FileCopy.h"
#include "Core/Bundle/ProjectBundle.h"
#include "Platform/Media/MediaProbe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace vorlen {
namespace {

struct ClaimedName {
    QString fileName;
    QString path;
};

// Creates an empty file under the first free name, so that two copies never pick the same one; the copy later
// replaces it in one step.
Result<ClaimedName> claimFreeName(const QString& mediaFolder, const QString& base, const QString& extension,
                                  const QString& source)
{
    const QDir folder(mediaFolder);
    for (qint64 number = 1;; ++number) {
        const QString fileName = number == 1 ? QStringLiteral("%1.%2").arg(base, extension)
                                             : QStringLiteral("%1 %2.%3").arg(base).arg(number).arg(extension);
        const QString path = folder.filePath(fileName);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            return ClaimedName{fileName, path};
        }
        const QFileInfo taken(path);
        if (!taken.exists() && !taken.isSymLink()) {
            return Error::make(Error::Code::io,
                               QStringLiteral("The file %1 could not be copied into %2.")
                                   .arg(quotedForMessage(QFileInfo(source).fileName()), quotedForMessage(path)),
                               file.errorString());
        }
    }
}

double durationSeconds(const QString& source)
{
    const Result<MediaInfo> info = probeMedia(source);
    return info && std::isfinite(info->durationSeconds) && info->durationSeconds > 0 ? info->durationSeconds : 0.0;
}

} // namespace

Result<MediaItem> MediaImport::copyAudio(const QString& source, const QString& name, const QString& folder,
                                         const QString& bundle)
{
    const QString mediaFolder = ProjectBundle::mediaFolderPath(bundle);
    // A folder that cannot be made shows as the failed copy below.
    QDir().mkpath(mediaFolder);

    const QFileInfo sourceInfo(source);
    const QString extension = sourceInfo.suffix().isEmpty() ? QStringLiteral("m4a") : sourceInfo.suffix();
    QString base = ProjectBundle::sanitize(name);
    if (base.isEmpty()) {
        base = QStringLiteral("Audio");
    }
    // The source is checked before a name is claimed, so a missing file leaves no empty claim behind.
    Result<void> readable = checkCopySource(source);
    if (!readable) {
        return readable.error();
    }
    Result<ClaimedName> claimed = claimFreeName(mediaFolder, base, extension, source);
    if (!claimed) {
        return claimed.error();
    }
    Result<void> copied = copyFileThroughTemporary(source, claimed->path);
    if (!copied) {
        QFile::remove(claimed->path);
        return copied.error();
    }

    MediaItem item(name, QStringLiteral("%1/%2").arg(QLatin1String(ProjectBundle::mediaFolder), claimed->fileName),
                   MediaItem::Kind::audio);
    item.duration = durationSeconds(source);
    item.folder = folder;
    return item;
}

} // namespace vorlen
