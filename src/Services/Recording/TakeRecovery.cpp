#include "Services/Recording/TakeRecovery.h"

#include "Base/Error.h"
#include "Platform/Media/CutMediaRepair.h"
#include "Platform/Media/MediaProbe.h"
#include "Services/Recording/EventJournal.h"
#include "Services/Recording/FrameJournal.h"
#include "Services/Recording/TakeInputFile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <optional>
#include <vector>

namespace vorlen {

namespace {

const QString kRecoveredScreenFile = QStringLiteral("screen.mov");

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

bool isFileIn(const QString& folder, const QString& name)
{
    return QFileInfo(QDir(folder).filePath(name)).isFile();
}

// What a take holds, as the offer of interrupted takes lists it.
InterruptedTake describeTake(const QString& path)
{
    InterruptedTake take;
    take.workFolder = path;
    take.manifest = manifestOf(path);
    take.hasScreenMovie = isFileIn(path, kRecoveredScreenFile);
    if (take.hasScreenMovie) {
        if (const Result<MediaInfo> info = probeMedia(QDir(path).filePath(kRecoveredScreenFile));
            info && !info->videoTracks.empty()) {
            const double seconds = info->videoTracks.front().durationSeconds > 0
                                       ? info->videoTracks.front().durationSeconds
                                       : info->durationSeconds;
            if (seconds > 0) {
                take.duration = seconds;
            }
        }
        // The index of a movie cut off mid-write promises what never reached the disk; the offer tells the length
        // the recovered take will have.
        if (take.duration) {
            if (const Result<std::optional<double>> playable =
                    cutMediaPlayableSeconds(QDir(path).filePath(kRecoveredScreenFile));
                playable && *playable) {
                take.duration = **playable > 0 ? std::optional<double>(**playable) : std::nullopt;
            }
        }
    }
    take.hasCamera = isFileIn(path, QStringLiteral("camera.mov"));
    take.hasMicrophone = isFileIn(path, QStringLiteral("mic.m4a"));
    take.hasSystemAudio = isFileIn(path, QStringLiteral("system.m4a"));
    take.hasEvents = isFileIn(path, QString::fromLatin1(TakeInputFile::kFileName)) ||
                     QFileInfo(QDir(path).filePath(QString::fromLatin1(EventJournal::kFileName))).size() > 0;
    return take;
}

// What a failed save left, else the journal a crash left; absent when there is neither.
std::optional<EventNormalizer::RawEvents> keptEvents(const TakeFolder& folder)
{
    // A damaged input file falls back to the journal, and a damaged journal leaves the take without events, not
    // unsaved.
    if (Result<EventNormalizer::RawEvents> saved =
            TakeInputFile::load(folder.filePath(QString::fromLatin1(TakeInputFile::kFileName)))) {
        return std::move(*saved);
    }
    if (Result<EventNormalizer::RawEvents> journaled =
            EventJournal::read(folder.filePath(QString::fromLatin1(EventJournal::kFileName)))) {
        return std::move(*journaled);
    }
    return std::nullopt;
}

// Repairs a file of the take that was cut off mid-write, so the project opens and exports. The answer is what the
// person is told about it (nothing for a whole file); `isEmpty` when it was cut before any of it could be played,
// `videoFrames` (when given) the frames the file holds now.
Result<std::optional<CaptureError>> repaired(const QString& path, bool& isEmpty, std::int64_t* videoFrames = nullptr)
{
    Result<CutMediaReport> report = repairCutMedia(path);
    if (!report) {
        return report.error();
    }
    if (videoFrames != nullptr) {
        *videoFrames = report->keptVideoPackets;
    }
    isEmpty = report->wasCut && report->keptPackets == 0;
    if (!report->wasCut) {
        return std::optional<CaptureError>();
    }
    const QString name = QFileInfo(path).fileName();
    return std::optional<CaptureError>(CaptureError::targetUnavailable(
        isEmpty ? QStringLiteral("%1 was cut off before any of it was complete and is left out.").arg(name)
                : QStringLiteral("%1 was cut off while it was written; it plays up to %2 s, where its last complete "
                                 "part ends.")
                      .arg(name)
                      .arg(report->keptSeconds, 0, 'f', 1)));
}

// The take's file `name` when it exists and holds something to play, repaired when it was cut. Fails when it cannot
// be read or repaired; the take then stays as it is.
Result<std::optional<QString>> playableFile(const TakeFolder& folder, const QString& name,
                                            std::vector<CaptureError>& notes)
{
    const std::optional<QString> path = existing(folder, name);
    if (!path) {
        return std::optional<QString>();
    }
    bool isEmpty = false;
    Result<std::optional<CaptureError>> repair = repaired(*path, isEmpty);
    if (!repair) {
        // Cut before even its header was written (a disk that filled early): it holds nothing to play, and the
        // rest of the take goes on without it.
        if (repair.error().code == Error::Code::media) {
            notes.push_back(CaptureError::targetUnavailable(
                QStringLiteral("%1 was cut off before any of it was complete and is left out.").arg(name)));
            return std::optional<QString>();
        }
        return repair.error();
    }
    if (*repair) {
        notes.push_back(**repair);
    }
    return isEmpty ? std::optional<QString>() : path;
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
        takes.push_back(describeTake(path));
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
    const std::optional<QString> screen = existing(*folder, kRecoveredScreenFile);
    if (!screen) {
        return Error::make(
            Error::Code::notFound,
            QStringLiteral("The interrupted recording in %1 holds no screen movie.").arg(quotedForMessage(workFolder)));
    }
    // A full disk or a crash cuts the files mid-write; they are repaired first, each kept as it was until its
    // repaired copy is complete.
    std::vector<CaptureError> notes;
    bool isScreenEmpty = false;
    std::int64_t frames = 0;
    if (Result<std::optional<CaptureError>> repair = repaired(*screen, isScreenEmpty, &frames); !repair) {
        return repair.error();
    } else if (*repair && !isScreenEmpty) {
        notes.push_back(**repair);
    }
    const Error noVideo = Error::make(Error::Code::media,
                                      QStringLiteral("The interrupted recording %1 holds no video that can be played.")
                                          .arg(quotedForMessage(*screen)));
    if (isScreenEmpty) {
        return noVideo;
    }
    Result<std::optional<QString>> systemAudio = playableFile(*folder, QStringLiteral("system.m4a"), notes);
    Result<std::optional<QString>> microphone = playableFile(*folder, QStringLiteral("mic.m4a"), notes);
    Result<std::optional<QString>> camera = playableFile(*folder, QStringLiteral("camera.mov"), notes);
    for (const auto* file : {&systemAudio, &microphone, &camera}) {
        if (!*file) {
            return file->error();
        }
    }
    const Result<MediaInfo> info = probeMedia(*screen);
    if (!info) {
        return info.error();
    }
    if (info->videoTracks.empty() || !(info->videoTracks.front().durationSeconds > 0 || info->durationSeconds > 0)) {
        return noVideo;
    }
    const VideoTrackInfo& video = info->videoTracks.front();
    const TakeManifest manifest = manifestOf(workFolder);

    FinishedTake files;
    files.screenFile = *screen;
    files.systemAudioFile = *systemAudio;
    files.microphoneFile = *microphone;
    files.cameraFile = *camera;
    files.captureErrors = std::move(notes);
    files.cameraOffset = manifest.cameraOffset.value_or(0);
    files.duration = video.durationSeconds > 0 ? video.durationSeconds : info->durationSeconds;
    // Every slot of the take's grid is a frame of the movie; the journal the take kept as it went says how many of
    // those it holds now are repeats.
    files.frameCount = frames;
    files.repeatedFrames =
        FrameJournal::repeatedWithin(folder->filePath(QString::fromLatin1(FrameJournal::kFileName)), frames);
    files.pixelWidth = video.codedWidth;
    files.pixelHeight = video.codedHeight;
    files.timeline = manifest.timeline;
    const std::optional<EventNormalizer::RawEvents> events = keptEvents(*folder);
    TakeSaver::Settings saving = settings;
    if (saving.projectsFolder.isEmpty()) {
        // A take works in "<projects>/.vorlen-takes/<take>".
        saving.projectsFolder = QFileInfo(QFileInfo(workFolder).absolutePath()).absolutePath();
    }
    return saveAndRemove(*folder, manifest, events, files, saving);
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
