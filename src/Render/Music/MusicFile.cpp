/*
 * Turns a track into an AAC file, using a cache keyed by track id. An export goes through file(),
 * which returns a usable cached file or else renders, encodes to a temporary and hands that to
 * placeCacheFile; the cached result is then copied to the caller's path. Without a data folder the
 * export skips the cache and encodes straight to its target.
 */
#include "Render/Music/MusicGenerator.h"

#include "Core/Bundle/FileCopy.h"
#include "Platform/Media/MovieWriter.h"
#include "Platform/Media/SegmentedAudioWriter.h"
#include "Render/Audio/CacheFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include <algorithm>
#include <array>
#include <span>
#include <vector>

namespace vorlen {
namespace {

constexpr std::int64_t kBitRate = 256000;

} // namespace

Result<void> MusicGenerator::write(const Mix& mix, const QString& path)
{
    // The shorter channel sets the length: 48000 left and 47000 right samples give 47000 frames.
    const std::size_t frameCount = std::min(mix.left.size(), mix.right.size());
    if (frameCount > 0) {
        const std::array<std::span<const float>, 2> channels{std::span(mix.left).first(frameCount),
                                                             std::span(mix.right).first(frameCount)};
        return SegmentedAudioWriter::writeAAC(path, channels, kBitRate);
    }
    // An empty piece: a file without an audio track, as the movie writer makes it.
    MovieWriterSettings settings;
    settings.container = MovieWriterSettings::Container::m4a;
    settings.videoCodec = MovieWriterSettings::VideoCodec::none;
    settings.audioCodec = MovieWriterSettings::AudioCodec::aac;
    settings.audioChannels = 2;
    settings.audioBitrate = kBitRate;
    MovieWriter writer;
    if (auto opened = writer.open(path, settings); !opened)
        return opened;
    return writer.finish();
}

QString MusicGenerator::cachedURL(const MusicTrack& track)
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return {};
    const QString folder = QDir(base).filePath(QStringLiteral("Vorlen/Music"));
    QDir().mkpath(folder);
    // Entries are matched by name alone, so a change to how tracks sound needs a new suffix, or
    // files cached earlier keep being returned.
    return QDir(folder).filePath(track.id() + QStringLiteral("-v1.m4a"));
}

Result<QString> MusicGenerator::file(const MusicTrack& track)
{
    const QString url = cachedURL(track);
    if (url.isEmpty())
        return Error::make(Error::Code::io, QStringLiteral("There is no application data folder for the music cache."));
    if (isUsableAudioFile(url))
        return url;
    // Encoding under a unique name keeps a half-written file from ever sitting at the cached path,
    // and two renders of one track do not write to the same temporary.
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

Result<void> MusicGenerator::writeTrack(const MusicTrack& track, const QString& path)
{
    // file() reports an error when there is no cache folder, so this case has to be settled before
    // calling it.
    if (cachedURL(track).isEmpty()) {
        auto mix = render(track);
        if (!mix)
            return mix.error();
        return write(*mix, path);
    }
    auto cached = file(track);
    if (!cached)
        return cached.error();
    return copyFileThroughTemporary(*cached, path);
}

} // namespace vorlen
