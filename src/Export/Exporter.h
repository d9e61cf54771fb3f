#pragma once

#include "Base/Error.h"
#include "Base/Result.h"
#include "Core/Bundle/RecordedEvents.h"
#include "Core/Document/PlacedClip.h"
#include "Core/Document/Project.h"
#include "Export/ExportOptions.h"
#include "Render/RenderWarnings.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace vorlen {

class ExportSink;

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

// The single-file export engine: one instance renders one project to one output file, a movie, an audio file,
// an animated GIF or a subtitle file, as the options' kind says. Each kind is a sink (ExportSink.h); run() does
// what they share: the composition, the range, the source checks, the frames (FramePipeline), the sound, cancelling
// and progress.
//
// Every output is written under a temporary name beside the destination and renamed over it only once complete:
// a failed or cancelled export leaves no partial file and never touches what was at the destination before.
// A folder at the destination is never removed or replaced: the export fails.
//
// The exporter reads no preferences: the options carry what they decide (ExportPreferences::apply), so a
// preference changed while an export runs does not reach it.
//
// Thread: run() on one background thread (it blocks for the whole export and never needs the main thread);
// cancel(), cancelled() and warnings() from any thread at any time. An instance serves one run(); make a new one
// for every export.
class Exporter {
public:
    // Progress while encoding never exceeds this; 1.0 is reported once the file is in place.
    static constexpr double kMaxProgressWhileEncoding = 0.999;

    // `project` is copied and never written back; `bundle` is the project's bundle folder its stored paths
    // resolve against; `events` the recorded cursor, click and key events. cancelled() starts false.
    Exporter(Project project, QString bundle, RecordingEvents events, ExportOptions options);
    ~Exporter();
    Exporter(const Exporter&) = delete;
    Exporter& operator=(const Exporter&) = delete;

    // Writes the export to `destination`, as options().kind says: a movie (MovieSink), audio only (AudioSink),
    // subtitles (SubtitleSink) or a GIF (GifSink; the speech ranges are unused). `speechRanges` are closed ranges
    // of timeline seconds with speech, handed to the render context for ducking. `progress` may be empty.
    // Fails with a folder at the destination (nothing is touched), the kind's own errors, a source file that
    // could not be read ("Reading failed: …", "Reading audio failed: …": the output would have a gap), or
    // ExportError::cancelled() once cancel() was called while the export ran. On any failure no file is left at
    // the destination by this export and a file that was there before stays as it was.
    // Blocks until the export is done: seconds to minutes. Never call it on the main thread.
    [[nodiscard]] Result<void> run(const QString& destination, const std::vector<TimeRange>& speechRanges,
                                   const ExportProgress& progress);

    // Makes run() write these spans of the timeline (seconds, lower before upper) one after another into the one
    // file, in place of the options' range: samples of a long export, with the composition, decoders and encoder
    // set up once for all of them. An empty list restores the range. Call before run().
    void setPieces(std::vector<TimeRange> pieces);

    // Makes run() write a file that is only measured for its size, not watched: the movie's encoder may then save
    // work that barely changes the size (MovieWriterSettings::isSizeSample). Call before run().
    void setSizeSample(bool isSizeSample);

    // Asks the running export to stop at its next frame or audio stretch; run() then removes its temporary file
    // and fails with ExportError::cancelled(). Once set, never reset. Any thread, any time; never blocks.
    void cancel();
    bool cancelled() const { return cancelled_.load(std::memory_order_acquire); }

    const ExportOptions& options() const { return options_; }

    // What the renders and the audio mix of the last run left out (missing pictures, unreadable files); the
    // export still succeeds with them. Any thread.
    RenderWarnings warnings() const;

private:
    [[nodiscard]] Result<void> runSink(ExportSink& sink, const QString& destination,
                                       const std::vector<TimeRange>& speechRanges, const ExportProgress& progress);
    void addWarnings(const RenderWarnings& more);

    const Project project_;
    const QString bundle_;
    const RecordingEvents events_;
    const ExportOptions options_;
    std::atomic<bool> cancelled_{false};
    std::vector<TimeRange> pieces_;
    bool isSizeSample_ = false;

    mutable std::mutex warningsMutex_;
    // Guarded by warningsMutex_:
    RenderWarnings warnings_;
};

} // namespace vorlen
