#include "Services/Recording/TakeRecovery.h"

#include "Platform/Media/MediaProbe.h"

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
    Result<TakeManifest> manifest = TakeManifest::load(QDir(workFolder).filePath(QString::fromLatin1(TakeFolder::kManifestFile)));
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

Result<RecordingOutput> TakeRecovery::saveAndRemove(TakeFolder& folder, TakeManifest manifest,
                                                    const std::optional<EventNormalizer::RawEvents>& events,
                                                    const FinishedTake& files)
{
    Result<RecordingOutput> output = TakeSaver::save(manifest, events, files);
    if (!output) {
        manifest.state = TakeManifest::State::saveFailed;
        // The media is what matters; a manifest that cannot be marked still lets the take be found again.
        (void)folder.write(manifest);
        return output;
    }
    folder.remove();
    return output;
}

std::vector<InterruptedTake> TakeRecovery::interruptedTakes(const QString& projectsFolder)
{
    std::vector<InterruptedTake> takes;
    const QDir folder(TakeFolder::takesFolder(projectsFolder));
    const QStringList names =
        folder.entryList({QString::fromLatin1(TakeFolder::kWorkFolderPrefix) + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden);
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

Result<RecordingOutput> TakeRecovery::recover(const QString& workFolder)
{
    Result<TakeFolder> folder = TakeFolder::claim(workFolder);
    if (!folder) {
        return folder.error();
    }
    const std::optional<QString> screen = existing(*folder, kScreenFile);
    if (!screen) {
        return Error::make(Error::Code::notFound, QStringLiteral("The interrupted recording in %1 holds no screen movie.")
                                                      .arg(quotedForMessage(workFolder)));
    }
    const Result<MediaInfo> info = probeMedia(*screen);
    if (!info) {
        return info.error();
    }
    if (info->videoTracks.empty() || !(info->videoTracks.front().durationSeconds > 0 || info->durationSeconds > 0)) {
        return Error::make(Error::Code::media, QStringLiteral("The interrupted recording %1 holds no video that can be played.")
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
    return saveAndRemove(*folder, manifest, std::nullopt, files);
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
