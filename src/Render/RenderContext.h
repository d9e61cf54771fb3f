#pragma once

#include "Core/Bundle/RecordedEvents.h"
#include "Core/Document/KeystrokeSettings.h"
#include "Core/Document/PlacedClip.h"
#include "Core/Document/Project.h"
#include "Render/RenderState.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vorlen {

class FrameRenderer;

// The current render state of one composition, the frame renderer that draws it and the speech ranges that go
// with it. The hand-off between the main thread, where the document changes (update()), and the compositor's
// render queue, which copies state() for every frame: a copy costs a few reference-count updates, and a state
// is built outside the lock, reusing the old cursor track and keystroke labels when their inputs did not change.
// Held through std::shared_ptr by its creator and by every video composition built with it; lives as long as
// its longest holder.
// Thread: any thread, locked inside. The lock guards the state and the speech ranges only and is never held while
// a state is built or a frame drawn. update() is for one thread at a time (the main thread for the editor); were
// two to overlap, the later store would win. bundle() and renderer() are fixed at creation.
class RenderContext {
public:
    // The state is makeState(project, events, nullptr) with the three flags set from the arguments; generation 0;
    // no speech ranges; the renderer made from the same bundle. `bundle` is the project bundle folder media paths
    // are resolved against, none for a synthetic project; `endingStart` the timeline second at which the ending
    // card begins, none for no card; `watermarkStyle` where a shown badge sits, kept for the context's life.
    // Never fails.
    static std::shared_ptr<RenderContext> make(Project project, RecordingEvents events, std::optional<QString> bundle,
                                               bool isExport, bool watermark, std::optional<double> endingStart,
                                               WatermarkStyle watermarkStyle = {});

    RenderContext(const RenderContext&) = delete;
    RenderContext& operator=(const RenderContext&) = delete;
    ~RenderContext();

    // A snapshot of the current state: later updates do not reach it.
    RenderState state() const;

    // Replaces the state with one built for the edited project from the old state's events, with the old state as
    // `previous`, keeping the three flags; then raises generation() by one. The speech ranges are untouched.
    void update(const Project& project);

    // Closed ranges of timeline seconds during which the microphone carries speech, as the editor or the exporter
    // last wrote them (the context only keeps them; the composition's ducking reads them). Writing does not
    // change generation().
    std::vector<TimeRange> speechRanges() const;
    void setSpeechRanges(std::vector<TimeRange> ranges);

    // How many update() calls have stored a state since creation.
    qint64 generation() const { return generation_.load(std::memory_order_acquire); }

    const std::optional<QString>& bundle() const { return bundle_; }
    // The one frame renderer of this context. Its own rules say which calls may overlap.
    FrameRenderer& renderer() const { return *renderer_; }

    // A state for `project` and `events` with isExport and watermark false and no ending start. The canvas size,
    // layout and placed clips are computed anew; the cursor track is taken from `previous` when the cursor
    // smoothing (exact comparison), the auto-zoom motion and the events all equal its own, the keystroke labels
    // when the keystroke mode and the events do; otherwise they are built (track at 120 samples per second).
    // Without a recording the source size is 1920 × 1080. Pure: touches no context and takes no lock. Linear in
    // the number of events when `previous` is given; a full build of the track otherwise.
    static RenderState makeState(const Project& project, const RecordingEvents& events, const RenderState* previous);

    // The keystroke pills of recorded key events, in ascending time. Only presses count; presses whose time is not
    // finite or lies outside [0, RecordingEvents::kMaxRecordingSeconds] are dropped (they are not recording
    // times); the rest are taken in time order, equal times in their given order. Modifier keys alone give
    // nothing. `shortcuts`: only presses held with control, option or command, each KeyEvent::label
    // ("Ctrl+Shift+S"). `allKeys`: every press; plain one-character presses less than kRunSeconds after the
    // previous label extend its typing run ("H", "He", "Hel" …; after a key's name with a space: "Enter o")
    // unless that label is a shortcut, has reached kMaxRunLength characters, or the key is return, tab, delete,
    // escape, enter or an arrow. Never fails.
    static std::vector<RenderState::KeyLabel> keyLabels(const std::vector<KeyEvent>& keys, KeystrokeMode mode);

    // A press this soon (seconds) after the last label may extend its run.
    static constexpr double kRunSeconds = 1.0;
    // A run whose text has this many characters (user-perceived) stops growing.
    static constexpr int kMaxRunLength = 24;
    // Path samples per second of the cursor track.
    static constexpr double kCursorTrackRate = 120;

private:
    RenderContext(RenderState state, std::optional<QString> bundle);

    const std::optional<QString> bundle_;
    const std::unique_ptr<FrameRenderer> renderer_;

    mutable std::mutex mutex_;
    // Guarded by mutex_:
    RenderState state_;
    std::vector<TimeRange> speech_;

    // Raised under mutex_ together with the store of state_; read without it.
    std::atomic<qint64> generation_{0};
};

} // namespace vorlen
