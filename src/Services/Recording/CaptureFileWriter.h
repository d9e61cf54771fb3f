#pragma once

#include "Base/Result.h"
#include "Platform/Capture/CaptureSamples.h"
#include "Platform/Media/MovieWriter.h"
#include "Services/Recording/CaptureError.h"
#include "Services/Recording/CaptureFileWriterStats.h"
#include "Services/Recording/CaptureTimeline.h"
#include "Services/Recording/DiskSpaceGuard.h"

#include <QImage>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>

namespace vorlen {

class AudioTrackWriter;
class CapturePacer;

struct CaptureFileWriterOptions {
    QString folder; // the take's work folder; all files are written into it
    // "h264" (the default: x264 keeps up with 1080p60 in real time), "prores", anything else HEVC.
    QString codec = QStringLiteral("h264");
    int frameRate = 60; // of the movie and of the slot grid; below 1 counts as 1
    bool systemAudio = true;
    bool microphone = false;
    bool micStereo = false; // the microphone track follows the source's channels instead of mono
    QString screenFile = QStringLiteral("screen.mov");
    QString systemAudioFile = QStringLiteral("system.m4a");
    QString microphoneFile = QStringLiteral("mic.m4a");
    // Place frames on the grid of slots at the frame rate and fill empty slots with the last image.
    bool constantFrameRate = false;
    // With constantFrameRate: keep the grid filled 150 ms behind real time while no frames come.
    bool realTimePacer = true;
    // Appends and fills wait for the encoder instead of dropping what it cannot take at once: for writers fed
    // faster than real time (self-tests, offline conversion), never for live capture.
    bool waitsForEncoder = false;
    // Encoder settings used instead of videoSettings(); the size, rate, container and file layout stay the take's.
    std::optional<MovieWriterSettings> videoSettingsOverride;
    // The pacer's clock in host seconds; hostTimeNow() when empty. Tests script it.
    std::function<double()> hostClock;
    // Watches the free space of the folder's disk as the take runs (from its first frame, at the samples' pace):
    // onDiskSpace hears when it runs low, and once only the reserve is left the writer takes nothing later, as if
    // the stop had been marked there, so every file can still be finished. Not watched when empty.
    std::optional<DiskSpaceLimits> diskSpace;
};

// What a finished take produced.
struct CaptureFileWriterResult {
    CaptureFileWriterStats stats;
    double duration = 0; // the movie's end in seconds: at least one frame, in grid mode whole frames
    int pixelWidth = 0;
    int pixelHeight = 0;
    std::int64_t frameCount = 0; // video samples written: live frames and duplicates
    CaptureTimeline timeline;
    QString screenURL;
    std::optional<QString> systemAudioURL;
    std::optional<QString> microphoneURL;
};

// Turns the live frames and audio of one take into its files: the screen movie (fragmented MOV) and the
// system-audio and microphone tracks (fragmented ALAC M4A), all written in place in the work folder so that a
// crash keeps everything up to the last fragment. Host times (CLOCK_MONOTONIC seconds) are mapped through the
// take's timeline, so paused time never reaches a file; in grid mode every frame sits on a slot i / frameRate,
// empty slots repeat the last image, and a pacer keeps the grid filled shortly behind real time. Audio is cut to
// the recorded stretches and repaired so it never drifts against the video: small source-clock jumps are
// corrected, pieces within 20 ms of the track end join it, and holes become written silence.
//
// Feeding never blocks on the encoder: a live frame the encoder cannot take at once, or that would follow a slot
// left empty, is dropped and counted, and its slot repeats the picture before it, so in grid mode every slot of the
// movie holds a sample.
// With options.diskSpace the take stops itself before its disk is full. Once the movie or an audio track fails
// anyway (another program filled the disk, the encoder breaks) the failure is recorded, onFailure is called at once,
// nothing more is written, and what reached the disk stays.
//
// Thread: the appends run on the sources' threads, marks and queries on any thread, finish or cancel once from
// one thread. Two locks: the state lock (timeline, closed, stop mark, failure) is held only for short decisions;
// the io lock serialises all writing. Order: io lock before state lock.
class CaptureFileWriter {
public:
    using Options = CaptureFileWriterOptions;
    using Stats = CaptureFileWriterStats;
    using Result = CaptureFileWriterResult;

    // The encoder quality of H.264 and HEVC (CRF 18 and 20).
    static constexpr double screenQuality = 0.85;
    // A take's files (the movie, the sound tracks, the camera) are written in fragments this long, and a live
    // encoder holds at most `encoderDelaySeconds` of pictures: a killed program loses the fragment in the making
    // and what the encoder held, with the pacer's lag on a still screen under half a second in all.
    static constexpr double fragmentSeconds = 0.15;
    static constexpr double encoderDelaySeconds = 0.1;
    // Converted frames that may wait for the encoder: half a second of them, so the encoder's slow first
    // frames and short stalls cost none, within a memory budget; never fewer than 8.
    static int videoQueueLength(const MovieWriterSettings& settings);
    // The bytes a second a take writes with `screen` as the screen movie's settings and the sound `options` record
    // (lossless 16-bit tracks at 48 kHz): a moving screen's rate for the codec, size and frame rate, for planning
    // the disk before the take's own rate is known.
    static double expectedBytesPerSecond(const MovieWriterSettings& screen, const Options& options);
    // The camera movie's bytes a second, written beside the screen into the same folder; counted in the disk
    // guard's expected rate. Any thread.
    void setCameraBytesPerSecond(double bytesPerSecond) { cameraBytesPerSecond_.store(bytesPerSecond); }

    // Creates `options.folder` with its parents; a failure surfaces at the first frame. Opens no file.
    explicit CaptureFileWriter(Options options);
    // Cancels the take unless it was finished.
    ~CaptureFileWriter();
    CaptureFileWriter(const CaptureFileWriter&) = delete;
    CaptureFileWriter& operator=(const CaptureFileWriter&) = delete;

    const Options& options() const { return options_; }

    // Set before samples flow. onFirstFrame: once, after the first frame was written, queued to the main thread
    // when a Qt application runs, else called on the writing thread. frameTap: every live frame written, with its
    // slot (−1 in free mode), on the writing thread under the io lock; it must be quick and must not call this
    // writer. onFailure: the first movie or audio failure, as it happens, on the thread that met it (often the
    // encoder's); it must be quick and must not call this writer. settingsOverride: like options.videoSettingsOverride
    // and taking precedence over it.
    std::function<void()> onFirstFrame;
    std::function<void(std::int64_t slot, const QImage& image)> frameTap;
    std::function<void(const CaptureError& error)> onFailure;
    // onDiskSpace: each notice of the disk guard (options.diskSpace), on the writing thread under the io lock; when
    // its level is `reserved`, nothing after that moment is written any more. Quick, and must not call this writer.
    std::function<void(const DiskSpaceGuard::Notice& notice)> onDiskSpace;
    std::optional<MovieWriterSettings> settingsOverride;

    // Opens the screen movie for frames of `size` on a thread of its own, so the first frame does not wait for the
    // encoder to start. The first frame takes it when its size (made even) matches, else opens its own. Call
    // before samples flow, at most once; returns at once.
    void prepareVideo(QSize size);

    // True when the frame was written as a live frame. The first accepted frame starts the take (its host time
    // is recording time 0) and opens the movie at its size; later frames of another size are fitted into it whole,
    // their aspect kept, between black bars.
    bool appendVideo(const CaptureVideoFrame& frame);
    // The screen did not change up to `hostTime`: fills the grid's slots before the one `hostTime` falls in.
    void appendIdle(double hostTime);
    // True when some of the buffer was written. Buffers before the first frame, in pauses or after the stop mark
    // are refused; a source turned off in the options writes nothing.
    bool appendSystemAudio(const CaptureAudioBuffer& buffer);
    bool appendMicrophone(const CaptureAudioBuffer& buffer);
    bool appendAudio(const CaptureAudioBuffer& buffer, bool isMic);

    void pause(double hostTime);
    void resume(double hostTime);
    // Samples later than the earliest mark are refused.
    void markStop(double hostTime);

    bool hasStarted() const;
    bool isPaused() const;
    CaptureTimeline currentTimeline() const;
    std::optional<double> timelineTime(double hostTime) const;
    // Recorded seconds up to `hostTime` or the stop mark, whichever is earlier.
    double elapsed(double hostTime) const;
    // Waits for a write in progress.
    Stats currentStats() const;
    // Video samples written so far, live frames and repeats; waits for a write in progress.
    std::int64_t currentFrameCount() const;
    // The first movie failure so far.
    std::optional<CaptureError> currentFailure() const;

    // Closes the take at `hostTime`: fills the grid to the end, ends the movie and every audio track at one end
    // time and completes the files. Slow (waits for the encoder): run it off the main thread. Fails with the
    // recorded failure (audio files removed, the movie kept as far as it was written), noFrames when no frame was
    // written, or writerFailed when the movie cannot be completed. Call once.
    [[nodiscard]] vorlen::Result<Result, CaptureError> finish(double hostTime);
    // Stops everything and removes what was written.
    void cancel();

    // The built-in encoder settings for `codec` ("h264", "prores", anything else HEVC) at that size and rate.
    static MovieWriterSettings videoSettings(const QString& codec, int width, int height, int fps);

private:
    struct SourceClock {
        std::optional<double> lastRawEnd;
        double correction = 0;
    };
    struct Piece {
        double hostStart;
        double hostEnd;
        double time;
    };

    int effectiveFrameRate() const;
    bool isGridMode() const { return options_.constantFrameRate; }
    struct PreparedVideo {
        int width = 0;
        int height = 0;
        std::unique_ptr<MovieWriter> writer;
        std::optional<CaptureError> failure;
    };

    std::optional<CaptureError> setupVideoLocked(const QImage& image);
    PreparedVideo openVideo(int width, int height);
    // The screen movie's settings for frames of `width` × `height`.
    MovieWriterSettings screenSettings(int width, int height) const;
    // The movie prepareVideo() opened and no frame took, waiting for it; null when none.
    std::unique_ptr<MovieWriter> takePreparedVideoLocked();
    // Repeats the last picture in the empty slots up to `target`, at most two seconds of them unless `wait`. False
    // when the encoder could not take one at once (the rest stays open) or the movie failed.
    bool fillSlotsLocked(std::int64_t target, bool wait);
    // Counts the repeats before a live frame written at `slot` that the screen's changes say were not still.
    void noteChangedRepeatsLocked(std::int64_t slot, std::int64_t changes);
    void recordFailure(const CaptureError& error);
    bool refusedQuickly(double hostTime) const;
    void startPacerLocked();
    // Looks at the disk (options.diskSpace) as a sample of `hostTime` arrives.
    void watchDiskLocked(double hostTime);
    void placePieceLocked(AudioTrackWriter& track, const CaptureAudioBuffer& buffer, std::int64_t first,
                          std::int64_t count, double position, Stats::Audio& stats, bool& appended);
    void trackStageLocked(AudioTrackWriter& track, const CaptureAudioBuffer& buffer, double correctedStart,
                          const Piece& piece, const CaptureTimeline& timeline, Stats::Audio& stats, bool& appended);

    const Options options_;

    mutable std::mutex ioMutex_;
    mutable std::mutex stateMutex_;
    // Guarded by stateMutex_:
    CaptureTimeline timeline_;
    bool closed_ = false;
    double stopHost_ = std::numeric_limits<double>::infinity();
    std::optional<CaptureError> failure_;

    // Guarded by ioMutex_:
    std::unique_ptr<MovieWriter> videoWriter_;
    std::future<PreparedVideo> preparedVideo_;
    QString screenPath_;
    double lastVideoTL_ = -1;
    std::int64_t lastSlot_ = -1;
    std::int64_t lastFreePts_ = -1;
    std::int64_t frameCount_ = 0;
    int pixelWidth_ = 0;
    int pixelHeight_ = 0;
    std::unique_ptr<AudioTrackWriter> system_;
    std::unique_ptr<AudioTrackWriter> mic_;
    SourceClock systemClock_;
    SourceClock micClock_;
    Stats stats_;
    bool hasLastImage_ = false; // the movie writer holds the last live frame, converted, for duplicates
    // The slot of the last live frame that brought a change, the changes of frames dropped since, and which of the
    // slots up to it had a change (bit 0: that slot, bit 1: the one before, ...).
    std::int64_t lastChangedSlot_ = -1;
    std::int64_t droppedChanges_ = 0;
    std::uint64_t changedSlots_ = 0;
    // Repeated slots and lost pictures not yet paired, since this slot.
    std::int64_t unpairedRepeats_ = 0;
    std::int64_t unpairedLost_ = 0;
    std::int64_t unpairedSince_ = 0;
    std::unique_ptr<CapturePacer> pacer_;
    std::optional<DiskSpaceGuard> diskGuard_;
    double expectedBytesPerSecond_ = 0; // the screen and sound, once the movie's size is known
    std::atomic<double> cameraBytesPerSecond_{0};
};

} // namespace vorlen
