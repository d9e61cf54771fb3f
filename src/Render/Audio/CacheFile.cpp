#include "Render/Audio/CacheFile.h"

#include "Platform/Media/AudioReader.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vorlen {

bool isUsableAudioFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() <= 0)
        return false;
    return AudioReader::open(path).has_value();
}

Result<void> placeCacheFile(const QString& temporaryPath, const QString& finalPath)
{
    const auto moveFailed = [&](const QString& detail) {
        QFile::remove(temporaryPath);
        return Error::make(
            Error::Code::io,
            QStringLiteral("Could not move the audio file into the cache at %1.").arg(quotedForMessage(finalPath)),
            detail);
    };
    if (isUsableAudioFile(finalPath)) {
        QFile::remove(temporaryPath);
        return {};
    }
    if (QFileInfo::exists(finalPath)) {
        // An unusable entry is replaced in one step, so a reader never sees the name missing.
        if (std::rename(QFile::encodeName(temporaryPath).constData(), QFile::encodeName(finalPath).constData()) != 0)
            return moveFailed(QString::fromLocal8Bit(std::strerror(errno)));
        return {};
    }
    // QFile::rename never replaces an existing file, so a racing writer's entry survives.
    QFile temporary(temporaryPath);
    if (temporary.rename(finalPath))
        return {};
    if (isUsableAudioFile(finalPath)) {
        QFile::remove(temporaryPath);
        return {};
    }
    return moveFailed(temporary.errorString());
}

} // namespace vorlen
