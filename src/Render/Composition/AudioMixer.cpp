/*
 * Renders stretches of a composition's audio tracks into interleaved stereo floats. The
 * constructor turns each track into sorted segments with an index for searching; mix() then splits
 * a pull into passes, and each pass reads one track at a time into a shared scratch buffer, runs
 * the track's stage on it and adds it to the output. Readers stay open between pulls, so
 * consecutive pulls read on without seeking. A file that fails is marked once for its track and
 * plays as silence afterwards, while the rest of the mix goes on.
 */
#include "Render/Composition/AudioMixer.h"

#include "Platform/Media/AudioReader.h"
#include "Render/Audio/SampleConversion.h"

#include <algorithm>

namespace vorlen {

// The reader is opened at the first read. Once `unreadable` is set it stays set and the reader is
// gone.
struct AudioMixer::Source {
    QString file;
    std::optional<AudioReader> reader;
    bool unreadable = false;
};

// The first three lists run in parallel, one entry per segment. Segments refer to sources by index
// because `sources` grows while the track is built, which could invalidate pointers.
struct AudioMixer::Track {
    std::vector<AudioSegment> segments;   // ascending timelineStart, none empty
    std::vector<MediaTicks> reach;        // reach[i]: the latest end among segments 0 … i
    std::vector<std::size_t> sourceIndex; // per segment, its entry in `sources`
    std::vector<Source> sources;          // one per file
    std::optional<AudioTrackTap> tap;
};

// At least one frame per pass is needed, as mix() steps by maxFrames_ and would never finish with
// a step of 0.
AudioMixer::AudioMixer(const Composition& composition, std::int64_t maxFrames)
    : maxFrames_(std::max<std::int64_t>(maxFrames, 1))
{
    scratch_.assign(static_cast<std::size_t>(maxFrames_ * kChannelCount), 0.0f);
    for (const AudioTrack& laid : composition.audioTracks) {
        Track track;
        std::copy_if(laid.segments.begin(), laid.segments.end(), std::back_inserter(track.segments),
                     [](const AudioSegment& segment) { return segment.duration > 0; });
        std::stable_sort(
            track.segments.begin(), track.segments.end(),
            [](const AudioSegment& a, const AudioSegment& b) { return a.timelineStart < b.timelineStart; });
        MediaTicks reach = 0;
        for (const AudioSegment& segment : track.segments) {
            // The first segment sets the value itself, so one that ends before tick 0 is not
            // hidden by the initial 0. Segments 0 to 100 and 10 to 20 give 100 and 100: the list
            // never falls, which the search in mixPass relies on.
            reach = track.reach.empty() ? segment.timelineEnd() : std::max(reach, segment.timelineEnd());
            track.reach.push_back(reach);
            const auto known = std::find_if(track.sources.begin(), track.sources.end(),
                                            [&](const Source& source) { return source.file == segment.file; });
            // For a new file this is the current size of the list, the very index the entry pushed
            // below will get.
            track.sourceIndex.push_back(static_cast<std::size_t>(known - track.sources.begin()));
            if (known == track.sources.end()) {
                track.sources.push_back(Source{segment.file, std::nullopt, false});
            }
        }
        if (laid.mix) {
            track.tap.emplace(laid.mix->envelope, laid.mix->enhancement);
            // Prepared for the largest block that mixPass hands over, so a pass must not exceed
            // maxFrames_.
            track.tap->prepare(kSampleRate, kChannelCount, static_cast<std::size_t>(maxFrames_));
        }
        if (!track.segments.empty()) {
            tracks_.push_back(std::move(track));
        }
    }
}

// Defined here because moving or destroying the vector of tracks needs the complete Track and
// Source, which the header only declares.
AudioMixer::AudioMixer(AudioMixer&& other) noexcept = default;
AudioMixer& AudioMixer::operator=(AudioMixer&& other) noexcept = default;
AudioMixer::~AudioMixer() = default;

void AudioMixer::mix(MediaTicks start, std::int64_t frameCount, float* interleaved)
{
    // A pull of 10000 frames with passes of 4096 runs as 4096, 4096 and 1808. Offsets into the
    // output are in floats, two per frame.
    for (std::int64_t done = 0; done < frameCount; done += maxFrames_) {
        const std::int64_t frames = std::min(maxFrames_, frameCount - done);
        mixPass(start + done, frames, interleaved + done * kChannelCount);
    }
}

std::vector<float> AudioMixer::mix(double startSeconds, double durationSeconds)
{
    const MediaTicks start = ticksFromSeconds(startSeconds);
    // The end is rounded from the sum, not from the duration, so the next stretch starts on
    // exactly this tick. A negative length becomes 0 before it is cast to an unsigned size.
    const std::int64_t frames = std::max<MediaTicks>(ticksFromSeconds(startSeconds + durationSeconds) - start, 0);
    std::vector<float> samples(static_cast<std::size_t>(frames * kChannelCount));
    mix(start, frames, samples.data());
    return samples;
}

void AudioMixer::mixPass(MediaTicks start, std::int64_t frames, float* interleaved)
{
    const auto sampleCount = static_cast<std::size_t>(frames * kChannelCount);
    std::fill_n(interleaved, sampleCount, 0.0f);
    const MediaTicks end = start + frames;
    for (Track& track : tracks_) {
        float* buffer = scratch_.data();
        std::fill_n(buffer, sampleCount, 0.0f);
        // Finds the first segment at which anything laid so far reaches past start. With segments
        // 0 to 100, 10 to 20 and 30 to 40 and a start of 50, this is the first one; searching by
        // start alone would miss that it still plays.
        const auto first = std::partition_point(track.reach.begin(), track.reach.end(),
                                                [start](MediaTicks reach) { return reach <= start; });
        for (auto i = static_cast<std::size_t>(first - track.reach.begin());
             i < track.segments.size() && track.segments[i].timelineStart < end; ++i) {
            const AudioSegment& segment = track.segments[i];
            const MediaTicks from = std::max(start, segment.timelineStart);
            const MediaTicks to = std::min(end, segment.timelineEnd());
            // Segments already over lie behind a longer one in the search result: in that example
            // 10 to 20 gives from 50 and to 20 and is skipped.
            if (from < to) {
                readSegment(track, i, from, to, buffer + (from - start) * kChannelCount);
            }
        }
        if (track.tap) {
            // The stage runs on silence too, so its filters ring out and its envelope stays in step.
            const AudioBufferView view{buffer, kChannelCount, sampleCount};
            track.tap->process(std::span(&view, 1), static_cast<std::size_t>(frames), secondsFromTicks(start));
        }
        for (std::size_t k = 0; k < sampleCount; ++k) {
            interleaved[k] += buffer[k];
        }
    }
}

void AudioMixer::readSegment(Track& track, std::size_t segmentIndex, MediaTicks from, MediaTicks to, float* into)
{
    const AudioSegment& segment = track.segments[segmentIndex];
    Source& source = track.sources[track.sourceIndex[segmentIndex]];
    // A segment laid at tick 48000 with sourceStart 1000 is read from frame 1500 when the pass
    // begins at 48500.
    MediaTicks sourceFrame = segment.sourceStart + (from - segment.timelineStart);
    std::int64_t count = to - from;
    // From frame -100 with 300 wanted, 100 frames are skipped and 200 are read from frame 0.
    if (sourceFrame < 0) {
        // The file has nothing before its start: that part stays silent.
        const std::int64_t before = std::min(-sourceFrame, count);
        into += before * kChannelCount;
        count -= before;
        sourceFrame += before;
    }
    if (count <= 0) {
        return;
    }
    AudioReader* reader = readerFor(source);
    if (reader == nullptr) {
        return;
    }
    // Seeking only on a mismatch lets consecutive passes decode straight on.
    if (reader->position() != sourceFrame) {
        ++seekCount_;
        if (!reader->seek(static_cast<double>(sourceFrame) / kSampleRate)) {
            markUnreadable(source);
            return;
        }
    }
    // A short read leaves the rest of the buffer at the zeros mixPass filled in.
    const Result<std::int64_t> read = reader->read(into, count);
    if (!read) {
        markUnreadable(source);
        return;
    }
    // The reader stops quietly where the file's data stops; inside the measured length that means the file was
    // cut short after the build, and playing silence there would pass a damaged export as whole. A file of
    // unknown length is given the benefit of the doubt.
    const MediaTicks fileEnd =
        segment.fileDuration > 0 ? segment.fileDuration : ticksFromSeconds(reader->track().durationSeconds);
    // With 96000 ticks used from a file of 90000, the audio is expected up to 90000. A read that
    // stops at 89700 is within the 480 ticks of tolerance; one that stops at 89000 marks the file.
    // What was read before the stop still sounds.
    const MediaTicks expectedEnd = std::min(segment.sourceStart + segment.duration, fileEnd);
    if (*read < count && fileEnd > 0 && sourceFrame + *read < expectedEnd - kShortReadTolerance) {
        markUnreadable(source);
    }
}

// The pointer belongs to the source and holds until markUnreadable resets the reader.
AudioReader* AudioMixer::readerFor(Source& source)
{
    // Tested first, so a failed file is not opened again on every pass.
    if (source.unreadable) {
        return nullptr;
    }
    if (!source.reader) {
        Result<AudioReader> opened = AudioReader::open(source.file, kChannelCount);
        if (!opened) {
            markUnreadable(source);
            return nullptr;
        }
        source.reader.emplace(std::move(*opened));
    }
    return &*source.reader;
}

void AudioMixer::markUnreadable(Source& source)
{
    source.unreadable = true;
    source.reader.reset();
    warnings_.add(RenderWarning{RenderWarning::Kind::unreadableAudio, source.file,
                                QStringLiteral("The audio file %1 could not be read; it plays as silence.")
                                    .arg(quotedForMessage(source.file))});
}

std::size_t convertToInt16(std::span<const float> samples, std::span<std::int16_t> into)
{
    // Counts samples, not frames: 4096 stereo frames need 8192 entries. Anything beyond the
    // shorter span is left untouched.
    const std::size_t count = std::min(samples.size(), into.size());
    for (std::size_t i = 0; i < count; ++i) {
        into[i] = sampleToInt16(samples[i]);
    }
    return count;
}

} // namespace vorlen
