#include "Render/Music/SoundEffectFile.h"

#include "Base/Coding.h"
#include "Render/Audio/CacheFile.h"
#include "Render/Music/MusicGenerator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include <utility>
#include <vector>

namespace vorlen {

QString cachedURL(SoundEffect effect)
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) {
        return {};
    }
    const QString folder = QDir(base).filePath(QStringLiteral("Vorlen/Sounds"));
    QDir().mkpath(folder);
    return QDir(folder).filePath(rawValue(effect) + QStringLiteral("-v1.m4a"));
}

Result<QString> file(SoundEffect effect)
{
    const QString url = cachedURL(effect);
    if (url.isEmpty()) {
        return Error::make(Error::Code::io,
                           QStringLiteral("There is no application data folder for the sound effect cache."));
    }
    if (isUsableAudioFile(url)) {
        return url;
    }
    MusicGenerator::Mix mix;
    mix.left = samples(effect);
    mix.right = mix.left;
    const QString temporaryPath =
        QFileInfo(url).dir().filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".m4a"));
    if (auto written = MusicGenerator::write(mix, temporaryPath); !written) {
        QFile::remove(temporaryPath);
        return written.error();
    }
    if (auto placed = placeCacheFile(temporaryPath, url); !placed) {
        return placed.error();
    }
    return url;
}

} // namespace vorlen
