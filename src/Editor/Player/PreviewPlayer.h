#pragma once

#include "Editor/Model/EditorPlayer.h"
#include "Editor/Player/FrameCache.h"
#include "Editor/Player/VideoPlayback.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vorlen {

class PictureStrip;
class PreviewAudio;
class PreviewFrameSink;
class StillRenderer;

// The editor's preview player: plays one built composition with its frames drawn by the exporter's pipeline on
// worker threads and its sound mixed as the exporter mixes it, played through the sound server. One clock rules
// both: while a run plays, the timeline time is where it started plus the rate times the seconds of its sound
// heard so far (without a sound server, host seconds), and each frame is shown when that clock reaches it.
//
//   paused ──playImmediately──▶ playing ──pause / end of item──▶ paused
//     ▲ seek: draws the frame there      │ seek, rate, pitch or item change: a new run from the clock's time
//     └──────────────────────────────────┘
//
// A run's clock waits at its start until its first frames are drawn and its sound is mixed (at most a moment), so
// a run starts a little later rather than dropping its first frames while the sources open.
// Paused frames (seeks, refreshFrame) are drawn on a thread of their own, newest request first, and kept in a
// frame cache: a seek shows the cached frame nearest to its target at once (or, with none near, the nearest picture
// of a strip of small ones drawn in the background while paused) and the exact frame when it is drawn. Edits that
// come faster than their frames are drawn (a slider dragged) show each frame drawn for the frame on show, though a
// newer one is already asked for, so the preview follows the drag instead of standing until it stops.
// With adaptive quality on, a run that keeps dropping frames is drawn at half size until it keeps up again (unless
// half size drops as many, when the item stays at full size).
// Once playback stops, the ended runs are let go as their threads finish (the presenter that joins them while
// playing stands still) and the heap's free memory is given back: a session of play and scrub would otherwise
// keep the frames the runs freed.
// Thread: main thread only; completions, observers and the sinks are called on the main thread.
class PreviewPlayer : public QObject, public EditorPlayer {
public:
    struct Options {
        // The sound server to play through; empty: the one the environment names.
        QString soundServer;
        // Drawing threads of a run; 0: as many as the exporter's pipeline allows (playing must keep pace).
        int drawers = 0;
        // Bytes of frames kept for scrubbing: seven frames at 1080p (six at 1920 × 1200). A pause right after a
        // run fills the cache while the run's frames and decoders are still being let go, so what it holds adds
        // to the session's highest moments; a drag back and forth rarely revisits more frames than these.
        qsizetype frameCacheBytes = qsizetype(64) << 20;
        // Of those, what a run keeps of the frames it shows beyond the one on show, for stepping back after a
        // pause. Frames are shown far faster than anyone scrubs, so a run would keep the whole budget filled with
        // frames just passed, beside the frames it draws ahead; the frame on show costs nothing more to keep (the
        // cache shares its pixels).
        qsizetype playingFrameCacheBytes = 0;
        // A run that drops frames plays at half size until it keeps up. Off unless asked for: with 1080p sources
        // the half-size frames cost about as much to draw, and each switch restarts the run.
        bool adaptiveQuality = false;
        // A run's clock waits at most this long for its first frames and sound: on a loaded machine opening the
        // sources takes seconds, and a later start beats a burst of dropped frames.
        double mostPrimingSeconds = 2.0;
    };

    PreviewPlayer();
    explicit PreviewPlayer(Options options);
    ~PreviewPlayer() override;

    // Where frames go: every attached sink gets each frame, in the order attached (the preview panel's layer and
    // the full-screen window's view at once). A sink attached while a frame is on show gets that frame at once;
    // attaching one already attached, or null, changes nothing. A sink must be detached before it goes; a sink may
    // detach itself or another while it is handed a frame.
    void attachFrameSink(PreviewFrameSink* sink);
    void detachFrameSink(PreviewFrameSink* sink);
    bool isFrameSinkAttached(const PreviewFrameSink* sink) const;
    // Turns the half-size fallback of slow runs on or off (the model's automatic preview quality).
    void setAdaptiveQuality(bool adaptive);

    void replaceCurrentItem(Item item) override;
    bool hasCurrentItem() const override;
    void setPitchAlgorithm(PitchAlgorithm algorithm) override;
    void playImmediately(float rate) override;
    void pause() override;
    void setRate(float rate) override;
    void setDefaultRate(float rate) override;
    void setMuted(bool muted) override;
    void setVolume(float volume) override;
    float volume() const override { return volume_; }
    void seek(double seconds, double toleranceSeconds, std::function<void(bool finished)> completion) override;
    void refreshFrame() override;
    void setObservers(std::function<void(double seconds)> periodic, std::function<void(Status)> status) override;

    // The player's timeline seconds: the clock while playing, else where it stands.
    double currentSeconds() const;
    Status status() const { return status_; }
    bool isMuted() const { return muted_; }
    float rate() const { return rate_; }
    float defaultRate() const { return defaultRate_; }
    // Whether sound goes to a sound server (else the clock is the host's, in silence).
    bool hasSoundServer() const;
    // Frames skipped or dropped by runs so far, and frames shown by them.
    std::int64_t droppedFrameCount() const;
    std::int64_t shownFrameCount() const { return shownFrames_; }
    // Whether the current run draws at half size.
    bool isReducedQuality() const { return isReduced_; }
    qsizetype frameCacheBytes() const { return cache_.bytes(); }
    // Ended runs whose threads or frames are still held.
    std::size_t endedRunCount() const { return endedRuns_.size(); }

private:
    struct PendingSeek {
        std::uint64_t ticket = 0;
        std::int64_t frameIndex = 0;
        std::function<void(bool)> completion;
    };

    // Sets the player playing from `fromSeconds`; the run itself begins once the caller's turn of the event loop
    // is done (beginRun), so starts made one after the other in one turn open the sources once.
    void startRun(double fromSeconds);
    void beginRun();
    // A new run of frames from `fromSeconds` on the running clock (the sound goes on).
    void startVideo(double fromSeconds);
    void showRunFrame(VideoPlayback::Frame frame);
    void endRun();
    void tick();
    void finishAtEnd();
    void show(const QImage& frame, double seconds);
    void drawStill(std::int64_t frameIndex);
    // The frame shown now is the one wanted: a still being drawn for an earlier request must not replace it.
    void dropStillUnderway();
    void stillDrawn(std::uint64_t ticket, std::shared_ptr<const Composition> composition, std::int64_t frameIndex,
                    QImage frame);
    void completeSeek(bool finished);
    void reportStatus(Status status);
    void reportTime(double seconds);
    void adaptQuality();
    std::int64_t frameAt(double seconds) const;
    double clampToItem(double seconds) const;
    void joinFinishedRuns();
    // Once playback has stopped: lets the ended runs go as their threads finish, then gives the heap's free
    // memory back.
    void settleAfterPlaying();

    Options options_;
    std::unique_ptr<PreviewAudio> audio_;
    std::unique_ptr<StillRenderer> stills_;
    std::unique_ptr<PictureStrip> strip_;
    // The previous item's strip, told to stop: let go at the next item, so a new item never waits for its
    // picture underway.
    std::unique_ptr<PictureStrip> stoppedStrip_;
    FrameCache cache_;
    std::vector<PreviewFrameSink*> sinks_;
    // The frame on show, for sinks attached later.
    QImage shownFrame_;
    double shownSeconds_ = 0;

    std::optional<Item> item_;
    std::shared_ptr<const Composition> halfComposition_;
    Status status_ = Status::paused;
    float rate_ = 1;
    float defaultRate_ = 1;
    bool muted_ = false;
    float volume_ = 1;
    double pausedSeconds_ = 0;

    // The run while playing: its start, its rate and its frames.
    double runStartSeconds_ = 0;
    double runRate_ = 1;
    mutable double lastClockSeconds_ = 0;
    double lastReportedSeconds_ = 0;
    std::unique_ptr<VideoPlayback> video_;
    // Until the run's first frames and sound are ready its clock stands at its start.
    bool isPriming_ = false;
    double primingUntil_ = 0;
    struct RunClock;
    // Shared with the run's drawing threads.
    std::shared_ptr<RunClock> clock_;
    std::vector<std::unique_ptr<VideoPlayback>> endedRuns_;
    std::int64_t droppedBefore_ = 0;
    std::int64_t shownFrames_ = 0;

    // Adaptive quality: drops counted per second of a run (not in its first second), the switch and how long to
    // wait before going back up.
    bool isReduced_ = false;
    double qualityWindowStart_ = 0;
    std::int64_t qualityWindowDrops_ = 0;
    double qualityGraceUntil_ = 0;
    // The drops of the second that led to half size; a half-size second that drops as many shows it is no help.
    std::int64_t dropsWhenReduced_ = 0;
    bool isReductionUseless_ = false;
    int lateWindows_ = 0;
    int cleanWindows_ = 0;
    int windowsBeforeFullSize_ = 3;

    std::uint64_t nextTicket_ = 1;
    std::optional<PendingSeek> pendingSeek_;
    std::uint64_t stillTicket_ = 0;
    // The frame index of the newest still asked for.
    std::int64_t stillFrameIndex_ = -1;
    // Stills asked for before this ticket are never shown: what is on show came after them.
    std::uint64_t showFromTicket_ = 0;
    // Stills asked for before this ticket may show an older render state and are not cached.
    std::uint64_t cacheValidFromTicket_ = 0;
    std::optional<std::int64_t> shownFrameIndex_;

    std::function<void(double)> periodic_;
    std::function<void(Status)> statusObserver_;
    QTimer presenter_;
    QTimer runStarter_;
    QTimer settler_;
    // A new item's first still waits for the end of the caller's turn: the seek that mostly follows draws its
    // own frame instead.
    QTimer firstStill_;
};

// A player for an editor window, ready to be handed to EditorEnvironment::standard.
std::shared_ptr<PreviewPlayer> makePreviewPlayer();

} // namespace vorlen
