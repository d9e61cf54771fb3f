#pragma once

#include "Base/Result.h"
#include "Platform/Capture/CaptureSamples.h"
#include "Platform/Capture/DesktopInfo.h"
#include "Services/Recording/CameraFileRecorder.h"
#include "Services/Recording/CameraRecorder.h"
#include "Services/Recording/CaptureError.h"
#include "Services/Recording/CaptureFileWriter.h"
#include "Services/Recording/CaptureSettings.h"
#include "Services/Recording/DiskSpaceGuard.h"
#include "Services/Recording/EventJournal.h"
#include "Services/Recording/EventNormalizer.h"
#include "Services/Recording/FinishedTake.h"
#include "Services/Recording/FrameJournal.h"
#include "Services/Recording/RecordingOptions.h"
#include "Services/Recording/RecordingSources.h"
#include "Services/Recording/RefreshRateSwitch.h"
#include "Services/Recording/ScreenCaptureSession.h"
#include "Services/Recording/ScreenPlan.h"
#include "Services/Recording/TakeFolder.h"
#include "Services/Recording/TakeManifest.h"
#include "Services/Recording/TakeSaver.h"

#include <QRectF>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace vorlen {

class DesktopInfo;
class EventRecorder;
class InputSource;
class SecureFieldProbe;

// The steps of starting a live take, in the order they run.
enum class RecordingStartStep {
    screenContent, // the displays and windows, and the plan of what to capture
    camera,        // the camera opened and its recording started
    screen,        // the screen picture
    systemAudio,
    microphone,
};

// What tests and offline feeders change about the writer; a live take keeps the defaults.
struct RecordingEngineTuning {
    // The host clock of the pacer and of the end of a take dropped while running; CLOCK_MONOTONIC seconds when
    // empty.
    std::function<double()> hostClock;
    // Keeps the grid filled behind real time while no frames come.
    bool realTimePacer = true;
    // Appends wait for the encoder instead of dropping what it cannot take at once (faster-than-real-time
    // feeders only).
    bool waitsForEncoder = false;
    // How much room the take leaves on its disk (CaptureFileWriterOptions::diskSpace); empty: the disk is not
    // watched, and a full disk fails the take.
    std::optional<DiskSpaceLimits> diskSpace = DiskSpaceLimits{};
};

// Runs one take from its first sample to a saved project bundle, and is not reused. It owns the take's work
// folder and manifest, the writer of the screen movie and audio tracks, the camera's file recorder when one is
// handed over, and the input events sampled during the take. Sources feed it through plain calls; it captures
// nothing itself.
//
// While the take runs the manifest is rewritten at the first frame and at every pause, resume, mistake flag and
// region change, and the input events go to the take's event journal and the movie's frame count to its frame journal
// five times a second, so a take whose program dies can be found and saved later with its events up to its last
// fifth of a second and its repeated frames counted. Stopping finishes every file at the stop time and
// saves them as a bundle; the work folder is deleted only once the bundle is complete. Every failure of the stop keeps
// the work folder (the user's only copy of the take) marked as a failed save, except a take without a single frame,
// which holds nothing to keep.
//
//   running ──stop()──▶ stopping ──▶ finished (saved, or failed with the work folder kept)
//      └──────abort()────────────────▶ finished (everything deleted)
//
// A live take is started with start(), which opens the sources itself and joins them to the writer; a take fed by
// its caller (tests, offline feeders) just appends.
//
// Thread: the appends come from the sources' threads, any number at once; the controlling calls (start, pause,
// resume, flag, setCaptureRegion, attachCamera, stop, abort) from one thread at a time. start() and stop() block on
// devices, the encoder and the disk: run them off the main thread.
class RecordingEngine {
public:
    using Tuning = RecordingEngineTuning;
    using StartStep = RecordingStartStep;

    // Makes the work folder `options.workFolder` with its manifest and lock, and the writer: the options' codec and
    // frame rate on the constant-rate grid, system audio unless its source is "none", the microphone when one was
    // chosen. The region starts as the target's rectangle at 2 pixels per point. Fails with Error::Code::io naming
    // the folder when it cannot be made or written, alreadyExists when another live take holds it.
    [[nodiscard]] static Result<std::unique_ptr<RecordingEngine>> create(RecordingOptions options, Tuning tuning = {});
    // The same with the user's settings, resolved once for this take (CaptureSettings::read()): what start() and
    // saving read besides the options. create() without them takes the settings' defaults.
    [[nodiscard]] static Result<std::unique_ptr<RecordingEngine>> create(RecordingOptions options,
                                                                         CaptureSettings settings, Tuning tuning = {});

    RecordingEngine(const RecordingEngine&) = delete;
    RecordingEngine& operator=(const RecordingEngine&) = delete;
    // A take neither stopped nor aborted is finished at the last moment it recorded and its work folder is left
    // for recovery, so dropping the engine never loses the media. Slow then (waits for the encoder).
    ~RecordingEngine();

    const RecordingOptions& options() const { return options_; }
    const QString& workFolder() const;
    // Where a camera records its file for this take: "camera.mov" in the work folder.
    QString cameraFilePath() const;
    // The take's writer, for its statistics, timeline and first-frame signal.
    CaptureFileWriter& writer() { return *writer_; }
    const CaptureFileWriter& writer() const { return *writer_; }

    // True from create() until stop() or abort() begins.
    bool isRunning() const { return state_.load() == State::running; }
    // True once stop() has ended (with or without success) or abort() was called.
    bool isFinished() const { return state_.load() == State::finished; }

    // Called with each problem that does not end the take by itself, as it happens, on the thread that met it: the
    // first failure of the screen movie (the disk is full, the encoder broke; nothing more is written, what was
    // written stays, and stop() will report it), a disk running low ("The disk holding … is almost full: …", a
    // warning only), and what reportProblem() passes on. Set before samples flow; it must be quick and must not
    // call this engine.
    std::function<void(const CaptureError& error)> onProblem;

    // Starts the live take from `sources`, step by step: puts back a display mode a crashed take left switched,
    // keeps the session awake ("Screen recording"), matches the display's refresh rate when the options ask, reads
    // the displays and windows and plans the capture (the capture region becomes the plan's), opens the camera and
    // waits up to 1.5 s for its first picture, starts the screen picture, the system audio and the microphone, and
    // last the input events. The writer's first frame comes from the screen source; start() does not wait for it.
    //
    // A step that fails stops and releases everything started before it, in reverse order (no device stays open,
    // no display mode stays switched), deletes the work folder, and fails with an error whose message names the
    // step; failedStartStep() says which. The engine is finished then. A camera, system audio or microphone that
    // cannot be opened does not fail the take: it is left out, reported through onProblem ("The microphone is not
    // recorded: …") and the rest records. Neither do input events that cannot be watched: they are reported
    // through onProblem and the pointer is still sampled. Call once, on an
    // engine that nothing was appended to. Slow: opens devices (a camera up to a second or two).
    [[nodiscard]] Result<void> start(RecordingSources sources);
    // The step at which start() failed.
    std::optional<StartStep> failedStartStep() const { return failedStep_; }
    // The host time start() was called; 0 before.
    double startCallHost() const { return startCallHost_; }
    // The screen session of a live take, for its counters; null before start() and for a fed take.
    const ScreenCaptureSession* screenSession() const { return session_.get(); }
    // Whether the take holds off sleep and the screen saver.
    bool holdsSessionInhibitor() const { return inhibitor_ != nullptr; }
    // The camera format of a live take with a camera, once start() opened it.
    const std::optional<CameraChoice>& cameraChoice() const { return cameraChoice_; }
    // The display mode switched for this take, put back when it ends.
    const std::optional<RefreshRateMatcher::Switch>& refreshSwitch() const { return refreshSwitch_; }

    // A running take ended by itself, with the reason, on the thread that met it: its screen source ended (window
    // closed, display server gone), or its disk has only the reserve left (Tuning::diskSpace). Set before start();
    // must be quick. Nothing after that moment is recorded (the writer's stop is marked there) and the reason joins
    // the take's problems, so the saved take tells it; stopping is the caller's. Fed takes hear of the disk too.
    std::function<void(const Error& error)> onStreamStopped;
    // Set before start(): while start() waits on the desktop (its screen sharing portal), called on start()'s thread
    // with what it waits for as a person reads it, then with an empty note; and polled, true giving the start up
    // at once (it fails with Error::Code::cancelled).
    std::function<void(const QString& note)> onStartNote;
    std::function<bool()> isStartCancelled;

    // Samples, in host seconds (CLOCK_MONOTONIC). As CaptureFileWriter's appends: true when written.
    bool appendVideo(const CaptureVideoFrame& frame);
    void appendIdle(double hostTime);
    bool appendSystemAudio(const CaptureAudioBuffer& buffer);
    bool appendMicrophone(const CaptureAudioBuffer& buffer);

    // Input events, with global points (y upward) and the captured area at that moment. Kept only when the options
    // record events and the target is no device, and only until stop() begins. They reach the event journal with
    // the next flush, as the live input does.
    void appendCursor(const EventNormalizer::RawCursor& sample);
    void appendClick(const EventNormalizer::RawClick& click);
    void appendKey(const EventNormalizer::RawKey& key);
    // A zoom key held from `pressedHost` to `releasedHost`.
    void appendZoomHold(double pressedHost, double releasedHost);
    // A focused password field seen at that moment.
    void appendSecureField(const EventNormalizer::RawSecureField& field);

    // A source's own trouble that the take survives (a microphone gone quiet, a camera lost): kept with the take's
    // capture errors and passed to onProblem at once.
    void reportProblem(const CaptureError& error);

    // Pauses and resumes the recording clock (every source keeps running; paused samples are left out) and records
    // the change in the manifest. A failure to rewrite the manifest is passed to onProblem; the take goes on.
    void pause(double hostTime);
    void resume(double hostTime);
    // A mistake flag at `hostTime`; ignored once the take no longer runs.
    void flag(double hostTime);
    // The captured region in global points and its pixels per point, once the screen plan knows them.
    void setCaptureRegion(const QRectF& rect, double scale);
    // Writes the input events recorded since the last flush to the take's event journal now (the engine does so
    // five times a second by itself). A failure is passed to onProblem once, until a flush succeeds again; the
    // events are kept for the next one. Blocks on disk.
    void flushEvents();
    // Hands over the camera recording into cameraFilePath(); it is finished with the take or cancelled with it.
    // Replaces (and cancels) one handed over before.
    void attachCamera(std::unique_ptr<CameraFileRecorder> camera);

    // Ends the take at `hostTime`: nothing later is written; the camera and the writer finish their files at that
    // time; the files, statistics and problems become a FinishedTake saved as a new bundle with the take's events,
    // pauses and flags. On success the work folder is gone. Fails with the writer's error ("No screen frames were
    // captured." deletes the empty work folder; any other keeps it with what was written) or the saver's error
    // (the work folder and all files kept, no bundle left). Call once, on a running take. Slow.
    [[nodiscard]] Result<RecordingOutput> stop(double hostTime);
    // Throws the take away: stops the writers and deletes the work folder. Returns at once; cannot fail.
    void abort();

private:
    enum class State { running, stopping, finished };

    RecordingEngine(RecordingOptions options, CaptureSettings settings, TakeFolder folder, TakeManifest manifest,
                    Tuning tuning);

    Result<void> startSteps(RecordingSources& sources);
    Result<void> startCamera(RecordingSources& sources);
    // `leftOut`: the windows of the plan's filter, which the source leaves out where the platform can.
    Result<void> startScreen(RecordingSources& sources, const std::vector<DesktopScreen>& screens,
                             const ScreenPlan& plan, const std::set<std::uint32_t>& leftOut);
    void startEvents(RecordingSources& sources, double primaryBottom);
    // A camera, system audio or microphone that cannot start is left out of the take with a warning.
    void leaveOut(StartStep step, const Error& error);
    // Stops the event recorder and the session (their samples end), keeping the recorded events.
    void stopSources();
    // Stops and releases everything the take holds and deletes its work folder.
    void throwAway();
    // Puts the display mode back and lets the session sleep again.
    void releaseSession();
    double now() const;
    // The folder the take is saved to, as messages name it.
    QString savedPlace() const;
    void diskSpaceNoticed(const DiskSpaceGuard::Notice& notice);

    bool recordsEvents() const;
    // Five times a second until endJournal(): flushes the events, notes the movie's frames in the frame journal and,
    // once the recording has begun, notes its start in the manifest.
    void runJournal();
    // A take that dies before its first pause must still tell recovery when its recording began: without that, no
    // event, cut or flag can be placed.
    void noteTimelineStart();
    // Stops the flushing and, with `flushesLast`, writes what is left.
    void endJournal(bool flushesLast);
    // Notes in the frame journal how many frames the movie got so far and how many of them are repeats.
    void journalFrames();
    // Of the frames the writer took so far (its statistics `stats`), those that repeat the picture before them
    // because none came in time; as the finished take and a recovered one count them. Under sessionMutex_.
    std::int64_t repeatedFramesLocked(const CaptureFileWriter::Stats& stats) const;
    // Everything the take recorded, read back from the journal; absent when no events are recorded.
    Result<std::optional<EventNormalizer::RawEvents>> recordedEvents() const;
    void rewriteManifest();
    void noteProblem(const CaptureError& error);
    FinishedTake finishedTake(const CaptureFileWriter::Result& result, const std::optional<CameraFile>& camera);
    // Takes the camera out of the engine and finishes it; its failure becomes a capture error.
    std::optional<CameraFile> finishCamera(double hostTime);

    const RecordingOptions options_;
    const CaptureSettings settings_;
    const Tuning tuning_;
    TakeFolder folder_;
    std::unique_ptr<CaptureFileWriter> writer_;

    // Controlling thread only: the live sources, declared in start order so they end before the writer.
    double startCallHost_ = 0;
    std::optional<StartStep> failedStep_;
    std::unique_ptr<SessionInhibitor> inhibitor_;
    std::shared_ptr<DisplayModes> displayModes_;
    std::optional<RefreshRateMatcher::Switch> refreshSwitch_;
    std::optional<CameraChoice> cameraChoice_;
    // Made and stopped on the controlling thread under sessionMutex_, which the journal's thread takes to read its
    // counters once its screen has started (isSessionCounting_, guarded by it too).
    std::mutex sessionMutex_;
    std::unique_ptr<ScreenCaptureSession> session_;
    bool isSessionCounting_ = false;
    // Its own connection: the event recorder asks it from its sampling thread.
    std::unique_ptr<DesktopInfo> windowTracker_;
    std::unique_ptr<InputSource> input_;
    std::unique_ptr<SecureFieldProbe> secureFields_;
    // Guarded by recorderMutex_ (the journal's thread takes its events): made and dropped on the controlling thread.
    std::mutex recorderMutex_;
    std::unique_ptr<EventRecorder> eventRecorder_;
    std::atomic<State> state_{State::running};

    // Guarded by controlMutex_: what the controlling calls change.
    std::mutex controlMutex_;
    TakeManifest manifest_;
    std::unique_ptr<CameraFileRecorder> camera_;

    // Guarded by eventsMutex_: the appended events not yet handed to the journal; absent when no events are
    // recorded.
    std::mutex eventsMutex_;
    std::optional<EventNormalizer::RawEvents> events_;

    // The take's input events on disk, present when events are recorded, and the thread that flushes them and keeps
    // the manifest's start.
    std::unique_ptr<EventJournal> journal_;
    // Held through a flush, so batches reach the journal in the order they were taken.
    std::mutex flushMutex_;
    std::mutex journalWakeMutex_;
    std::condition_variable journalWake_;
    bool journalEnding_ = false; // guarded by journalWakeMutex_
    std::atomic<bool> journalFailing_{false};
    bool isStartNoted_ = false; // the journal's thread only
    // The movie's frames and repeats on disk, for a recovery; the journal's thread only.
    FrameJournal frameJournal_;
    std::thread journalThread_;

    // Guarded by problemsMutex_:
    std::mutex problemsMutex_;
    std::vector<CaptureError> problems_;
};

} // namespace vorlen
