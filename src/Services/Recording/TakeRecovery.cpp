#include "Services/Recording/TakeRecovery.h"

#include "Platform/Media/MediaProbe.h"
#include "Services/Recording/TakeInputFile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace vorlen {

namespace {

const QString kScreenFile = QStringLiteral("screen.mov");

std::optional<QString> existing(const TakeFolder& folder, const QString& name)
{
    const QString path = folder.filePath(name);
    return QFileInfo(path).isFile() ? std::optional<QString>(path) : std::nullopt;
}

TakeManifest manifestOf(const QString& workFolder)
{
    Result<TakeManifest> manifest =
        TakeManifest::load(QDir(workFolder).filePath(QString::fromLatin1(TakeFolder::kManifestFile)));
    if (manifest) {
        return *manifest;
    }
    TakeManifest fallback;
    fallback.options.workFolder = workFolder;
    fallback.options.target.name = QStringLiteral("Recording");
    fallback.startDate = QFileInfo(workFolder).lastModified();
    return fallback;
}

} // namespace

void TakeRecovery::keepForLater(const TakeFolder& folder, TakeManifest manifest,
                                const std::optional<EventNormalizer::RawEvents>& events)
{
    manifest.state = TakeManifest::State::saveFailed;
    (void)folder.write(manifest);
    if (events) {
        (void)TakeInputFile::save(*events, folder.filePath(QString::fromLatin1(TakeInputFile::kFileName)));
    }
}

Result<RecordingOutput> TakeRecovery::saveAndRemove(TakeFolder& folder, TakeManifest manifest,
                                                    const std::optional<EventNormalizer::RawEvents>& events,
                                                    const FinishedTake& files, const TakeSaver::Settings& settings)
{
    Result<RecordingOutput> output = TakeSaver::save(manifest, events, files, settings);
    if (!output) {
        keepForLater(folder, std::move(manifest), events);
        return output;
    }
    folder.remove();
    return output;
}

std::vector<InterruptedTake> TakeRecovery::interruptedTakes(const QString& projectsFolder)
{
    std::vector<InterruptedTake> takes;
    const QDir folder(TakeFolder::takesFolder(projectsFolder));
    const QStringList names = folder.entryList({QString::fromLatin1(TakeFolder::kWorkFolderPrefix) + QLatin1Char('*')},
                                               QDir::Dirs | QDir::Hidden);
    for (const QString& name : names) {
        const QString path = folder.filePath(name);
        // Claiming and releasing at once only asks whether a live program holds the take.
        if (!TakeFolder::claim(path)) {
            continue;
        }
        takes.push_back(InterruptedTake{path, manifestOf(path), QFileInfo(QDir(path).filePath(kScreenFile)).isFile()});
    }
    std::stable_sort(takes.begin(), takes.end(), [](const InterruptedTake& a, const InterruptedTake& b) {
        return a.manifest.startDate < b.manifest.startDate;
    });
    return takes;
}

Result<RecordingOutput> TakeRecovery::recover(const QString& workFolder, const TakeSaver::Settings& settings)
{
    Result<TakeFolder> folder = TakeFolder::claim(workFolder);
    if (!folder) {
        return folder.error();
    }
    const std::optional<QString> screen = existing(*folder, kScreenFile);
    if (!screen) {
        return Error::make(
            Error::Code::notFound,
            QStringLiteral("The interrupted recording in %1 holds no screen movie.").arg(quotedForMessage(workFolder)));
    }
    const Result<MediaInfo> info = probeMedia(*screen);
    if (!info) {
        return info.error();
    }
    if (info->videoTracks.empty() || !(info->videoTracks.front().durationSeconds > 0 || info->durationSeconds > 0)) {
        return Error::make(Error::Code::media,
                           QStringLiteral("The interrupted recording %1 holds no video that can be played.")
                               .arg(quotedForMessage(*screen)));
    }
    const VideoTrackInfo& video = info->videoTracks.front();
    const TakeManifest manifest = manifestOf(workFolder);

    FinishedTake files;
    files.screenFile = *screen;
    files.systemAudioFile = existing(*folder, QStringLiteral("system.m4a"));
    files.microphoneFile = existing(*folder, QStringLiteral("mic.m4a"));
    files.cameraFile = existing(*folder, QStringLiteral("camera.mov"));
    files.cameraOffset = manifest.cameraOffset.value_or(0);
    files.duration = video.durationSeconds > 0 ? video.durationSeconds : info->durationSeconds;
    files.pixelWidth = video.codedWidth;
    files.pixelHeight = video.codedHeight;
    files.timeline = manifest.timeline;
    // A damaged or missing input file leaves the take without events, not unsaved.
    Result<EventNormalizer::RawEvents> events =
        TakeInputFile::load(folder->filePath(QString::fromLatin1(TakeInputFile::kFileName)));
    TakeSaver::Settings saving = settings;
    if (saving.projectsFolder.isEmpty()) {
        // A take works in "<projects>/.vorlen-takes/<take>".
        saving.projectsFolder = QFileInfo(QFileInfo(workFolder).absolutePath()).absolutePath();
    }
    return saveAndRemove(*folder, manifest, events ? std::optional(std::move(*events)) : std::nullopt, files, saving);
}

Result<void> TakeRecovery::discard(const QString& workFolder)
{
    Result<TakeFolder> folder = TakeFolder::claim(workFolder);
    if (!folder) {
        return folder.error();
    }
    folder->remove();
    return {};
}

} // namespace vorlen
