#pragma once

#include "Base/Error.h"
#include "Core/Document/PlacedClip.h"
#include "Core/Document/Project.h"
#include "Core/Bundle/RecordedEvents.h"
#include "Base/Result.h"
#include "Export/ExportOptions.h"
#include "Render/Composition/Composition.h"
#include "Render/RenderWarnings.h"

#include <QSizeF>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vorlen {

class AudioMixer;
class MovieWriter;
class RenderContext;

// The errors every exporter raises of its own: `failed` carries a message for people, `cancelled` reads
// "Export cancelled" and has Error::Code::cancelled. Other errors (a reader's, a writer's, the composition
// builder's) pass through unchanged.
struct ExportError {
    ExportError() = delete;

    static Error failed(QString message, QString detail = {});
    static Error cancelled();
    static bool isCancelled(const Error& error) { return error.code == Error::Code::cancelled; }
};

// The fraction of an export done, 0 to 1. Called from any thread (the export's worker threads while encoding),
// never while a lock of the exporter is held. While encoding it stays at or below 0.999; 1.0 comes exactly once,
// when the output file is complete and in place. A cancelled or failed export never reports 1.0.
using ExportProgress = std::function<void(double fraction)>;

// The span of the timeline an export covers, in composition ticks (1/48000 s).
struct ExportRange {
    MediaTicks start = 0;
    MediaTicks duration = 0;

    MediaTicks end() const { return start + duration; }
    double startSeconds() const { return secondsFromTicks(start); }
    double durationSeconds() const { return secondsFromTicks(duration); }

    bool operator==(const ExportRange&) const = default;
};

// The single-file export engine: one instance renders one project to one output file, a movie, an audio file,
// an animated GIF or a subtitle file, as the options' kind says.
//
// Every output is written under a temporary name beside the destination and renamed over it only once complete:
// a failed or cancelled export leaves no partial file and never touches what was at the destination before.
// A folder at the destination is never removed or replaced: the export fails.
//
// Thread: run() on one background thread (it blocks for the whole export and never needs the main thread);
// cancel(), cancelled() and warnings() from any thread at any time. An instance serves one run(); make a new one
// for every export.
class Exporter {
public:
    // The time-pitch algorithm asked for through the environment variable VORLEN_PITCH_ALGO: exactly "timeDomain"
    // or "spectral", anything else (or nothing) gives varispeed. Speed changes are rendered beforehand by the
    // speed-changed audio cache, which reads the same variable; the mix itself stretches nothing.
    enum class PitchAlgorithm { varispeed, timeDomain, spectral };

    // A built composition and the render context it draws with. The context must stay alive while frames are
    // read; the composition holds it too.
    struct BuiltComposition {
        std::shared_ptr<const Composition> composition;
        std::shared_ptr<RenderContext> context;
        // The timeline second where the ending card starts, when an ending clip was added.
        std::optional<double> endingStart;
    };

    // Length of the still ending clip added to movie exports when the ending screen preference is on.
    static constexpr double kEndingSeconds = 2.0;
    // Progress while encoding never exceeds this; 1.0 is reported once the file is in place.
    static constexpr double kMaxProgressWhileEncoding = 0.999;
    // Audio moves through the pumps in stretches of this many 48 kHz frames.
    static constexpr std::int64_t kAudioChunkFrames = 4096;

    // `project` is copied and never written back; `bundle` is the project's bundle folder its stored paths
    // resolve against; `events` the recorded cursor, click and key events. cancelled() starts false.
    Exporter(Project project, QString bundle, RecordingEvents events, ExportOptions options);
    ~Exporter();
    Exporter(const Exporter&) = delete;
    Exporter& operator=(const Exporter&) = delete;

    // Writes the export to `destination`, dispatching on options().kind: video (exportVideo), audio
    // (exportAudio), subtitles (the subtitle file, written here) or gif (exportGIF; the speech ranges are unused).
    // `speechRanges` are closed ranges of timeline seconds with speech, handed to the render context for ducking.
    // `progress` may be empty.
    // Fails with a folder at the destination (nothing is touched), the errors of the chosen export, or
    // ExportError::cancelled() once cancel() was called while the export ran. On any failure no file is left at
    // the destination by this export and a file that was there before stays as it was.
    // Blocks until the export is done: seconds to minutes. Never call it on the main thread.
    [[nodiscard]] Result<void> run(const QString& destination, const std::vector<TimeRange>& speechRanges,
                                   const ExportProgress& progress);

    // Asks the running export to stop at its next frame or audio stretch; run() then removes its temporary file
    // and fails with ExportError::cancelled(). Once set, never reset. Any thread, any time; never blocks.
    void cancel();
    bool cancelled() const { return cancelled_.load(std::memory_order_acquire); }
    // The flag itself, for workers that poll it.
    const std::atomic<bool>& cancelFlag() const { return cancelled_; }

    const Project& project() const { return project_; }
    const QString& bundle() const { return bundle_; }
    const RecordingEvents& events() const { return events_; }
    const ExportOptions& options() const { return options_; }

    // The span between the project's in and out points, when options().useInOut is set: from the in point (0
    // when unset) to the out point (Project::duration() when unset), each rounded to 1/600 s. None, meaning the
    // whole timeline, without useInOut or when the start is not strictly before the end. Computed on each call.
    std::optional<ExportRange> timeRange() const;
    // timeRange(), or [0, composition duration) when it is none.
    ExportRange rangeIn(const Composition& composition) const;

    // Builds the composition an export reads, from a private copy of the project:
    //   1. options().burnCaptions, when set, sets the captions' `show` flag;
    //   2. with `branding`, the ending screen preference ("settings.export.endingScreen") on, useInOut off and at
    //      least one clip: a still of the last clip's last 1/30 s, kEndingSeconds long, is appended, and its start
    //      (the timeline duration before it) becomes the ending start;
    //   3. the watermark, when `branding` or `watermark`: options().watermark when set, else the preference
    //      "settings.export.watermark"; otherwise off;
    //   4. a render context in export mode with that watermark and ending start, holding `speechRanges`;
    //   5. CompositionBuilder::build at `size` and `fps`, the microphone's speech read from its waveform when
    //      ducking needs it and `speechRanges` is empty.
    // Fails with the builder's error unchanged ("Project has no recording" and the rest).
    // Slow: reads the files' headers and may render speed-changed audio; any thread.
    [[nodiscard]] Result<BuiltComposition> makeComposition(QSizeF size, double fps,
                                                           const std::vector<TimeRange>& speechRanges, bool branding,
                                                           bool watermark) const;

    // Read from the environment on each call.
    static PitchAlgorithm pitchAlgorithm();

    // The audio pump shared by the movie and the audio-only exports: mixes `range` from `mixer` in stretches of
    // at most kAudioChunkFrames (the last one cut at the range end, so nothing past it is written) and appends
    // them to `writer`, whose audio is 48 kHz stereo. Before each stretch it checks cancelled() and stops
    // quietly when it is set; `beforeAppend`, when given, is called with the tick at which each stretch starts
    // before it is appended (for progress). Fails with the writer's error; the caller then cancels the writer.
    // Blocks while the writer's queue is full. Call it on the thread that feeds the writer's audio.
    [[nodiscard]] Result<void> pumpAudio(AudioMixer& mixer, MovieWriter& writer, ExportRange range,
                                         const std::function<void(MediaTicks stretchStart)>& beforeAppend) const;

    // What the renders and the audio mix of the last run left out (missing pictures, unreadable files); the
    // export still succeeds with them. Any thread.
    RenderWarnings warnings() const;
    // Adds to warnings(); for the export kinds. Any thread.
    void addWarnings(const RenderWarnings& more);

    // The movie kind (VideoExport.cpp): an MP4 or QuickTime file with one video track and, when the composition
    // has audio segments, one audio track. Called by run().
    [[nodiscard]] Result<void> exportVideo(const QString& destination, const std::vector<TimeRange>& speechRanges,
                                           const ExportProgress& progress);
    // The audio-only kind (AudioExport.cpp): WAV or M4A by the destination's extension. Called by run().
    [[nodiscard]] Result<void> exportAudio(const QString& destination, const std::vector<TimeRange>& speechRanges,
                                           const ExportProgress& progress);
    // The GIF kind (GifExport.cpp). Called by run().
    [[nodiscard]] Result<void> exportGIF(const QString& destination, const ExportProgress& progress);

private:
    [[nodiscard]] Result<void> exportSubtitles(const QString& destination, const ExportProgress& progress);

    const Project project_;
    const QString bundle_;
    const RecordingEvents events_;
    const ExportOptions options_;
    std::atomic<bool> cancelled_{false};

    mutable std::mutex warningsMutex_;
    // Guarded by warningsMutex_:
    RenderWarnings warnings_;
};

} // namespace vorlen
