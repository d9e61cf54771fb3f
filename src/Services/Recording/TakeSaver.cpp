/*
 * Turns the files, manifest and raw input of a stopped take into a project bundle that shows up
 * under its real name only at the end. save() drives the rest: it stages a hidden bundle, places
 * the media in it, writes the events, builds and writes the project document, then commits. What
 * was really placed decides what the document names, so placing comes before building. Times reach
 * the project through the take's timeline, which turns host seconds into recording seconds without
 * the pauses.
 */
#include "Services/Recording/TakeSaver.h"

#include "Core/Bundle/FileCopy.h"
#include "Core/Bundle/ProjectBundle.h"
#include "Core/Bundle/StagedBundle.h"
#include "Services/Shield/SecretShield.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace vorlen {

namespace {

constexpr double kMistakeLead = 5.0;
// Both go to EventNormalizer::secureFieldRedactions() as adjacent doubles, so swapping them there
// would still compile. The gap spans three polls (3 x 0.2 s = 0.6 s).
constexpr double kSecureFieldPoll = 0.2;
constexpr double kSecureFieldGap = 0.6;

// Each name is used twice, for the file placed in the bundle and for the reference in
// RecordingInfo, so the two cannot drift apart.
const QString kScreenFile = QStringLiteral("screen.mov");
const QString kSystemAudioFile = QStringLiteral("system.m4a");
const QString kMicrophoneFile = QStringLiteral("mic.m4a");
const QString kCameraFile = QStringLiteral("camera.mov");
const QString kEventsFile = QStringLiteral("events.json");

// An absent path and a path that names no regular file give the same answer; the first test also
// guards the dereference.
bool isFile(const std::optional<QString>& path)
{
    return path && QFileInfo(*path).isFile();
}

// Hard-links `source` to `destination`, or copies it where the file systems differ or cannot link. A link costs
// nothing and leaves the take's own copy where it is until the project is complete.
Result<void> placeFile(const QString& source, const QString& destination)
{
    // With an error code passed in, a link that cannot be made is reported here instead of thrown,
    // which is what lets the copy take over.
    std::error_code error;
    std::filesystem::create_hard_link(QFile::encodeName(source).toStdString(),
                                      QFile::encodeName(destination).toStdString(), error);
    if (!error) {
        return {};
    }
    return copyFileThroughTemporary(source, destination);
}

// Places an optional file; false when there is none.
Result<bool> placeOptional(const std::optional<QString>& source, const QString& bundle, const QString& name)
{
    // A path whose file is gone counts as no file, not as a failure; only a file that is there and
    // cannot be placed gives an error.
    if (!isFile(source)) {
        return false;
    }
    if (const Result<void> placed = placeFile(*source, QDir(bundle).filePath(name)); !placed) {
        return placed.error();
    }
    return true;
}

// The three flags are the answers of placeOptional(), not the paths in `files`, so the document
// never names a media file that the bundle lacks.
RecordingInfo recordingInfo(const TakeManifest& take, const FinishedTake& files, bool hasSystemAudio,
                            bool hasMicrophone, bool hasCamera)
{
    RecordingInfo info;
    info.screenFile = kScreenFile;
    info.systemAudioFile = hasSystemAudio ? std::optional<QString>(kSystemAudioFile) : std::nullopt;
    info.microphoneFile = hasMicrophone ? std::optional<QString>(kMicrophoneFile) : std::nullopt;
    info.cameraFile = hasCamera ? std::optional<QString>(kCameraFile) : std::nullopt;
    info.eventsFile = kEventsFile;
    info.cameraOffset = hasCamera ? files.cameraOffset : 0;
    info.pixelWidth = files.pixelWidth;
    info.pixelHeight = files.pixelHeight;
    info.scale = take.scale;
    info.captureRect = CGRectCodable(take.captureRect);
    info.duration = files.duration;
    info.frameRate = static_cast<double>(take.options.frameRate);
    // A count of zero means the frames were not counted: both fields then keep their defaults, and
    // repeats are never given without a total.
    if (files.frameCount > 0) {
        info.frameCount = files.frameCount;
        info.repeatedFrames = files.repeatedFrames;
    }
    info.sourceKind = CaptureTarget::rawValue(take.options.target.kind);
    info.targetName = take.options.target.name;
    return info;
}

} // namespace

QString TakeSaver::bundleName(const QString& targetName, const QDateTime& date)
{
    // The C locale keeps digits and format the same whatever the user's language. The target name
    // goes in unchanged, so callers sanitize the result where they need to.
    return targetName + QStringLiteral(" - ") +
           QLocale::c().toString(date.toLocalTime(), QStringLiteral("yyyy-MM-dd HH.mm.ss"));
}

std::vector<Marker> TakeSaver::mistakeMarkers(const std::vector<double>& flags, const CaptureTimeline& timeline,
                                              double duration)
{
    std::vector<Marker> markers;
    markers.reserve(flags.size());
    for (const double flag : flags) {
        // For a 60 s recording, a flag at 12 s gives a marker from 7 s lasting 5 s, and one at 3 s
        // starts at 0 and lasts 3 s. A flag that maps past the end is pulled back to 60 s and
        // covers 55 s to 60 s.
        const double at = std::min(timeline.clampedTimelineTime(flag), duration);
        const double start = std::max(at - kMistakeLead, 0.0);
        Marker marker(start, at - start, QString(Marker::mistakeTag));
        marker.note = QStringLiteral("Flagged while recording");
        marker.colorHex = QString(Marker::mistakeColor);
        markers.push_back(std::move(marker));
    }
    return markers;
}

// The order matters at the end: the masks are made from the project as built so far and then moved
// to its timeline, so the cuts have to be in place before them.
Project TakeSaver::buildProject(const TakeManifest& take, const std::optional<EventNormalizer::RawEvents>& events,
                                const FinishedTake& files, const RecordingInfo& recording, const QString& name,
                                const Settings& settings)
{
    Project project = ProjectBundle::makeProject(recording, name, settings.project);
    const CaptureTimeline& timeline = files.timeline;
    if (take.options.newClipOnResume) {
        // Project::split() skips a cut within 0.02 s of a clip's edges, as a resume there needs no new clip.
        for (const double resume : timeline.resumeTimes()) {
            project.split(resume);
        }
    }
    if (events && !events->zoomHolds.empty()) {
        std::vector<ZoomSegment> zooms =
            EventNormalizer::zoomSegments(events->zoomHolds, timeline, settings.zoomHoldDelay, settings.zoomScale);
        // Held keys may yield no segment at all; the project then keeps its automatic zoom
        // setting. One segment or more replaces the zooms and turns automatic zoom off.
        if (!zooms.empty()) {
            project.zooms = std::move(zooms);
            project.autoZoom.enabled = false;
        }
    }
    if (!take.flags.empty()) {
        const std::vector<Marker> markers = mistakeMarkers(take.flags, timeline, files.duration);
        project.markers.insert(project.markers.end(), markers.begin(), markers.end());
        const QString tag(Marker::mistakeTag);
        // The defaults may already list the tag, and it must not appear twice.
        if (std::find(project.markerTags.begin(), project.markerTags.end(), tag) == project.markerTags.end()) {
            project.markerTags.push_back(tag);
        }
    }
    if (take.options.target.kind == CaptureTarget::Kind::device) {
        project.cursor.show = false;
    }
    if (events && !events->secureFields.empty()) {
        // The shield's own masks: boxed in canvas space and styled alike, so both kinds edit and export the same.
        for (const Redaction& mask : EventNormalizer::secureFieldRedactions(
                 events->secureFields, timeline, files.duration, kSecureFieldPoll, kSecureFieldGap)) {
            project.overlays.push_back(SecretShield::overlay(mask, project));
        }
        // Moves each mask to where the timeline shows its recording span.
        project.syncRedactionTimes();
    }
    return project;
}

// Every failure before commit() returns with the bundle still staged, so nothing appears in the
// projects folder.
Result<RecordingOutput> TakeSaver::save(const TakeManifest& take,
                                        const std::optional<EventNormalizer::RawEvents>& events,
                                        const FinishedTake& files, const Settings& settings)
{
    // A folder set in the options wins even when it is an empty string; the settings' folder is
    // used only when the options hold none.
    const QString folder = take.options.projectsFolder ? *take.options.projectsFolder : settings.projectsFolder;
    if (folder.isEmpty()) {
        return Error::make(Error::Code::io, QStringLiteral("Could not save the recording: no projects folder is set."));
    }
    Result<StagedBundle> staged = StagedBundle::begin(folder);
    if (!staged) {
        return staged.error();
    }
    const QString bundle = staged->path();

    if (!QFileInfo(files.screenFile).isFile()) {
        return Error::make(Error::Code::notFound,
                           QStringLiteral("Could not write the recording: could not move screen.mov into the project"),
                           QStringLiteral("%1 is missing").arg(files.screenFile));
    }
    if (const Result<void> placed = placeFile(files.screenFile, QDir(bundle).filePath(kScreenFile)); !placed) {
        // The cause's code is kept for callers that branch on it, while its text moves into the
        // detail behind the fixed message.
        return Error::make(placed.error().code,
                           QStringLiteral("Could not write the recording: could not move screen.mov into the project"),
                           placed.error().message + QLatin1Char(' ') + placed.error().detail);
    }
    // An optional file that exists but cannot be placed fails the save: the work folder, and the file with it,
    // would be deleted after a save that left it out.
    const Result<bool> hasSystemAudio = placeOptional(files.systemAudioFile, bundle, kSystemAudioFile);
    if (!hasSystemAudio) {
        return hasSystemAudio.error();
    }
    const Result<bool> hasMicrophone = placeOptional(files.microphoneFile, bundle, kMicrophoneFile);
    if (!hasMicrophone) {
        return hasMicrophone.error();
    }
    const Result<bool> hasCamera = placeOptional(files.cameraFile, bundle, kCameraFile);
    if (!hasCamera) {
        return hasCamera.error();
    }

    // A take without input still gets an events file, because RecordingInfo names one in every
    // case.
    const RecordingEvents recorded =
        events ? EventNormalizer::build(events->cursor, events->clicks, events->keys, files.timeline, files.duration)
               : RecordingEvents{};
    if (const Result<void> saved = recorded.save(QDir(bundle).filePath(kEventsFile)); !saved) {
        return saved.error();
    }

    const QString name = bundleName(take.options.target.name, take.startDate);
    const RecordingInfo recording = recordingInfo(take, files, *hasSystemAudio, *hasMicrophone, *hasCamera);
    // The name create() settles on is known only at commit; it differs from `name` only when that is taken.
    Project project = buildProject(take, events, files, recording, ProjectBundle::sanitize(name), settings);
    // Written while the bundle is still hidden, so the document is in place when commit() makes it
    // visible.
    if (const Result<void> saved = ProjectBundle::save(project, bundle); !saved) {
        return saved.error();
    }
    Result<QString> committed = staged->commit(name);
    if (!committed) {
        return committed.error();
    }
    // Only the last suffix may go, since the time in the name has dots of its own: baseName()
    // would cut "Notes - 2025-03-03 14.05.09" down to "Notes - 2025-03-03 14".
    const QString finalName = QFileInfo(*committed).completeBaseName();
    if (finalName != project.name) {
        project.name = finalName;
        // The bundle is complete either way; a failure here leaves the first name inside it.
        if (!ProjectBundle::save(project, *committed)) {
            // Puts back the name that the first save wrote, so the returned project matches the
            // one on disk.
            project.name = ProjectBundle::sanitize(name);
        }
    }

    RecordingOutput output;
    output.url = *committed;
    output.project = std::move(project);
    output.writer = files;
    // Absent without a camera file, whereas RecordingInfo holds 0 in that case.
    output.cameraOffset = *hasCamera ? std::optional<double>(files.cameraOffset) : std::nullopt;
    output.eventCounts = {static_cast<std::int64_t>(recorded.cursor.size()),
                          static_cast<std::int64_t>(recorded.clicks.size()),
                          static_cast<std::int64_t>(recorded.keys.size())};
    return output;
}

} // namespace vorlen
