/*
 * Turns a project into a composition in fixed stages: check the arguments, probe the source files,
 * create empty tracks, lay the clips one after another, then assemble the audio and write the
 * instruction. The probed sources decide which tracks exist, and the clip layer looks those tracks
 * up by number, so the tracks must be created before any clip is laid. A running tick cursor
 * places the clips end to end and finally becomes the duration. Errors from files stop the build,
 * while a clip with an unknown media item only adds a warning and keeps its time on the timeline.
 */
#include "Render/Composition/CompositionBuilder.h"

#include "Core/Bundle/ProjectBundle.h"
#include "Platform/Media/MediaProbe.h"
#include "Platform/Vision/PersonSegmenter.h"
#include "Render/RenderContext.h"

#include <QHash>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace vorlen {

namespace {

// A clip this short or shorter is not laid at all.
constexpr double kMinClipLength = 0.0005;
// A camera span this short or shorter is not laid.
constexpr double kMinCameraSpan = 0.02;
// Clip lengths treat slower speeds as this one; the placement of pictures and audio does the same.
constexpr double kMinSpeed = 0.01;

struct VideoSource {
    QString file;
    // Length of the file's first video track, which can differ from the length of the recording.
    double endSeconds = 0;
};

struct AudioSourceFile {
    QString file;
    // Length of the first audio track; clips reaching past it have their audio cut there.
    double endSeconds = 0;
};

// Either member stays empty when the file has no track of that kind, so a music file gives audio
// only and a silent video gives a picture only.
struct MediaSources {
    std::optional<QString> videoFile;
    std::optional<AudioSourceFile> audio;
};

// The sources one build found; they live for the call only.
struct Sources {
    // Empty when the screen file opens but has no video track; recording clips then lay no screen
    // picture.
    std::optional<VideoSource> screen;
    double screenEnd = 0;
    std::optional<AudioSourceFile> system;
    std::optional<AudioSourceFile> microphone;
    std::optional<QString> camera;
    // Length of the whole camera file rather than of its video track.
    double cameraDuration = 0;
    QHash<QUuid, MediaSources> media;
    // Seconds one recording frame lasts; a freeze takes this much source and stretches it over the
    // clip.
    double frameDuration = 1.0 / 60;
};

Result<QString> resolved(const QString& bundle, const QString& storedPath)
{
    return ProjectBundle::resolve(bundle, storedPath);
}

Result<Sources> findSources(const Project& project, const RecordingInfo& recording, const QString& bundle,
                            RenderWarnings& warnings)
{
    Sources sources;
    // The floor of 1 keeps a rate of 0 from dividing by zero; such a recording gets frames one
    // second long.
    sources.frameDuration = 1.0 / std::max(recording.frameRate, 1.0);

    auto screenPath = resolved(bundle, recording.screenFile);
    if (!screenPath) {
        return screenPath.error();
    }
    auto screenInfo = probeMedia(screenPath.value());
    if (!screenInfo) {
        return screenInfo.error();
    }
    if (!screenInfo.value().videoTracks.empty()) {
        const double end = screenInfo.value().videoTracks.front().durationSeconds;
        sources.screen = VideoSource{screenPath.value(), end};
        sources.screenEnd = end;
    } else {
        sources.screenEnd = recording.duration;
    }

    // Separates "no audio" from "failed": an unset path or a file without audio tracks gives an
    // empty success, and the track is then not created, while a path that does not resolve or a
    // file that cannot be probed gives an error that ends the build.
    const auto audioSource = [&](const std::optional<QString>& stored) -> Result<std::optional<AudioSourceFile>> {
        if (!stored) {
            return std::optional<AudioSourceFile>();
        }
        auto path = resolved(bundle, *stored);
        if (!path) {
            return path.error();
        }
        auto info = probeMedia(path.value());
        if (!info) {
            return info.error();
        }
        if (info.value().audioTracks.empty()) {
            return std::optional<AudioSourceFile>();
        }
        return std::optional<AudioSourceFile>(
            AudioSourceFile{path.value(), info.value().audioTracks.front().durationSeconds});
    };
    auto system = audioSource(recording.systemAudioFile);
    if (!system) {
        return system.error();
    }
    sources.system = system.value();
    auto microphone = audioSource(recording.microphoneFile);
    if (!microphone) {
        return microphone.error();
    }
    sources.microphone = microphone.value();

    if (recording.cameraFile) {
        auto path = resolved(bundle, *recording.cameraFile);
        if (!path) {
            return path.error();
        }
        auto info = probeMedia(path.value());
        if (!info) {
            return info.error();
        }
        if (!info.value().videoTracks.empty()) {
            sources.camera = path.value();
        }
        sources.cameraDuration = info.value().durationSeconds;
        // The missing model does not fail the build; the camera is still laid and the warning
        // tells that its background stays.
        if (sources.camera && project.camera.removeBackground && !PersonSegmenter::isModelAvailable()) {
            warnings.add(RenderWarning::backgroundNotRemoved(*recording.cameraFile));
        }
    }

    // Only media items that clips refer to are probed, so an unreadable file that no clip uses
    // cannot fail the build.
    QSet<QUuid> used;
    for (const Clip& clip : project.clips) {
        if (const auto id = mediaID(clip.source)) {
            used.insert(*id);
        }
    }
    for (const MediaItem& item : project.media) {
        // The second test makes the first of several items with the same id win and keeps a file
        // from being probed twice for it.
        if (!used.contains(item.id) || sources.media.contains(item.id)) {
            continue;
        }
        auto path = resolved(bundle, item.path);
        if (!path) {
            return path.error();
        }
        auto info = probeMedia(path.value());
        if (!info) {
            return info.error();
        }
        MediaSources media;
        if (!info.value().videoTracks.empty()) {
            media.videoFile = path.value();
        }
        if (!info.value().audioTracks.empty()) {
            media.audio = AudioSourceFile{path.value(), info.value().audioTracks.front().durationSeconds};
        }
        sources.media.insert(item.id, media);
    }
    // Going through the set rather than the clips gives one warning per lost id, however many
    // clips show it.
    for (const QUuid& id : used) {
        const bool known = std::any_of(project.media.begin(), project.media.end(),
                                       [&id](const MediaItem& item) { return item.id == id; });
        if (!known) {
            warnings.add({RenderWarning::Kind::missingMediaItem, id.toString(QUuid::WithoutBraces),
                          QStringLiteral("A clip shows a media item that is no longer in the project; it is left "
                                         "empty.")});
        }
    }
    return sources;
}

// Writable counterpart of Composition::audioTrack for use while building. The pointer goes into
// the vector, so adding a track afterwards can invalidate it.
AudioTrack* audioTrackOf(Composition& composition, int trackID)
{
    const auto found = std::find_if(composition.audioTracks.begin(), composition.audioTracks.end(),
                                    [trackID](const AudioTrack& track) { return track.trackID == trackID; });
    return found == composition.audioTracks.end() ? nullptr : &*found;
}

VideoTrack* videoTrackOf(Composition& composition, int trackID)
{
    const auto found = std::find_if(composition.videoTracks.begin(), composition.videoTracks.end(),
                                    [trackID](const VideoTrack& track) { return track.trackID == trackID; });
    return found == composition.videoTracks.end() ? nullptr : &*found;
}

// Lays the project's clips onto tracks that addTracks has already created. It keeps references to
// everything but the pitch algorithm, so the sources, project, composition and cache path must
// outlive it.
class ClipLayer {
public:
    ClipLayer(const Sources& sources, const RecordingInfo& recording, const Project& project, Composition& composition,
              const QString& cacheDir, PitchAlgorithm pitchAlgorithm)
        : sources_(sources), recording_(recording), project_(project), composition_(composition), cacheDir_(cacheDir),
          pitchAlgorithm_(pitchAlgorithm)
    {
    }

    // Lays every clip; returns the timeline's end.
    Result<MediaTicks> layClips()
    {
        // Start of the next clip in ticks. Adding whole tick lengths makes each span begin exactly
        // where the previous one ended.
        MediaTicks cursor = 0;
        for (std::size_t index = 0; index < project_.clips.size(); ++index) {
            const Clip& clip = project_.clips[index];
            const double length = clip.timelineDuration();
            // Written as a negated comparison so that a NaN length is skipped too. A skipped clip
            // does not move the cursor but still counts in the index: with lengths 1.5 s, 0.0004 s
            // and 2 s, the spans are clip 0 at ticks 0 to 72000 and clip 2 at 72000 to 168000.
            if (!(length > kMinClipLength)) {
                continue;
            }
            const MediaTicks lengthTicks = ticksFromSeconds(length);
            const auto clipIndex = std::int64_t(index);
            const Result<void> laid = isRecording(clip.source) ? layRecordingClip(clip, clipIndex, cursor, lengthTicks)
                                                               : layMediaClip(clip, clipIndex, cursor, lengthTicks);
            if (!laid) {
                return laid.error();
            }
            // The span is recorded even when the clip laid no picture or sound, so a clip whose
            // media item is gone still takes up its time.
            composition_.clipSpans.push_back(ClipSpan{clipIndex, cursor, lengthTicks});
            cursor += lengthTicks;
        }
        return cursor;
    }

private:
    // Lays the screen, then the camera, then both audio files of one recording clip. Clip times
    // are seconds of the recording; the camera file has its own clock, shifted by cameraOffset.
    Result<void> layRecordingClip(const Clip& clip, std::int64_t clipIndex, MediaTicks cursor, MediaTicks length)
    {
        const double speed = std::max(clip.speed, kMinSpeed);
        const bool isFreeze = clip.freezeDuration.has_value();
        const double frame = sources_.frameDuration;
        // The dereference relies on addTracks creating the screen track even when there is no
        // screen picture.
        VideoTrack& screenTrack = *videoTrackOf(composition_, kScreenTrackID);

        if (sources_.screen) {
            const QString& file = sources_.screen->file;
            const double screenEnd = sources_.screenEnd;
            if (isFreeze) {
                // A freeze at or past the end falls back to the last frame, since no picture
                // exists beyond it. The inner maximum keeps the start from going negative in a
                // file shorter than one frame.
                const double start = std::min(clip.sourceStart, std::max(screenEnd - frame, 0.0));
                CompositionBuilder::insert(file, screenTrack, start, start + frame, cursor, length, clipIndex);
            } else {
                const double from = std::min(clip.sourceStart, screenEnd);
                const double to = std::min(clip.sourceEnd, screenEnd);
                if (to - from > kMinClipLength) {
                    // A span that reaches the clip's own end takes the clip's tick length as it
                    // is, so rounding cannot leave a gap before the next clip. One cut short by
                    // the file gets its own length: from 4 s to a file end of 9 s at speed 2 gives
                    // 2.5 s, or 120000 ticks, and the rest of the clip shows no screen.
                    const MediaTicks scaledTo =
                        std::abs(to - clip.sourceEnd) < kMinClipLength ? length : ticksFromSeconds((to - from) / speed);
                    CompositionBuilder::insert(file, screenTrack, from, to, cursor, scaledTo, clipIndex);
                }
            }
        }

        if (VideoTrack* cameraTrack = videoTrackOf(composition_, kCameraTrackID); cameraTrack && sources_.camera) {
            const double offset = recording_.cameraOffset;
            const double duration = sources_.cameraDuration;
            if (isFreeze) {
                const double start = clip.sourceStart - offset;
                // Unlike the screen, a frozen camera frame is not moved into range: with an offset
                // of 0.5 s, a freeze at 0.3 s falls at -0.2 s and lays no camera.
                if (start >= 0 && start + frame <= duration) {
                    CompositionBuilder::insert(*sources_.camera, *cameraTrack, start, start + frame, cursor, length,
                                               clipIndex);
                }
            } else {
                const double cameraStart = std::max(clip.sourceStart - offset, 0.0);
                const double cameraEnd = std::min(clip.sourceEnd - offset, duration);
                if (cameraEnd - cameraStart > kMinCameraSpan) {
                    // A camera that started late appears late within the clip, and the delay
                    // shrinks with speed. For a clip from 0 to 4 s at speed 2 with offset 0.5 s,
                    // the camera span 0 to 3.5 s starts (0.5 + 0 - 0) / 2 = 0.25 s, or 12000
                    // ticks, after the cursor and lasts 84000 ticks, ending with the clip at
                    // 96000.
                    const MediaTicks at = cursor + ticksFromSeconds((offset + cameraStart - clip.sourceStart) / speed);
                    CompositionBuilder::insert(*sources_.camera, *cameraTrack, cameraStart, cameraEnd, at,
                                               ticksFromSeconds((cameraEnd - cameraStart) / speed), clipIndex);
                }
            }
        }

        // Checked only after the pictures are laid, because frozen and muted clips lose their
        // sound but not their image.
        if (isFreeze || clip.muted) {
            return {};
        }
        if (auto laid = layAudio(sources_.system, kSystemTrackID, clip, speed, cursor); !laid) {
            return laid;
        }
        return layAudio(sources_.microphone, kMicrophoneTrackID, clip, speed, cursor);
    }

    // A missing source or track, or a span the file is too short to fill, counts as success with
    // nothing laid; only insertAudio can make this fail.
    Result<void> layAudio(const std::optional<AudioSourceFile>& source, int trackID, const Clip& clip, double speed,
                          MediaTicks cursor)
    {
        AudioTrack* track = audioTrackOf(composition_, trackID);
        if (!source || !track) {
            return {};
        }
        const double end = std::min(clip.sourceEnd, source->endSeconds);
        if (!(end - clip.sourceStart > kMinClipLength)) {
            return {};
        }
        return AudioAssembly::insertAudio(source->file, clip.sourceStart, end, speed, pitchAlgorithm_, *track, cursor,
                                          cacheDir_, source->endSeconds);
    }

    // Puts the picture of a media clip on the screen track, which it shares with recording clips,
    // and its sound on the media audio track. Expects a clip that is not a recording clip, as the
    // id is dereferenced unchecked.
    Result<void> layMediaClip(const Clip& clip, std::int64_t clipIndex, MediaTicks cursor, MediaTicks length)
    {
        const QUuid id = *mediaID(clip.source);
        const auto found = sources_.media.constFind(id);
        // The id was already reported by findSources, so the clip is left empty here without a
        // second warning.
        if (found == sources_.media.constEnd()) {
            return {};
        }
        const MediaSources& media = found.value();
        const bool isFreeze = clip.freezeDuration.has_value();
        if (media.videoFile) {
            VideoTrack& screenTrack = *videoTrackOf(composition_, kScreenTrackID);
            // The recording's frame length serves here too, as no frame rate is kept for media
            // files.
            const double end = isFreeze ? clip.sourceStart + sources_.frameDuration : clip.sourceEnd;
            CompositionBuilder::insert(*media.videoFile, screenTrack, clip.sourceStart, end, cursor, length, clipIndex);
        }
        if (isFreeze || clip.muted || !media.audio) {
            return {};
        }
        AudioTrack* track = audioTrackOf(composition_, kMediaAudioTrackID);
        if (!track) {
            return {};
        }
        const double end = std::min(media.audio->endSeconds, clip.sourceEnd);
        if (!(end - clip.sourceStart > kMinClipLength)) {
            return {};
        }
        return AudioAssembly::insertAudio(media.audio->file, clip.sourceStart, end, std::max(clip.speed, kMinSpeed),
                                          pitchAlgorithm_, *track, cursor, cacheDir_, media.audio->endSeconds);
    }

    const Sources& sources_;
    const RecordingInfo& recording_;
    const Project& project_;
    Composition& composition_;
    const QString& cacheDir_;
    PitchAlgorithm pitchAlgorithm_;
};

// Creates the empty tracks the probed sources call for; the order of the calls is the mix order.
// Audio tracks start without a mix.
void addTracks(Composition& composition, const Sources& sources)
{
    composition.videoTracks.push_back(VideoTrack{kScreenTrackID, {}});
    if (sources.camera) {
        composition.videoTracks.push_back(VideoTrack{kCameraTrackID, {}});
    }
    if (sources.system) {
        composition.audioTracks.push_back(AudioTrack{kSystemTrackID, {}, std::nullopt});
    }
    if (sources.microphone) {
        composition.audioTracks.push_back(AudioTrack{kMicrophoneTrackID, {}, std::nullopt});
    }
    // One track serves all media clips, so a single used item with audio is enough to create it.
    const bool hasMediaAudio = std::any_of(sources.media.begin(), sources.media.end(),
                                           [](const MediaSources& media) { return media.audio.has_value(); });
    if (hasMediaAudio) {
        composition.audioTracks.push_back(AudioTrack{kMediaAudioTrackID, {}, std::nullopt});
    }
}

// Reads the finished duration and the existing tracks, so it must run after the clips are laid.
VideoInstruction instructionFor(const Composition& composition)
{
    VideoInstruction instruction;
    instruction.start = 0;
    instruction.duration = composition.duration;
    instruction.screenTrackID = kScreenTrackID;
    instruction.requiredSourceTrackIDs = {kScreenTrackID};
    if (composition.videoTrack(kCameraTrackID)) {
        instruction.cameraTrackID = kCameraTrackID;
        instruction.requiredSourceTrackIDs.push_back(kCameraTrackID);
    }
    return instruction;
}

} // namespace

Result<int> CompositionBuilder::wholeFrameRate(double frameRate)
{
    const double rounded = std::round(frameRate);
    // Must come before the conversion to int, which is undefined for NaN, infinity or values out
    // of range.
    if (!std::isfinite(frameRate) || rounded > double(std::numeric_limits<std::int32_t>::max())) {
        return Error::make(
            Error::Code::invalidArgument,
            QStringLiteral("The frame rate %1 is not a usable number of frames per second.").arg(frameRate));
    }
    // Low rates are raised rather than refused: 29.97 becomes 30, while 0.2 and -5 both become 1.
    return std::max(int(std::max(rounded, 1.0)), 1);
}

Result<QSize> CompositionBuilder::evenRenderSize(QSizeF size)
{
    const auto even = [](double side) -> std::optional<int> {
        if (!std::isfinite(side)) {
            return std::nullopt;
        }
        const double whole = std::trunc(side);
        // Allows one pixel above the limit because evening brings it back down: 16385 becomes
        // 16384, but 16386 is refused. Likewise 1921.7 becomes 1920, and 1.9 fails because it
        // truncates to 1.
        if (whole < 2 || whole > kMaxRenderSide + 1) {
            return std::nullopt;
        }
        const int value = int(whole);
        return value - value % 2;
    };
    const auto width = even(size.width());
    const auto height = even(size.height());
    if (!width || !height || *width > kMaxRenderSide || *height > kMaxRenderSide) {
        return Error::make(Error::Code::invalidArgument,
                           QStringLiteral("The render size %1 × %2 is not between 2 and %3 pixels on each side.")
                               .arg(size.width())
                               .arg(size.height())
                               .arg(kMaxRenderSide));
    }
    return QSize(*width, *height);
}

void CompositionBuilder::insert(const QString& file, VideoTrack& into, double from, double to, MediaTicks at,
                                MediaTicks scaledTo, std::int64_t clipIndex)
{
    const MediaTicks sourceStart = ticksFromSeconds(from);
    // Rounds both ends and subtracts instead of rounding the length, so two spans that meet at the
    // same second also meet at the same tick.
    const MediaTicks sourceDuration = ticksFromSeconds(to) - sourceStart;
    if (sourceDuration <= 0 || scaledTo <= 0) {
        return;
    }
    VideoSegment segment{file, sourceStart, sourceDuration, at, scaledTo, clipIndex};
    // Keeps the segments ascending whatever the order of calls, which segmentAt's binary search
    // depends on. A segment starting at the same tick as another goes after it.
    const auto position =
        std::upper_bound(into.segments.begin(), into.segments.end(), at,
                         [](MediaTicks time, const VideoSegment& existing) { return time < existing.timelineStart; });
    into.segments.insert(position, std::move(segment));
}

Result<Composition> CompositionBuilder::build(const Project& project, const QString& bundle,
                                              std::shared_ptr<RenderContext> context, QSizeF renderSize,
                                              double frameRate, const AudioAssembly::SpeechLoader& loadSpeech,
                                              PitchAlgorithm pitchAlgorithm)
{
    // The arguments are checked before any file is opened, so a bad call fails without the slow
    // probing.
    if (!context) {
        return Error::make(Error::Code::invalidArgument, QStringLiteral("A composition needs a render context."));
    }
    const auto rate = wholeFrameRate(frameRate);
    if (!rate) {
        return rate.error();
    }
    const auto size = evenRenderSize(renderSize);
    if (!size) {
        return size.error();
    }
    if (!project.recording) {
        return Error::make(Error::Code::notFound, QStringLiteral("Project has no recording"));
    }
    const RecordingInfo& recording = *project.recording;

    Composition composition;
    // The parameter is null after this move; later steps must reach the context through the
    // composition.
    composition.context = std::move(context);
    composition.frameRate = rate.value();
    composition.renderSize = size.value();

    auto sources = findSources(project, recording, bundle, composition.warnings);
    if (!sources) {
        return sources.error();
    }
    addTracks(composition, sources.value());

    // Needs a name of its own: the layer keeps a reference to it, which a temporary would leave
    // dangling.
    const QString cacheDir = ProjectBundle::cacheFolderPath(bundle);
    ClipLayer layer(sources.value(), recording, project, composition, cacheDir, pitchAlgorithm);
    auto end = layer.layClips();
    if (!end) {
        return end.error();
    }
    composition.duration = end.value();

    AudioAssembly::assemble(composition, project, bundle, composition.context->speechRanges(), loadSpeech);
    // Comes after the duration is set, because the instruction copies it.
    composition.instruction = instructionFor(composition);
    return composition;
}

} // namespace vorlen
