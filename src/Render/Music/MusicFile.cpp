#include "Render/Music/MusicGenerator.h"

#include "Platform/Media/MovieWriter.h"
#include "Render/Audio/CacheFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include <algorithm>
#include <vector>

namespace vorlen {
namespace {

constexpr std::int64_t kChunkFrames = 48000;

} // namespace

Result<void> MusicGenerator::write(const Mix& mix, const QString& path)
{
    MovieWriterSettings settings;
    settings.container = MovieWriterSettings::Container::m4a;
    settings.videoCodec = MovieWriterSettings::VideoCodec::none;
    settings.audioCodec = MovieWriterSettings::AudioCodec::aac;
    settings.audioChannels = 2;
    settings.audioBitrate = 256000;
    MovieWriter writer;
    if (auto opened = writer.open(path, settings); !opened)
        return opened;
    const auto frameCount = static_cast<std::int64_t>(std::min(mix.left.size(), mix.right.size()));
    std::vector<float> interleaved(static_cast<size_t>(2 * std::min(frameCount, kChunkFrames)));
    for (std::int64_t start = 0; start < frameCount; start += kChunkFrames) {
        const std::int64_t frames = std::min(kChunkFrames, frameCount - start);
        for (std::int64_t i = 0; i < frames; ++i) {
            interleaved[static_cast<size_t>(2 * i)] = mix.left[static_cast<size_t>(start + i)];
            interleaved[static_cast<size_t>(2 * i + 1)] = mix.right[static_cast<size_t>(start + i)];
        }
        if (auto appended = writer.appendAudio(interleaved.data(), frames); !appended) {
            writer.cancel();
            return appended;
        }
    }
    return writer.finish();
}

QString MusicGenerator::cachedURL(const MusicTrack& track)
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return {};
    const QString folder = QDir(base).filePath(QStringLiteral("Vorlen/Music"));
    QDir().mkpath(folder);
    return QDir(folder).filePath(track.id() + QStringLiteral("-v1.m4a"));
}

Result<QString> MusicGenerator::file(const MusicTrack& track)
{
    const QString url = cachedURL(track);
    if (url.isEmpty())
        return Error::make(Error::Code::io, QStringLiteral("There is no application data folder for the music cache."));
    if (isUsableAudioFile(url))
        return url;
    const QString temporaryPath =
        QFileInfo(url).dir().filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".m4a"));
    auto mix = render(track);
    if (!mix)
        return mix.error();
    if (auto written = write(*mix, temporaryPath); !written) {
        QFile::remove(temporaryPath);
        return written.error();
    }
    if (auto placed = placeCacheFile(temporaryPath, url); !placed)
        return placed.error();
    return url;
}

} // namespace vorlen
