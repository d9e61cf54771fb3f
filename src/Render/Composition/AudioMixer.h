#pragma once

#include "Render/Audio/AudioTrackTap.h"
#include "Render/Composition/Composition.h"
#include "Render/RenderWarnings.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vorlen {

class AudioReader;

// The mixed audio of a composition: for any stretch of the timeline, each audio track's laid segments read from
// their files, run through the track's stage (voice enhancer, gain envelope) and summed, as 48 kHz interleaved
// float stereo. The sum is not clipped; convertToInt16() saturates it.
//
// Reading keeps one reader per file and track open: pulls that follow each other continue where the last one
// ended, and a reader seeks only when the timeline or the source jumps (a pull elsewhere, a cut to another part of
// the file, a loop seam).
//
// Thread: one thread at a time; move it, don't share it. Construction allocates every buffer and stage; mix()
// blocks on the files (it opens each on first use and decodes), while the track stages and the sum themselves
// neither allocate nor lock. For real-time playback pull ahead on a worker thread into the device's queue.
class AudioMixer {
public:
    static constexpr int kSampleRate = kCompositionTimescale;
    static constexpr int kChannelCount = 2;
    static constexpr std::int64_t kDefaultMaxFrames = 4096;
    // How much earlier than its measured length a file's audio may end (codec padding, rounding): 10 ms.
    static constexpr MediaTicks kShortReadTolerance = kSampleRate / 100;

    // Takes a copy of the audio tracks of `composition`, which need not outlive the mixer. `maxFrames` (at least
    // 1) is the most frames one pass handles; longer pulls run in several passes.
    explicit AudioMixer(const Composition& composition, std::int64_t maxFrames = kDefaultMaxFrames);

    AudioMixer(AudioMixer&& other) noexcept;
    AudioMixer& operator=(AudioMixer&& other) noexcept;
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;
    ~AudioMixer();

    // Writes the mix of timeline ticks [start, start + frameCount) into `interleaved` (room for frameCount × 2
    // floats, left then right). Where no segment plays, and before tick 0, it is silence. A file that cannot be
    // opened or read plays as silence from there on and is named in warnings(); so does one whose audio stops
    // more than kShortReadTolerance before the part of it a segment uses (the segment's source span, cut at the
    // file's measured length: AudioSegment::fileDuration, else the reader's), as a file cut short since the
    // build does. A segment reaching past that length plays silence there without a warning. A frameCount of 0
    // or less writes nothing.
    void mix(MediaTicks start, std::int64_t frameCount, float* interleaved);

    // The mix of [startSeconds, startSeconds + durationSeconds) as a new buffer of frames × 2 floats, the edges
    // rounded to ticks so that consecutive stretches abut to the sample.
    std::vector<float> mix(double startSeconds, double durationSeconds);

    // The files that could not be read so far, each once.
    const RenderWarnings& warnings() const { return warnings_; }

    // How many times a reader was moved to another position since construction.
    std::int64_t seekCountForTesting() const { return seekCount_; }

private:
    struct Source;
    struct Track;

    void mixPass(MediaTicks start, std::int64_t frames, float* interleaved);
    void readSegment(Track& track, std::size_t segmentIndex, MediaTicks from, MediaTicks to, float* into);
    AudioReader* readerFor(Source& source);
    void markUnreadable(Source& source);

    std::vector<Track> tracks_;
    std::vector<float> scratch_; // one pass of one track, interleaved stereo
    std::int64_t maxFrames_ = kDefaultMaxFrames;
    RenderWarnings warnings_;
    std::int64_t seekCount_ = 0;
};

// Float samples to signed 16-bit as sampleToInt16() converts them: beyond full scale they saturate at −32768 and
// 32767 instead of wrapping round, NaN becomes 0. Converts min(samples.size(), into.size()) samples and returns
// that count. Thread: any.
std::size_t convertToInt16(std::span<const float> samples, std::span<std::int16_t> into);

} // namespace vorlen
