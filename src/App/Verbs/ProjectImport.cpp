/*
 * Builds a project bundle from files already on disk. The screen movie is probed and the events
 * file read and decoded before a staged bundle is begun, so bad data in either fails before
 * anything is written. The events bytes are decoded twice, strictly as events and leniently as
 * captions. The probed duration travels through RecordingInfo and bounds both of them. commit()
 * comes last, after the media, the events and the project have been written to the stage.
 */
#include "App/Verbs/ProjectImport.h"

#include "Base/JSONValue.h"
#include "Core/Bundle/FileCopy.h"
#include "Core/Bundle/MovieImport.h"
#include "Core/Bundle/ProjectBundle.h"
#include "Core/Bundle/RecordedEvents.h"
#include "Core/Bundle/StagedBundle.h"
#include "Core/Document/Project.h"
#include "Core/Settings/PrefsDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace vorlen {

namespace {

// Reads one number, text or list member of a narration object; nothing when it is missing or of another kind.
std::optional<double> number(const JSONValue& object, const char* key)
{
    const JSONValue* value = object[key];
    return value ? value->doubleValue() : std::nullopt;
}

std::optional<QString> text(const JSONValue& object, const char* key)
{
    const JSONValue* value = object[key];
    return value ? value->stringValue() : std::nullopt;
}

// A span worth keeping: finite, from 0 on, not empty, starting before the end of the movie.
bool isUsable(double start, double end, double duration)
{
    // A span may end after the movie; the callers cut it. With a duration of 10, the span 9 to 12
    // passes and 10 to 12 does not. With a duration of 0 nothing passes, since a start cannot be
    // both at least 0 and below 0.
    return std::isfinite(start) && std::isfinite(end) && start >= 0 && end > start && start < duration;
}

Result<QByteArray> readEventsFile(const QString& path, qint64 maxBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Existence is asked only once opening has failed, to tell a missing file from an
        // unreadable one.
        const bool isMissing = !QFileInfo::exists(path);
        return Error::make(isMissing ? Error::Code::notFound : Error::Code::io,
                           isMissing ? QStringLiteral("The events file %1 does not exist.").arg(quotedForMessage(path))
                                     : QStringLiteral("The events file %1 cannot be read.").arg(quotedForMessage(path)),
                           file.errorString());
    }
    if (file.size() > maxBytes) {
        return Error::make(Error::Code::io,
                           QStringLiteral("The events file %1 is too large.").arg(quotedForMessage(path)));
    }
    // One byte more than allowed is requested, so a file that grew after the size check shows up
    // as too long instead of being cut silently, and memory use stays bounded.
    QByteArray bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > maxBytes) {
        return Error::make(Error::Code::io,
                           QStringLiteral("The events file %1 cannot be read.").arg(quotedForMessage(path)),
                           file.errorString());
    }
    return bytes;
}

Result<void> copyInto(const QString& source, const QString& bundle, const QString& fileName)
{
    const QString destination = QDir(bundle).filePath(fileName);
    // The result is ignored because remove() also returns false when there was nothing to remove;
    // a real obstacle is left for the copy to report.
    QFile::remove(destination);
    return copyFileThroughTemporary(source, destination);
}

} // namespace

ProjectImport::Narration ProjectImport::Narration::decode(const QByteArray& utf8)
{
    const Result<JSONValue> json = JSONValue::parse(utf8);
    if (!json || !json->objectValue()) {
        return {};
    }
    const JSONValue* captions = (*json)["captions"];
    if (!captions || !captions->arrayValue()) {
        return {};
    }
    Narration narration;
    for (const JSONValue& entry : *captions->arrayValue()) {
        const auto start = number(entry, "start");
        const auto end = number(entry, "end");
        const auto line = text(entry, "text");
        if (!start || !end || !line) {
            return {};
        }
        Segment segment{*start, *end, *line, {}};
        // A missing or null "words" gives a segment without word timings; a value of another kind
        // than a list rejects the whole narration.
        if (const JSONValue* words = entry["words"]; words && !words->isNull()) {
            if (!words->arrayValue()) {
                return {};
            }
            for (const JSONValue& word : *words->arrayValue()) {
                const auto wordStart = number(word, "start");
                const auto wordEnd = number(word, "end");
                const auto wordText = text(word, "text");
                if (!wordStart || !wordEnd || !wordText) {
                    return {};
                }
                segment.words.push_back(Word{*wordStart, *wordEnd, *wordText});
            }
        }
        narration.captions.push_back(std::move(segment));
    }
    return narration;
}

std::vector<CaptionSegment> ProjectImport::captionSegments(const Narration& narration, double durationSeconds)
{
    std::vector<CaptionSegment> segments;
    for (const Narration::Segment& segment : narration.captions) {
        // Filtering has to come before the sorting below: a NaN start would break the strict
        // ordering that std::stable_sort requires of its comparison.
        if (!isUsable(segment.start, segment.end, durationSeconds)) {
            continue;
        }
        std::vector<CaptionWord> words;
        for (const Narration::Word& word : segment.words) {
            // Words are measured against the movie, not against their segment, so a word lying
            // outside its segment's span is kept.
            if (isUsable(word.start, word.end, durationSeconds)) {
                words.push_back(CaptionWord{word.start, std::min(word.end, durationSeconds), word.text});
            }
        }
        std::stable_sort(words.begin(), words.end(),
                         [](const CaptionWord& a, const CaptionWord& b) { return a.start < b.start; });
        segments.emplace_back(segment.start, std::min(segment.end, durationSeconds), segment.text, std::move(words));
    }
    std::stable_sort(segments.begin(), segments.end(),
                     [](const CaptionSegment& a, const CaptionSegment& b) { return a.start < b.start; });
    return segments;
}

RecordingInfo ProjectImport::recordingInfo(const MediaInfo& screen, const std::optional<QString>& cameraFile,
                                           const QString& targetName)
{
    // The assertion is inactive in release builds, and front() on an empty list is undefined, so
    // callers must check for a video track first, as create() does.
    Q_ASSERT(!screen.videoTracks.empty());
    const VideoTrackInfo& track = screen.videoTracks.front();
    // Rejects NaN and infinity as well as 0 and negatives; converting a non-finite double to an
    // integer below would be undefined.
    const auto positive = [](double value) { return std::isfinite(value) && value > 0; };
    RecordingInfo info;
    info.screenFile = QStringLiteral("screen.mov");
    info.systemAudioFile = movieSystemAudioFile(screen, info.screenFile);
    info.cameraFile = cameraFile;
    info.eventsFile = QStringLiteral("events.json");
    info.cameraOffset = 0;
    const double width = positive(track.naturalWidth) ? track.naturalWidth : 0;
    const double height = positive(track.naturalHeight) ? track.naturalHeight : 0;
    // Only the pixel size is truncated; the capture rectangle keeps the fraction. A width of
    // 1919.5 gives 1919 pixels and a rectangle 959.75 wide.
    info.pixelWidth = std::int64_t(width);
    info.pixelHeight = std::int64_t(height);
    info.scale = 2;
    info.captureRect = CGRectCodable(QRectF(0, 0, width / 2, height / 2));
    // An unknown duration becomes 0. create() then leaves the default limit for events in place,
    // while captionSegments() drops every caption.
    info.duration = positive(screen.durationSeconds) ? screen.durationSeconds : 0;
    // Variable-rate files may report no base rate; renderers and hand-offs divide by it.
    info.frameRate = positive(track.nominalFrameRate)   ? track.nominalFrameRate
                     : positive(track.averageFrameRate) ? track.averageFrameRate
                                                        : 30.0;
    info.sourceKind = QStringLiteral("window");
    info.targetName = targetName;
    return info;
}

Result<QString> ProjectImport::create(const QString& screen, const QString& events,
                                      const std::optional<QString>& camera, const QString& outputFolder,
                                      const QString& name, bool autoZoom)
{
    const Result<MediaInfo> movie = probeMedia(screen);
    if (!movie) {
        return movie.error();
    }
    if (movie->videoTracks.empty()) {
        return Error::make(Error::Code::media,
                           QStringLiteral("%1 has no video track").arg(QFileInfo(screen).fileName()));
    }
    // suffix() takes what follows the last dot, so "take.final.mp4" becomes "camera.mp4".
    const std::optional<QString> cameraFile =
        camera ? std::optional<QString>(QStringLiteral("camera.") + QFileInfo(*camera).suffix()) : std::nullopt;
    const RecordingInfo info = recordingInfo(*movie, cameraFile, name);

    EventsReadLimits limits;
    if (info.duration > 0) {
        // The movie can shorten the default limit but not raise it.
        limits.maxRecordingSeconds = std::min(limits.maxRecordingSeconds, info.duration);
    }
    const Result<QByteArray> bytes = readEventsFile(events, limits.maxFileBytes);
    if (!bytes) {
        return bytes.error();
    }
    const Result<RecordingEvents> recorded = RecordingEvents::decode(*bytes, limits);
    if (!recorded) {
        // Wraps the decoder's message with the file's name and keeps its code and detail, so
        // callers can still tell the kinds of failure apart.
        return Error::make(recorded.error().code,
                           QStringLiteral("The events file %1 cannot be read: %2")
                               .arg(quotedForMessage(events), recorded.error().message),
                           recorded.error().detail);
    }
    // Captions are optional: malformed ones give an empty narration here and do not stop the
    // import.
    const Narration narration = Narration::decode(*bytes);

    // From here on, an early return destroys the staged bundle without commit().
    Result<StagedBundle> staged = StagedBundle::begin(outputFolder);
    if (!staged) {
        return staged.error();
    }
    const QString bundle = staged->path();
    if (const Result<void> copied = copyInto(screen, bundle, info.screenFile); !copied) {
        return copied.error();
    }
    if (const Result<void> saved = recorded->save(QDir(bundle).filePath(*info.eventsFile)); !saved) {
        return saved.error();
    }
    // The camera movie is not probed, so an unreadable one is first noticed by this copy.
    // `cameraFile` is set exactly when `camera` is, which makes the dereference valid.
    if (camera) {
        if (const Result<void> copied = copyInto(*camera, bundle, *cameraFile); !copied) {
            return copied.error();
        }
    }
    const NewProjectDefaults defaults = readNewProjectDefaults(false);
    Project project = ProjectBundle::makeProject(info, name, defaults);
    // Must follow makeProject(), which supplies the intensity read here, and come before the save,
    // or project.json would lack the zooms. The same holds for the captions below.
    if (autoZoom) {
        project.generateAutoZooms(*recorded, project.autoZoom.intensity, defaults.autoZoom);
    }
    project.captions.segments = captionSegments(narration, info.duration);
    if (const Result<void> saved = ProjectBundle::save(project, bundle); !saved) {
        return saved.error();
    }
    // The result comes from commit() and not from `bundle`, because the final name may be a
    // numbered one.
    return staged->commit(name);
}

} // namespace vorlen
