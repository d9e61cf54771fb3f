#include "Core/Bundle/MovieImport.h"

#include "Core/Bundle/FileCopy.h"
#include "Core/Bundle/ProjectBundle.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <cstdint>

namespace vorlen {
namespace {

constexpr double kDefaultWidth = 1920;
constexpr double kDefaultHeight = 1080;
// A file without a video rate (sound only) is drawn at the editor's usual rate.
constexpr double kDefaultFrameRate = 60;

bool isPositive(double value)
{
    return std::isfinite(value) && value > 0;
}

struct MovieName {
    QString name;
    QString extension;
};

// Only the last extension goes ("Talk.final.mp4" is "Talk.final"); a leading dot starts the name, not an extension.
MovieName splitFileName(const QString& path)
{
    const QString fileName = QFileInfo(path).fileName();
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0) {
        return {fileName, QString()};
    }
    return {fileName.left(dot), fileName.mid(dot + 1)};
}

Error importError(const QString& movie, const QString& reason)
{
    return Error::make(Error::Code::media,
                       QStringLiteral("The file %1 could not be imported: %2.")
                           .arg(quotedForMessage(QFileInfo(movie).fileName()), reason),
                       movie);
}

Result<void> fillBundle(const QString& bundle, const QString& movie, const MediaInfo& info, const MovieName& name,
                        const NewProjectDefaults& defaults)
{
    const QString screenFile =
        QStringLiteral("screen.") + (name.extension.isEmpty() ? QStringLiteral("mov") : name.extension);
    Result<void> copied = copyFileThroughTemporary(movie, QDir(bundle).filePath(screenFile));
    if (!copied) {
        return copied.error();
    }
    Project project =
        ProjectBundle::makeProject(importedRecordingInfo(info, screenFile, name.name), name.name, defaults);
    project.cursor.show = false;
    project.camera.show = false;
    return ProjectBundle::save(project, bundle);
}

} // namespace

RecordingInfo importedRecordingInfo(const MediaInfo& movie, const QString& screenFile, const QString& targetName)
{
    double width = kDefaultWidth;
    double height = kDefaultHeight;
    double frameRate = kDefaultFrameRate;
    if (!movie.videoTracks.empty()) {
        const VideoTrackInfo& track = movie.videoTracks.front();
        if (isPositive(track.naturalWidth) && isPositive(track.naturalHeight)) {
            width = track.naturalWidth;
            height = track.naturalHeight;
        }
        frameRate = isPositive(track.nominalFrameRate)   ? track.nominalFrameRate
                    : isPositive(track.averageFrameRate) ? track.averageFrameRate
                                                         : kDefaultFrameRate;
    }
    RecordingInfo info(static_cast<std::int64_t>(width), static_cast<std::int64_t>(height), QRectF(0, 0, width, height),
                       movie.durationSeconds);
    info.screenFile = screenFile;
    info.systemAudioFile = movieSystemAudioFile(movie, screenFile);
    info.eventsFile.reset();
    info.scale = 1;
    info.frameRate = frameRate;
    info.sourceKind = QStringLiteral("import");
    info.targetName = targetName;
    return info;
}

std::optional<QString> movieSystemAudioFile(const MediaInfo& movie, const QString& screenFile)
{
    return movie.audioTracks.empty() ? std::nullopt : std::optional<QString>(screenFile);
}

// Referencing the movie in place is not offered: the bundle always holds its own copy.
Result<QString> ProjectBundle::importMovie(const QString& movie, [[maybe_unused]] bool copy, const QString& folder,
                                           const NewProjectDefaults& defaults)
{
    // The source is measured before anything is made, so a file that is no movie leaves no trace and the
    // message names the user's file rather than its copy.
    Result<MediaInfo> info = probeMedia(movie);
    if (!info) {
        return info.error();
    }
    if (info->videoTracks.empty() && info->audioTracks.empty()) {
        return importError(movie, QStringLiteral("it has no video or audio track"));
    }
    if (!isPositive(info->durationSeconds)) {
        return importError(movie, QStringLiteral("its length cannot be read"));
    }

    const MovieName name = splitFileName(movie);
    Result<QString> bundle = create(name.name, folder);
    if (!bundle) {
        return bundle.error();
    }
    Result<void> filled = fillBundle(*bundle, movie, *info, name, defaults);
    if (!filled) {
        // create() made the folder exclusively for this import, so nobody else's files are inside.
        QDir(*bundle).removeRecursively();
        return filled.error();
    }
    return bundle;
}

} // namespace vorlen
