/*
 * Turns a project's clips and extra tracks into laid audio segments and per-track gain envelopes
 * on a composition. insertAudio belongs to the clip stage; assemble comes after it and builds one
 * duck shape that addExtraTracks and setTrackMixes share. An extra track is first planned by
 * layoutExtraTrack as copies and seams in seconds, and both its segments and its envelope come
 * from that one plan, so the fades sit where the audio does. No state is kept between calls:
 * results go into the composition or track passed in.
 */
#include "Render/Composition/AudioAssembly.h"

#include "Base/Coding.h"
#include "Core/Bundle/ProjectBundle.h"
#include "Core/Document/Project.h"
#include "Platform/Media/MediaProbe.h"
#include "Render/Audio/ClipTrackEnvelope.h"
#include "Render/Audio/SpeedAudio.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorlen {

namespace {

// The length of a file's first audio track; the container's when the track states none.
double audioSeconds(const MediaInfo& info)
{
    // The file must have an audio track, since front() on an empty list is undefined; both callers
    // test audioTracks.empty() first. A NaN length also fails the test below and falls back to the
    // container's.
    const double track = info.audioTracks.front().durationSeconds;
    return track > 0 ? track : info.durationSeconds;
}

// Cuts the segments of `track` that reach past `at`, then adds `segment` in timeline order.
void layDown(AudioTrack& track, AudioSegment segment)
{
    // Only the duration changes, so a cut segment keeps its place and source start. With one laid
    // at ticks 0 to 1000 and a new one at 800, the old one shrinks to 800 ticks.
    for (AudioSegment& laid : track.segments) {
        if (laid.timelineStart < segment.timelineStart && laid.timelineEnd() > segment.timelineStart) {
            laid.duration = segment.timelineStart - laid.timelineStart;
        }
    }
    // upper_bound needs the segments sorted by timelineStart and keeps them so; a new segment goes
    // behind those that start at the same tick.
    const auto after =
        std::upper_bound(track.segments.begin(), track.segments.end(), segment.timelineStart,
                         [](MediaTicks start, const AudioSegment& laid) { return start < laid.timelineStart; });
    track.segments.insert(after, std::move(segment));
}

RenderWarning missingItemWarning(const QUuid& mediaID)
{
    return RenderWarning{RenderWarning::Kind::missingMediaItem, uuidText(mediaID),
                         QStringLiteral("An extra audio track was left out: its media item is no longer in the "
                                        "project.")};
}

RenderWarning missingFileWarning(const QString& storedPath)
{
    return RenderWarning{RenderWarning::Kind::missingMediaFile, storedPath,
                         QStringLiteral("An extra audio track was left out: its file %1 could not be read.")
                             .arg(quotedForMessage(storedPath))};
}

} // namespace

Result<void> AudioAssembly::insertAudio(const QString& file, double from, double to, double speed,
                                        PitchAlgorithm pitchAlgorithm, AudioTrack& into, MediaTicks at,
                                        const QString& cacheDir, double fileSeconds)
{
    // Written as a negation so that a NaN edge counts as an empty span too.
    if (!(to - from > 0)) {
        return {};
    }
    AudioSegment segment;
    segment.timelineStart = at;
    if (std::abs(speed - 1) < kSpeedTolerance) {
        segment.file = file;
        segment.sourceStart = ticksFromSeconds(from);
        segment.duration = ticksFromSeconds(to - from);
        segment.fileDuration = fileSeconds > 0 ? ticksFromSeconds(fileSeconds) : 0;
    } else {
        // The rendered file holds just the span, already at the new speed. From here on `from` and
        // `to` no longer address positions in the file to be played, and sourceStart stays at its
        // default.
        Result<QString> rendered = SpeedAudio::render(file, from, to, speed, cacheDir, pitchAlgorithm);
        if (!rendered) {
            return rendered.error();
        }
        const Result<MediaInfo> info = probeMedia(*rendered);
        if (!info) {
            return info.error();
        }
        if (info->audioTracks.empty()) {
            return {};
        }
        segment.file = std::move(*rendered);
        // A span of 4 s at speed 2 should last 2 s; if the rendered audio measures 1.98 s, the
        // segment lasts 1.98 s and does not reach past its file.
        segment.duration = std::min(ticksFromSeconds((to - from) / speed), ticksFromSeconds(audioSeconds(*info)));
        segment.speed = speed;
        segment.fileDuration = ticksFromSeconds(audioSeconds(*info));
    }
    // A positive span can still round to no ticks: 0.000005 s is 0.24 of a tick at 48 kHz. Laying
    // it would cut the segments before it for nothing.
    if (segment.duration > 0) {
        layDown(into, std::move(segment));
    }
    return {};
}

std::optional<DuckShape> AudioAssembly::duckShape(const Project& project, const QString& bundle,
                                                  const std::vector<TimeRange>& storedSpeech,
                                                  const SpeechLoader& loadSpeech)
{
    const AudioSettings& audio = project.audio;
    if (!audio.ducking) {
        return std::nullopt;
    }
    // Stored ranges are used as they are, in timeline seconds. Loaded ones are in recording
    // seconds and have to pass through speechTimelineRanges first, or the dips would drift
    // wherever clips are moved, trimmed or sped up.
    std::vector<TimeRange> speech = storedSpeech;
    const bool hasMicrophone = project.recording && project.recording->microphoneFile;
    if (speech.empty() && hasMicrophone && loadSpeech) {
        const Result<QString> microphone = ProjectBundle::resolve(bundle, *project.recording->microphoneFile);
        // A path that does not resolve, or a loader that returns nothing, leaves the list empty
        // without an error; the caller then gets a shape that never dips.
        if (microphone) {
            const std::optional<std::vector<TimeRange>> recorded =
                loadSpeech(*microphone, ProjectBundle::cacheFolderPath(bundle));
            if (recorded) {
                speech = speechTimelineRanges(project, *recorded);
            }
        }
    }
    // The shape's own rules fix the attack at kDuckAttack and the release at kLeastDuckRelease or more.
    return DuckShape(std::move(speech), audio.duckDip, audio.duckRelease);
}

AudioAssembly::ExtraTrackLayout AudioAssembly::layoutExtraTrack(double start, double sourceSeconds, bool loop,
                                                                double totalSeconds)
{
    ExtraTrackLayout layout;
    layout.totalSeconds = totalSeconds > 0 ? totalSeconds : 0;
    // The comparison is false for NaN, so a NaN start becomes 0 like a negative one.
    layout.start = start >= 0 ? start : 0;
    const double end = layout.totalSeconds;
    double cursor = layout.start;
    if (sourceSeconds > 0 && std::isfinite(sourceSeconds) && layout.start < end - kExtraFadeSeconds) {
        // With start 0, a 4 s source, loop on and a 10 s timeline, the copies are 0 to 4, 4 to 8
        // and 8 to 10, and the seams 4, 8 and 10. Each pass advances by the source length, so a
        // tiny length means very many copies; addExtraTracks keeps out sources of
        // kExtraMinSourceSeconds or less.
        do {
            const double chunk = std::min(end - cursor, sourceSeconds);
            layout.copies.push_back({cursor, chunk});
            cursor += chunk;
            layout.seams.push_back(cursor);
        } while (loop && cursor < end - kExtraFadeSeconds);
    }
    // Without copies the cursor is still at start, so stop is not above start and extraTrackGain
    // finds no time inside. The minimum also absorbs rounding in the summed cursor.
    layout.stop = std::min(cursor, end);
    return layout;
}

float AudioAssembly::extraTrackGain(const ExtraTrackLayout& layout, double volume, const std::optional<DuckShape>& duck,
                                    double t, bool after)
{
    const double start = layout.start;
    const double stop = layout.stop;
    const double end = layout.totalSeconds;
    // The two half-open intervals give the one-sided value at an edge: at stop, "before" is still
    // inside and "after" is already outside.
    const bool inside = after ? (start <= t && t < stop) : (start < t && t <= stop);
    if (!inside) {
        return 0;
    }
    // The factors multiply from here on, so fades that overlap deepen each other. The fade-in
    // alone gives half the volume 5 ms after start.
    double g = volume * std::min((t - start) / kExtraFadeSeconds, 1.0);
    // Seams are ascending; only those within one fade of t dip it.
    auto seam = std::lower_bound(layout.seams.begin(), layout.seams.end(), t - kExtraFadeSeconds);
    for (; seam != layout.seams.end() && *seam <= t + kExtraFadeSeconds; ++seam) {
        // The last copy's end is in the list as well. Were it not skipped, it would fade twice: 5
        // ms before stop the gain would be 0.25 of the volume instead of 0.5.
        if (*seam < stop - kSeamToleranceSeconds) {
            g *= std::min(std::abs(t - *seam) / kExtraFadeSeconds, 1.0);
        }
    }
    const double fadeOut = (stop - t) / kExtraFadeSeconds;
    if (fadeOut < 1) {
        g *= fadeOut;
    }
    // On a 10 s timeline the closing fade runs from 9 to 10, with factor 0.5 at 9.5. It is tied to
    // the timeline's end, not to stop, so a track that ends before 9 never meets it.
    const double ramp = end > kClosingFadeAfter ? kClosingFadeSeconds : 0.0;
    if (ramp > 0 && t > end - ramp) {
        g *= (end - t) / ramp;
    }
    if (duck) {
        g *= duck->factor(t);
    }
    return g > 0 ? static_cast<float>(g) : 0.0f;
}

GainEnvelope AudioAssembly::extraTrackEnvelope(const ExtraTrackLayout& layout, double volume,
                                               const std::optional<DuckShape>& duck)
{
    const double end = layout.totalSeconds;
    // Must match the ramp in extraTrackGain, or the bend where the closing fade begins gets no
    // breakpoint.
    const double ramp = end > kClosingFadeAfter ? kClosingFadeSeconds : 0.0;
    // The points are gathered unsorted and may repeat: without a closing fade the last one is the
    // end itself, which can equal stop.
    std::vector<double> breakpoints{layout.start, layout.start + kExtraFadeSeconds, layout.stop - kExtraFadeSeconds,
                                    layout.stop, end - ramp};
    for (const double seam : layout.seams) {
        breakpoints.insert(breakpoints.end(), {seam - kExtraFadeSeconds, seam, seam + kExtraFadeSeconds});
    }
    if (duck) {
        const std::vector<double> duckPoints = duck->breakpoints();
        breakpoints.insert(breakpoints.end(), duckPoints.begin(), duckPoints.end());
    }
    // The callback refers to this call's arguments and is valid only while they live; in
    // addExtraTracks the layout is gone after one loop pass.
    return GainEnvelope(breakpoints, end,
                        [&](double t, bool after) { return extraTrackGain(layout, volume, duck, t, after); });
}

void AudioAssembly::addExtraTracks(Composition& composition, const Project& project, const QString& bundle,
                                   const std::optional<DuckShape>& duck)
{
    const double total = composition.durationSeconds();
    const std::vector<ExtraAudioTrack>& entries = project.audio.extraTracks;
    // Keeps the track number within int: with a base of 10 the last usable index is 2147483637.
    const std::size_t lastNumbered = static_cast<std::size_t>(std::numeric_limits<int>::max() - kExtraTrackBaseID);
    for (std::size_t i = 0; i < entries.size() && i <= lastNumbered; ++i) {
        const ExtraAudioTrack& entry = entries[i];
        const auto item = std::find_if(project.media.begin(), project.media.end(),
                                       [&](const MediaItem& media) { return media.id == entry.mediaID; });
        if (item == project.media.end()) {
            composition.warnings.add(missingItemWarning(entry.mediaID));
            continue;
        }
        const Result<QString> path = ProjectBundle::resolve(bundle, item->path);
        // A path that fails to resolve is turned into a failed probe, so one test covers both
        // cases.
        const Result<MediaInfo> info = path ? probeMedia(*path) : Result<MediaInfo>(path.error());
        if (!info) {
            composition.warnings.add(missingFileWarning(item->path));
            continue;
        }
        if (info->audioTracks.empty()) {
            continue;
        }
        AudioTrack track;
        // Numbered by the entry's place in the project, not by what was appended: if entry 1 is
        // left out, entries 0 and 2 still become tracks 10 and 12.
        track.trackID = kExtraTrackBaseID + static_cast<int>(i);
        const double sourceSeconds = audioSeconds(*info);
        if (sourceSeconds > kExtraMinSourceSeconds) {
            const ExtraTrackLayout layout = layoutExtraTrack(entry.start, sourceSeconds, entry.loop, total);
            for (const ExtraTrackLayout::Copy& copy : layout.copies) {
                // Both edges are rounded, so copies abut to the sample.
                const MediaTicks first = ticksFromSeconds(copy.at);
                // For copies of 1.00001 s the edges fall at ticks 0, 48000 and 96001, so the
                // second copy is 48001 ticks long. Rounding each length by itself would give 48000
                // every time and drift away from the seams.
                const MediaTicks last = ticksFromSeconds(copy.at + copy.length);
                if (last > first) {
                    track.segments.push_back(
                        AudioSegment{*path, 0, last - first, first, 1.0, ticksFromSeconds(sourceSeconds)});
                }
            }
            track.mix = AudioMixInput{extraTrackEnvelope(layout, entry.volume, duck), std::nullopt};
        }
        // Reached with no segments too, when the source is too short or the entry starts at the
        // end or later; AudioMixer drops such a track.
        composition.audioTracks.push_back(std::move(track));
    }
}

void AudioAssembly::setTrackMixes(Composition& composition, const Project& project,
                                  const std::optional<DuckShape>& duck)
{
    const AudioSettings& audio = project.audio;
    // The two predicates are complements, so a clip's volume shapes either the recording tracks or
    // the media track, never both.
    const ClipPredicate recordingClips = [](const Clip& clip) { return isRecording(clip.source); };
    const ClipPredicate mediaClips = [](const Clip& clip) { return !isRecording(clip.source); };
    for (AudioTrack& track : composition.audioTracks) {
        switch (track.trackID) {
        case kSystemTrackID:
            // Muting sets the volume to 0 and keeps the track and its segments in place.
            track.mix = AudioMixInput{
                clipTrackEnvelope(project, audio.systemMuted ? 0.0 : audio.systemVolume, duck, recordingClips),
                std::nullopt};
            break;
        case kMicrophoneTrackID:
            track.mix = AudioMixInput{
                clipTrackEnvelope(project, audio.micMuted ? 0.0 : audio.micVolume, std::nullopt, recordingClips),
                audio.enhance ? std::optional(audio.enhancement) : std::nullopt};
            break;
        case kMediaAudioTrackID:
            track.mix =
                AudioMixInput{clipTrackEnvelope(project, kMediaTrackVolume, std::nullopt, mediaClips), std::nullopt};
            break;
        // Extra tracks land here and keep the mix that addExtraTracks gave them.
        default:
            break;
        }
    }
}

void AudioAssembly::assemble(Composition& composition, const Project& project, const QString& bundle,
                             const std::vector<TimeRange>& storedSpeech, const SpeechLoader& loadSpeech)
{
    // Built once for both steps, so the speech is loaded at most once and the system audio and the
    // extra tracks dip together.
    const std::optional<DuckShape> duck = duckShape(project, bundle, storedSpeech, loadSpeech);
    addExtraTracks(composition, project, bundle, duck);
    setTrackMixes(composition, project, duck);
}

} // namespace vorlen
